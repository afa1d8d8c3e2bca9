// Charset decoders: every encoding of the standard's table, labels read
// from the input, Windows code pages and the C1 repair. Whatever the bytes,
// the result is well-formed UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/charsets.h"
#include "base/text/encoding.h"

#include "support/mutation_driver.h"

using namespace kelv::base::text;

namespace {

void check(const std::string& s) {
  if (!is_valid_utf8(s)) __builtin_trap();
}

}  // namespace

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "\x1b$B", "\x1b(B", "\x1b(J", "\x1b$@", "\x1b(I", "\x8e", "\x8f", "\xa1", "\xfe", "\x81\x30", std::string_view("\xd8\x00", 2),
      std::string_view("\xdc\x00", 2), "\xef\xbb\xbf", "\xfe\xff", "\xf0\x9f", "\xed\xa0", "big5\n", "euc-kr\n", "utf-16be\n",
      "x-user-defined\n", "replacement\n"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first line names a charset; the rest is text in it.
  auto eol = in.find('\n');
  std::string_view label = eol == std::string_view::npos ? std::string_view() : in.substr(0, eol);
  std::string_view body = eol == std::string_view::npos ? in : in.substr(eol + 1);
  check(decode_charset(label.substr(0, 64), body));
  if (auto d = decoder_by_charset_name(label.substr(0, 64))) check(d->decode(body));
  // Every encoding of the table on the same bytes.
  for (int e = 0; e <= static_cast<int>(Encoding::XUserDefined); ++e) check(decode_with(static_cast<Encoding>(e), body));
  for (const auto& l : all_encoding_labels())
    if (l.label == label) check(decode_charset(l.label, body));
  std::uint32_t cp = 0;
  for (std::size_t i = 0; i < 4 && i < in.size(); ++i) cp = cp * 256 + static_cast<unsigned char>(in[i]);
  check(codepage_decoder(cp % 70000).decode(body));
  check(fix_c1_controls(utf8_lossy_decoder(body)));
  check(utf8_replace_bad_bytes(body));
  return 0;
}
