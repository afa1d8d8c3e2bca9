// The content-line scanner, TEXT values, offsets, times with the object's
// own zone definitions, people and the meeting-link search.
#include "core/mail/calendar/ical.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::calendar {
namespace {

using records::CalPerson;
using records::CalTime;

// Parses a single content line by wrapping it in a calendar, since the scanner returns nothing
// without a VCALENDAR. The line must yield exactly one property. The check is EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value; on failure the caller
// gets an empty property to compare.
IcalProperty prop(std::string_view line) {
  auto cal = parse_ical(std::string("BEGIN:VCALENDAR\r\n") + std::string(line) + "\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(cal && cal->properties.size() == 1) << line;
  return cal && !cal->properties.empty() ? cal->properties[0] : IcalProperty{};
}

TEST(IcalScanner, FoldedLinesQuotesAndColons) {
  const std::string text =
      "BEGIN:VCALENDAR\r\n"
      "BEGIN:VEVENT\r\n"
      "DESCRIPTION;LANGUAGE=fr:Rendez-vous \r\n"
      " à 10:00\r\n"
      "\tsalle B\r\n"
      "attendee;cn=\"Doe; John: Jr\";ROLE = CHAIR ;junk:mailto:j@example.org\r\n"
      "no colon at all\r\n"
      "END:WHATEVER\r\n"
      "END:VCALENDAR\r\n";
  auto cal = parse_ical(text);
  ASSERT_TRUE(cal);
  // END:WHATEVER matches no open component and is ignored, so the event stays open until
  // END:VCALENDAR closes it together with the calendar.
  ASSERT_EQ(cal->components.size(), 1u);
  const auto& ev = cal->components[0];
  EXPECT_EQ(ev.name, "VEVENT");
  // The line without a colon is dropped and does not disturb its neighbours.
  ASSERT_EQ(ev.properties.size(), 2u);
  EXPECT_EQ(ev.properties[0].name, "DESCRIPTION");
  // Unfolding removes the line break and exactly one space or tab. The space after "Rendez-vous"
  // survives because it stood before the break, while "10:00" and "salle B" join directly because
  // the tab was the fold marker.
  EXPECT_EQ(ev.properties[0].value, "Rendez-vous à 10:00salle B");
  // raw holds the whole unfolded line, parameters included.
  EXPECT_EQ(ev.properties[0].raw, "DESCRIPTION;LANGUAGE=fr:Rendez-vous à 10:00salle B");
  const auto& at = ev.properties[1];
  EXPECT_EQ(at.name, "ATTENDEE");
  // The value starts after the first colon outside quotes, so the ";" and ":" in the quoted CN
  // split nothing. Property and parameter names come out in upper case.
  EXPECT_EQ(at.value, "mailto:j@example.org");
  ASSERT_EQ(at.params.size(), 2u);  // the segment without "=" is dropped
  EXPECT_EQ(at.params[0], (IcalParam{"CN", "Doe; John: Jr"}));
  // Spaces around both the parameter name and its value are trimmed.
  EXPECT_EQ(at.params[1], (IcalParam{"ROLE", "CHAIR"}));
}

TEST(IcalScanner, TreeShapes) {
  // Unclosed components are closed at the end; a stray END at top level and
  // a continuation with nothing before it are harmless; LF-only lines work.
  auto cal = parse_ical(" X-ORPHAN:1\nEND:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\nbegin:vcalendar\nBEGIN:VEVENT\nUID:a\n");
  ASSERT_TRUE(cal);
  // The VTODO that comes first is passed over: the result is the VCALENDAR, wherever it stands
  // among the top-level components, and its name is matched in any case.
  EXPECT_EQ(cal->name, "VCALENDAR");
  ASSERT_EQ(cal->components.size(), 1u);
  EXPECT_EQ(cal->components[0].property("UID")->value, "a");
  // Well-formed components without a surrounding VCALENDAR give no result.
  EXPECT_FALSE(parse_ical("BEGIN:VEVENT\r\nUID:x\r\nEND:VEVENT\r\n"));
  EXPECT_FALSE(parse_ical(""));
}

TEST(IcalScanner, HostileInputIsBounded) {
  std::string deep = "BEGIN:VCALENDAR\n";
  for (int i = 0; i < 100000; ++i) deep += "BEGIN:X\n";
  // Input past a limit is refused as a whole; the caller does not get a partial tree.
  EXPECT_FALSE(parse_ical(deep));

  std::string many = "BEGIN:VCALENDAR\n";
  for (int i = 0; i < 250000; ++i) many += "X:1\n";
  EXPECT_FALSE(parse_ical(many));
  IcalLimits small;
  small.max_bytes = 64;
  EXPECT_FALSE(parse_ical(std::string(65, 'A'), small));
  // This calendar takes 30 bytes, well within the limit of 64, so the small limit alone does not
  // refuse it.
  EXPECT_TRUE(parse_ical("BEGIN:VCALENDAR\nEND:VCALENDAR\n", small));

  // One enormous folded line stays linear and readable.
  std::string folded = "BEGIN:VCALENDAR\nX-BIG:";
  // Each round adds two characters and a fold, so 100000 rounds must unfold to 200000 characters.
  // The last fold leaves an empty continuation that adds nothing.
  for (int i = 0; i < 100000; ++i) folded += "ab\n ";
  folded += "\nEND:VCALENDAR\n";
  auto cal = parse_ical(folded);
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->properties[0].value.size(), 200000u);
}

TEST(IcalText, Unescape) {
  // Both \n and \N give a line break, and a backslash before an unknown character is dropped. A
  // lone backslash at the end has nothing to escape and stays. Blanks around the value are
  // trimmed.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Budget\\, Q3\\nreview", "Budget, Q3\nreview"},
      {"a\\Nb\\;c\\\\d", "a\nb;c\\d"},
      {"  trailing backslash\\", "trailing backslash\\"},
      {"\\x", "x"},
      {"  ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ical_unescape_text(in), out) << in;
}

TEST(IcalText, UtcOffsets) {
  // Seconds east of UTC: -0530 is -(5*3600 + 30*60) = -19800, and +013015 is 3600 + 1800 + 15 =
  // 5415. The sign may be absent and the seconds are optional. Digits after the sixth are ignored,
  // but three digits or a colon make the offset unreadable.
  const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
      {"+0200", 7200}, {"-0530", -19800}, {"0100", 3600}, {" +013015 ", 5415}, {"+01301599", 5415},
      {"+020", std::nullopt}, {"+02:00", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}};
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_utc_offset(in), out) << in;
}

// A zone under its Windows name, with yearly rules for the last Sundays of March and October. Each
// DTSTART is wall time in the offset being left: 02:00 at +0100 and 03:00 at +0200 are both 01:00
// UTC.
constexpr std::string_view kParisZone =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Romance Standard Time\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:16010101T030000\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\n"
    "END:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "DTSTART:16010101T020000\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\n"
    "END:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n";

// Parses one time property as part of an event, next to the given VTIMEZONE text. The result is
// empty when the calendar or the event's property cannot be read, and also when the time itself is
// invalid.
std::optional<CalTime> time_in(std::string_view zones, std::string_view line) {
  auto cal = parse_ical("BEGIN:VCALENDAR\r\n" + std::string(zones) + "BEGIN:VEVENT\r\n" + std::string(line) +
                        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  if (!cal) return std::nullopt;
  const IcalComponent* ev = nullptr;
  // The zones stand before the event, so it has to be found by name and not by position.
  for (const auto& c : cal->components)
    if (c.name == "VEVENT") ev = &c;
  if (!ev || ev->properties.empty()) return std::nullopt;
  // All components are handed over because the TZID is looked up among the calendar's own
  // VTIMEZONEs.
  return parse_cal_time(ev->properties[0], cal->components);
}

TEST(IcalTime, Forms) {
  struct Case {
    std::string_view zones, line;
    std::optional<CalTime> want;
  };
  const std::string_view none;
  // The wanted fields are the UTC instant, the local time as text, the zone name and the all-day
  // flag. The instant is filled only for a "Z" time or when a VTIMEZONE in the calendar supplies
  // the offset: 10:00 in July with kParisZone is 08:00 UTC, but America/New_York without a
  // definition has no instant. The zone name is resolved separately, so a Windows name becomes
  // Europe/Paris even without a definition. Across the spring change, 01:59:59 and 03:00:00 are
  // one second apart.
  const Case cases[] = {
      {none, "DTSTART;VALUE=DATE:20240315", CalTime{std::nullopt, "2024-03-15", std::nullopt, true}},
      {none, "DTSTART:20240315", CalTime{std::nullopt, "2024-03-15", std::nullopt, true}},
      {none, "DTSTART;VALUE=date:20240315T100000", CalTime{std::nullopt, "2024-03-15", std::nullopt, true}},
      {none, "DTSTART:20240315T090000Z", CalTime{1710493200, "2024-03-15T09:00:00", "UTC", false}},
      {none, "DTSTART: 20240315T090000 ", CalTime{std::nullopt, "2024-03-15T09:00:00", std::nullopt, false}},
      {kParisZone, "DTSTART;TZID=Romance Standard Time:20240701T100000",
       CalTime{1719820800, "2024-07-01T10:00:00", "Europe/Paris", false}},
      {kParisZone, "DTSTART;TZID=\"Romance Standard Time\":20240115T100000",
       CalTime{1705309200, "2024-01-15T10:00:00", "Europe/Paris", false}},
      // Either side of the spring change on the last Sunday of March 2024.
      {kParisZone, "DTSTART;TZID=Romance Standard Time:20240331T015959",
       CalTime{1711846799, "2024-03-31T01:59:59", "Europe/Paris", false}},
      {kParisZone, "DTSTART;TZID=Romance Standard Time:20240331T030000",
       CalTime{1711846800, "2024-03-31T03:00:00", "Europe/Paris", false}},
      {none, "DTSTART;TZID=Romance Standard Time:20240701T100000",
       CalTime{std::nullopt, "2024-07-01T10:00:00", "Europe/Paris", false}},
      // The zone text is compared with the VTIMEZONE's TZID case-sensitively.
      {kParisZone, "DTSTART;TZID=romance standard time:20240701T100000",
       CalTime{std::nullopt, "2024-07-01T10:00:00", "Europe/Paris", false}},
      {none, "DTSTART;TZID=/vendor.example/Olson_2024/Europe/Paris:20240701T100000",
       CalTime{std::nullopt, "2024-07-01T10:00:00", "Europe/Paris", false}},
      {none, "DTSTART;TZID=America/New_York:20240701T100000",
       CalTime{std::nullopt, "2024-07-01T10:00:00", "America/New_York", false}},
      {none, "DTSTART;TZID=Custom Zone:20240701T100000",
       CalTime{std::nullopt, "2024-07-01T10:00:00", "Custom Zone", false}},
      {"BEGIN:VTIMEZONE\r\nTZID:Custom Zone\r\nX-LIC-LOCATION:Asia/Tokyo\r\nBEGIN:STANDARD\r\n"
       "DTSTART:19700101T000000\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n",
       "DTSTART;TZID=Custom Zone:20240701T100000", CalTime{1719795600, "2024-07-01T10:00:00", "Asia/Tokyo", false}},
      // Before every onset: the earliest observance's TZOFFSETFROM.
      {"BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\nDTSTART:20300101T000000\r\nTZOFFSETFROM:+0300\r\n"
       "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n",
       "DTSTART;TZID=Z:20240701T100000", CalTime{1719817200, "2024-07-01T10:00:00", "Z", false}},
      // No readable observance: no utc.
      {"BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\nDTSTART:bad\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
       "END:VTIMEZONE\r\n",
       "DTSTART;TZID=Z:20240701T100000", CalTime{std::nullopt, "2024-07-01T10:00:00", "Z", false}},
      {none, "DTSTART:20240230", std::nullopt},
      {none, "DTSTART:20240315T250000", std::nullopt},
      {none, "DTSTART:2024-03-15T09:00:00", std::nullopt},
      {none, "DTSTART;VALUE=DATE:2024", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(time_in(c.zones, c.line), c.want) << c.line;
}

TEST(IcalTime, RdatesAndUntilBoundTheRule) {
  // Daylight saving ended by UNTIL in 2010: a 2024 summer time uses the
  // standard offset; an RDATE in 2024 switches to +0500, however the
  // sender spaced the values of the RDATE list.
  const std::string_view rdates[] = {
      "RDATE:junk,20240801T000000",
      "RDATE:junk, 20240801T000000",
      "RDATE;VALUE=DATE-TIME:20240101,\t20240801T000000 ,20240301T000000Z",
  };
  // The three spellings must behave alike. In the third list neither the bare date 20240101 nor
  // the "Z" value from March may start the +0500 offset, or the July time below would already use
  // it.
  for (auto rdate : rdates) {
    SCOPED_TRACE(std::string(rdate));
    const std::string zones =
        "BEGIN:VTIMEZONE\r\nTZID:Z\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20000101T000000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20000101T000000\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=20100401T000000Z\r\nEND:DAYLIGHT\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20000101T000000\r\nTZOFFSETTO:+0500\r\n" +
        std::string(rdate) +
        "\r\nEND:DAYLIGHT\r\n"
        "END:VTIMEZONE\r\n";
    // July lies before the RDATE of 1 August, so 10:00 at +0100 is 09:00 UTC.
    EXPECT_EQ(time_in(zones, "DTSTART;TZID=Z:20240701T100000")->utc, 1719824400);  // +0100
    // One day after the RDATE, 10:00 at +0500 is 05:00 UTC.
    EXPECT_EQ(time_in(zones, "DTSTART;TZID=Z:20240802T100000")->utc, 1722574800);  // +0500
  }
}

TEST(IcalTime, RuleForms) {
  // Second Sunday of March written as a bare weekday with month days 8-14;
  // first Sunday of November with a "+" ordinal.
  const std::string zones =
      "BEGIN:VTIMEZONE\r\nTZID:US\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
      "rrule:freq=YEARLY;bymonth=11;byday=+1SU\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n";
  // On 10 March the wall clock moves from 01:30 to 03:30 while only 3600 seconds pass; on 3
  // November 00:30 to 02:30 takes 10800. The January case needs the previous year's onsets, since
  // neither 2024 change has happened yet.
  const std::pair<std::string_view, std::int64_t> cases[] = {
      {"DTSTART;TZID=US:20240310T013000", 1710052200},  // -0500
      {"DTSTART;TZID=US:20240310T033000", 1710055800},  // -0400
      {"DTSTART;TZID=US:20241103T003000", 1730608200},  // -0400
      {"DTSTART;TZID=US:20241103T023000", 1730619000},  // -0500
      {"DTSTART;TZID=US:20240105T000000", 1704430800},  // -0500, November of the year before
      // Before both onsets: the earliest observance's TZOFFSETFROM (-0500).
      {"DTSTART;TZID=US:19990101T000000", 915166800},
  };
  for (const auto& [line, utc] : cases) EXPECT_EQ(time_in(zones, line)->utc, utc) << line;
}

TEST(IcalPerson, Attendees) {
  // The address keeps its case while PARTSTAT is raised to upper case. A CN that is blank or
  // merely repeats the address is dropped, so it is not shown as a name. An EMAIL parameter takes
  // precedence over the value, even when empty: EMAIL="" gives no person although a usable mailto
  // follows.
  const std::pair<std::string_view, std::optional<CalPerson>> cases[] = {
      {"ATTENDEE;CN=\"Doe, Jane\";PARTSTAT=accepted:MailTo:Jane.Doe@Example.org",
       CalPerson{"Jane.Doe@Example.org", "Doe, Jane", "ACCEPTED"}},
      {"ATTENDEE:mailto:", std::nullopt},
      {"ATTENDEE:MAILTO:", std::nullopt},
      {"ATTENDEE;CN=Bob:bob", std::nullopt},
      {"ATTENDEE:", std::nullopt},
      {"ATTENDEE;CN=BOB@example.org:mailto:bob@example.org", CalPerson{"bob@example.org", std::nullopt, std::nullopt}},
      {"ATTENDEE;CN=\"  \":mailto:bob@example.org", CalPerson{"bob@example.org", std::nullopt, std::nullopt}},
      {"ATTENDEE;EMAIL=\"real@example.org\";CN=Real:urn:uuid:1234", CalPerson{"real@example.org", "Real", std::nullopt}},
      {"ATTENDEE;EMAIL=\"\":mailto:x@example.org", std::nullopt},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(parse_cal_person(prop(line)), want) << line;
}

TEST(IcalLinks, UrlsInTextAndMeetingHosts) {
  // Punctuation that closes the sentence or bracket is not part of the link, and a quote ends it.
  // "httpfoo" has no "://" and is skipped.
  EXPECT_EQ(extract_urls("Join: https://team.zoom.us/j/123. Or (http://a.example/x), httpfoo \"https://b.example/y\""),
            (std::vector<std::string>{"https://team.zoom.us/j/123", "http://a.example/x", "https://b.example/y"}));
  // A no-break space ends a link like an ordinary one, and trailing punctuation is stripped
  // repeatedly, here all of "];;".
  EXPECT_EQ(extract_urls("https://a.example/p\u00a0next http://c.example/q];;"),
            (std::vector<std::string>{"https://a.example/p", "http://c.example/q"}));
  EXPECT_TRUE(extract_urls("no links, only http and https words").empty());

  // Service hosts match on whole labels in any case: eu01web.zoom.us is a subdomain of zoom.us,
  // whereas notzoom.us and zoom.us.evil.example only contain the text. Other hosts can qualify
  // too, as rooms.example/call/42 does, but the word "meeting" in the path of example.org is not
  // enough.
  const std::pair<std::string_view, bool> hosts[] = {
      {"https://meet.google.com/abc-defg-hij", true},
      {"HTTPS://Teams.Microsoft.com/l/meetup-join/x", true},
      {"https://eu01web.zoom.us/j/1?pwd=x", true},
      {"https://zoom.us.evil.example/j/1", false},
      {"https://notzoom.us/j/1", false},
      {"https://meet.jit.si", true},
      {"https://rooms.example/call/42", true},
      {"https://example.org/meeting", false},
  };
  for (const auto& [url, want] : hosts) EXPECT_EQ(is_meeting_link(url), want) << url;
}

}  // namespace
}  // namespace kelv::core::mail::calendar
