// Date, time and size texts of the windows, in the interface language
// (`lang`: 1 English, 2 German, any other value French) and, except
// format_utc_date, in the system's local time zone. An absent or
// unrepresentable timestamp gives the empty text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/helpers/local_time.h"

namespace kelv::app::texts {

using helpers::CivilTime;

std::string short_date_text(const CivilTime& local, std::uint8_t lang);
std::string format_date_time_short(std::int64_t t, std::uint8_t lang);
std::string format_long_date(std::optional<std::int64_t> t, std::uint8_t lang);
std::string format_long_datetime(std::optional<std::int64_t> t, std::uint8_t lang);
// The date column: the time for today, the short date within this year,
// the short date and the year otherwise. `now` is the current instant.
std::string format_day_time(std::optional<std::int64_t> t, std::uint8_t lang, std::int64_t now);
// The same, with the current instant of the process clock.
std::string format_day_time(std::optional<std::int64_t> t, std::uint8_t lang);
std::string format_utc_date(std::int64_t t);
std::string weekday_date_text(std::int64_t year, unsigned month, unsigned day, std::uint8_t lang);
// The weekday and the date written out, the year only when asked:
// "Monday 10 March 2025", "lundi 10 mars 2025", "Montag, 10. März 2025".
std::string weekday_long_date_text(const CivilTime& c, std::uint8_t lang, bool with_year);
// "YYYY-MM-DD" and "HH:MM" exactly, as a local wall-clock time.
std::optional<std::int64_t> parse_local_date_time(std::string_view date, std::string_view time);
// (kind, number): 0 units, 1 thousands (rounded), 2 millions (one decimal,
// a comma outside English).
std::pair<int, std::string> format_size_short(std::uint64_t n, std::uint8_t lang);

// The zone of a message's own clock from its UTC offset in minutes: "UTC"
// at 0, else "UTC", the sign ("+" or U+2212 "−") and the whole hours, then
// ":" and two digits only when minutes remain ("UTC+5:30", "UTC−5").
std::string sender_zone_text(std::int32_t offset_minutes);

// An instant with its own UTC offset, as calendar invitations carry it.
struct OffsetInstant {
  std::int64_t seconds = 0;
  std::int64_t offset = 0;
};
// The date and time of an invitation card: the weekday and the date
// written out without the year, ", " and "HH:MM", at the instant's own
// offset ("Tuesday 6 January, 00:30").
std::string invitation_time_text(const OffsetInstant& at, std::uint8_t lang);
// ("YYYY-MM-DD", "HH:MM") at the instant's own offset.
std::pair<std::string, std::string> event_date_time_texts(const OffsetInstant& at);

}  // namespace kelv::app::texts
