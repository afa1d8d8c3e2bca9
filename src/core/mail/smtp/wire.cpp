/*
 * String functions that check or encode what goes into SMTP commands and the DATA body; they keep
 * no state, and none of them runs the address check for the caller.
 */
#include "core/mail/smtp/wire.h"

namespace kelv::core::mail::smtp {

std::expected<void, std::string> check_envelope_address(std::string_view address) {
  if (address.size() > 512) return std::unexpected(std::string("address too long"));
  // Read as unsigned so that UTF-8 bytes of 0x80 and above pass; as signed chars they could be
  // negative and count as control characters.
  for (unsigned char c : address) {
    if (c < 0x20 || c == 0x7F) return std::unexpected(std::string("control character in address"));
    if (c == ' ') return std::unexpected(std::string("space in address"));
    if (c == '<' || c == '>') return std::unexpected(std::string("angle bracket in address"));
  }
  return {};
}

std::string xtext_encode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // The space (32) is escaped too, so a value cannot split the command: "a=b c" becomes
    // "a+3Db+20c".
    if (c < 33 || c > 126 || c == '+' || c == '=') {
      out += '+';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string format_params(const EsmtpParams& params) {
  std::string out;
  for (const auto& [name, value] : params) {
    out += ' ';
    out += name;
    if (!value.empty()) {
      out += '=';
      out += xtext_encode(value);
    }
  }
  return out;
}

std::string dot_stuff(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 40 + 8);
  bool line_start = true;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r' || c == '\n') {
      // Skips the LF of a CR LF pair, which would otherwise count as a second line end.
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
      line_start = true;
      continue;
    }
    if (line_start && c == '.') out += '.';
    out += c;
    line_start = false;
  }
  // A body that already ends in a line break gets no extra one: "a\n.b" goes out as the lines "a",
  // "..b" and ".", and an empty body as "." alone.
  if (!line_start) out += "\r\n";
  out += ".\r\n";
  return out;
}

bool has_8bit(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return true;
  return false;
}

}  // namespace kelv::core::mail::smtp
