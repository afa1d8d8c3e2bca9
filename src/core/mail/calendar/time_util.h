// Proleptic Gregorian date arithmetic for calendar times, in plain integers:
// days since 1970-01-01 and "local seconds" (a wall-clock date-time counted
// as if it were UTC). The readers are strict: exact widths, valid fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::calendar {

struct Civil {
  std::int64_t year;
  int month;
  int day;
};

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int days_in_month(std::int64_t y, int m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr Civil civil_of(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 0 Monday .. 6 Sunday (1970-01-01 was a Thursday).
constexpr int weekday_of(std::int64_t days) { return static_cast<int>(((days + 3) % 7 + 7) % 7); }

// "YYYYMMDD" → days since 1970-01-01.
std::optional<std::int64_t> parse_basic_date(std::string_view s);
// "YYYYMMDDTHHMMSS" → local seconds.
std::optional<std::int64_t> parse_basic_date_time(std::string_view s);
// Days → "%Y-%m-%d"; local seconds → "%Y-%m-%dT%H:%M:%S".
std::string format_date(std::int64_t days);
std::string format_date_time(std::int64_t seconds);

// Local seconds (or days) that a calendar date may hold: years within
// ±262143, the range the formatted texts stay readable in.
constexpr std::int64_t kMaxDays = 95026601;  // ~ +262143-12-31
constexpr std::int64_t kMinDays = -96465658; // ~ -262144-01-01

}  // namespace kelv::core::mail::calendar
