// The POP3 reply reader on hostile bytes: the first byte picks how the
// input is cut into reads; every complete line is checked as a status line,
// the whole goes through the multi-line block decoder (a small limit) and
// the UIDL listing reader.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/mail/pop3/entries.h"
#include "core/mail/pop3/reply.h"
#include "support/mutation_driver.h"

using namespace kelv::core::mail::pop3;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "+OK ", "-ERR ", "\r\n", "\n", ".\r\n", "..", "[AUTH] ", "[IN-USE] ", "[SYS/TEMP] ", "1 ", " ",
      "4294967296 ", "99999999999999999999", "+ ", "\xff", "\xc3", std::string_view("\0", 1)};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  LineBuffer lines;
  BlockDecoder block(4096);
  bool block_done = false;
  std::string line;
  for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
    lines.feed(in.substr(pos, chunk));
    for (;;) {
      const auto max = block_done ? kMaxReplyLine : block.max_raw_line();
      const auto st = lines.next_line(max, line);
      if (st != LineBuffer::Status::Line) break;
      (void)pop3_expect_ok(strip_line_end(line), "RETR");
      (void)kelv::core::mail::pop3::parse_uidl_line(strip_line_end(line));
      if (!block_done) {
        auto r = block.add_line(line);
        if (!r || *r) block_done = true;
      }
    }
  }
  if (!block_done && lines.pending() > 0) (void)block.add_line(lines.take_rest());
  (void)parse_uidl_listing(in);
  return 0;
}
