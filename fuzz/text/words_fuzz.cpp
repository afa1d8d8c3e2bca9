// RFC 2047 encoded words in header values, the Q encoding and the transfer
// encodings of a body. The joined form of a value's encoded words must
// decode to the same text as the value itself (for UTF-8 values).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/charsets.h"

#include "support/mutation_driver.h"

using namespace kelv::base::text;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "=?", "?=", "=?utf-8?b?", "=?UTF-8?Q?", "=?iso-8859-1*fr?q?", "=?gb18030?B?", "=?utf-16?b?", "==", "=", "_",
      "=C3", "=XX", " \t", "\r\n ", "\n\n", "Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: quoted-printable"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string decoded = decode_header_words(in);
  if (!is_valid_utf8(decoded)) __builtin_trap();
  std::string joined = join_encoded_words(in);
  // (A value that is not UTF-8 is read lossily, words and all.)
  if (is_valid_utf8(in) && decode_header_words(joined) != decoded) __builtin_trap();
  for (std::size_t pos = in.find("=?"); pos != std::string_view::npos && pos < 4096; pos = in.find("=?", pos + 1))
    (void)decode_encoded_word(in, pos);
  (void)decode_q_encoding(in.substr(0, 4096));
  // The input cut in two: a header block and a body.
  auto cut = in.find("\n\n");
  if (cut != std::string_view::npos) (void)decode_transfer_encoding(in.substr(0, cut), in.substr(cut + 2));
  return 0;
}
