/*
 * Escapes byte by byte, so a multi-byte UTF-8 character becomes several escapes: the bytes C3 A9
 * give "%C3%A9".
 */
#include "base/text/form_encoding.h"

namespace kelv::base::text {

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                       c == '-' || c == '.' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // A literal "+" takes the branch below and becomes "%2B", so the two stay distinct.
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace kelv::base::text
