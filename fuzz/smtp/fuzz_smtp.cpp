// One input through what the SMTP client reads from servers and writes from
// outside data: replies fed in pieces, EHLO keywords, envelope address
// checks, xtext and the dot-stuffed body; and the iCalendar line writers.
// Any crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/mail/calendar/ical_text.h"
#include "core/mail/smtp/reply.h"
#include "core/mail/smtp/wire.h"

using namespace kelv::core::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  smtp::ReplyReader reader(smtp::ReplyLimits{512, 64});
  std::string buffer;
  // Pieces of 1 to 17 bytes, as a slow server would send them.
  for (std::size_t i = 0, step = 1; i < in.size(); i += step, step = step % 17 + 1) {
    buffer.append(in.substr(i, step));
    auto st = reader.feed(buffer);
    if (st == smtp::ReplyStatus::Malformed) break;
    if (st == smtp::ReplyStatus::Done) {
      auto reply = reader.take();
      (void)smtp::parse_ehlo(reply);
      (void)smtp::server_supports_dsn(reply.lines);
      (void)reply.text();
    }
  }
  (void)smtp::check_envelope_address(in.substr(0, 600));
  (void)smtp::xtext_encode(in.substr(0, 300));
  auto stuffed = smtp::dot_stuff(in);
  // The data must never hold the end marker before its own end.
  if (stuffed.find("\r\n.\r\n") != stuffed.size() - 5 && !stuffed.starts_with(".\r\n")) __builtin_trap();
  (void)calendar::fold_content_line(in.substr(0, 2000));
  (void)calendar::ical_escape_text(in.substr(0, 2000));
  (void)calendar::ical_param_value(in.substr(0, 500));
  return 0;
}
