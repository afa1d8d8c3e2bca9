/*
 * Checks the conversion between instants, counted in seconds since 1970 UTC, and the dates and
 * times shown to the user. Expected instants come from utc(), which does calendar arithmetic
 * without a time zone, so they stay independent of the zone under test. Tests that depend on local
 * time first create a Zone, because the zone is state shared by the whole process. Other texts
 * take the offset, the date or the current time as an argument, and one test replaces the process
 * clock instead. Languages are passed as numbers: 0 is French, 1 English and 2 German.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "app/texts/date_texts.h"
#include "shim/clock.h"
#include "support/env_guard.h"

namespace kelv::app::texts {

using namespace kelv::app::helpers;
namespace {

// Sets TZ for one test; glibc reads it again only on tzset().
class Zone {
 public:
  // The variable must change before tzset() is called; in the other order the C library would load
  // the previous zone and the test would run in it.
  explicit Zone(const char* tz) {
    env_.set("TZ", std::string(tz));
    tzset();
  }
  ~Zone() { tzset(); }

 private:
  test::EnvGuard env_;
};

// Builds an instant from a UTC date and time: whole days since 1970 times 86400, plus the seconds
// of the day. For example, utc(1970, 1, 2, 1) is 86400 + 3600 = 90000. The parts aren't checked,
// so callers must pass a real date.
std::int64_t utc(std::int64_t y, unsigned m, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0) {
  return days_from_civil(y, m, d) * 86400 + h * 3600 + mi * 60 + s;
}

// Turns instants into calendar parts and back. The values include the epoch, the second before it,
// the leap day 2000-02-29, and the first second of year 1 and the last of year 9999.
TEST(LocalTime, CivilConversionRoundTrips) {
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{951782400}, std::int64_t{-62135596800},
                         std::int64_t{253402300799}, std::int64_t{1767225600}}) {
    const auto c = civil_time(t);
    // This has to be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(c) << t;
    EXPECT_EQ(utc(c->year, c->month, c->day, c->hour, c->minute, c->second), t);
  }
  EXPECT_EQ(civil_time(-1)->year, 1969);
  // Instants before 1970 must round down to the earlier day: -1 is 23:59:59 on 31 December 1969,
  // not a negative time on 1 January 1970.
  EXPECT_EQ(civil_time(-1)->hour, 23u);
  EXPECT_EQ(civil_time(utc(2026, 1, 5))->weekday, 0u);  // a Monday
  // Weekdays count from Monday as 0, so this Sunday is 6. The date lies before 1970, where a plain
  // remainder of the day number would turn negative.
  EXPECT_EQ(civil_time(utc(1969, 12, 28))->weekday, 6u);
  // An instant far beyond the calendar's range, on either side, gives no value rather than a
  // wrapped year.
  EXPECT_FALSE(civil_time(std::int64_t{1} << 50));
  EXPECT_FALSE(civil_time(-(std::int64_t{1} << 50)));
  EXPECT_TRUE(is_valid_date(2024, 2, 29));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_FALSE(is_valid_date(2100, 2, 29));
  EXPECT_FALSE(is_valid_date(2026, 13, 1));
}

struct WallCase {
  const char* zone;
  const char* date;
  const char* time;
  // Empty when the clock skips this local time, so that no instant matches it.
  std::optional<std::int64_t> instant;
};

// A local time that occurs twice resolves to its first occurrence, still on summer time. Paris
// 02:30 on 25 October is read at UTC+2 and gives 00:30 UTC, not 01:30; New York 01:30 on 1
// November is read at UTC-4 and gives 05:30 UTC.
TEST(LocalTime, GapsAndFolds) {
  const WallCase cases[] = {
      // Paris: clocks go from 02:00 to 03:00 on 2026-03-29, back from 03:00 to 02:00 on 2026-10-25.
      {"Europe/Paris", "2026-03-29", "02:30", std::nullopt},
      {"Europe/Paris", "2026-03-29", "01:59", utc(2026, 3, 29, 0, 59)},
      {"Europe/Paris", "2026-03-29", "03:00", utc(2026, 3, 29, 1, 0)},
      {"Europe/Paris", "2026-10-25", "02:30", utc(2026, 10, 25, 0, 30)},
      {"Europe/Paris", "2026-10-25", "03:30", utc(2026, 10, 25, 2, 30)},
      {"Europe/Paris", "2026-01-05", "14:07", utc(2026, 1, 5, 13, 7)},
      // New York: 2026-03-08 02:00 → 03:00, 2026-11-01 02:00 → 01:00.
      {"America/New_York", "2026-03-08", "02:15", std::nullopt},
      {"America/New_York", "2026-03-08", "03:15", utc(2026, 3, 8, 7, 15)},
      {"America/New_York", "2026-11-01", "01:30", utc(2026, 11, 1, 5, 30)},
      {"America/New_York", "2026-11-01", "02:30", utc(2026, 11, 1, 7, 30)},
      {"America/New_York", "2026-07-04", "00:00", utc(2026, 7, 4, 4, 0)},
  };
  for (const auto& c : cases) {
    // Built anew for each row, because the rows switch between Paris and New York.
    Zone z(c.zone);
    EXPECT_EQ(parse_local_date_time(c.date, c.time), c.instant) << c.zone << " " << c.date << " " << c.time;
  }
}

// Month, day and hour need two ASCII digits, the separators are fixed, and trailing spaces aren't
// trimmed. Well-formed but impossible values such as 30 February, 24:00 and 10:60 are refused too.
TEST(LocalTime, ParseRefusesLooseForms) {
  Zone z("Europe/Paris");
  for (const auto& [d, t] : std::vector<std::pair<const char*, const char*>>{{"2026-1-05", "10:00"},
                                                                            {"2026-01-05 ", "10:00"},
                                                                            {"2026-01-05", "9:30"},
                                                                            {"2026-02-30", "10:00"},
                                                                            {"2026-01-05", "24:00"},
                                                                            {"2026-01-05", "10:60"},
                                                                            {"2026/01/05", "10:00"},
                                                                            {"２０２６-01-05", "10:00"},
                                                                            {"2026-01-05", "10-00"}}) {
    EXPECT_FALSE(parse_local_date_time(d, t)) << d << " " << t;
  }
}

TEST(DateTexts, LocalTextsAcrossDaylightSaving) {
  {
    Zone z("Europe/Paris");
    // The instant before and after the autumn fold read 02:59 and 02:00 again.
    EXPECT_EQ(format_date_time_short(utc(2026, 10, 25, 0, 59), 0), "25 oct., 02:59");
    EXPECT_EQ(format_date_time_short(utc(2026, 10, 25, 1, 0), 0), "25 oct., 02:00");
    EXPECT_EQ(format_date_time_short(utc(2026, 3, 29, 1, 0), 1), "29 Mar, 03:00");
    EXPECT_EQ(format_long_datetime(utc(2026, 1, 5, 13, 7), 0), "5 janvier 2026, 14:07");
  }
  {
    Zone z("America/New_York");
    EXPECT_EQ(format_date_time_short(utc(2026, 11, 1, 5, 30), 1), "1 Nov, 01:30");
    // One hour after the line above, yet the same text: the short form doesn't show which of the
    // two 01:30 is meant.
    EXPECT_EQ(format_date_time_short(utc(2026, 11, 1, 6, 30), 1), "1 Nov, 01:30");
    // 03:00 UTC on 1 January is still 22:00 on 31 December in New York, so the day, month and year
    // all change.
    EXPECT_EQ(format_long_date(utc(2026, 1, 1, 3, 0), 2), "31. Dezember 2025");
  }
}

// The form depends on the local date of now, which is noon in Paris: the same day shows the time,
// the same year the day and month, and another year, past or future, adds the year. A missing or
// unrepresentable instant gives an empty string.
TEST(DateTexts, DayColumn) {
  Zone z("Europe/Paris");
  const std::int64_t now = utc(2026, 1, 5, 11, 0);
  EXPECT_EQ(format_day_time(utc(2026, 1, 5, 8, 5), 0, now), "09:05");
  EXPECT_EQ(format_day_time(utc(2026, 1, 4, 8, 5), 0, now), "4 janv.");
  EXPECT_EQ(format_day_time(utc(2025, 12, 31, 8, 5), 0, now), "31 déc. 2025");
  EXPECT_EQ(format_day_time(utc(2027, 3, 1, 8, 5), 2, now), "1. Mär 2027");
  EXPECT_EQ(format_day_time(std::nullopt, 0, now), "");
  EXPECT_EQ(format_day_time(std::int64_t{1} << 60, 0, now), "");
}

// Without a third argument the current time comes from the process clock. Moving that clock two
// days ahead turns the same instant from a time into a date.
TEST(DateTexts, DayColumnReadsTheProcessClock) {
  Zone z("UTC");
  shim::ScopedManualClock clock;  // 2023-11-14 22:13:20 UTC
  const std::int64_t t = 1700000000 - 3600;
  EXPECT_EQ(format_day_time(t, 1), "21:13");
  clock->advance(std::chrono::hours(48));
  EXPECT_EQ(format_day_time(t, 1), "14 Nov");
}

TEST(DateTexts, LanguagesAndFixedForms) {
  Zone z("UTC");
  const auto t = utc(2026, 1, 5, 14, 7);
  const std::tuple<std::uint8_t, const char*, const char*> long_forms[] = {
      {0, "5 janvier 2026", "5 janv."}, {1, "5 January 2026", "5 Jan"}, {2, "5. Januar 2026", "5. Jan"},
      {9, "5 janvier 2026", "5 janv."}};
  for (const auto& [lang, lng, shrt] : long_forms) {
    EXPECT_EQ(format_long_date(t, lang), lng);
    // This function takes calendar parts, not an instant. civil_time() yields UTC parts, which
    // match the long form only because the zone is set to UTC. The unknown language 9 reads as
    // French.
    EXPECT_EQ(short_date_text(*civil_time(t), lang), shrt);
  }
  EXPECT_EQ(format_long_datetime(std::nullopt, 0), "");
  EXPECT_EQ(format_long_date(utc(1965, 8, 2), 1), "2 August 1965");
  EXPECT_EQ(weekday_date_text(2026, 1, 5, 0), "lun. 05/01/2026");
  EXPECT_EQ(weekday_date_text(2026, 1, 5, 1), "Mon 2026-01-05");
  EXPECT_EQ(weekday_date_text(2026, 1, 5, 2), "Mo. 05/01/2026");
}

// In this zone the first instant is already 6 January, 13:59, so a local conversion would show the
// wrong day.
TEST(DateTexts, UtcDateIgnoresZone) {
  Zone z("Pacific/Kiritimati");  // UTC+14
  EXPECT_EQ(format_utc_date(utc(2026, 1, 5, 23, 59, 59)), "05/01/2026");
  EXPECT_EQ(format_utc_date(-1), "31/12/1969");
}

TEST(DateTexts, InvitationAndEventTexts) {
  // The instant's own offset decides the day: 23:30 UTC at +1 h is the next
  // morning's 00:30. The date is the card's, weekday first and no year.
  const OffsetInstant at{utc(2026, 1, 5, 23, 30), 3600};
  const std::pair<std::uint8_t, const char*> shown[] = {
      {0, "mardi 6 janvier, 00:30"}, {1, "Tuesday 6 January, 00:30"}, {2, "Dienstag, 6. Januar, 00:30"}};
  for (const auto& [lang, text] : shown) EXPECT_EQ(invitation_time_text(at, lang), text) << int(lang);
  EXPECT_EQ(invitation_time_text({utc(2026, 1, 5, 10, 5), -5 * 3600}, 1), "Monday 5 January, 05:05");
  EXPECT_EQ(event_date_time_texts(at), (std::pair<std::string, std::string>{"2026-01-06", "00:30"}));
  EXPECT_EQ(event_date_time_texts({utc(2026, 1, 5, 10, 5), 0}).second, "10:05");
}

// The sign is written separately from the hours and minutes: -570 is 9 hours and 30 minutes
// behind, and -30 must keep its minus although its hour is 0. The minus is U+2212, not a hyphen.
TEST(DateTexts, SenderZoneNamesWholeHoursAndOnlyTheMinutesThatRemain) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "UTC"},          {120, "UTC+2"},       {330, "UTC+5:30"},        {-300, "UTC\u22125"},
      {-570, "UTC\u22129:30"}, {45, "UTC+0:45"}, {-30, "UTC\u22120:30"}, {840, "UTC+14"},
  };
  for (const auto& [offset, text] : cases) EXPECT_EQ(sender_zone_text(offset), text) << offset;
}

// The number in each result tells the unit: 0 for bytes, 1 for thousands, 2 for millions. It is
// chosen before rounding, so 999999 stays in thousands and reads "1000" instead of moving up to
// "1,0". Millions keep one decimal, with a comma in French and German and a point in English.
TEST(DateTexts, SizeShort) {
  const std::tuple<std::uint64_t, std::uint8_t, int, const char*> cases[] = {
      {0, 0, 0, "0"},          {999, 0, 0, "999"},          {1000, 0, 1, "1"},         {1499, 0, 1, "1"},
      {1500, 0, 1, "2"},       {999499, 0, 1, "999"},       {999999, 0, 1, "1000"},    {1000000, 0, 2, "1,0"},
      {1000000, 2, 2, "1,0"},  {1000000, 1, 2, "1.0"},      {2500000, 0, 2, "2,5"},
      {18446744073709551615u, 1, 2, "18446744073709.6"},
  };
  for (const auto& [n, lang, kind, text] : cases) {
    EXPECT_EQ(format_size_short(n, lang), (std::pair<int, std::string>{kind, text})) << n;
  }
}

}  // namespace
}  // namespace kelv::app::texts
