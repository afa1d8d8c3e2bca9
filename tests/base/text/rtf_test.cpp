#include "base/text/rtf.h"

#include <gtest/gtest.h>

namespace kelv::base::text {
namespace {

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(DecompressRtf, CompressedAndStored) {
  // The compressed example of the format's description.
  const std::string lzfu = bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5,
                                  0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42,
                                  0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0,
                                  0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0});
  EXPECT_EQ(decompress_rtf(lzfu), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");

  // Stored, raw size larger than the payload: the payload alone.
  std::string mela = bytes({0, 0, 0, 0, 100, 0, 0, 0}) + "MELA" + bytes({0, 0, 0, 0}) + "{\\rtf1 hi}";
  mela[0] = static_cast<char>(mela.size() - 4);
  EXPECT_EQ(decompress_rtf(mela), "{\\rtf1 hi}");
  // Compressed size shorter than the input cuts it.
  std::string cut = mela;
  cut[0] = static_cast<char>(12 + 4);
  EXPECT_EQ(decompress_rtf(cut), "{\\rt");

  EXPECT_EQ(decompress_rtf("short"), std::nullopt);
  std::string other = mela;
  other.replace(8, 4, "ABCD");
  EXPECT_EQ(decompress_rtf(other), std::nullopt);
}

TEST(LzfuDecompress, EndMarkerAndTruncation) {
  // Control byte: literal 'a', then a reference whose offset is the write
  // position (207 + 1 = 208 = 0x0D0), which ends the data even though more
  // input follows.
  const std::string payload = bytes({0x02, 'a', 0x0D, 0x00, 'b', 'c'});
  EXPECT_EQ(lzfu_decompress(payload, 100), "a");
  // A reference into the initial dictionary: offset 0, length 2 + 3 = 5.
  EXPECT_EQ(lzfu_decompress(bytes({0x01, 0x00, 0x03}), 100), "{\\rtf");
  EXPECT_EQ(lzfu_decompress(bytes({0x01, 0x00, 0x03}), 3), "{\\r");
  // Input ending inside a reference.
  EXPECT_EQ(lzfu_decompress(bytes({0x02, 'x', 0x00}), 100), "x");
  // Raw size far above the cap does not allocate it.
  EXPECT_EQ(lzfu_decompress(bytes({0x00, 'q'}), std::size_t{1} << 40), "q");
}

TEST(RtfToText, EdgeCases) {
  struct Case {
    std::string_view rtf;
    std::string_view text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
       "Hello\\par World\\tab!}",
       "Hello\nWorld\t!"},
      {"{\\rtf1\\ansicpg1252 caf\\'e9}", "caf\xC3\xA9"},
      {"{\\rtf1\\ansicpg1251 \\'e9}", "\xD0\xB9"},
      {"{\\rtf1 \\u233?x}", "\xC3\xA9x"},
      {"{\\rtf1\\uc0 \\u233?x}", "\xC3\xA9?x"},
      {"{\\rtf1\\uc2 \\u233\\'41\\'42x}", "\xC3\xA9x"},
      {"{\\rtf1\\uc2 \\u233 ABx}", "\xC3\xA9x"},
      {"{\\rtf1 \\u-4064?}", "\xEF\x80\xA0"},
      {"{\\rtf1 \\u55357?\\u56832?}", "\xF0\x9F\x98\x80"},
      {"{\\rtf1 a{\\*\\unknown dropped {nested}}b}", "ab"},
      {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_}",
       "\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xC2\xA0-"},
      {"{\\rtf1 \\{\\}\\\\}", "{}\\"},
      {"{\\rtf1 a\\'zz b}", "azz b"},
      {"{\\rtf1 a\\'4zb}", "azb"},
      {"{\\rtf1 trailing\\", "trailing"},
      // Both ends lose white space in the Unicode sense, inner spaces stay.
      {"{\\rtf1 \\~\\u8195?a\\~b\\u12288?\\~\\par}", "a\xC2\xA0" "b"},
      // Eleven digits: ten are read, do not fit, and count as no parameter
      // (U+0000); the fallback count then skips the eleventh.
      {"{\\rtf1 \\u99999999999 x}", std::string_view("\0 x", 3)},
  };
  for (const auto& c : cases) {
    const RtfText r = rtf_to_text(c.rtf);
    EXPECT_EQ(r.text, c.text) << c.rtf;
    EXPECT_EQ(r.html, std::nullopt) << c.rtf;
  }
}

TEST(RtfToText, EncapsulatedHtml) {
  const std::string_view rtf =
      "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <html>}{\\*\\htmltag64 <p>}\\htmlrtf Plain only\\htmlrtf0 "
      "Both{\\*\\htmltag72 </p>}{\\*\\htmltag27 </html>}}";
  const RtfText r = rtf_to_text(rtf);
  EXPECT_EQ(r.text, "Plain onlyBoth");
  EXPECT_EQ(r.html, "<html><p>Both</p></html>");
  EXPECT_EQ(rtf_to_text("{\\rtf1 lots of text}").html, std::nullopt);
}

TEST(RtfToText, DeepNestingIsBounded) {
  std::string deep = "{\\rtf1 a";
  deep += std::string(600, '{');
  deep += "\\fonttbl hidden";
  deep += std::string(600, '}');
  deep += "b}";
  EXPECT_EQ(rtf_to_text(deep).text, "ab");
  // Unbalanced closing braces do not underflow.
  EXPECT_EQ(rtf_to_text("}}}{\\rtf1 x}}}").text, "x");
  // Output stops at the cap.
  std::string big = "{\\rtf1 ";
  big += std::string(9 * 1024 * 1024, 'x');
  EXPECT_LE(rtf_to_text(big).text.size(), kRtfMaxSize + 1);
}

}  // namespace
}  // namespace kelv::base::text
