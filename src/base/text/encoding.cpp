/*
 * Turns bytes in the encodings of the WHATWG standard into UTF-8 and maps charset labels to those
 * encodings. A label goes through encoding_for_label to an Encoding; decode_body_with then settles
 * a leading byte-order mark and hands the rest to decode_with, which picks the decoder. The
 * decoders for legacy multi-byte text turn a byte pair into a pointer and look it up in an index
 * from encoding_tables, where 0 means that no character is assigned. Nothing is kept between calls
 * apart from those tables. utf8_sequence_at and utf8_replace_bad_bytes form a separate path for
 * text that is meant to be UTF-8 already, and they count errors differently from decode_utf8.
 */
#include "base/text/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/text/encoding_tables.h"
#include "base/text/utf8_sequence.h"

namespace kelv::base::text {

namespace {

// The entries must be lower case and in byte order, because encoding_for_label runs a binary
// search over them with a lower-cased key. An entry out of place can make itself or its neighbours
// impossible to find.
constexpr EncodingLabel kLabels[] = {
#include "base/text/encoding_labels.inc"
};

constexpr char32_t kReplacement = 0xFFFD;

// Does not depend on the C locale, and bytes from 0x80 up pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The vertical tab is not in the set, so a label with one at its edge stays unknown.
bool is_label_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The end of the run of ASCII bytes that starts at `i`, read eight bytes at
// a time while no high bit is set.
std::size_t ascii_run_end(std::string_view in, std::size_t i) {
  const std::size_t n = in.size();
  while (i + 8 <= n) {
    std::uint64_t w;
    // memcpy makes the load legal at any alignment. The byte order of the word does not matter, as
    // the mask tests the same bit in all eight bytes.
    std::memcpy(&w, in.data() + i, 8);
    // A high bit somewhere in the block ends the fast loop at the start of that block; the byte
    // loop below then finds the exact position.
    if (w & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(in[i]) < 0x80) ++i;
  return i;
}

// ---------------------------------------------------------------------------
// Decoders. Each reads the bytes front to back; "restoring" bytes to the
// input, as the standard says, is always a step back over the bytes just
// read, so it is done by moving the index back.

std::string decode_utf8(std::string_view in) {
  std::string out;
  // Enough for valid input, whose output is as long as itself. A bad byte can grow from one byte
  // to three, and the string then reallocates.
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      const std::size_t end = ascii_run_end(in, i);
      out.append(in.substr(i, end - i));
      i = end;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    // The range allowed for the next continuation byte. Some first bytes narrow it for the second
    // byte, which keeps out bad values without a check on the finished code point.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // 0xE0 followed by 0x80 to 0x9F would be an overlong form of a value below U+0800.
      if (b == 0xE0) lower = 0xA0;
      // 0xED followed by 0xA0 or more would encode a surrogate, from U+D800 on.
      if (b == 0xED) upper = 0x9F;
      need = 2;
      cp = b & 0xF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // 0xF0 followed by less than 0x90 would be an overlong form of a value below U+10000.
      if (b == 0xF0) lower = 0x90;
      // 0xF4 followed by more than 0x8F would pass U+10FFFF.
      if (b == 0xF4) upper = 0x8F;
      need = 3;
      cp = b & 0x7;
    } else {
      // 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence, so each such byte is an error of
      // its own.
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(in[j]);
      if (c < lower || c > upper) {
        ok = false;
        break;
      }
      // The narrowed range holds for the second byte alone; later ones take the full 0x80 to 0xBF.
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      // The maximal valid prefix becomes one U+FFFD; the offending byte is
      // read again.
      append_utf8(out, kReplacement);
      // j is at least i + 1, so the loop moves on. For E2 82 41 it stops at 41, giving one U+FFFD
      // and then "A"; for E0 80 it stops at 80, which becomes a second U+FFFD.
      i = j;
      continue;
    }
    // The bytes that passed the checks are valid UTF-8, so they are copied as they stand.
    out.append(in.substr(i, j - i));
    i = j;
  }
  return out;
}

// The table holds the code points of bytes 0x80 to 0xFF at index byte - 0x80, with 0 for a byte
// that has no character. Bytes below 0x80 bypass it, so the encodings decoded here must agree with
// ASCII there.
std::string decode_single_byte(const std::array<char32_t, 128>& table, std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      const std::size_t end = ascii_run_end(in, i);
      out.append(in.substr(i, end - i));
      i = end;
    } else {
      const char32_t cp = table[b - 0x80];
      append_utf8(out, cp == 0 ? kReplacement : cp);
      ++i;
    }
  }
  return out;
}

// Has no error case: 0x80 to 0xFF map onto the private-use range U+F780 to U+F7FF, three bytes
// each in UTF-8, which is why three times the input is enough room.
std::string decode_x_user_defined(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 3);
  for (char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      append_utf8(out, 0xF780 + b - 0x80);
    }
  }
  return out;
}

std::string decode_utf16(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size() * 3 / 2);
  const std::size_t n = in.size();
  std::size_t i = 0;
  // A first half waiting for its partner, or 0 for none; 0 is free for this because a lead
  // surrogate is at least 0xD800.
  char32_t lead_surrogate = 0;
  while (i < n) {
    if (i + 1 >= n) {
      // A lone final byte, with or without a pending lead surrogate, is one
      // error.
      append_utf8(out, kReplacement);
      // Cleared so that the check after the loop does not report the same broken end twice.
      lead_surrogate = 0;
      i = n;
      break;
    }
    const auto b0 = static_cast<unsigned char>(in[i]);
    const auto b1 = static_cast<unsigned char>(in[i + 1]);
    i += 2;
    const char32_t unit = big_endian ? ((b0 << 8) | b1) : ((b1 << 8) | b0);
    if (lead_surrogate != 0) {
      const char32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      // The unit that failed to pair is read again with nothing pending, so it is not lost: D83D
      // 0041 gives U+FFFD and then "A", and a second lead surrogate gets its own chance to pair.
      i -= 2;
      append_utf8(out, kReplacement);
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);
      continue;
    }
    append_utf8(out, unit);
  }
  // Input of even length that ends in a lead surrogate leaves the loop with the error still to be
  // written.
  if (lead_surrogate != 0) append_utf8(out, kReplacement);
  return out;
}

// Asked about the last byte of a failed code. An ASCII byte there is given back to the input, so
// that a stray lead byte cannot swallow a line break or a quote.
bool is_ascii_byte(unsigned char b) { return b < 0x80; }

// Serves GBK as well as GB18030. The index moves past each byte as it is read, so the error paths
// subtract the bytes they give back.
std::string decode_gb18030(std::string_view in) {
  const auto& t = gb18030_tables();
  std::string out;
  out.reserve(in.size() * 3 / 2);
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i++]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // A lone 0x80 is the euro sign here and not a first byte.
    if (b == 0x80) {
      append_utf8(out, 0x20AC);
      continue;
    }
    if (b == 0xFF) {
      append_utf8(out, kReplacement);
      continue;
    }
    // b is a first byte 0x81..0xFE.
    if (i >= n) {
      // Input that stops inside a code gives one U+FFFD for all the bytes of the code read so far.
      append_utf8(out, kReplacement);
      break;
    }
    const auto b2 = static_cast<unsigned char>(in[i++]);
    // A digit as second byte announces a four-byte code; two-byte codes have second bytes from
    // 0x40 up.
    if (b2 >= 0x30 && b2 <= 0x39) {
      if (i >= n) {
        append_utf8(out, kReplacement);
        break;
      }
      const auto b3 = static_cast<unsigned char>(in[i++]);
      if (b3 < 0x81 || b3 > 0xFE) {
        // Restore the second and third bytes.
        i -= 2;
        append_utf8(out, kReplacement);
        continue;
      }
      if (i >= n) {
        append_utf8(out, kReplacement);
        break;
      }
      const auto b4 = static_cast<unsigned char>(in[i++]);
      if (b4 < 0x30 || b4 > 0x39) {
        // Gives back all but the first byte. 81 30 81 41 becomes U+FFFD, then "0", then 81 41 is
        // tried as a two-byte code.
        i -= 3;
        append_utf8(out, kReplacement);
        continue;
      }
      // The four bytes are digits of a mixed-base number with 126, 10, 126 and 10 values. 81 30 81
      // 30 is 0, and 90 30 81 30 is 15 * 10 * 126 * 10 = 189000, where gb18030_ranges_code_point
      // starts the supplementary planes.
      const std::uint32_t pointer =
          (((b - 0x81u) * 10 + (b2 - 0x30u)) * 126 + (b3 - 0x81u)) * 10 + (b4 - 0x30u);
      const char32_t cp = gb18030_ranges_code_point(t, pointer);
      append_utf8(out, cp == 0 ? kReplacement : cp);
      continue;
    }
    char32_t cp = 0;
    if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
      // 0x7F is not a second byte, so those above it move down by one to close the gap: 0x7E gives
      // 62 and 0x80 gives 63.
      const unsigned offset = b2 < 0x7F ? 0x40 : 0x41;
      const std::size_t pointer = (b - 0x81u) * 190 + (b2 - offset);
      if (pointer < t.index.size()) cp = t.index[pointer];
    }
    if (cp != 0) {
      append_utf8(out, cp);
      continue;
    }
    // A second byte of 0x80 or more stays consumed, so the pair becomes a single U+FFFD.
    if (is_ascii_byte(b2)) --i;
    append_utf8(out, kReplacement);
  }
  return out;
}

std::string decode_big5(std::string_view in) {
  const auto& index = big5_index();
  std::string out;
  out.reserve(in.size() * 3 / 2);
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i++]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (b < 0x81 || b > 0xFE) {
      append_utf8(out, kReplacement);
      continue;
    }
    if (i >= n) {
      append_utf8(out, kReplacement);
      break;
    }
    const auto b2 = static_cast<unsigned char>(in[i++]);
    // Stays -1 when the second byte is out of range; that matches no case of the switch and fails
    // the index check, so it ends as an error.
    std::int64_t pointer = -1;
    if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0xA1 && b2 <= 0xFE)) {
      // The second bytes come in two blocks, and the offsets join them: 0x7E gives 62 and 0xA1
      // gives 63.
      const unsigned offset = b2 < 0x7F ? 0x40 : 0x62;
      pointer = (b - 0x81) * 157 + (b2 - offset);
    }
    // These four codes stand for a letter plus a combining mark, which an index with one code
    // point per entry cannot hold. 88 62 is 7 * 157 + 34 = 1133. The continue statements go on
    // with the outer loop, past the index lookup.
    switch (pointer) {
      case 1133:
        append_utf8(out, 0xCA);
        append_utf8(out, 0x304);
        continue;
      case 1135:
        append_utf8(out, 0xCA);
        append_utf8(out, 0x30C);
        continue;
      case 1164:
        append_utf8(out, 0xEA);
        append_utf8(out, 0x304);
        continue;
      case 1166:
        append_utf8(out, 0xEA);
        append_utf8(out, 0x30C);
        continue;
      default:
        break;
    }
    char32_t cp = 0;
    if (pointer >= 0 && static_cast<std::size_t>(pointer) < index.size()) cp = index[pointer];
    if (cp != 0) {
      append_utf8(out, cp);
      continue;
    }
    if (is_ascii_byte(b2)) --i;
    append_utf8(out, kReplacement);
  }
  return out;
}

std::string decode_euc_jp(std::string_view in) {
  const auto& jis0208 = jis0208_index();
  std::string out;
  out.reserve(in.size() * 3 / 2);
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i++]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // 0x8E and 0x8F are prefixes, for half-width katakana and for JIS X 0212; the other first
    // bytes are rows of JIS X 0208.
    if (b != 0x8E && b != 0x8F && (b < 0xA1 || b > 0xFE)) {
      append_utf8(out, kReplacement);
      continue;
    }
    if (i >= n) {
      append_utf8(out, kReplacement);
      break;
    }
    auto lead = b;
    auto b2 = static_cast<unsigned char>(in[i++]);
    // Half-width katakana follow the byte order: 8E B1 gives 0xFF61 + 0x10 = U+FF71.
    if (lead == 0x8E && b2 >= 0xA1 && b2 <= 0xDF) {
      append_utf8(out, 0xFF61 - 0xA1 + b2);
      continue;
    }
    bool jis0212 = false;
    if (lead == 0x8F && b2 >= 0xA1 && b2 <= 0xFE) {
      jis0212 = true;
      // In a three-byte code the second byte takes the role of the lead, so that the row and
      // column sum below serves both character sets.
      lead = b2;
      if (i >= n) {
        append_utf8(out, kReplacement);
        break;
      }
      b2 = static_cast<unsigned char>(in[i++]);
    }
    char32_t cp = 0;
    // Also turns away a 0x8E whose second byte was not katakana, since the lead is then below
    // 0xA1.
    if (lead >= 0xA1 && lead <= 0xFE && b2 >= 0xA1 && b2 <= 0xFE) {
      // A4 A2 gives 3 * 94 + 1 = 283.
      const std::size_t pointer = (lead - 0xA1u) * 94 + (b2 - 0xA1u);
      // jis0212_index is called just for three-byte codes, so text without them does not pay for
      // building that table.
      const auto& index = jis0212 ? jis0212_index() : jis0208;
      if (pointer < index.size()) cp = index[pointer];
    }
    if (cp != 0) {
      append_utf8(out, cp);
      continue;
    }
    // For a three-byte code this gives back the third byte alone; 0x8F and the second byte stay
    // consumed.
    if (is_ascii_byte(b2)) --i;
    append_utf8(out, kReplacement);
  }
  return out;
}

std::string decode_shift_jis(std::string_view in) {
  const auto& jis0208 = jis0208_index();
  std::string out;
  out.reserve(in.size() * 3 / 2);
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i++]);
    // 0x80 passes as U+0080. It needs two bytes in UTF-8, hence append_utf8 and not push_back.
    if (b <= 0x80) {
      append_utf8(out, b);
      continue;
    }
    if (b >= 0xA1 && b <= 0xDF) {
      append_utf8(out, 0xFF61 - 0xA1 + b);
      continue;
    }
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) {
      append_utf8(out, kReplacement);
      continue;
    }
    if (i >= n) {
      append_utf8(out, kReplacement);
      break;
    }
    const auto b2 = static_cast<unsigned char>(in[i++]);
    char32_t cp = 0;
    if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFC)) {
      const unsigned offset = b2 < 0x7F ? 0x40 : 0x41;
      // The first bytes skip 0xA0 to 0xDF, and the two offsets close that gap: 0x9F gives 30 and
      // 0xE0 gives 31.
      const unsigned lead_offset = b < 0xA0 ? 0x81 : 0xC1;
      const std::size_t pointer = (b - lead_offset) * 188 + (b2 - offset);
      // First bytes 0xF0 to 0xF9 are user-defined characters, mapped in order onto U+E000 to
      // U+E757. The test comes before the lookup, so whatever the index holds at these pointers
      // has no effect here.
      if (pointer >= 8836 && pointer <= 10715) {
        append_utf8(out, 0xE000 - 8836 + static_cast<char32_t>(pointer));
        continue;
      }
      if (pointer < jis0208.size()) cp = jis0208[pointer];
    }
    if (cp != 0) {
      append_utf8(out, cp);
      continue;
    }
    if (is_ascii_byte(b2)) --i;
    append_utf8(out, kReplacement);
  }
  return out;
}

std::string decode_euc_kr(std::string_view in) {
  const auto& index = euc_kr_index();
  std::string out;
  out.reserve(in.size() * 3 / 2);
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(in[i++]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (b < 0x81 || b > 0xFE) {
      append_utf8(out, kReplacement);
      continue;
    }
    if (i >= n) {
      append_utf8(out, kReplacement);
      break;
    }
    const auto b2 = static_cast<unsigned char>(in[i++]);
    char32_t cp = 0;
    if (b2 >= 0x41 && b2 <= 0xFE) {
      // Second bytes run from 0x41 to 0xFE without a gap, 190 to a row; those that stand for
      // nothing are caught by a 0 in the index.
      const std::size_t pointer = (b - 0x81u) * 190 + (b2 - 0x41u);
      if (pointer < index.size()) cp = index[pointer];
    }
    if (cp != 0) {
      append_utf8(out, cp);
      continue;
    }
    if (is_ascii_byte(b2)) --i;
    append_utf8(out, kReplacement);
  }
  return out;
}

// A state machine, since escape sequences change what later bytes mean. Ascii, Roman, Katakana and
// LeadByte are the states in which text is read and in which the function can return; the other
// three lead back to one of them, also at the end of the input.
std::string decode_iso_2022_jp(std::string_view in) {
  enum class St : std::uint8_t { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
  const auto& jis0208 = jis0208_index();
  std::string out;
  out.reserve(in.size() * 2);
  St state = St::Ascii;
  // The text state chosen by the last accepted escape sequence, to which a broken one falls back.
  St output_state = St::Ascii;
  unsigned char lead = 0;
  // True from an accepted escape sequence until something is read in the state it chose. A second
  // accepted escape sequence in that time, with no text between the two, is an error.
  bool output_flag = false;
  const std::size_t n = in.size();
  std::size_t i = 0;
  // The loop runs once more at the end of the input (byte < 0) so that the
  // states that report an error there can do so.
  while (true) {
    const int byte = i < n ? static_cast<unsigned char>(in[i]) : -1;
    // The end is not consumed, so each state that passes it on sees it again in the next round.
    if (byte >= 0) ++i;
    switch (state) {
      case St::Ascii:
      case St::Roman:
        if (byte == 0x1B) {
          state = St::EscapeStart;
          break;
        }
        if (byte < 0) return out;
        output_flag = false;
        // The shift-out and shift-in controls are errors, as are bytes of 0x80 and more.
        if (byte <= 0x7F && byte != 0x0E && byte != 0x0F) {
          // The Roman set differs from ASCII in two places: 0x5C is the yen sign and 0x7E the
          // overline.
          if (state == St::Roman && byte == 0x5C) {
            append_utf8(out, 0xA5);
          } else if (state == St::Roman && byte == 0x7E) {
            append_utf8(out, 0x203E);
          } else {
            out.push_back(static_cast<char>(byte));
          }
        } else {
          append_utf8(out, kReplacement);
        }
        break;
      case St::Katakana:
        if (byte == 0x1B) {
          state = St::EscapeStart;
          break;
        }
        if (byte < 0) return out;
        output_flag = false;
        if (byte >= 0x21 && byte <= 0x5F) {
          append_utf8(out, 0xFF61 - 0x21 + static_cast<char32_t>(byte));
        } else {
          append_utf8(out, kReplacement);
        }
        break;
      case St::LeadByte:
        if (byte == 0x1B) {
          state = St::EscapeStart;
          break;
        }
        if (byte < 0) return out;
        output_flag = false;
        if (byte >= 0x21 && byte <= 0x7E) {
          lead = static_cast<unsigned char>(byte);
          state = St::TrailByte;
        } else {
          append_utf8(out, kReplacement);
        }
        break;
      case St::TrailByte:
        if (byte == 0x1B) {
          state = St::EscapeStart;
          // The first half of a character was cut off by the escape; the escape itself is still
          // honoured.
          append_utf8(out, kReplacement);
          break;
        }
        state = St::LeadByte;
        if (byte >= 0x21 && byte <= 0x7E) {
          // The seven-bit form of the sum in decode_euc_jp: 24 22 gives 3 * 94 + 1 = 283, the same
          // entry as A4 A2 there.
          const std::size_t pointer = (lead - 0x21u) * 94 + (static_cast<unsigned>(byte) - 0x21u);
          const char32_t cp = pointer < jis0208.size() ? jis0208[pointer] : 0;
          append_utf8(out, cp == 0 ? kReplacement : cp);
        } else {
          // At the end of the input the end is read again in the lead-byte
          // state, which finishes.
          append_utf8(out, kReplacement);
        }
        break;
      case St::EscapeStart:
        if (byte == 0x24 || byte == 0x28) {
          // lead does double duty and now holds the middle byte of the escape sequence until the
          // Escape state reads it.
          lead = static_cast<unsigned char>(byte);
          state = St::Escape;
          break;
        }
        // Only the escape byte is replaced; the byte after it is read again as text.
        if (byte >= 0) --i;
        output_flag = false;
        state = output_state;
        append_utf8(out, kReplacement);
        break;
      case St::Escape: {
        const unsigned char l = lead;
        lead = 0;
        std::optional<St> next;
        if (l == 0x28 && byte == 0x42) {
          next = St::Ascii;
        } else if (l == 0x28 && byte == 0x4A) {
          next = St::Roman;
        } else if (l == 0x28 && byte == 0x49) {
          next = St::Katakana;
        } else if (l == 0x24 && (byte == 0x40 || byte == 0x42)) {
          next = St::LeadByte;
        }
        if (next) {
          state = *next;
          output_state = *next;
          // The old flag must be read before it is set, or the first escape sequence of a text
          // would be reported as an error too.
          const bool output = output_flag;
          output_flag = true;
          if (output) append_utf8(out, kReplacement);
          break;
        }
        // Restore the lead and the byte.
        i -= (byte >= 0) ? 2 : 1;
        output_flag = false;
        // The bytes given back are now read as text of the previous state: an escape byte and "("
        // at the end of ASCII text give U+FFFD and "(".
        state = output_state;
        append_utf8(out, kReplacement);
        break;
      }
    }
  }
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // After this line cp is a scalar value, so the decoders can pass on what they computed without a
  // range check of their own.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  base::text::append_utf8_scalar(out, cp);
}

// out is written only on success; after a result of 0 it still has its former value.
std::size_t utf8_sequence_at(std::string_view s, std::size_t i, char32_t& out) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The first byte alone does not rule these out: E0 80 AF would give 0x2F, below the 0x800 that
  // three bytes start at. Two-byte forms need no test, because 0xC0 and 0xC1 were refused above.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  out = cp;
  return len;
}

std::string utf8_replace_bad_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::size_t kept = 0;  // start of the bytes not copied yet, all valid
  while (i < n) {
    // Mail is mostly ASCII: its runs are skipped, then copied with the rest.
    i = ascii_run_end(bytes, i);
    if (i >= n) break;
    char32_t cp;
    if (const std::size_t len = utf8_sequence_at(bytes, i, cp)) {
      i += len;
      continue;
    }
    // Valid bytes are copied in one piece when a bad byte interrupts them, and the last piece
    // after the loop.
    out.append(bytes.substr(kept, i - kept));
    out += "\xEF\xBF\xBD";
    // Skips one byte, whatever followed it. E2 82 41 gives two U+FFFD and "A" here, while
    // decode_utf8 gives one U+FFFD and "A".
    kept = ++i;
  }
  out.append(bytes.substr(kept));
  return out;
}

std::string_view encoding_name(Encoding e) {
  switch (e) {
    case Encoding::Utf8: return "utf-8";
    case Encoding::Ibm866: return "ibm866";
    case Encoding::Iso8859_2: return "iso-8859-2";
    case Encoding::Iso8859_3: return "iso-8859-3";
    case Encoding::Iso8859_4: return "iso-8859-4";
    case Encoding::Iso8859_5: return "iso-8859-5";
    case Encoding::Iso8859_6: return "iso-8859-6";
    case Encoding::Iso8859_7: return "iso-8859-7";
    case Encoding::Iso8859_8: return "iso-8859-8";
    case Encoding::Iso8859_8I: return "iso-8859-8-i";
    case Encoding::Iso8859_10: return "iso-8859-10";
    case Encoding::Iso8859_13: return "iso-8859-13";
    case Encoding::Iso8859_14: return "iso-8859-14";
    case Encoding::Iso8859_15: return "iso-8859-15";
    case Encoding::Iso8859_16: return "iso-8859-16";
    case Encoding::Koi8R: return "koi8-r";
    case Encoding::Koi8U: return "koi8-u";
    case Encoding::Macintosh: return "macintosh";
    case Encoding::Windows874: return "windows-874";
    case Encoding::Windows1250: return "windows-1250";
    case Encoding::Windows1251: return "windows-1251";
    case Encoding::Windows1252: return "windows-1252";
    case Encoding::Windows1253: return "windows-1253";
    case Encoding::Windows1254: return "windows-1254";
    case Encoding::Windows1255: return "windows-1255";
    case Encoding::Windows1256: return "windows-1256";
    case Encoding::Windows1257: return "windows-1257";
    case Encoding::Windows1258: return "windows-1258";
    case Encoding::XMacCyrillic: return "x-mac-cyrillic";
    case Encoding::Gbk: return "gbk";
    case Encoding::Gb18030: return "gb18030";
    case Encoding::Big5: return "big5";
    case Encoding::EucJp: return "euc-jp";
    case Encoding::Iso2022Jp: return "iso-2022-jp";
    case Encoding::ShiftJis: return "shift_jis";
    case Encoding::EucKr: return "euc-kr";
    case Encoding::Replacement: return "replacement";
    case Encoding::Utf16Be: return "utf-16be";
    case Encoding::Utf16Le: return "utf-16le";
    case Encoding::XUserDefined: return "x-user-defined";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so a compiler can
  // warn about a new enumerator without a name.
  return "utf-8";
}

// The span refers to a constant array and stays valid for the whole run of the program.
std::span<const EncodingLabel> all_encoding_labels() { return kLabels; }

std::optional<Encoding> encoding_for_label(std::string_view label) {
  while (!label.empty() && is_label_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_label_space(label.back())) label.remove_suffix(1);
  // The length is checked after trimming and before the key is built. A label of more than 32
  // bytes added to the table would not be found.
  if (label.empty() || label.size() > 32) return std::nullopt;
  std::string key(label.size(), '\0');
  std::transform(label.begin(), label.end(), key.begin(), ascii_lower);
  const auto* end = std::end(kLabels);
  const auto* it = std::lower_bound(std::begin(kLabels), end, std::string_view(key),
                                    [](const EncodingLabel& a, std::string_view b) { return a.label < b; });
  // lower_bound gives the first entry not less than the key, which for an unknown label is some
  // other label or the end.
  if (it == end || it->label != key) return std::nullopt;
  return it->encoding;
}

std::string decode_with(Encoding e, std::string_view bytes) {
  switch (e) {
    case Encoding::Utf8: return decode_utf8(bytes);
    case Encoding::Utf16Be: return decode_utf16(bytes, true);
    case Encoding::Utf16Le: return decode_utf16(bytes, false);
    case Encoding::XUserDefined: return decode_x_user_defined(bytes);
    // Input of any length above zero becomes one U+FFFD in total, so none of its bytes reach the
    // reader as text.
    case Encoding::Replacement: return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    case Encoding::Gbk:
    case Encoding::Gb18030: return decode_gb18030(bytes);
    case Encoding::Big5: return decode_big5(bytes);
    case Encoding::EucJp: return decode_euc_jp(bytes);
    case Encoding::Iso2022Jp: return decode_iso_2022_jp(bytes);
    case Encoding::ShiftJis: return decode_shift_jis(bytes);
    case Encoding::EucKr: return decode_euc_kr(bytes);
    // Expects an encoding with a single-byte table. A new multi-byte encoding without a case of
    // its own would land here and find a table of zeros, turning each byte from 0x80 up into
    // U+FFFD.
    default: return decode_single_byte(single_byte_table(e), bytes);
  }
}

std::string decode_body_with(Encoding e, std::string_view bytes) {
  if (e == Encoding::Utf8 && bytes.starts_with("\xEF\xBB\xBF")) return decode_with(e, bytes.substr(3));
  // For UTF-16 the mark wins over the encoding asked for: FE FF in text labelled utf-16le is
  // decoded as big-endian. One mark is dropped; a second one stays in the text as U+FEFF.
  if (e == Encoding::Utf16Le || e == Encoding::Utf16Be) {
    if (bytes.starts_with("\xFE\xFF")) return decode_with(Encoding::Utf16Be, bytes.substr(2));
    if (bytes.starts_with("\xFF\xFE")) return decode_with(Encoding::Utf16Le, bytes.substr(2));
  }
  return decode_with(e, bytes);
}

}  // namespace kelv::base::text
