// Unicode helpers over ICU (root locale, never the process locale):
// UTF-8 iteration, full lower-casing, White_Space, Alphabetic, numeric
// categories, Script, and the set of invisible characters that look-alike
// checks and text masking share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/encoding.h"
#include "shim/lifetimebound.h"

namespace kelv::base::text {

// Reads one scalar value at `pos` of UTF-8 text and advances `pos`;
// malformed bytes give U+FFFD and advance by one.
char32_t next_code_point(std::string_view s, std::size_t& pos);

// Copies text code point by code point (as next_code_point reads them): a
// code point for which `replace` gives a character other than '\0' is
// written as that character, every other one as its original bytes.
template <class F>
std::string replace_code_points(std::string_view text, F replace) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char r = replace(next_code_point(text, pos));
    if (r) {
      out += r;
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

// Copies text code point by code point, malformed bytes as U+FFFD: `f`
// gives for each code point the one to write instead, the same one to keep
// it, or 0 to drop it.
template <class F>
std::string rewrite_code_points(std::string_view text, F f) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    const char32_t r = f(c);
    if (r == 0) continue;
    if (r == c && c != 0xFFFD) out.append(text.substr(start, pos - start));
    else append_utf8(out, r);
  }
  return out;
}

std::vector<char32_t> code_points(std::string_view s);
std::size_t char_count(std::string_view s);

// Full Unicode lower case (root locale rules).
std::string lower_full(std::string_view s);
// The first character of a character's lower-case mapping.
char32_t lower_simple(char32_t cp);

bool is_white_space(char32_t cp);  // the White_Space property
bool is_alphabetic(char32_t cp);   // the Alphabetic property
bool is_numeric(char32_t cp);      // general category Nd, Nl or No
bool is_lower_case_letter(char32_t cp);
// Controls (Cc), format characters (Cf: bidirectional embeddings and
// isolates, zero-width characters, tags...) and the line and paragraph
// separators: nothing a name shown to the user or written to disk may hold.
bool is_control_or_format(char32_t cp);

// The Script property as its four-letter code ("Latn", "Cyrl", "Zyyy"...).
std::string script_code(char32_t cp);

std::string_view trim_unicode_space(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_unicode_space)

// The invisible characters: C0 and C1 controls, soft hyphen, joiners and
// directional marks, variation selectors, fillers, tags and the like.
bool is_invisible(char32_t cp);

// Each invisible character becomes U+FFFD.
std::string mask_invisible_characters(std::string_view s);

}  // namespace kelv::base::text
