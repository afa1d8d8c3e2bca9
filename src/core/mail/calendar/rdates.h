// The extra onset dates of a time zone's observance: the RDATE properties
// of one parsed iCalendar component, as local date-times without zone.
// Properties named exactly "RDATE" are read in file order; each value is cut
// at commas, every piece trimmed and kept when it is a whole
// YYYYMMDDTHHMMSS date-time. Other pieces (a bare date, a UTC time ending in
// "Z", a period, an empty piece) are skipped without error. Parameters
// (VALUE, TZID) are not looked at.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kelv::core::mail::calendar {

struct NaiveDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const NaiveDateTime&) const = default;
};

// One piece in the form of "%Y%m%dT%H%M%S": year of up to four digits,
// then month, day, hour, minute and second of one or two digits each, a
// real calendar date, nothing after the seconds.
std::optional<NaiveDateTime> parse_rdate_piece(std::string_view piece);

// Appends the date-times of one RDATE value, in the order written.
void append_rdate_values(std::string_view value, std::vector<NaiveDateTime>& out);

// Any list of properties with `name` and `value` texts, in file order.
template <class Properties>
std::vector<NaiveDateTime> rdate_list(const Properties& properties) {
  std::vector<NaiveDateTime> out;
  for (const auto& p : properties)
    if (std::string_view(p.name) == "RDATE") append_rdate_values(p.value, out);
  return out;
}

}  // namespace kelv::core::mail::calendar
