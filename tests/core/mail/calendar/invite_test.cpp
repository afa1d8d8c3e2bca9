// The invitation record of a calendar text, and the choice of the calendar
// part among a message's MIME parts.
#include "core/mail/calendar/invite.h"

#include <gtest/gtest.h>

#include <random>

namespace kelv::core::mail::calendar {
namespace {

using records::CalendarInvite;
using records::CalPerson;
using records::CalTime;

// A calendar with one event made of `event` (lines separated by "\n"),
// CRLF line ends.
std::string ics(std::string_view event, std::string_view calendar_lines = "METHOD:REQUEST\n") {
  // The event text goes in unchanged, so a case can close this VEVENT and open a second one.
  // `calendar_lines` must bring its own final line break, or BEGIN:VEVENT would join its last
  // line; `event` must not, since one is added here.
  std::string lf = "BEGIN:VCALENDAR\nVERSION:2.0\n" + std::string(calendar_lines) + "BEGIN:VEVENT\n" +
                   std::string(event) + "\nEND:VEVENT\nEND:VCALENDAR\n";
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

// Passes no method hint. A failure is recorded with the event text and an empty invitation is
// returned, so a loop over cases goes on instead of reading an empty result.
CalendarInvite invite(std::string_view event, std::string_view calendar_lines = "METHOD:REQUEST\n") {
  auto r = parse_calendar_invite(ics(event, calendar_lines), std::nullopt);
  EXPECT_TRUE(r) << event;
  return r.value_or(CalendarInvite{});
}

TEST(Invite, AllFieldsOfARequest) {
  const std::string text = ics(
      "UID: 123@example.org \n"
      "SEQUENCE:2\n"
      "DTSTART:20240315T090000Z\n"
      "DTEND:20240315T100000Z\n"
      "SUMMARY:Budget\\, Q3\\nreview\n"
      "LOCATION:Room 4\n"
      "DESCRIPTION:Agenda attached.\n"
      "X-GOOGLE-CONFERENCE:https://meet.google.com/abc-defg-hij\n"
      "ORGANIZER;CN=Ann:mailto:ann@example.org\n"
      "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:bob@example.org\n"
      "ATTENDEE:not-an-address\n"
      "ATTENDEE;CN=Carl;X-RESPONSE-COMMENT=\"Late\\, sorry\":mailto:carl@example.org\n"
      "RRULE:FREQ=WEEKLY\n"
      "STATUS:CONFIRMED");
  // The hint contradicts METHOD:REQUEST in the text, and the calendar's own method wins.
  auto inv = parse_calendar_invite(text, "publish");
  ASSERT_TRUE(inv);
  CalendarInvite want;
  want.method = "REQUEST";
  want.uid = "123@example.org";
  want.sequence = 2;
  // The text holds `Budget\, Q3\nreview`: the escaped comma loses its backslash and the escaped n
  // becomes a real line break.
  want.summary = "Budget, Q3\nreview";
  want.location = "Room 4";
  want.description = "Agenda attached.";
  want.conferenceUrl = "https://meet.google.com/abc-defg-hij";
  // 1710493200 is 09:00:00 UTC on that day; the end is 3600 seconds later.
  want.start = CalTime{1710493200, "2024-03-15T09:00:00", "UTC", false};
  want.end = CalTime{1710496800, "2024-03-15T10:00:00", "UTC", false};
  want.organizer = CalPerson{"ann@example.org", "Ann", std::nullopt};
  // Three ATTENDEE lines give two people: the one without a usable address is dropped. A missing
  // CN or PARTSTAT stays empty.
  want.attendees = {CalPerson{"bob@example.org", std::nullopt, "NEEDS-ACTION"},
                    CalPerson{"carl@example.org", "Carl", std::nullopt}};
  want.recurring = true;
  want.ics = text;
  // There is no COMMENT property here, so the attendee's X-RESPONSE-COMMENT supplies the text,
  // unescaped.
  want.comment = "Late, sorry";
  EXPECT_EQ(*inv, want);
}

// An event outside a VCALENDAR, a calendar with no VEVENT, and a UID that is absent or blank each
// give no result; the method hint does not make up for them.
TEST(Invite, NoInvitation) {
  const std::string_view cases[] = {
      "",
      "BEGIN:VEVENT\r\nUID:x\r\nEND:VEVENT\r\n",
      "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:no uid\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:  \r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
      // The chosen event has no UID: the other one is not tried.
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n",
      "\xff\xfe garbage \x00 BEGIN",
  };
  for (auto c : cases) EXPECT_FALSE(parse_calendar_invite(c, "REQUEST")) << c;
}

// The first event without a RECURRENCE-ID is chosen, since that property marks one occurrence of a
// series; if both events have it, the first is used. The strings close the wrapper's VEVENT
// themselves to fit in a second.
TEST(Invite, EventChoice) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"UID:first\nRECURRENCE-ID:20240315T090000Z\nEND:VEVENT\nBEGIN:VEVENT\nUID:second", "second"},
      {"UID:first\nRECURRENCE-ID:20240315T090000Z\nEND:VEVENT\nBEGIN:VEVENT\nUID:second\n"
       "RECURRENCE-ID:20240322T090000Z",
       "first"},
      {"UID:first\nEND:VEVENT\nBEGIN:VEVENT\nUID:second", "first"},
  };
  for (const auto& [event, uid] : cases) EXPECT_EQ(invite(event).uid, uid) << event;
  EXPECT_EQ(invite("UID:first\nRECURRENCE-ID: 20240315T090000Z ").recurrenceId, "20240315T090000Z");
}

// The calendar's METHOD comes first, then the hint, then PUBLISH. A blank METHOD counts as absent,
// and the result is in upper case.
TEST(Invite, Method) {
  struct Case {
    std::string_view calendar_lines;
    std::optional<std::string_view> hint;
    std::string_view method;
  };
  const Case cases[] = {
      {"", std::nullopt, "PUBLISH"},
      {"", "request", "REQUEST"},
      {"METHOD:cancel\n", "REQUEST", "CANCEL"},
      {"METHOD: \n", "reply", "REPLY"},
  };
  for (const auto& c : cases) {
    auto inv = parse_calendar_invite(ics("UID:u", c.calendar_lines), c.hint);
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->method, c.method) << c.calendar_lines;
  }
}

// Either sign is enough: a cancelled STATUS, whatever its letter case, or METHOD:CANCEL, which
// outweighs STATUS:CONFIRMED in the last case.
TEST(Invite, Cancelled) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"METHOD:REQUEST\n", "STATUS:Cancelled", true},
      {"METHOD:REQUEST\n", "STATUS:CANCELLED", true},
      {"METHOD:REQUEST\n", "STATUS:CONFIRMED", false},
      {"METHOD:REQUEST\n", "X-NONE:1", false},
      {"METHOD:CANCEL\n", "STATUS:CONFIRMED", true},
  };
  for (const auto& [cal, status, want] : cases)
    EXPECT_EQ(invite("UID:u\n" + std::string(status), cal).cancelled, want) << cal << status;
}

// An unreadable value counts as 0, like a missing one, and does not reject the invitation. One
// leading plus is allowed, two are not. 4294967295 is the largest 32-bit value; one more gives 0.
TEST(Invite, Sequence) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"SEQUENCE:-1", 0}, {"SEQUENCE:abc", 0}, {"SEQUENCE:+3", 3}, {"SEQUENCE: 7 ", 7},
      {"SEQUENCE:4294967295", 4294967295u}, {"SEQUENCE:4294967296", 0}, {"SEQUENCE:", 0}, {"X-NONE:1", 0},
      {"SEQUENCE:++3", 0},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(invite("UID:u\n" + std::string(line)).sequence, want) << line;
}

// The computed end takes the form of the start: a floating time gets no Unix value, a UTC one
// does, and a date stays a date. Twelve hours added to a date change nothing, while -P1W takes 15
// March back to 8 March. Signs alone count as a zero length, but PTH, a unit without a number,
// gives no end.
TEST(Invite, EndFromDuration) {
  const std::pair<std::string_view, std::optional<CalTime>> cases[] = {
      {"DTSTART:20240315T100000\nDURATION:PT1H30M", CalTime{std::nullopt, "2024-03-15T11:30:00", std::nullopt, false}},
      {"DTSTART:20240315T100000\nDURATION:-PT15M", CalTime{std::nullopt, "2024-03-15T09:45:00", std::nullopt, false}},
      {"DTSTART:20240315T100000Z\nDURATION:PT1H30M", CalTime{1710502200, "2024-03-15T11:30:00", "UTC", false}},
      {"DTSTART;VALUE=DATE:20240315\nDURATION:P1D", CalTime{std::nullopt, "2024-03-16", std::nullopt, true}},
      {"DTSTART;VALUE=DATE:20240315\nDURATION:PT12H", CalTime{std::nullopt, "2024-03-15", std::nullopt, true}},
      {"DTSTART;VALUE=DATE:20240315\nDURATION:-P1W", CalTime{std::nullopt, "2024-03-08", std::nullopt, true}},
      {"DTSTART:20241231T230000\nDURATION:PT2H", CalTime{std::nullopt, "2025-01-01T01:00:00", std::nullopt, false}},
      // A readable DTEND wins; an unreadable one falls back to DURATION.
      {"DTSTART:20240315T100000\nDTEND:20240315T120000\nDURATION:PT1H",
       CalTime{std::nullopt, "2024-03-15T12:00:00", std::nullopt, false}},
      {"DTSTART:20240315T100000\nDTEND:bad\nDURATION:PT1H",
       CalTime{std::nullopt, "2024-03-15T11:00:00", std::nullopt, false}},
      {"DTSTART:20240315T100000\nDURATION:+-", CalTime{std::nullopt, "2024-03-15T10:00:00", std::nullopt, false}},
      {"DTSTART:20240315T100000\nDURATION:PTH", std::nullopt},
      {"DTSTART:20240315T100000\nDURATION:P99999999999999999999D", std::nullopt},
      {"DTSTART:20240315T100000\nDURATION:P9223372036854776S", std::nullopt},
      {"DTSTART:20240315T100000\nDURATION:P9223372036854775S", std::nullopt},  // past the last readable year
      {"DTSTART:bad\nDURATION:PT1H", std::nullopt},
      {"DTSTART:20240315T100000", std::nullopt},
  };
  // The two largest second counts lie on either side of the signed 64-bit limit once multiplied by
  // 1000: 9223372036854775000 fits, 9223372036854776000 does not. Neither may wrap round into a
  // plausible end.
  for (const auto& [lines, want] : cases) EXPECT_EQ(invite("UID:u\n" + std::string(lines)).end, want) << lines;
}

// An empty first property settles the field, so the later SUMMARY is not used. The LOCATION is an
// escaped line break between blanks, which leaves nothing once unescaped and trimmed.
TEST(Invite, TextFieldsTakeTheFirstProperty) {
  auto inv = invite("UID:u\nSUMMARY:\nSUMMARY:later\nLOCATION: \\n \nDESCRIPTION:a\\;b\\\\c");
  EXPECT_EQ(inv.summary, std::nullopt);
  EXPECT_EQ(inv.location, std::nullopt);
  EXPECT_EQ(inv.description, "a;b\\c");
  // The comment follows another rule: a blank COMMENT and an empty X-RESPONSE-COMMENT are passed
  // over until an attendee gives some text.
  EXPECT_EQ(invite("UID:u\nCOMMENT:  \nATTENDEE;X-RESPONSE-COMMENT=\"\":mailto:a@x.org\n"
                   "ATTENDEE;X-RESPONSE-COMMENT=Busy:mailto:b@x.org")
                .comment,
            "Busy");
}

// An unknown host is accepted when the link is the whole LOCATION, but not after other words. In a
// DESCRIPTION it passes with the path /call/7 and not with /agenda, and the full stop ending the
// sentence is cut off. When several links are present, the Teams property beats LOCATION and URL
// beats DESCRIPTION.
TEST(Invite, MeetingLink) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"LOCATION:https://video.example.net/room/42", "https://video.example.net/room/42"},
      {"LOCATION:Room 4 https://video.example.net/room/42", std::nullopt},
      {"DESCRIPTION:Join us at https://company.zoom.us/j/123.", "https://company.zoom.us/j/123"},
      {"LOCATION:Room 4\nURL:https://meet.google.com/abc\nDESCRIPTION:https://company.zoom.us/j/1",
       "https://meet.google.com/abc"},
      {"X-MICROSOFT-SKYPETEAMSMEETINGURL:https://teams.microsoft.com/l/x\nLOCATION:https://meet.google.com/abc",
       "https://teams.microsoft.com/l/x"},
      // A header property on a foreign host is passed over for the location.
      {"X-GOOGLE-CONFERENCE:https://video.example.net/x\nLOCATION:https://zoom.us/j/9", "https://zoom.us/j/9"},
      {"X-GOOGLE-CONFERENCE:meet.google.com/abc", std::nullopt},
      {"DESCRIPTION:Call https://example.org/call/7 today", "https://example.org/call/7"},
      {"DESCRIPTION:See https://example.org/agenda", std::nullopt},
  };
  for (const auto& [lines, want] : cases) {
    auto got = invite("UID:u\n" + std::string(lines)).conferenceUrl;
    if (want) EXPECT_EQ(got, std::string(*want)) << lines;
    else EXPECT_EQ(got, std::nullopt) << lines;
  }
}

// Unfolding removes the line break and one blank or tab after it, no more. The second line starts
// with two blanks, so one survives to separate `one` from `and`; after the tab, the blank before
// `two` survives in the same way.
TEST(Invite, FoldedSummaryAndColons) {
  auto inv = invite("UID:u\nSUMMARY:Planning: part one\n  and part\n\t two\nLOCATION:http://x.example/a:b");
  EXPECT_EQ(inv.summary, "Planning: part one and part two");
  EXPECT_EQ(inv.location, "http://x.example/a:b");
}

TEST(Invite, MutatedCalendarsNeverCrash) {
  // Byte flips, cuts and duplications of a full object with a zone
  // definition: every result is either an invitation or nothing, and the
  // sanitizer build checks that no read goes astray on the way.
  const std::string base = ics(
      "UID:u\nDTSTART;TZID=Z:20240701T100000\nDURATION:P1DT2H\nSUMMARY:a\\,b\n"
      "ORGANIZER;CN=\"A, B\";EMAIL=a@x.org:mailto:a@x.org\nATTENDEE;PARTSTAT=accepted:mailto:b@x.org\n"
      "DESCRIPTION:https://x.zoom.us/j/1.\nRRULE:FREQ=DAILY",
      "METHOD:REQUEST\nBEGIN:VTIMEZONE\nTZID:Z\nBEGIN:STANDARD\nDTSTART:16010101T030000\nTZOFFSETFROM:+0200\n"
      "TZOFFSETTO:+0100\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\nRDATE:20240101T000000\nEND:STANDARD\n"
      "BEGIN:DAYLIGHT\nDTSTART:16010101T020000\nTZOFFSETTO:+0200\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3;"
      "BYMONTHDAY=-1;UNTIL=20300101T000000Z\nEND:DAYLIGHT\nEND:VTIMEZONE\n");
  // The unchanged text must be readable, or the loop below could pass without ever producing an
  // invitation.
  ASSERT_TRUE(parse_calendar_invite(base, std::nullopt));
  std::mt19937 rng(20240315);
  // Mostly characters with a meaning in calendar syntax, so that edits hit separators, signs and
  // times; the byte FF never occurs in valid UTF-8.
  const std::string alphabet = "\r\n \t:;=\",\\+-TZ0123456789BEGINDaz\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string s = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    // Erasing can empty the string, and `% s.size()` would then divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: s.erase(at, 1 + rng() % 16); break;
        case 2: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 40)); break;
        default: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      }
    }
    if (auto inv = parse_calendar_invite(s, "REQUEST")) {
      // What still parses must keep two promises: the UID is not empty, and the stored text is the
      // damaged input itself, not a repaired form.
      EXPECT_FALSE(inv->uid.empty());
      EXPECT_EQ(inv->ics, s);
    }
  }
}

// ---- Choosing the part -------------------------------------------------------

std::shared_ptr<const mime::ParsedMessage> message(std::string_view body_parts) {
  // `body_parts` is a run of blocks that each open with `--b` and end with a line break; the
  // closing `--b--` is added here.
  std::string lf = std::string("From: a@example.org\nTo: b@example.org\nSubject: x\nMIME-Version: 1.0\n"
                               "Content-Type: multipart/mixed; boundary=\"b\"\n\n") +
                   std::string(body_parts) + "--b--\n";
  std::string raw;
  for (char c : lf) {
    if (c == '\n') raw += "\r\n";
    else raw.push_back(c);
  }
  auto r = mime::parse_message(raw);
  EXPECT_TRUE(r);
  return r ? *r : nullptr;
}

std::string part(std::string_view headers, std::string_view uid, std::string_view calendar_lines = "") {
  // `headers` comes without a final line break, since the blank line ending the headers is added
  // here. The UID tells a test which part was picked. Without calendar lines the method has to
  // come from the Content-Type or the default.
  return "--b\n" + std::string(headers) + "\n\nBEGIN:VCALENDAR\n" + std::string(calendar_lines) +
         "BEGIN:VEVENT\nUID:" + std::string(uid) + "\nEND:VEVENT\nEND:VCALENDAR\n";
}

// A text/calendar part with a method parameter wins wherever it stands, and a bare text/calendar
// part beats a named attachment placed before it. Calendars sent as octet-stream are recognised by
// their file name.
TEST(FindCalendarInvite, PartRanking) {
  const std::string text = "--b\nContent-Type: text/plain\n\nHello\n";
  const std::string octet = part(
      "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"INVITE.ICS\"", "octet");
  const std::string named = part("Content-Type: application/octet-stream; name=meeting.ics", "named");
  const std::string ics_type = part("Content-Type: application/ics", "ics");
  const std::string plain = part("Content-Type: text/calendar; charset=utf-8", "plain");
  const std::string with_method = part("Content-Type: text/calendar; method=REQUEST", "method");
  // The headers rank highest but the body cannot be read: the search goes on to the next
  // candidate, and without one it yields nothing.
  const std::string broken = "--b\nContent-Type: text/calendar; method=REQUEST\n\nnot a calendar\n";
  struct Case {
    std::string body;
    std::optional<std::string_view> uid;
    std::string_view method;
  };
  const Case cases[] = {
      {text + octet, "octet", "PUBLISH"},
      {text + named, "named", "PUBLISH"},
      {octet + plain, "plain", "PUBLISH"},
      {octet + plain + with_method, "method", "REQUEST"},
      {with_method + plain + octet, "method", "REQUEST"},
      {ics_type + octet, "ics", "PUBLISH"},
      {broken + plain, "plain", "PUBLISH"},
      {text, std::nullopt, ""},
      {broken, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto m = message(c.body);
    ASSERT_TRUE(m);
    auto inv = find_calendar_invite(*m);
    if (!c.uid) {
      EXPECT_FALSE(inv) << c.body;
      continue;
    }
    ASSERT_TRUE(inv) << c.body;
    EXPECT_EQ(inv->uid, *c.uid) << c.body;
    EXPECT_EQ(inv->method, c.method) << c.body;
    EXPECT_EQ(calendar_invite_of(*m), inv);
  }
}

TEST(FindCalendarInvite, BodyDecodingAndMethodHint) {
  // A Base64 text/calendar part in Latin-1 is decoded to UTF-8; a binary
  // part with stray bytes is read with replacement characters.
  auto m = message(
      "--b\nContent-Type: text/calendar; charset=iso-8859-1; method=request\nContent-Transfer-Encoding: base64\n\n"
      "QkVHSU46VkNBTEVOREFSDQpCRUdJTjpWRVZFTlQNClVJRDp1MQ0KU1VNTUFSWTpDYWbpDQpFTkQ6VkVWRU5UDQpFTkQ6VkNBTEVOREFSDQo=\n");
  ASSERT_TRUE(m);
  auto inv = find_calendar_invite(*m);
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->method, "REQUEST");
  EXPECT_EQ(inv->summary, "Caf\xc3\xa9");

  // The literal is split after the FF byte because a hex escape takes in every hex digit that
  // follows, and `b` is one.
  auto bin = message("--b\nContent-Type: application/ics\n\nBEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:u2\n"
                     "SUMMARY:a\xff" "b\nEND:VEVENT\nEND:VCALENDAR\n");
  ASSERT_TRUE(bin);
  inv = find_calendar_invite(*bin);
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->summary, "a\xef\xbf\xbd" "b");
}

}  // namespace
}  // namespace kelv::core::mail::calendar
