// Byte strings that break IMAP readers: literal announcements, brackets,
// quotes, line ends, NIL, encoded words and MIME boundaries.
#include "support/mutation_driver.h"

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "{4000000000}\r\n", "{0}\r\n", "{5}\r\n", "(", ")", "((((", "))))", "[", "]",
      "\"", "\\", "\r\n", "\n", "NIL", " ", "<0>", "BODY[]", "BODYSTRUCTURE (",
      "ENVELOPE (", "* 1 FETCH (", "=?utf-8?b?", "?=", "--b\r\n", "Content-Type: multipart/mixed\r\n\r\n",
      "4294967295", "99999999999999999999", "=\r\n", "=E9", "\xff\xfe", "\xc3"};
  return t;
}
