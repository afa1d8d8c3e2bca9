// Calendar arithmetic on Unix seconds and the system's local time zone
// (TZ, else the zone file), without the locale. A wall-clock time skipped
// when daylight saving starts has no instant; one repeated when it ends
// gives the earlier instant.
#pragma once

#include <cstdint>
#include <optional>

namespace kelv::app::helpers {

struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0, minute = 0, second = 0;
  unsigned weekday = 0;  // 0 Monday .. 6 Sunday
  bool operator==(const CivilTime&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
bool is_valid_date(std::int64_t year, unsigned month, unsigned day);

// The civil time of `seconds` shifted by `offset` seconds; none outside the
// supported range (the day count after adding the days from year 1 must fit
// 32 bits, years -9999..9999).
std::optional<CivilTime> civil_time(std::int64_t seconds, std::int64_t offset = 0);
// The local zone's offset from UTC at that instant; none when the system
// cannot convert it.
std::optional<std::int64_t> local_offset(std::int64_t seconds);
std::optional<CivilTime> local_civil_time(std::int64_t seconds);
// The instant of a local wall-clock time (see above for gaps and folds).
std::optional<std::int64_t> local_instant(std::int64_t year, unsigned month, unsigned day, unsigned hour,
                                          unsigned minute);

}  // namespace kelv::app::helpers
