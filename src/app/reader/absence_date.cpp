#include "app/reader/absence_date.h"

#include <charconv>
#include <vector>

#include "app/helpers/trim.h"
#include "base/text/unicode.h"
#include "base/text/unicode_pattern.h"

namespace kelv::app::reader {

namespace {

namespace text = base::text;

// Unicode classes: "\s" is any white space and "\d" any decimal digit, so a
// date in another script is found and then refused below rather than
// skipped for a later one.
const text::UnicodePattern& absence_pattern() {
  static const text::UnicodePattern pattern = text::UnicodePattern::fixed(
      "(?:jusqu['\u2019]\\s?(?:au|\u00e0)|au|until|till|through|bis(?:\\s+(?:zum|einschlie\u00dflich))?|"
      "hasta(?:\\s+el)?)\\s+(?:(?:le|the|dem|den)\\s+)?(?:(?:lundi|mardi|mercredi|jeudi|vendredi|samedi|dimanche|"
      "monday|tuesday|wednesday|thursday|friday|saturday|sunday|montag|dienstag|mittwoch|donnerstag|freitag|samstag|"
      "sonntag),?\\s+)?((\\d{1,2})[./](\\d{1,2})(?:[./](\\d{4}|\\d{2}))?\\.?|(\\d{1,2})-(\\d{1,2})-(\\d{4}|\\d{2}))",
      /*caseless=*/true);
  return pattern;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The code point that ends just before `at`.
char32_t code_point_before(std::string_view s, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return text::next_code_point(s, start);
}

// None when the digits are not all ASCII.
std::optional<unsigned> ascii_number(std::string_view digits) {
  unsigned value = 0;
  const auto* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

using Groups = std::vector<std::optional<std::string_view>>;

}  // namespace

std::optional<std::string> find_absence_date(std::optional<std::string_view> subject) {
  if (!subject) return std::nullopt;
  const std::string_view s = *subject;
  std::vector<Groups> matches;
  (void)absence_pattern().replace_all(s, [&](const Groups& groups) {
    matches.push_back(groups);
    return std::string();
  });
  for (const auto& g : matches) {
    // The whole match and the date in it are there in every match.
    const auto& whole_match = g[0];
    const auto& date = g[1];
    if (!whole_match || !date) continue;
    const std::string_view whole = *whole_match;
    const std::size_t begin = static_cast<std::size_t>(whole.data() - s.data());
    const std::size_t end = begin + whole.size();
    // "au" and "bis" inside a longer word are not the word.
    if (begin > 0) {
      const char32_t before = code_point_before(s, begin);
      if (text::is_alphabetic(before) || text::is_numeric(before)) continue;
    }
    // A date that goes on past what was taken is another kind of number.
    if (end < s.size()) {
      const char after = s[end];
      if (is_ascii_digit(after)) continue;
      if ((after == '.' || after == '/' || after == '-') && end + 1 < s.size() && is_ascii_digit(s[end + 1])) continue;
    }
    const bool dotted = g[2] && g[3];
    const auto day_text = dotted ? g[2] : g[5];
    const auto month_text = dotted ? g[3] : g[6];
    if (!day_text || !month_text) continue;
    const auto day = ascii_number(*day_text);
    const auto month = ascii_number(*month_text);
    if (!day || !month) return std::nullopt;
    if (*day < 1 || *day > 31 || *month < 1 || *month > 12) continue;
    return std::string(helpers::trim_trailing_dot_slash_dash(*date));
  }
  return std::nullopt;
}

}  // namespace kelv::app::reader
