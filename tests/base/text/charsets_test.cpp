#include "base/text/charsets.h"

#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "base/text/header_text.h"

namespace kelv::base::text {
namespace {

TEST(FixC1Controls, RepairsWindows1252ReadAsLatin1) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"\xC2\x93word\xC2\x94", "\xE2\x80\x9Cword\xE2\x80\x9D"},
      {"\xC2\x80 \xC2\x92 \xC2\x96", "\xE2\x82\xAC \xE2\x80\x99 \xE2\x80\x93"},
      {"keep \xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "keep \xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"plain caf\xC3\xA9 \xC2\xA0", "plain caf\xC3\xA9 \xC2\xA0"},
      {"", ""},
      {"ends in \xC2", "ends in \xC2"},
      {"\xC2\xC2\x93", "\xC2\xE2\x80\x9C"},
      {"\xC2\xA0 then \xC2\x93", "\xC2\xA0 then \xE2\x80\x9C"},
  };
  for (const auto& c : cases) EXPECT_EQ(fix_c1_controls(c.in), c.want) << c.in;
}

// Long ASCII runs are skipped eight bytes at a time: each sequence is
// checked at every offset around those steps, and with text after it.
TEST(IsValidUtf8, SequencesAtEveryOffsetOfAnAsciiRun) {
  struct Case {
    std::string_view seq;
    bool valid;
  };
  const Case cases[] = {
      {"\xC3\xA9", true},      {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true}, {"\xC3", false},
      {"\xE2\x82", false},     {"\x80", false},          {"\xFF", false},              {"\xC0\xAF", false},
      {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
  };
  for (const auto& c : cases)
    for (std::size_t before = 0; before < 20; ++before)
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string s = std::string(before, 'a') + std::string(c.seq) + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(s), c.valid) << before << " + " << c.seq.size() << " + " << after;
      }
  EXPECT_TRUE(is_valid_utf8(std::string(100, 'x')));
  EXPECT_TRUE(is_valid_utf8(""));
}

TEST(DecodeHeaderWords, EdgeCases) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      // é split across two words of one charset, space between them.
      {"=?UTF-8?B?w6k=?= =?utf-8?q?=A9?=", "\xC3\xA9\xEF\xBF\xBD"},
      {"=?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=", "\xC3\xA9"},
      {"=?UTF-8?B?w6?= =?UTF-8?B?qQ?=", "\xC3\xA9"},
      // Different charsets: decoded separately, the space disappears.
      {"=?iso-8859-1?q?=E9?= =?utf-8?q?=C3=A9?=", "\xC3\xA9\xC3\xA9"},
      // Words split across lines (folded header).
      {"=?utf-8?q?Caf?=\r\n =?utf-8?q?=C3=A9?=", "Caf\xC3\xA9"},
      {"=?windows-1251?B?z/Do4uXy?=\r\n\t=?koi8-r?B?8NLJ18XU?= x", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 x"},
      // A word followed by a space and plain text keeps the space.
      {"=?utf-8?q?a?= b", "a b"},
      {"x =?utf-8?q?a?=", "x a"},
      // Not words: space inside, letter X, empty label.
      {"=?utf-8?q?a b?=", "=?utf-8?q?a b?="},
      {"=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"=??q?abc?=", "=??q?abc?="},
      {"=?utf-8?qq?abc?=", "=?utf-8?qq?abc?="},
      // B without padding decodes, invalid Base64 stays.
      {"=?utf-8?B?w6k?=", "\xC3\xA9"},
      {"=?utf-8?B?w6k!?=", "=?utf-8?B?w6k!?="},
      // White space other than space, tab, CR and LF between the symbols.
      {"=?utf-8?B?w6\fk=?=", "\xC3\xA9"},
      {"=?utf-8?B?w6\xC2\xA0k?=", "\xC3\xA9"},
      // Q: underscore, =41, = before a non-hex character.
      {"=?utf-8?Q?a_=41=zz?=", "a A=zz"},
      // Label with quotes and a language suffix; unknown label.
      {"=?\"utf-8\"*fr?q?=C3=A9t=C3=A9?=", "\xC3\xA9t\xC3\xA9"},
      {"=?x-unknown?q?=C3=A9=FF?=", "\xC3\xA9\xEF\xBF\xBD"},
      // Not UTF-8: lossy conversion, no word decoding.
      {"=?utf-8?q?a?= \xFF", "=?utf-8?q?a?= \xEF\xBF\xBD"},
      {"no words at all", "no words at all"},
      {"=?utf-8?q?unterminated", "=?utf-8?q?unterminated"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_header_words(c.in), c.want) << c.in;
}

TEST(DecodeHeaderWords, AdversarialMegabyteHeaderStaysAsWritten) {
  std::string hostile;
  while (hostile.size() < (1u << 20)) hostile += "=?a?b?x";
  EXPECT_EQ(decode_header_words(hostile), hostile);
  // One closing "?=" at the very end: every start position sees it, but
  // the "?" inside each candidate's text is not Base64, so nothing decodes.
  std::string closed = hostile + "?=";
  EXPECT_EQ(decode_header_words(closed), closed);
  // A real word after the hostile run still decodes.
  EXPECT_EQ(decode_header_words(hostile + " =?utf-8?q?caf=C3=A9?="), hostile + " caf\xC3\xA9");
  std::string spaced = hostile + " ?=";
  EXPECT_EQ(decode_header_words(spaced), spaced);
}

TEST(DecodeEncodedWord, ReportsLabelBytesAndEnd) {
  const std::string_view text = "ab=?utf-8*en?Q?x_y?=cd";
  const auto w = decode_encoded_word(text, 2);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->label, "utf-8*en");
  EXPECT_EQ(w->bytes, "x y");
  EXPECT_EQ(w->end, 2 + 7 + 8 + 3u);
  EXPECT_FALSE(decode_encoded_word(text, 0));
  EXPECT_FALSE(decode_encoded_word(text, 100));
}

TEST(DecodeTransferEncoding, BodiesByHeader) {
  struct Case {
    std::string_view headers;
    std::string_view body;
    std::string_view want;
  };
  const Case cases[] = {
      {"Content-Transfer-Encoding: quoted-printable\r\n", "soft=\r\nbreak=\nhere =3D=C3=A9 =x", "softbreakhere =\xC3\xA9 =x"},
      {"content-transfer-encoding:  Base64 \r\n", "aGVs\r\nbG8=\r\n", "hello"},
      {"Content-Transfer-Encoding: 8bit\r\n", "caf\xC3\xA9=41", "caf\xC3\xA9=41"},
      {"Subject: x\r\n", "=41", "=41"},
      {"Content-Transfer-Encoding: base64\r\n", "!!!", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_transfer_encoding(c.headers, c.body), c.want) << c.headers;
}

TEST(CodepageDecoder, TableOfCodePages) {
  struct Case {
    std::uint32_t cp;
    CharsetDecoder want;
  };
  const Case cases[] = {
      {1251, CharsetDecoder::whatwg(Encoding::Windows1251)},
      {874, CharsetDecoder::whatwg(Encoding::Windows874)},
      {28595, CharsetDecoder::whatwg(Encoding::Iso8859_5)},
      {28591, CharsetDecoder::latin1()},
      {65001, CharsetDecoder::utf8_lossy()},
      {12345, CharsetDecoder::whatwg(Encoding::Windows1252)},
      {932, CharsetDecoder::whatwg(Encoding::ShiftJis)},
      {936, CharsetDecoder::whatwg(Encoding::Gbk)},
      {949, CharsetDecoder::whatwg(Encoding::EucKr)},
      {950, CharsetDecoder::whatwg(Encoding::Big5)},
      {20866, CharsetDecoder::whatwg(Encoding::Koi8R)},
  };
  for (const auto& c : cases) EXPECT_EQ(codepage_decoder(c.cp), c.want) << c.cp;
  EXPECT_EQ(codepage_decoder(1251).decode("\xE9"), "\xD0\xB9");
  EXPECT_EQ(latin1_decoder("\x80\xFF"), "\xC2\x80\xC3\xBF");
  EXPECT_EQ(utf8_lossy_decoder("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(HeaderText, RawHeaderValuesAndHelpers) {
  const std::string_view block =
      "Received: a\r\n"
      "DKIM-Signature: v=1;\r\n b=xyz\r\n"
      "dkim-signature :  second \r\n"
      "Subject: caf\xFF\r\n"
      "\r\n"
      "Body-Like: not a header\r\n";
  const auto dkim = raw_header_values(block, "DKIM-SIGNATURE");
  ASSERT_EQ(dkim.size(), 2u);
  EXPECT_EQ(dkim[0], "v=1;\n b=xyz");
  EXPECT_EQ(dkim[1], "second");
  EXPECT_EQ(raw_header_values(block, "Subject").at(0), "caf\xEF\xBF\xBD");
  EXPECT_TRUE(raw_header_values(block, "Body-Like").empty());
  EXPECT_EQ(header_value(block, "dkim-signature"), "v=1; b=xyz");
  EXPECT_EQ(header_value(block, "missing"), "");

  EXPECT_EQ(header_encode_word("plain"), "plain");
  EXPECT_EQ(header_encode_word("Zo\xC3\xAB"), "=?UTF-8?B?Wm/Dqw==?=");
  EXPECT_EQ(bracket_message_id("  <<id@x>> "), "<id@x>");
  EXPECT_EQ(bracket_message_id(" <> "), std::nullopt);
  // Any Unicode white space is trimmed, outside the brackets and inside.
  const std::pair<const char*, const char*> ids[] = {
      {"<<id@host>>", "id@host"},
      {"< id@host >", "id@host"},
      {"\xC2\xA0<id@host>\xE2\x80\x83", "id@host"},
      {"<\xE3\x80\x80id@host\xC2\xA0>", "id@host"},
      {"\t\r\n id@host \x0B\x0C", "id@host"},
      {"<id\xC2\xA0x@host>", "id\xC2\xA0x@host"},
      {"\xC2\xA0", ""},
  };
  for (const auto& [in, out] : ids) EXPECT_EQ(strip_angle_brackets(in), out) << in;
  EXPECT_TRUE(is_dkim_signature_name("dkim-SIGNATURE"));
}

TEST(Base64, LenientAndStrictForms) {
  EXPECT_EQ(base64_decode_lenient(" aGVs bG8= "), "hello");
  EXPECT_EQ(base64_decode_lenient("aGVsbG8"), "hello");
  EXPECT_EQ(base64_decode_lenient("aGVsbG8="), "hello");
  EXPECT_EQ(base64_decode_lenient("a"), "");
  EXPECT_FALSE(base64_decode_padded("aGVsbG8"));
  EXPECT_FALSE(base64_decode_padded("aG=sbG8="));
  std::string err;
  EXPECT_FALSE(base64_decode_padded("aGV$", &err));
  EXPECT_NE(err.find("offset 3"), std::string::npos);
  EXPECT_EQ(base64_encode("hello"), "aGVsbG8=");
}

}  // namespace
}  // namespace kelv::base::text
