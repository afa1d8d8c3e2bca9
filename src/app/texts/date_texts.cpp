/*
 * Builds the displayed date, time and size texts from instants, calendar fields and byte counts.
 * An instant is first broken into a CivilTime, in the local zone, in UTC or at an offset of its
 * own, and small shared helpers then write its parts. Wording and word order come from the
 * catalogue, while the numeric forms are written here. A conversion that fails yields an empty
 * text, so callers need no separate error path. parse_local_date_time goes the other way, from
 * typed text to an instant.
 */
#include "app/texts/date_texts.h"

#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "app/texts/catalogue.h"
#include "shim/clock.h"

namespace kelv::app::texts {

using helpers::CivilTime;
using helpers::civil_time;
using helpers::days_from_civil;
using helpers::is_valid_date;
using helpers::local_civil_time;
using helpers::local_instant;

namespace {

// Indexed by month minus 1, so the rows must stay in calendar order.
constexpr std::array<TextKey, 12> kShortMonths{
    TextKey::DateTexts_month_short_1,
    TextKey::DateTexts_month_short_2,
    TextKey::DateTexts_month_short_3,
    TextKey::DateTexts_month_short_4,
    TextKey::DateTexts_month_short_5,
    TextKey::DateTexts_month_short_6,
    TextKey::DateTexts_month_short_7,
    TextKey::DateTexts_month_short_8,
    TextKey::DateTexts_month_short_9,
    TextKey::DateTexts_month_short_10,
    TextKey::DateTexts_month_short_11,
    TextKey::DateTexts_month_short_12,
};
constexpr std::array<TextKey, 12> kLongMonths{
    TextKey::DateTexts_month_long_1,
    TextKey::DateTexts_month_long_2,
    TextKey::DateTexts_month_long_3,
    TextKey::DateTexts_month_long_4,
    TextKey::DateTexts_month_long_5,
    TextKey::DateTexts_month_long_6,
    TextKey::DateTexts_month_long_7,
    TextKey::DateTexts_month_long_8,
    TextKey::DateTexts_month_long_9,
    TextKey::DateTexts_month_long_10,
    TextKey::DateTexts_month_long_11,
    TextKey::DateTexts_month_long_12,
};
// Indexed directly by CivilTime's weekday, from 0 to 6, with no shift as there is for months.
constexpr std::array<TextKey, 7> kWeekdays{
    TextKey::DateTexts_weekday_short_0,
    TextKey::DateTexts_weekday_short_1,
    TextKey::DateTexts_weekday_short_2,
    TextKey::DateTexts_weekday_short_3,
    TextKey::DateTexts_weekday_short_4,
    TextKey::DateTexts_weekday_short_5,
    TextKey::DateTexts_weekday_short_6,
};
constexpr std::array<TextKey, 7> kLongWeekdays{
    TextKey::DateTexts_weekday_long_0,
    TextKey::DateTexts_weekday_long_1,
    TextKey::DateTexts_weekday_long_2,
    TextKey::DateTexts_weekday_long_3,
    TextKey::DateTexts_weekday_long_4,
    TextKey::DateTexts_weekday_long_5,
    TextKey::DateTexts_weekday_long_6,
};

Lang lang_of(std::uint8_t lang) { return lang == 1 ? Lang::En : lang == 2 ? Lang::De : Lang::Fr; }

std::string hour_minute(const CivilTime& c) { return fmt::format("{:02}:{:02}", c.hour, c.minute); }

// Years are written as "%Y" does: at least four digits, with a sign below 0.
std::string year_text(std::int64_t y) { return y < 0 ? fmt::format("-{:04}", -y) : fmt::format("{:04}", y); }

std::string ymd(const CivilTime& c) { return fmt::format("{}-{:02}-{:02}", year_text(c.year), c.month, c.day); }

// The month is used as an index unchecked, so c must come from a successful conversion. The
// callers here test for that first.
std::string long_date(const CivilTime& c, std::uint8_t lang) {
  const Lang l = lang_of(lang);
  return format(TextKey::DateTexts_day_month_year, l, c.day, text(kLongMonths[c.month - 1], l), c.year);
}

// Positions are read without a bounds check: the caller must have tested the length of s before.
bool digits(std::string_view s, std::initializer_list<std::size_t> at) {
  for (std::size_t i : at) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Expects digits alone, which the caller checks with digits(): "08" gives 0 * 10 + 0, then 0 * 10
// + 8, so 8. The pieces passed here have at most four digits and cannot overflow.
unsigned number(std::string_view s) {
  unsigned n = 0;
  for (char c : s) n = n * 10 + static_cast<unsigned>(c - '0');
  return n;
}

}  // namespace

// Needs a month from 1 to 12, as the table is indexed without a check.
std::string short_date_text(const CivilTime& c, std::uint8_t lang) {
  const Lang l = lang_of(lang);
  return format(TextKey::DateTexts_day_month, l, c.day, text(kShortMonths[c.month - 1], l));
}

std::string format_date_time_short(std::int64_t t, std::uint8_t lang) {
  const auto c = local_civil_time(t);
  if (!c) return {};
  return short_date_text(*c, lang) + ", " + hour_minute(*c);
}

std::string format_long_date(std::optional<std::int64_t> t, std::uint8_t lang) {
  if (!t) return {};
  const auto c = local_civil_time(*t);
  return c ? long_date(*c, lang) : std::string();
}

std::string format_long_datetime(std::optional<std::int64_t> t, std::uint8_t lang) {
  if (!t) return {};
  const auto c = local_civil_time(*t);
  return c ? long_date(*c, lang) + ", " + hour_minute(*c) : std::string();
}

// With now at 14:00 on 10 March 2025, an instant at 09:05 that day gives "09:05", one in January
// 2025 gives day and month, and one in December 2024 gives day, month and " 2024".
std::string format_day_time(std::optional<std::int64_t> t, std::uint8_t lang, std::int64_t now) {
  if (!t) return {};
  const auto c = local_civil_time(*t);
  const auto today = local_civil_time(now);
  if (!c || !today) return {};
  // Compares calendar days in the local zone, not elapsed hours: 23:50 yesterday is already shown
  // as a date at 00:10.
  if (c->year == today->year && c->month == today->month && c->day == today->day) return hour_minute(*c);
  if (c->year == today->year) return short_date_text(*c, lang);
  return short_date_text(*c, lang) + " " + std::to_string(c->year);
}

std::string format_day_time(std::optional<std::int64_t> t, std::uint8_t lang) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch());
  return format_day_time(t, lang, now.count());
}

std::string format_utc_date(std::int64_t t) {
  // No offset is passed, so the fields are those of UTC and the result is the same on machines in
  // different zones.
  const auto c = civil_time(t);
  if (!c) return {};
  return fmt::format("{:02}/{:02}/{}", c->day, c->month, year_text(c->year));
}

std::string sender_zone_text(std::int32_t offset_minutes) {
  if (offset_minutes == 0) return "UTC";
  // Widened before the sign is changed, because the lowest 32-bit value has no positive
  // counterpart in 32 bits. For 330, m / 60 is 5 and m % 60 is 30, giving "UTC+5:30"; -300 leaves
  // no minutes and gives "UTC−5".
  const std::int64_t m = offset_minutes < 0 ? -static_cast<std::int64_t>(offset_minutes) : offset_minutes;
  std::string out = offset_minutes < 0 ? "UTC\u2212" : "UTC+";
  out += std::to_string(m / 60);
  if (m % 60 != 0) out += fmt::format(":{:02}", m % 60);
  return out;
}

std::string weekday_date_text(std::int64_t year, unsigned month, unsigned day, std::uint8_t lang) {
  if (!is_valid_date(year, month, day)) return {};
  // The date goes through midnight UTC of its day, 86400 seconds per day, just to learn its
  // weekday. The local zone must stay out of this, or the day could shift by one.
  const auto c = civil_time(days_from_civil(year, month, day) * 86400);
  if (!c) return {};
  const Lang l = lang_of(lang);
  const std::string date =
      l == Lang::En ? ymd(*c) : fmt::format("{:02}/{:02}/{}", c->day, c->month, year_text(c->year));
  return fmt::format("{} {}", text(kWeekdays[c->weekday], l), date);
}

std::string weekday_long_date_text(const CivilTime& c, std::uint8_t lang, bool with_year) {
  // CivilTime is a plain value that a caller may fill in, so both table indexes are checked here.
  // The empty result also tells invitation_time_text to give up.
  if (c.month < 1 || c.month > 12 || c.weekday > 6) return {};
  const Lang l = lang_of(lang);
  std::string out = format(TextKey::DateTexts_weekday_day_month, l, text(kLongWeekdays[c.weekday], l), c.day,
                           text(kLongMonths[c.month - 1], l));
  // Added after the formatted part, which works because the year comes last in the three
  // languages.
  if (with_year) out += " " + year_text(c.year);
  return out;
}

// Checks the shape, then hands the five numbers to local_instant and returns its answer as it is.
// "2025-3-10" is refused for its length, "2025-03-1x" for its last character.
std::optional<std::int64_t> parse_local_date_time(std::string_view d, std::string_view h) {
  // The length test must come first: it makes the fixed positions read after it valid.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-' || !digits(d, {0, 1, 2, 3, 5, 6, 8, 9})) return std::nullopt;
  if (h.size() != 5 || h[2] != ':' || !digits(h, {0, 1, 3, 4})) return std::nullopt;
  return local_instant(number(d.substr(0, 4)), number(d.substr(5, 2)), number(d.substr(8, 2)), number(h.substr(0, 2)),
                       number(h.substr(3, 2)));
}

std::pair<int, std::string> format_size_short(std::uint64_t n, std::uint8_t lang) {
  if (n < 1000) return {0, std::to_string(n)};
  // std::round takes halves away from zero, so 2500 gives "3"; formatting 2.5 directly would round
  // to the even "2".
  if (n < 1000000) return {1, fmt::format("{:.0f}", std::round(static_cast<double>(n) / 1000.0))};
  // fmt writes a point here whatever the system locale, so the replacement below has a known
  // character to look for. 1234567 gives "1.2" in English and "1,2" otherwise.
  std::string s = fmt::format("{:.1f}", static_cast<double>(n) / 1000000.0);
  if (lang != 1) {
    for (char& c : s) {
      if (c == '.') c = ',';
    }
  }
  return {2, s};
}

std::string invitation_time_text(const OffsetInstant& at, std::uint8_t lang) {
  const auto c = civil_time(at.seconds, at.offset);
  if (!c) return {};
  const std::string date = weekday_long_date_text(*c, lang, false);
  // Without this test a failed date would leave a text starting with ", ".
  if (date.empty()) return {};
  return date + ", " + hour_minute(*c);
}

std::pair<std::string, std::string> event_date_time_texts(const OffsetInstant& at) {
  const auto c = civil_time(at.seconds, at.offset);
  if (!c) return {};
  return {ymd(*c), hour_minute(*c)};
}

}  // namespace kelv::app::texts
