// Writes `count` small plain-text messages straight into a maildir's cur/
// folder (for a Dovecot started with thousands of messages).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace kelv::bench {

inline void fill_maildir(const std::filesystem::path& maildir, int count) {
  for (int i = 1; i <= count; ++i) {
    std::ofstream f(maildir / "cur" / (std::to_string(1700000000 + i) + ".M" + std::to_string(i) + ".bench:2,"),
                    std::ios::binary);
    f << "From: Sender " << i << " <s" << i << "@example.org>\r\nTo: alice@example.test\r\nSubject: Message " << i
      << "\r\nDate: Tue, 1 Jul 2025 10:00:00 +0200\r\nMessage-ID: <m" << i
      << "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of message " << i << ".\r\n";
  }
}

}  // namespace kelv::bench
