// Byte strings that break MIME readers: line ends, boundaries, nested
// messages, encoded words, transfer encodings, continued parameters, the
// TNEF signature and the reaction part.
#include "support/mutation_driver.h"

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "\r\n", "--", "boundary=", "Content-Type: multipart/mixed; boundary=B\r\n",
      "Content-Type: message/rfc822\r\n", "=?utf-8?b?", "?=", "\r\n--B\r\n", "\r\n\r\n",
      "Content-Transfer-Encoding: base64\r\n", "filename*0*=utf-8''%", "<", ">", ";",
      "\"", "\x78\x9F\x3E\x22", "multipart/digest", "Content-Disposition: reaction\r\n"};
  return t;
}
