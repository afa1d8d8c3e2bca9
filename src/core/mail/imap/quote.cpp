/*
 * Builds a quoted command argument in one pass, giving up at the first byte that quoting cannot
 * carry.
 */
#include "core/mail/imap/quote.h"

namespace kelv::core::mail::imap {

std::expected<std::string, std::string> quote_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (char c : value) {
    if (c == '\r' || c == '\n') return std::unexpected(std::string("line break in a quoted string"));
    if (c == '\0') return std::unexpected(std::string("NUL byte in a quoted string"));
    // The value a"b goes out as "a\"b", its inner quote escaped.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace kelv::core::mail::imap
