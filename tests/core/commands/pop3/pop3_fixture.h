// Shared pieces of the POP3 tests against a private Dovecot: a server with
// POP3 ports, messages put straight into its maildir, and the account and
// fetch options that reach it.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/mail/imap/dovecot_fixture.h"
#include "core/commands/pop3/fetch.h"
#include "core/records/account.h"

namespace kelv::test::pop3 {

inline std::string numbered_message(int i, std::size_t body_bytes = 40) {
  std::string body;
  const std::string line = "Line of message " + std::to_string(i) + " with some words in it.\r\n";
  while (body.size() < body_bytes) body += line;
  return "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i) +
         "@example.org>\r\nTo: alice@example.test\r\nSubject: Message " + std::to_string(i) + "\r\nMessage-ID: <m" +
         std::to_string(i) + "@example.org>\r\nDate: Tue, 14 Nov 2023 10:00:00 +0000\r\n\r\n" + body;
}

// Writes a message into the maildir's new/ folder; file names sort in the
// order of `n`, which is the order Dovecot numbers them.
inline void deliver(const std::filesystem::path& maildir, int n, const std::string& raw) {
  char name[64];
  std::snprintf(name, sizeof name, "1700000000.M%06dP1.kelv", n);
  const auto tmp = maildir / "tmp" / name;
  {
    std::ofstream out(tmp, std::ios::binary);
    out << raw;
  }
  if (const passwd* pw = getpwnam("kelvmail")) (void)chown(tmp.c_str(), pw->pw_uid, pw->pw_gid);
  std::filesystem::rename(tmp, maildir / "new" / name);
}

inline std::size_t messages_on_server(const std::filesystem::path& maildir) {
  std::size_t n = 0;
  for (const char* sub : {"new", "cur"})
    for (const auto& e : std::filesystem::directory_iterator(maildir / sub))
      if (e.is_regular_file()) ++n;
  return n;
}

inline core::records::Account pop3_account(std::uint16_t port, core::records::Security security) {
  core::records::Account a;
  a.id = "pop";
  a.email = DovecotServer::user;
  a.imapHost = "127.0.0.1";
  a.imapPort = port;
  a.imapSecurity = security;
  a.protocol = core::records::IncomingProtocol::Pop3;
  return a;
}

inline core::commands::pop3::Pop3FetchOptions pinned(const DovecotServer& s) {
  core::commands::pop3::Pop3FetchOptions o;
  o.pinned_cert_sha256 = s.cert_sha256();
  return o;
}

}  // namespace kelv::test::pop3
