/*
 * Converts between Unix seconds and calendar fields with integer arithmetic, asking the C library
 * only for the zone's offset. days_from_civil and civil_time undo each other, both counting years
 * from March in blocks of 400. local_civil_time adds the offset and reuses civil_time, while
 * local_instant has to try candidates, because the offset depends on the very instant it is
 * looking for.
 */
#include "app/helpers/local_time.h"

#include <ctime>
#include <limits>

namespace kelv::app::helpers {

namespace {

constexpr std::int64_t kDaysFromYearOne = 719162;
constexpr std::int64_t kMaxYear = 9999;

// Rounds down where C++ division truncates towards zero, so times before 1970 land on the right
// day: -1 / 86400 truncates to 0, but the day is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool is_valid_date(std::int64_t y, unsigned m, unsigned d) {
  // The month must be checked before it indexes kDays.
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::optional<CivilTime> civil_time(std::int64_t seconds, std::int64_t offset) {
  // Beyond ±2^62 the sum could overflow; such instants are far outside the range anyway.
  constexpr std::int64_t kLimit = std::int64_t{1} << 62;
  if (seconds > kLimit || seconds < -kLimit || offset > 86400 * 2 || offset < -86400 * 2) return std::nullopt;
  const std::int64_t local = seconds + offset;
  const std::int64_t days = floor_div(local, 86400);
  const std::int64_t sod = local - days * 86400;
  const std::int64_t from_one = days + kDaysFromYearOne;
  if (from_one > std::numeric_limits<std::int32_t>::max() || from_one < std::numeric_limits<std::int32_t>::min()) {
    return std::nullopt;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days so that dividing by 365 gives the year; the last term keeps the era's
  // final day in year 399: (146096 - 100 + 4 - 1) / 365 = 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime c;
  c.day = doy - (153 * mp + 2) / 5 + 1;
  c.month = mp < 10 ? mp + 3 : mp - 9;
  c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2);
  if (c.year > kMaxYear || c.year < -kMaxYear) return std::nullopt;
  c.hour = static_cast<unsigned>(sod / 3600);
  c.minute = static_cast<unsigned>(sod / 60 % 60);
  c.second = static_cast<unsigned>(sod % 60);
  // 1970-01-01 was a Thursday (3 counting from Monday = 0).
  c.weekday = static_cast<unsigned>(((days + 3) % 7 + 7) % 7);
  return c;
}

std::optional<std::int64_t> local_offset(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return static_cast<std::int64_t>(tm.tm_gmtoff);
}

std::optional<CivilTime> local_civil_time(std::int64_t seconds) {
  if (!civil_time(seconds)) return std::nullopt;
  const auto off = local_offset(seconds);
  if (!off) return std::nullopt;
  return civil_time(seconds, *off);
}

std::optional<std::int64_t> local_instant(std::int64_t year, unsigned month, unsigned day, unsigned hour,
                                          unsigned minute) {
  if (!is_valid_date(year, month, day) || hour > 23 || minute > 59) return std::nullopt;
  const std::int64_t wall = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60;
  // Every zone offset in use lies within a day; the offsets a day before and
  // after the wall time are the only ones a transition near it can involve.
  std::optional<std::int64_t> best;
  for (std::int64_t probe : {wall - 86400, wall + 86400}) {
    const auto off = local_offset(probe);
    if (!off) continue;
    const std::int64_t candidate = wall - *off;
    const auto back = local_offset(candidate);
    // A candidate counts only if its own offset leads back to the wall time. If clocks go from +1
    // h to +2 h at 02:00, 02:30 fails with both offsets; if they return at 03:00, 02:30 fits 00:30
    // and 01:30 UTC, and 00:30 wins.
    if (back && candidate + *back == wall && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

}  // namespace kelv::app::helpers
