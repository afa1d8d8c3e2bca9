/*
 * Decodes UTF-8 and answers questions about characters, with ICU behind the property tests.
 * next_code_point is the base: code_points, trim_unicode_space and mask_invisible_characters walk
 * a string with it, passing a position that it moves forward. A malformed sequence it detects
 * comes out as U+FFFD and does not stop the walk.
 */
#include "base/text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include "base/text/encoding.h"

namespace kelv::base::text {

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  // pos must be below s.size(). Each path moves it by at least 1, which is what ends the callers'
  // loops.
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  int need = 0;
  char32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + static_cast<std::size_t>(need) >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int k = 1; k <= need; ++k) {
    const auto c = static_cast<unsigned char>(s[pos + k]);
    if ((c & 0xC0) != 0x80) {
      // Skips only the lead byte, so the byte that broke the sequence is read again: 0xC3 followed
      // by "A" gives U+FFFD, then "A".
      ++pos;
      return 0xFFFD;
    }
    // "é" is C3 A9: 0x03 shifted left by 6 is 0xC0, and adding 0x29 gives 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  pos += static_cast<std::size_t>(need) + 1;
  return cp;
}

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(next_code_point(s, pos));
  return out;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Continuation bytes are skipped without decoding, so on malformed text the count can differ
    // from code_points: a lone 0x80 counts 0 here and 1 there.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string lower_full(std::string_view s) {
  bool ascii = true;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(s);
    for (auto& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale maps "I" to "i" even on a machine set to Turkish. The result can be longer
  // than the input: "İ" takes 2 bytes and becomes 3.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

char32_t lower_simple(char32_t cp) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))); }

bool is_white_space(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0; }

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC) != 0; }

bool is_numeric(char32_t cp) {
  const auto t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_control_or_format(char32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

bool is_lower_case_letter(char32_t cp) { return u_charType(static_cast<UChar32>(cp)) == U_LOWERCASE_LETTER; }

std::string script_code(char32_t cp) {
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode sc = uscript_getScript(static_cast<UChar32>(cp), &err);
  if (U_FAILURE(err)) return "Zzzz";
  const char* name = uscript_getShortName(sc);
  return name ? name : "Zzzz";
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t p = start;
    if (!is_white_space(next_code_point(s, p))) break;
    start = p;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Steps back over continuation bytes to the lead byte, so that a final U+00A0 (C2 A0) is
    // decoded whole.
    std::size_t b = end - 1;
    while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    std::size_t p = b;
    if (!is_white_space(next_code_point(s, p))) break;
    end = b;
  }
  return s.substr(start, end - start);
}

bool is_invisible(char32_t c) {
  // Unlike is_control_or_format, this takes in variation selectors and Hangul fillers, which
  // Unicode classes as marks and letters. Tab and newline are included.
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C ||
         (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

std::string mask_invisible_characters(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t cp = next_code_point(s, pos);
    if (is_invisible(cp)) {
      // A visible mark takes the character's place, so the reader can tell something was there.
      // Malformed bytes decode to U+FFFD, which is_invisible does not match, and are copied
      // unchanged.
      append_utf8(out, 0xFFFD);
    } else {
      out.append(s.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace kelv::base::text
