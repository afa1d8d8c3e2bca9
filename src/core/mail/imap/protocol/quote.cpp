/*
 * Encodes values as command arguments, in quotes or as a literal. The literal path repeats the
 * checks for forbidden bytes because it never goes through quote_string.
 */
#include "core/mail/imap/protocol/quote.h"

#include <string>

namespace kelv::core::mail::imap {

std::expected<std::string, std::string> quote_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (char c : value) {
    if (c == '\r' || c == '\n') return std::unexpected(std::string("line break in a quoted string"));
    if (c == '\0') return std::unexpected(std::string("NUL byte in a quoted string"));
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::expected<std::string, std::string> astring_arg(std::string_view value) {
  bool eight_bit = false;
  for (char c : value) {
    if (c == '\r' || c == '\n') return std::unexpected(std::string("line break in a quoted string"));
    if (c == '\0') return std::unexpected(std::string("NUL byte in a quoted string"));
    if (static_cast<unsigned char>(c) >= 0x80) eight_bit = true;
  }
  if (!eight_bit) return quote_string(value);
  // The count is in bytes, not characters: "é" in UTF-8 is announced as {2}. Nothing is escaped,
  // since the server takes exactly that many bytes.
  return "{" + std::to_string(value.size()) + "}\r\n" + std::string(value);
}

}  // namespace kelv::core::mail::imap
