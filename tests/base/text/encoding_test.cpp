#include "base/text/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/header_text.h"
#include "hex_bytes.h"
#include "support/temp_dir.h"

namespace kelv::base::text {
namespace {

using test::hex_bytes;

TEST(EncodingLabels, LookupFollowsTheStandardsRules) {
  struct Case {
    std::string_view label;
    std::optional<Encoding> want;
  };
  const Case cases[] = {
      {"utf-8", Encoding::Utf8},
      {"  UTF8\t", Encoding::Utf8},
      {"unicode-1-1-utf-8", Encoding::Utf8},
      {"latin1", Encoding::Windows1252},
      {"US-ASCII", Encoding::Windows1252},
      {"iso-8859-1", Encoding::Windows1252},
      {"iso-8859-9", Encoding::Windows1254},
      {"tis-620", Encoding::Windows874},
      {"gb2312", Encoding::Gbk},
      {"x-sjis", Encoding::ShiftJis},
      {"ks_c_5601-1987", Encoding::EucKr},
      {"koi8-ru", Encoding::Koi8U},
      {"iso-2022-kr", Encoding::Replacement},
      {"utf-16", Encoding::Utf16Le},
      {"unicodefffe", Encoding::Utf16Be},
      {"x-user-defined", Encoding::XUserDefined},
      {"utf-7", std::nullopt},
      {"", std::nullopt},
      {"utf-8\v", std::nullopt},  // vertical tab is not ASCII white space here
      {"utf 8", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding_for_label(c.label), c.want) << c.label;
  }
  EXPECT_EQ(all_encoding_labels().size(), 228u);
  for (const auto& l : all_encoding_labels()) {
    EXPECT_EQ(encoding_for_label(l.label), l.encoding) << l.label;
  }
}

TEST(EncodingDecoders, ErrorHandlingOfTheStandard) {
  struct Case {
    Encoding enc;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      // UTF-8: one U+FFFD per maximal invalid prefix; BOM kept.
      {Encoding::Utf8, "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {Encoding::Utf8, "\xE2\x82", "\xEF\xBF\xBD"},
      {Encoding::Utf8, "\xE2\x82x", "\xEF\xBF\xBDx"},
      {Encoding::Utf8, "\xF0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {Encoding::Utf8, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {Encoding::Utf8, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // UTF-16: a lone surrogate and an odd final byte.
      {Encoding::Utf16Le, std::string_view("A\0\x3D\xD8", 4), "A\xEF\xBF\xBD"},
      {Encoding::Utf16Le, std::string_view("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},
      {Encoding::Utf16Be, std::string_view("\xD8\x3D\x00\x41", 4), "\xEF\xBF\xBD" "A"},
      {Encoding::Utf16Be, std::string_view("\x00\x41\x00", 3), "A\xEF\xBF\xBD"},
      // Single-byte: windows-1252 C1 area, an unassigned ISO byte.
      {Encoding::Windows1252, "\x93x\x94\x81", "\xE2\x80\x9Cx\xE2\x80\x9D\xC2\x81"},
      {Encoding::Iso8859_3, "\xA5", "\xEF\xBF\xBD"},
      {Encoding::Windows1251, "\xE9", "\xD0\xB9"},
      // Multi-byte: an ASCII byte that breaks a sequence is read again.
      {Encoding::ShiftJis, "\x82\xA0", "\xE3\x81\x82"},
      {Encoding::ShiftJis, "\x82" "A", "\xEF\xBF\xBD" "A"},
      {Encoding::ShiftJis, "\xF0\x40", "\xEE\x80\x80"},
      {Encoding::EucJp, "\xA4\xA2\x8E\xB1", "\xE3\x81\x82\xEF\xBD\xB1"},
      {Encoding::EucJp, "\x8F\xA2\xAF", "\xCB\x98"},
      {Encoding::Gb18030, "\x81\x30\x81\x30", "\xC2\x80"},
      {Encoding::Gb18030, "\x80", "\xE2\x82\xAC"},
      {Encoding::Gb18030, "\x81\x30" "A", "\xEF\xBF\xBD" "0A"},
      {Encoding::Gb18030, "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},
      {Encoding::Gb18030, "\x84\x31\xA5\x30", "\xEF\xBF\xBD"},
      {Encoding::Gb18030, "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
      {Encoding::Big5, "\x88\x62", "\xC3\x8A\xCC\x84"},
      {Encoding::Big5, "\xA4\x40", "\xE4\xB8\x80"},
      {Encoding::EucKr, "\xB0\xA1", "\xEA\xB0\x80"},
      {Encoding::EucKr, "\x81\x41", "\xEA\xB0\x82"},
      // ISO-2022-JP: escapes, Roman, an escape with nothing between.
      {Encoding::Iso2022Jp, "\x1B$B$\"\x1B(B!", "\xE3\x81\x82!"},
      {Encoding::Iso2022Jp, "\x1B(J\\~", "\xC2\xA5\xE2\x80\xBE"},
      {Encoding::Iso2022Jp, "\x1B(I\x31", "\xEF\xBD\xB1"},
      {Encoding::Iso2022Jp, "\x1B(B\x1B(Bx", "\xEF\xBF\xBDx"},
      {Encoding::Iso2022Jp, "\x1B$", "\xEF\xBF\xBD$"},
      {Encoding::Iso2022Jp, "\x0E", "\xEF\xBF\xBD"},
      // The two encodings Node lacks.
      {Encoding::XUserDefined, "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
      {Encoding::Replacement, "", ""},
      {Encoding::Replacement, "abc", "\xEF\xBF\xBD"},
      {Encoding::Iso8859_16, "\xA4\xBD", "\xE2\x82\xAC\xC5\x93"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_with(c.enc, c.in), c.want) << encoding_name(c.enc) << ": " << hex_bytes(c.in);
  }
}

}  // namespace
}  // namespace kelv::base::text

namespace kelv::base::text {
namespace {

// Invalid bytes become U+FFFD one by one, whatever their place against the
// eight-byte steps the repair reads ASCII in; valid text comes back as it was.
TEST(Utf8Repair, ReplacesEachBadByteAndKeepsTheRest) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"abcdefg", "abcdefg"},
      {"abcdefgh", "abcdefgh"},
      {"abcdefghijklmnopq", "abcdefghijklmnopq"},
      {"abcdefg\xFF", "abcdefg" + r},
      {"abcdefgh\xFFijk", "abcdefgh" + r + "ijk"},
      {"abcdefghijklmno\x80", "abcdefghijklmno" + r},
      {"caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9", "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"},
      {"emoji \xF0\x9F\x98\x80 end", "emoji \xF0\x9F\x98\x80 end"},
      {"cut \xE2\x82", "cut " + r + r},                    // a sequence cut short at the end
      {"\xE0\x80\x80 overlong", r + r + r + " overlong"},  // no three-byte form below U+0800
      {"\xED\xA0\x80 surrogate", r + r + r + " surrogate"},
      {"\xF5\x80\x80\x80", r + r + r + r},
      {"\xC3\xA9\xA9 stray", "\xC3\xA9" + r + " stray"},
      {"latin1 caf\xE9 au lait", "latin1 caf" + r + " au lait"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_replace_bad_bytes(c.in), c.out) << test::hex_bytes(c.in);

  // Long mixed texts against the byte-by-byte reading.
  auto reference = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
      char32_t cp;
      const std::size_t len = utf8_sequence_at(s, i, cp);
      out += len ? std::string(s.substr(i, len)) : "\xEF\xBF\xBD";
      i += len ? len : 1;
    }
    return out;
  };
  std::uint64_t x = 7;
  for (int round = 0; round < 200; ++round) {
    std::string s;
    for (int i = 0; i < 300; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto v = static_cast<unsigned>(x >> 40);
      s += v % 16 == 0 ? static_cast<char>(0x80 + (v >> 8) % 0x80) : static_cast<char>('a' + v % 26);
      if (v % 64 == 1) s += "\xC3\xA9";
    }
    ASSERT_EQ(utf8_replace_bad_bytes(s), reference(s)) << round;
  }
}

// The decoders copy runs of ASCII whole: a text decodes as its pieces do
// one by one, each ASCII byte alone and each run of other bytes together
// (an ASCII byte ends any sequence in every one of these encodings), at
// every place against the eight-byte steps.
TEST(EncodingDecoders, AsciiRunsDecodeAsTheirPiecesDo) {
  std::uint64_t x = 11;
  for (Encoding e : {Encoding::Utf8, Encoding::Windows1252, Encoding::Iso8859_2, Encoding::Koi8R})
    for (int round = 0; round < 100; ++round) {
      std::string s;
      const int length = 1 + round * 3;
      for (int i = 0; i < length; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto v = static_cast<unsigned>(x >> 40);
        if (v % 9 == 0) s += "\xC3\xA9";
        else if (v % 13 == 0) s += static_cast<char>(0x80 + (v >> 8) % 0x80);
        else s += static_cast<char>('a' + v % 26);
      }
      std::string pieces;
      for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i + 1;
        if (static_cast<unsigned char>(s[i]) >= 0x80)
          while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x80) ++j;
        pieces += decode_with(e, std::string_view(s).substr(i, j - i));
        i = j;
      }
      ASSERT_EQ(decode_with(e, s), pieces) << encoding_name(e) << " " << test::hex_bytes(s);
    }
}

TEST(AsciiText, ContainsInAnyCase) {
  struct Case {
    std::string_view hay, needle;
    bool found;
  };
  const Case cases[] = {
      {"Content-Type: Multipart/Signed; protocol", "multipart/signed", true},
      {"CONTENT-TYPE: MULTIPART/SIGNED", "multipart/signed", true},
      {"multipart/signe", "multipart/signed", false},
      {"ends with multipart/SIGNED", "multipart/signed", true},
      {"Subject: x\r\nAutocrypt: addr=a", "\nautocrypt:", true},
      {"Subject: x\r\nX-Autocrypt: addr=a", "\nautocrypt:", false},
      {"mmmMmultipart", "multipart", true},  // the match starts at a capital after lower-case misses
      {"Multipar multipart", "multipart", true},
      {"file.P7M", ".p7m", true},
      {"caf\xC3\xA9", "\xC3\xA9", true},
      {"anything", "", true},
      {"", "a", false},
      // Needles with a byte that is no letter: its places before the
      // needle's own offset, near misses on either side, a match at the end.
      {"/signed Multipart/Signed", "multipart/signed", true},
      {"/multipart", "multipart/signed", false},
      {"t/s", "multipart/signed", false},
      {"multipart/signex multipart/", "multipart/signed", false},
      {"xmultipart/signed", "multipart/signed", true},
      {"7-mime PKCS7-MIME", "pkcs7-mime", true},
      {"a.p7 b.P7M", ".p7m", true},
      {"a.p7 b.p8m", ".p7m", false},
      {"/", "/", true},
      {"ab", "/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_icontains(c.hay, c.needle), c.found) << c.hay << " / " << c.needle;
}

}  // namespace
}  // namespace kelv::base::text
