/*
 * Supplies the character tests for trim_code_points, whose two flags choose the front, the back or
 * both. Two functions bypass that loop: trim_whitespace uses the base library, and
 * trim_angle_brackets uses message_id_key, so both sides share one form of an id. The results are
 * views, so the argument's bytes must outlive them.
 */
#include "app/helpers/trim.h"

#include "core/collections/receipt_index.h"

namespace kelv::app::helpers {

namespace text = base::text;

namespace {
// Shared by the one-sided trims and trim_separators, so that they agree on what white space is.
bool is_ws(char32_t c) { return text::is_white_space(c); }
}  // namespace

std::string_view trim_whitespace(std::string_view s) { return text::trim_unicode_space(s); }
std::string_view trim_end_whitespace(std::string_view s) { return trim_code_points(s, is_ws, false, true); }
std::string_view trim_start_whitespace(std::string_view s) { return trim_code_points(s, is_ws, true, false); }

std::string_view trim_either_char(std::string_view s) {
  return trim_code_points(s, [](char32_t c) { return c == '<' || c == '>'; }, true, true);
}

std::string_view trim_double_quotes(std::string_view s) {
  return trim_code_points(s, [](char32_t c) { return c == '"'; }, true, true);
}

// Takes off every trailing slash: "a//" gives "a", and "/" gives an empty view.
std::string_view trim_trailing_slashes(std::string_view s) {
  return trim_code_points(s, [](char32_t c) { return c == '/'; }, false, true);
}

std::string_view trim_trailing_dot_slash_dash(std::string_view s) {
  return trim_code_points(s, [](char32_t c) { return c == '.' || c == '/' || c == '-'; }, false, true);
}

std::string_view trim_separators(std::string_view s) {
  return trim_code_points(
      s, [](char32_t c) { return is_ws(c) || c == '-' || c == '_' || c == U'\u2013' || c == U'\u2014'; }, true, true);
}

std::string_view trim_trailing_link_punctuation(std::string_view s) {
  // Held as UTF-32 because the test receives whole code points; the closing guillemet takes two
  // bytes in UTF-8.
  constexpr std::u32string_view set = U".,;:!?)]}>'\"\u00BB";
  return trim_code_points(s, [&](char32_t c) { return set.find(c) != std::u32string_view::npos; }, false, true);
}

std::string_view trim_angle_brackets(std::string_view s) { return core::collections::message_id_key(s); }

}  // namespace kelv::app::helpers
