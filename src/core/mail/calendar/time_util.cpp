/*
 * Converts fixed-width calendar texts to day or second counts and back, leaning on the integer
 * date functions of the header.
 */
#include "core/mail/calendar/time_util.h"

#include <fmt/format.h>

namespace kelv::core::mail::calendar {
namespace {

// Does not check the length: the callers fix the size of `s` first.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Years outside 0 to 9999 carry a sign: -5 gives "-0005", 12345 gives "+12345".
std::string year_text(std::int64_t y) {
  if (y >= 0 && y <= 9999) return fmt::format("{:04}", y);
  return y < 0 ? fmt::format("-{:04}", -y) : fmt::format("+{}", y);
}

}  // namespace

std::optional<std::int64_t> parse_basic_date(std::string_view s) {
  if (s.size() != 8) return std::nullopt;
  auto y = digits(s, 0, 4), m = digits(s, 4, 2), d = digits(s, 6, 2);
  // The month is tested before `days_in_month` uses it as an index.
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*y, *m)) return std::nullopt;
  return days_from_civil(*y, *m, *d);
}

std::optional<std::int64_t> parse_basic_date_time(std::string_view s) {
  if (s.size() != 15 || s[8] != 'T') return std::nullopt;
  auto day = parse_basic_date(s.substr(0, 8));
  auto h = digits(s, 9, 2), mi = digits(s, 11, 2), se = digits(s, 13, 2);
  // A second of 60 is refused. "19700102T010000" gives 86400 + 3600 = 90000.
  if (!day || !h || !mi || !se || *h > 23 || *mi > 59 || *se > 59) return std::nullopt;
  return *day * 86400 + *h * 3600 + *mi * 60 + *se;
}

std::string format_date(std::int64_t days) {
  const Civil c = civil_of(days);
  return fmt::format("{}-{:02}-{:02}", year_text(c.year), c.month, c.day);
}

std::string format_date_time(std::int64_t seconds) {
  // Rounds down, so times before 1970 work: -1 is day -1 with 86399 seconds, 1969-12-31T23:59:59.
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t tod = seconds - days * 86400;
  return fmt::format("{}T{:02}:{:02}:{:02}", format_date(days), tod / 3600, tod / 60 % 60, tod % 60);
}

}  // namespace kelv::core::mail::calendar
