// Compressed RTF (LZFu and stored) and the RTF reader, alone and chained as
// a TNEF body reaches them. Outputs stay within their caps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/charsets.h"
#include "base/text/rtf.h"

#include "support/mutation_driver.h"

using namespace kelv::base::text;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "{", "}", "\\par", "\\u-1234?", "\\'e9", "\\ansicpg932", "\\ansicpg65001", "\\*\\htmltag", "\\htmlrtf",
      "\\htmlrtf0", "\\fromhtml1", "\\bin99999 ", "\\uc9", "{{{{{{{{", "}}}}}}}}", "LZFu", "MELA", "\xff\xff\xff\x7f"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The chained path: only a text that decompresses gets here, and it then goes through the RTF
  // reader.
  if (auto doc = decompress_rtf(in)) {
    if (doc->size() > kRtfMaxSize) __builtin_trap();
    auto t = rtf_to_text(*doc);
    if (t.text.size() > kRtfMaxSize) __builtin_trap();
  }
  std::size_t raw = 0;
  // The first three bytes, high byte first, become the size passed to the decompressor: 01 00 00
  // gives 65536, and the most is 16777215. A shorter input uses the bytes it has, an empty one
  // gives 0.
  for (std::size_t i = 0; i < 3 && i < in.size(); ++i) raw = raw * 256 + static_cast<unsigned char>(in[i]);
  auto plain = lzfu_decompress(in, raw);
  if (plain.size() > kRtfMaxSize) __builtin_trap();
  // The raw input is also read as RTF directly, so the reader is reached even when decompression
  // refuses the bytes. The HTML is optional and is measured only when present.
  auto t = rtf_to_text(in);
  if (t.text.size() > kRtfMaxSize || (t.html && t.html->size() > kRtfMaxSize)) __builtin_trap();
  if (!is_valid_utf8(t.text)) __builtin_trap();
  return 0;
}
