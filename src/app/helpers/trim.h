// Trimming of short texts taken from mail, links, addresses and identifiers.
// White space is the Unicode White_Space property. Every function returns a
// slice of its argument and allocates nothing.
#pragma once

#include <string_view>

#include "base/text/unicode.h"
#include "shim/lifetimebound.h"

namespace kelv::app::helpers {

// Removes, code point by code point, the leading (front) and trailing (back)
// characters for which `drop` holds.
template <class Pred>
std::string_view trim_code_points(std::string_view s KELV_LIFETIMEBOUND, Pred drop, bool front, bool back) {
  std::size_t start = 0;
  if (front) {
    while (start < s.size()) {
      std::size_t p = start;
      if (!drop(base::text::next_code_point(s, p))) break;
      start = p;
    }
  }
  std::size_t end = s.size();
  if (back) {
    while (end > start) {
      std::size_t b = end - 1;
      while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
      std::size_t p = b;
      if (!drop(base::text::next_code_point(s, p)) || p != end) break;
      end = b;
    }
  }
  return s.substr(start, end - start);
}

std::string_view trim_whitespace(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_whitespace)
std::string_view trim_end_whitespace(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_end_whitespace)
std::string_view trim_start_whitespace(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_start_whitespace)
// Every leading and trailing '<' and '>', in any mix.
std::string_view trim_either_char(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_either_char)
std::string_view trim_double_quotes(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_double_quotes)
std::string_view trim_trailing_slashes(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_trailing_slashes)
std::string_view trim_trailing_dot_slash_dash(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_trailing_dot_slash_dash)
// White space, '-', '_', en dash and em dash at both ends.
std::string_view trim_separators(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_separators)
// . , ; : ! ? ) ] } > ' " and » at the end of a link found in plain text.
std::string_view trim_trailing_link_punctuation(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_trailing_link_punctuation)
// White space, then every leading '<' and trailing '>', then white space
// again: the form in which Message-IDs are compared.
std::string_view trim_angle_brackets(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_angle_brackets)

}  // namespace kelv::app::helpers
