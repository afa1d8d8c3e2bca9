// The composer's event form: the date and time texts it accepts, the end
// that follows a moved start (across a daylight-saving change too), the
// all-day switch, the checks before sending, and the event sent.
#include <gtest/gtest.h>

#include "app/invitations/event_form.h"
#include "zone.h"

namespace kelv::test::invitations {
namespace {

using app::invitations::all_day_switched;
using app::invitations::default_form;
using app::invitations::edited_length;
using app::invitations::event_guests;
using app::invitations::event_instant;
using app::invitations::validate_event_form;
using app::invitations::EventForm;
using app::invitations::event_form_from_invitation;
using app::invitations::is_date_text;
using app::invitations::new_event_of;
using app::invitations::start_moved;

EventForm timed(const char* sd, const char* st, const char* ed, const char* et) {
  EventForm f;
  f.title = "Point";
  f.start_date = sd;
  f.start_time = st;
  f.end_date = ed;
  f.end_time = et;
  return f;
}

class EventFormTest : public ::testing::Test {
 protected:
  Zone zone_{"Europe/Paris"};
};

TEST_F(EventFormTest, DateAndTimeTextsHaveOneForm) {
  for (const char* ok : {"2024-05-01", "0001-01-01"}) EXPECT_TRUE(is_date_text(ok)) << ok;
  for (const char* bad : {"2024-5-1", "2024-05-1", "2024/05/01", "2024-05-01 ", ""}) EXPECT_FALSE(is_date_text(bad)) << bad;
  EXPECT_TRUE(event_instant("2024-05-01", "10:00"));
  EXPECT_FALSE(event_instant("2024-05-01", "9:00"));
  EXPECT_FALSE(event_instant("2024-02-30", "10:00")) << "no such day";
  EXPECT_FALSE(event_instant("2024-05-01", "24:00"));
  EXPECT_FALSE(event_instant("2025-03-30", "02:30")) << "skipped by the clocks moving forward";
}

TEST_F(EventFormTest, MovingTheStartKeepsTheLength) {
  auto f = timed("2024-05-01", "10:00", "2024-05-01", "11:30");
  const auto length = edited_length(f);
  ASSERT_EQ(length, 5400);
  f.start_time = "14:00";
  f = start_moved(f, *length);
  EXPECT_EQ(f.end_date, "2024-05-01");
  EXPECT_EQ(f.end_time, "15:30");
  // An end before the start gives no length: the older one stays.
  EXPECT_EQ(edited_length(timed("2024-05-01", "14:00", "2024-05-01", "13:00")), std::nullopt);
  EXPECT_EQ(edited_length(timed("2024-05-01", "14:00", "2024-05-01", "14:00")), std::nullopt);
  // A start that is not a date moves nothing.
  auto bad = timed("2024-5-1", "10:00", "2024-05-01", "11:00");
  EXPECT_EQ(start_moved(bad, 3600), bad);
}

TEST_F(EventFormTest, MovingAcrossTheSpringChangeKeepsElapsedTime) {
  // Two hours from 01:00 on the night the clocks skip 02:00-03:00 end at
  // 04:00 on the wall clock.
  auto f = timed("2025-03-29", "23:00", "2025-03-30", "01:00");
  f.start_date = "2025-03-30";
  f.start_time = "01:00";
  f = start_moved(f, 7200);
  EXPECT_EQ(f.end_date, "2025-03-30");
  EXPECT_EQ(f.end_time, "04:00");
  // Under another zone the same wall times are other instants.
  Zone ny{"America/New_York"};
  auto g = timed("2025-03-09", "01:00", "", "");
  g = start_moved(g, 7200);
  EXPECT_EQ(g.end_time, "04:00") << "New York skips 02:00-03:00 on 9 March";
}

TEST_F(EventFormTest, AllDayStartKeepsTheLastDayAfterTheFirst) {
  EventForm f;
  f.all_day = true;
  f.start_date = "2024-05-10";
  f.end_date = "2024-05-08";
  EXPECT_EQ(start_moved(f, 3600).end_date, "2024-05-10");
  f.end_date = "2024-05-12";
  EXPECT_EQ(start_moved(f, 3600).end_date, "2024-05-12");
}

TEST_F(EventFormTest, AllDaySwitchKeepsAMidnightEndInclusive) {
  struct Case {
    const char* start_time;
    const char* end_date;
    const char* end_time;
    bool on;
    const char* expected_end;
  };
  for (const auto& c : {Case{"00:00", "2025-03-11", "00:00", true, "2025-03-10"},
                        Case{"09:00", "2025-03-11", "00:00", true, "2025-03-10"},
                        Case{"00:00", "2025-03-11", "00:30", true, "2025-03-11"},
                        Case{"00:00", "2025-03-11", "00:00", false, "2025-03-11"},
                        Case{"00:00", "2025-3-11", "00:00", true, "2025-3-11"},
                        Case{"00:00", "2025-03-13", "00:00", true, "2025-03-12"}}) {
    const auto f = all_day_switched(timed("2025-03-10", c.start_time, c.end_date, c.end_time), c.on);
    EXPECT_EQ(f.end_date, c.expected_end) << c.start_time << " " << c.end_date << " " << c.end_time << " " << c.on;
    EXPECT_EQ(f.all_day, c.on);
  }
}

// Every problem of the form is named, once, in the order title, dates,
// link, guests; an empty list is a form that can be sent.
TEST_F(EventFormTest, ProblemsComeInOrder) {
  using Codes = std::vector<std::uint8_t>;
  auto ok = timed("2024-05-01", "10:00", "2024-05-01", "11:00");
  ok.title = "Atelier";
  EXPECT_EQ(validate_event_form(ok, 2), Codes{});
  EXPECT_EQ(validate_event_form(ok, 0), Codes{3}) << "no guest";
  auto all = timed("2024-05-01", "10:00", "2024-05-01", "10:00");
  all.title = " \t ";
  all.video_link = "ftp://meet.example.org/x";
  EXPECT_EQ(validate_event_form(all, 0), (Codes{0, 1, 2, 3})) << "a blank title, equal start and end, ftp, nobody";
  auto link = ok;
  for (const char* fine : {"https://meet.example.org/x", "HTTPS://meet.example.org/x", "http://meet.example.org/x",
                           "Http://meet.example.org", "  ", ""}) {
    link.video_link = fine;
    EXPECT_EQ(validate_event_form(link, 1), Codes{}) << fine;
  }
  // Without a host, or with a blank inside, it is no address.
  for (const char* bad : {"ftp://meet.example.org", "meet.example.org", "https://", "https:///room", "https://?x",
                          "https://meet example.org/x", "http://", "http:///room", "httpx://meet.example.org"}) {
    link.video_link = bad;
    EXPECT_EQ(validate_event_form(link, 1), Codes{2}) << bad;
  }
  EventForm day;
  day.title = "Séminaire";
  day.all_day = true;
  day.start_date = "2024-05-02";
  day.end_date = "2024-05-01";
  EXPECT_EQ(validate_event_form(day, 1), Codes{1});
  day.end_date = "2024-05-02";
  EXPECT_EQ(validate_event_form(day, 1), Codes{}) << "an all-day event may end on its first day";
  day.start_date = "2024-02-30";
  EXPECT_EQ(validate_event_form(day, 1), Codes{1}) << "a day that does not exist";
}

// The invitation is built only from a form without problem whose guests are
// all valid addresses; it then carries what new_event_of writes.
TEST_F(EventFormTest, TheInvitationIsBuiltOnlyFromASendableForm) {
  using app::invitations::build_event_invitation;
  auto ok = timed("2024-05-01", "10:00", "2024-05-01", "11:00");
  ok.title = "Atelier";
  const std::vector<std::string> guests{"bob@example.org", "Carol <carol@example.org>"};
  const auto built = build_event_invitation(ok, guests, " Bonjour ", 0);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, new_event_of(ok, guests, " Bonjour ", 0));
  EXPECT_FALSE(build_event_invitation(ok, {}, "", 0)) << "no guest";
  EXPECT_FALSE(build_event_invitation(ok, {"Bob <bob>"}, "", 0)) << "a guest without a dotted domain";
  EXPECT_FALSE(build_event_invitation(ok, {"bob@example.org", "not an address"}, "", 0)) << "one guest is enough";
  auto untitled = ok;
  untitled.title = "  ";
  EXPECT_FALSE(build_event_invitation(untitled, guests, "", 0));
}

TEST_F(EventFormTest, TheSentEventCarriesInstantsAndGuests) {
  auto f = timed("2024-05-01", "10:00", "2024-05-01", "11:00");
  f.location = "Salle 3";
  const auto e = new_event_of(f, {"Bob Durand <bob@example.org>"}, "À tout à l'heure", 0);
  EXPECT_EQ(e.startUtc, 1714550400);  // 08:00 UTC, Paris in summer time
  EXPECT_EQ(e.endUtc - e.startUtc, 3600);
  EXPECT_EQ(e.location, "Salle 3");
  ASSERT_EQ(e.attendees.size(), 1U);
  EXPECT_EQ(e.attendees[0].email, "bob@example.org");
  EXPECT_EQ(e.attendees[0].name, "Bob Durand");
  EXPECT_EQ(e.message, "À tout à l'heure");
  // A timed event is its instants alone; an all-day one its days alone.
  EXPECT_EQ(e.startDate, "");
  EXPECT_EQ(e.endDate, "");
  EventForm days = timed("2024-05-01", "10:00", "2024-05-03", "11:00");
  days.all_day = true;
  const auto whole = new_event_of(days, {"bob@example.org"}, "", 0);
  EXPECT_EQ(whole.startDate, "2024-05-01");
  EXPECT_EQ(whole.endDate, "2024-05-03");
  EXPECT_EQ(whole.startUtc, 0);
  EXPECT_EQ(whole.endUtc, 0);

  // What the guests read goes trimmed, and a field left blank is not sent.
  f.title = "  Atelier \n";
  f.location = "  Salle 3 ";
  f.description = " \n ";
  f.video_link = " https://meet.example.org/a ";
  const auto padded = new_event_of(f, {"bob@example.org"}, "\n  À tout à l'heure\n\n", 0);
  EXPECT_EQ(padded.title, "Atelier");
  EXPECT_EQ(padded.location, "Salle 3");
  EXPECT_EQ(padded.description, std::nullopt);
  EXPECT_EQ(padded.conferenceUrl, "https://meet.example.org/a");
  EXPECT_EQ(padded.message, "À tout à l'heure");
  f.location = "\t";
  EXPECT_EQ(new_event_of(f, {"bob@example.org"}, "  ", 0).location, std::nullopt);
  EXPECT_EQ(new_event_of(f, {"bob@example.org"}, "  ", 0).message, std::nullopt);
}

// The invitation says when in the sender's words and local time, with the
// offset of that time, rather than as UTC instants.
TEST_F(EventFormTest, TheSentEventSaysWhenInTheSendersLocalTime) {
  auto day = [](const char* first, const char* last) {
    EventForm f = timed(first, "09:00", last, "10:00");
    f.all_day = true;
    return f;
  };
  const struct {
    const char* zone;
    EventForm form;
    std::uint8_t lang;
    const char* when;
  } cases[] = {
      {"Europe/Paris", day("2026-01-05", "2026-01-07"), 0, "lun. 05/01/2026 \u2013 mer. 07/01/2026"},
      {"Europe/Paris", day("2026-01-05", "2026-01-05"), 1, "Mon 2026-01-05"},
      {"Europe/Paris", timed("2026-01-05", "10:00", "2026-01-05", "11:00"), 0,
       "lun. 05/01/2026, 10:00 \u2013 11:00 (UTC+01:00)"},
      {"Europe/Paris", timed("2026-01-05", "23:00", "2026-01-06", "01:00"), 2,
       "Mo. 05/01/2026, 23:00 \u2013 Di. 06/01/2026, 01:00 (UTC+01:00)"},
      {"Europe/Paris", timed("2026-07-06", "10:00", "2026-07-06", "11:00"), 1,
       "Mon 2026-07-06, 10:00 \u2013 11:00 (UTC+02:00)"},
      {"America/New_York", timed("2026-01-05", "10:00", "2026-01-05", "11:30"), 1,
       "Mon 2026-01-05, 10:00 \u2013 11:30 (UTC-05:00)"},
      {"Asia/Kolkata", timed("2026-01-05", "10:00", "2026-01-05", "11:00"), 1,
       "Mon 2026-01-05, 10:00 \u2013 11:00 (UTC+05:30)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Zone zone(c.zone);
    EXPECT_EQ(new_event_of(c.form, {"bob@example.org"}, "", c.lang).whenText, std::optional<std::string>(c.when));
  }
}

TEST_F(EventFormTest, AnInvitationBecomesAForm) {
  core::records::CalendarInvite i;
  i.summary = "Revue";
  i.start = core::records::CalTime{1714550400, "2024-05-01T08:00:00", "UTC", false};
  i.end = core::records::CalTime{1714550400, "2024-05-01T08:00:00", "UTC", false};
  auto made = event_form_from_invitation(i);
  ASSERT_TRUE(made.start_read);
  EXPECT_EQ(made.form.start_time, "10:00");
  EXPECT_EQ(made.form.end_time, "11:00") << "an end not after the start gives one hour";
  EXPECT_EQ(made.length, 3600);
  i.end = core::records::CalTime{1714557600, "2024-05-01T10:00:00", "UTC", false};
  EXPECT_EQ(event_form_from_invitation(i).length, 7200);
  // A floating time is read on the local clock.
  i.start = core::records::CalTime{std::nullopt, "2024-05-01T14:30:00", std::nullopt, false};
  i.end.reset();
  made = event_form_from_invitation(i);
  ASSERT_TRUE(made.start_read);
  EXPECT_EQ(made.form.start_time, "14:30");
  EXPECT_EQ(made.form.end_time, "15:30");
  // Seconds count as the card counts them: the length is the stored one.
  i.start = core::records::CalTime{std::nullopt, "2024-05-01T14:30:45", std::nullopt, false};
  i.end = core::records::CalTime{std::nullopt, "2024-05-01T15:00:15", std::nullopt, false};
  made = event_form_from_invitation(i);
  ASSERT_TRUE(made.start_read);
  EXPECT_EQ(made.length, 1770);
  EXPECT_EQ(made.form.end_time, "15:00");

  struct Case {
    const char* start;
    const char* end;
    const char* last_day;
  };
  for (const auto& c : {Case{"2024-05-01", "2024-05-03", "2024-05-02"}, Case{"2024-03-03", "2024-03-04", "2024-03-03"},
                        Case{"2024-03-03", "2024-03-03", "2024-03-03"}, Case{"2024-03-03", "", "2024-03-03"}}) {
    i.start = core::records::CalTime{std::nullopt, c.start, std::nullopt, true};
    i.end = core::records::CalTime{std::nullopt, c.end, std::nullopt, true};
    made = event_form_from_invitation(i);
    ASSERT_TRUE(made.start_read) << c.start;
    EXPECT_TRUE(made.form.all_day);
    EXPECT_EQ(made.form.start_date, c.start);
    EXPECT_EQ(made.form.end_date, c.last_day) << c.start << " " << c.end << ": the stored end is the day after";
    EXPECT_EQ(made.form.start_time, "09:00");
    EXPECT_EQ(made.form.end_time, "10:00");
  }
}

// A start that cannot be read still gives a form to edit: the invitation's
// other fields, no date or time taken from anywhere else, one hour long.
TEST_F(EventFormTest, AnInvitationWithoutAReadableStartGivesABlankTime) {
  struct Case {
    const char* what;
    std::optional<core::records::CalTime> start;
    bool all_day;
    const char* start_time;
    const char* end_time;
  };
  const std::optional<core::records::CalTime> none;
  const Case cases[] = {
      {"no start", none, false, "", ""},
      {"inside the spring gap", core::records::CalTime{std::nullopt, "2024-03-31T02:30:00", std::nullopt, false}, false,
       "", ""},
      {"an hour past the day", core::records::CalTime{std::nullopt, "2024-05-01T25:00:00", std::nullopt, false}, false,
       "", ""},
      {"a day that does not exist", core::records::CalTime{std::nullopt, "2024-02-30", std::nullopt, true}, true,
       "09:00", "10:00"},
      {"words for a date", core::records::CalTime{std::nullopt, "mai 2024", std::nullopt, true}, true, "09:00",
       "10:00"},
  };
  core::records::CalendarInvite i;
  i.summary = "Revue";
  i.location = "Salle 3";
  i.description = "Ordre du jour";
  // A readable end alone does not place the event.
  i.end = core::records::CalTime{1714557600, "2024-05-01T10:00:00", "UTC", false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    i.start = c.start;
    const auto made = event_form_from_invitation(i);
    EXPECT_FALSE(made.start_read);
    EXPECT_EQ(made.length, 3600);
    EXPECT_EQ(made.form.title, "Revue");
    EXPECT_EQ(made.form.location, "Salle 3");
    EXPECT_EQ(made.form.description, "Ordre du jour");
    EXPECT_EQ(made.form.all_day, c.all_day);
    EXPECT_EQ(made.form.start_date, "");
    EXPECT_EQ(made.form.end_date, "");
    EXPECT_EQ(made.form.start_time, c.start_time);
    EXPECT_EQ(made.form.end_time, c.end_time);
    EXPECT_EQ(validate_event_form(made.form, 1), std::vector<std::uint8_t>{1}) << "the blank time is what stops a send";
  }
}

TEST_F(EventFormTest, TheVideoLinkLeavesTheDescriptionAndTheLocation) {
  core::records::CalendarInvite i;
  i.start = core::records::CalTime{std::nullopt, "2024-05-01", std::nullopt, true};
  struct Case {
    const char* description;
    const char* location;
    const char* link;
    const char* kept_description;
    const char* kept_location;
  };
  for (const auto& c : {Case{"Ordre du jour\n\nhttps://meet.example.org/a", "Salle 3", "https://meet.example.org/a",
                             "Ordre du jour", "Salle 3"},
                        Case{"https://meet.example.org/a", "https://meet.example.org/a", "https://meet.example.org/a",
                             "", ""},
                        Case{"Voir https://meet.example.org/a plus tard", "", "https://meet.example.org/a",
                             "Voir https://meet.example.org/a plus tard", ""},
                        Case{"Ordre du jour", "Salle 3", "", "Ordre du jour", "Salle 3"}}) {
    i.description = c.description;
    i.location = c.location;
    i.conferenceUrl = *c.link ? std::optional<std::string>(c.link) : std::nullopt;
    const auto made = event_form_from_invitation(i);
    ASSERT_TRUE(made.start_read);
    EXPECT_EQ(made.form.description, c.kept_description) << c.description;
    EXPECT_EQ(made.form.location, c.kept_location) << c.location;
    EXPECT_EQ(made.form.video_link, c.link);
  }
}

TEST_F(EventFormTest, ANewFormStartsAtAFullHourAtLeastAMinuteAway) {
  // 2026-01-05 10:00 in Paris (winter) is 09:00 UTC.
  const std::int64_t ten = 1767603600;
  struct Case {
    std::int64_t now;
    const char* start;
    const char* end;
  };
  for (const auto& c : {Case{ten + 58 * 60 + 59, "11:00", "12:00"}, Case{ten + 59 * 60, "11:00", "12:00"},
                        Case{ten + 59 * 60 + 1, "12:00", "13:00"}, Case{ten + 3600, "12:00", "13:00"}}) {
    const auto f = default_form(c.now);
    EXPECT_EQ(f.start_date, "2026-01-05");
    EXPECT_EQ(f.start_time, c.start) << c.now - ten;
    EXPECT_EQ(f.end_time, c.end) << c.now - ten;
  }
}

// Editing his own event puts its guests in the To field as recipient texts,
// written as the composer writes a chosen contact.
TEST_F(EventFormTest, TheGuestsOfAnEditedEventAreWrittenAsRecipients) {
  core::records::CalendarInvite invite;
  struct Case {
    const char* email;
    std::optional<std::string> name;
    const char* text;  // nullptr: left out
  };
  const Case cases[] = {
      {"bob@example.org", "Bob Durand", "Bob Durand <bob@example.org>"},
      {"carol@example.org", std::nullopt, "carol@example.org"},
      {"dan@example.org", "", "dan@example.org"},
      {"eve@example.org", "  Eve \t  Martin ", "Eve Martin <eve@example.org>"},
      {"fred@example.org", "Fred@Example.org", "fred@example.org"},
      {"gus@example.org", "   ", "gus@example.org"},
      {" Me@Example.ORG", "Moi", nullptr},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    invite.attendees.push_back({c.email, c.name, std::nullopt});
    if (c.text) want.emplace_back(c.text);
  }
  EXPECT_EQ(event_guests(invite, "me@example.org"), want);
  // Without an own address nobody is left out.
  EXPECT_EQ(event_guests(invite, "").size(), std::size(cases));
}

// The start is a whole hour of Unix time: where the clock is half an hour
// off UTC, the form starts at its half past.
TEST(EventFormZones, ANewFormStartsOnAWholeUnixHourInEveryZone) {
  struct Case {
    const char* zone;
    std::int64_t now;  // UTC seconds
    const char* start_date;
    const char* start;
    const char* end_date;
    const char* end;
  };
  // 2026-01-05 04:40 UTC is 10:10 in Kolkata (UTC+05:30) and 15:10 in
  // Adelaide (UTC+10:30 in its summer); 04:59:01 UTC is less than a minute
  // before 05:00 UTC; 00:30 UTC on 31 March 2024 is 01:30 in Paris, half an
  // hour before its clocks go from 02:00 to 03:00.
  for (const auto& c : {Case{"Asia/Kolkata", 1767588000, "2026-01-05", "10:30", "2026-01-05", "11:30"},
                        Case{"Asia/Kolkata", 1767589141, "2026-01-05", "11:30", "2026-01-05", "12:30"},
                        Case{"Australia/Adelaide", 1767588000, "2026-01-05", "15:30", "2026-01-05", "16:30"},
                        Case{"Asia/Kathmandu", 1767588000, "2026-01-05", "10:45", "2026-01-05", "11:45"},
                        Case{"Europe/Paris", 1711845000, "2024-03-31", "03:00", "2024-03-31", "04:00"}}) {
    const Zone zone(c.zone);
    const auto f = default_form(c.now);
    EXPECT_EQ(f.start_date, c.start_date) << c.zone << " " << c.now;
    EXPECT_EQ(f.start_time, c.start) << c.zone << " " << c.now;
    EXPECT_EQ(f.end_date, c.end_date) << c.zone << " " << c.now;
    EXPECT_EQ(f.end_time, c.end) << c.zone << " " << c.now;
  }
}

}  // namespace
}  // namespace kelv::test::invitations
