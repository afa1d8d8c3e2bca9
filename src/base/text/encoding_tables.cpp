// The tables are read from the C library's converters one code at a time,
// then corrected where those converters differ from the Encoding Standard.
// Reading them code by code (never a whole text) keeps the converters'
// stateful behaviour (composition in windows-1258, shift states) out of the
// result.
#include "base/text/encoding_tables.h"

#include <iconv.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace kelv::base::text {

namespace {

// Owns one iconv descriptor for its lifetime; copying is deleted because two owners would close it
// twice. When the C library does not know the charset, one() answers 0 for every code, and the
// table then holds little more than its corrections.
class Converter {
 public:
  // iconv_open takes the target first. Naming the byte order in UTF-32LE fixes the layout that
  // one() puts together and keeps a byte-order mark out of the output.
  explicit Converter(const char* charset) : cd_(iconv_open("UTF-32LE", charset)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The one code point the bytes stand for, or 0 when they stand for none
  // or for more than one.
  char32_t one(const unsigned char* bytes, std::size_t len) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return 0;
    // Returns the descriptor to its initial state, so that a failed or half-read code before this
    // one cannot affect the result.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv wants a pointer to non-const input, hence the copy. len must not exceed 8; the callers
    // pass 1 to 4.
    char in_buf[8];
    std::memcpy(in_buf, bytes, len);
    char out_buf[16];
    char* in = in_buf;
    std::size_t in_left = len;
    char* out = out_buf;
    std::size_t out_left = sizeof out_buf;
    const std::size_t r = iconv(cd_, &in, &in_left, &out, &out_left);
    if (r == static_cast<std::size_t>(-1) || in_left != 0) return 0;
    // Flush a converter that holds a character back.
    iconv(cd_, nullptr, nullptr, &out, &out_left);
    // Four bytes are exactly one code point. A code that yields a letter and a combining mark
    // gives eight and counts as none, which is why decode_big5 handles such codes itself.
    if (sizeof out_buf - out_left != 4) return 0;
    char32_t cp = 0;
    // Puts the little-endian bytes together from the top one down: AC 20 00 00 becomes 0x20AC.
    for (int k = 3; k >= 0; --k) cp = (cp << 8) | static_cast<unsigned char>(out_buf[k]);
    return cp;
  }

 private:
  iconv_t cd_;
};

struct SingleByteSource {
  Encoding encoding;
  const char* charset;
};

// An encoding missing from this list keeps a table of zeros. ISO-8859-8 and ISO-8859-8-I read the
// same charset, so their tables start out alike and the fixes must name each of them.
constexpr SingleByteSource kSingleByteSources[] = {
    {Encoding::Ibm866, "IBM866"},          {Encoding::Iso8859_2, "ISO-8859-2"},
    {Encoding::Iso8859_3, "ISO-8859-3"},   {Encoding::Iso8859_4, "ISO-8859-4"},
    {Encoding::Iso8859_5, "ISO-8859-5"},   {Encoding::Iso8859_6, "ISO-8859-6"},
    {Encoding::Iso8859_7, "ISO-8859-7"},   {Encoding::Iso8859_8, "ISO-8859-8"},
    {Encoding::Iso8859_8I, "ISO-8859-8"},  {Encoding::Iso8859_10, "ISO-8859-10"},
    {Encoding::Iso8859_13, "ISO-8859-13"}, {Encoding::Iso8859_14, "ISO-8859-14"},
    {Encoding::Iso8859_15, "ISO-8859-15"}, {Encoding::Iso8859_16, "ISO-8859-16"},
    {Encoding::Koi8R, "KOI8-R"},           {Encoding::Koi8U, "KOI8-U"},
    {Encoding::Macintosh, "MACINTOSH"},    {Encoding::Windows874, "CP874"},
    {Encoding::Windows1250, "CP1250"},     {Encoding::Windows1251, "CP1251"},
    {Encoding::Windows1252, "CP1252"},     {Encoding::Windows1253, "CP1253"},
    {Encoding::Windows1254, "CP1254"},     {Encoding::Windows1255, "CP1255"},
    {Encoding::Windows1256, "CP1256"},     {Encoding::Windows1257, "CP1257"},
    {Encoding::Windows1258, "CP1258"},     {Encoding::XMacCyrillic, "MAC-CYRILLIC"},
};

// Where the C library's tables differ from the Encoding Standard's.
struct Fix {
  Encoding encoding;
  // Must be 0x80 or more, as the table is indexed with byte - 0x80.
  unsigned char byte;
  char32_t cp;
};

constexpr Fix kSingleByteFixes[] = {
#include "base/text/encoding_fixes_single.inc"
};

bool is_windows_family(Encoding e) {
  switch (e) {
    case Encoding::Windows874:
    case Encoding::Windows1250:
    case Encoding::Windows1251:
    case Encoding::Windows1252:
    case Encoding::Windows1253:
    case Encoding::Windows1254:
    case Encoding::Windows1255:
    case Encoding::Windows1256:
    case Encoding::Windows1257:
    case Encoding::Windows1258: return true;
    default: return false;
  }
}

using Table = std::array<char32_t, 128>;

// The tables are indexed by the enumerator's value, so the values of Encoding must stay below 64.
std::array<Table, 64> build_single_byte_tables() {
  std::array<Table, 64> tables{};
  for (const auto& src : kSingleByteSources) {
    Converter conv(src.charset);
    Table& t = tables[static_cast<std::size_t>(src.encoding)];
    // The counter is wider than a byte on purpose: an unsigned char would wrap from 0xFF to 0 and
    // the loop would not end.
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      char32_t cp = conv.one(&byte, 1);
      // The standard gives the windows code pages' unassigned bytes of 0x80
      // to 0x9F the C1 control of the same number.
      if (cp == 0 && b < 0xA0 && is_windows_family(src.encoding)) cp = b;
      t[b - 0x80] = cp;
    }
  }
  // Runs after all tables are read, so a fix overrides the converter and the C1 rule alike.
  for (const auto& f : kSingleByteFixes) {
    tables[static_cast<std::size_t>(f.encoding)][f.byte - 0x80] = f.cp;
  }
  return tables;
}

struct PointerFix {
  std::uint32_t pointer;
  char32_t cp;
};

void apply(std::vector<char32_t>& index, std::initializer_list<PointerFix> fixes) {
  for (const auto& f : fixes) {
    // A pointer beyond the index is skipped; the index keeps its size.
    if (f.pointer < index.size()) index[f.pointer] = f.cp;
  }
}

}  // namespace

// The first call builds the tables of all single-byte encodings, and the language makes that
// initialisation run once even with several threads. The reference stays valid until the program
// ends.
const std::array<char32_t, 128>& single_byte_table(Encoding e) {
  static const std::array<Table, 64> tables = build_single_byte_tables();
  return tables[static_cast<std::size_t>(e)];
}

const Gb18030Tables& gb18030_tables() {
  static const Gb18030Tables tables = [] {
    Gb18030Tables t;
    Converter conv("GB18030");
    // 126 first bytes, 0x81 to 0xFE, with 190 second bytes each.
    t.index.assign(126 * 190, 0);
    for (std::uint32_t p = 0; p < t.index.size(); ++p) {
      const unsigned lead = p / 190 + 0x81;
      const unsigned trail_off = p % 190;
      // The reverse of the offset in decode_gb18030, stepping over 0x7F: 62 gives 0x7E and 63
      // gives 0x80. The two must change together.
      const unsigned trail = trail_off < 0x3F ? trail_off + 0x40 : trail_off + 0x41;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      t.index[p] = conv.one(bytes, 2);
    }
    t.ranges.assign(39420, 0);
    for (std::uint32_t p = 0; p < t.ranges.size(); ++p) {
      std::uint32_t rem = p;
      // Splits the pointer into its four digits, the reverse of the sum in decode_gb18030. The
      // last one, 39419, is 3, 1, 35 and 9, which makes 84 31 A4 39.
      const unsigned char bytes[4] = {
          static_cast<unsigned char>(rem / 12600 + 0x81),
          static_cast<unsigned char>((rem % 12600) / 1260 + 0x30),
          static_cast<unsigned char>((rem % 1260) / 10 + 0x81),
          static_cast<unsigned char>(rem % 10 + 0x30),
      };
      t.ranges[p] = conv.one(bytes, 4);
    }
    apply(t.index, {
#include "base/text/encoding_fixes_gb18030.inc"
                   });
    // Four-byte codes of characters that the C library reads only from
    // their two-byte codes.
    apply(t.ranges, {
#include "base/text/encoding_fixes_gb18030_ranges.inc"
                    });
    return t;
  }();
  return tables;
}

char32_t gb18030_ranges_code_point(const Gb18030Tables& t, std::uint32_t pointer) {
  // Between the end of the table and 189000 nothing is assigned, nor is anything beyond 1237575.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  // Answered ahead of the table, so neither the converter nor a fix to t.ranges can change this
  // entry.
  if (pointer == 7457) return 0xE7C7;
  // The supplementary planes follow in order and need no table: 189000 is U+10000 and 1237575 is
  // U+10FFFF.
  if (pointer >= 189000) return 0x10000 + pointer - 189000;
  // The pointer is at most 39419 here, the last entry of t.ranges.
  return t.ranges[pointer];
}

const std::vector<char32_t>& big5_index() {
  static const std::vector<char32_t> index = [] {
    std::vector<char32_t> v(126 * 157, 0);
    Converter conv("BIG5-HKSCS");
    for (std::uint32_t p = 0; p < v.size(); ++p) {
      const unsigned lead = p / 157 + 0x81;
      const unsigned t = p % 157;
      // Steps over the gap between the two blocks of second bytes: 62 gives 0x7E and 63 gives
      // 0xA1.
      const unsigned trail = t < 0x3F ? t + 0x40 : t + 0x62;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      v[p] = conv.one(bytes, 2);
    }
    apply(v, {
#include "base/text/encoding_fixes_big5.inc"
             });
    return v;
  }();
  return index;
}

// Shared by three decoders. A row of 188 here is two rows of 94, so the EUC-JP and ISO-2022-JP
// sums reach the same entries. Their largest pointer is 93 * 94 + 93 = 8835, just below the
// user-defined range of decode_shift_jis.
const std::vector<char32_t>& jis0208_index() {
  static const std::vector<char32_t> index = [] {
    // Read through the Windows code page, whose table has the standard's
    // NEC and IBM extension rows.
    std::vector<char32_t> v(60 * 188, 0);
    Converter conv("CP932");
    for (std::uint32_t p = 0; p < v.size(); ++p) {
      const unsigned l = p / 188;
      const unsigned t = p % 188;
      // First bytes skip 0xA0 to 0xDF: row 30 gives 0x9F and row 31 gives 0xE0. The last of the 60
      // rows is 0xFC.
      const unsigned lead = l < 0x1F ? l + 0x81 : l + 0xC1;
      const unsigned trail = t < 0x3F ? t + 0x40 : t + 0x41;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      v[p] = conv.one(bytes, 2);
    }
    apply(v, {
#include "base/text/encoding_fixes_jis0208.inc"
             });
    return v;
  }();
  return index;
}

const std::vector<char32_t>& jis0212_index() {
  static const std::vector<char32_t> index = [] {
    std::vector<char32_t> v(94 * 94, 0);
    Converter conv("EUC-JP");
    for (std::uint32_t p = 0; p < v.size(); ++p) {
      // The prefix 0x8F selects JIS X 0212 in EUC-JP, so each code is read in its three-byte form.
      const unsigned char bytes[3] = {0x8F, static_cast<unsigned char>(p / 94 + 0xA1),
                                      static_cast<unsigned char>(p % 94 + 0xA1)};
      v[p] = conv.one(bytes, 3);
    }
    apply(v, {
#include "base/text/encoding_fixes_jis0212.inc"
             });
    return v;
  }();
  return index;
}

const std::vector<char32_t>& euc_kr_index() {
  static const std::vector<char32_t> index = [] {
    std::vector<char32_t> v(126 * 190, 0);
    Converter conv("CP949");
    for (std::uint32_t p = 0; p < v.size(); ++p) {
      // The second byte has no gap to step over: 0 gives 0x41 and 189 gives 0xFE, as decode_euc_kr
      // expects.
      const unsigned char bytes[2] = {static_cast<unsigned char>(p / 190 + 0x81),
                                      static_cast<unsigned char>(p % 190 + 0x41)};
      v[p] = conv.one(bytes, 2);
    }
    apply(v, {
#include "base/text/encoding_fixes_euc_kr.inc"
             });
    return v;
  }();
  return index;
}

}  // namespace kelv::base::text
