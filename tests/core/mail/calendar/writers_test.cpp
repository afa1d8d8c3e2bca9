// The calendar writers: the REPLY to a received invitation, the REQUEST and
// CANCEL objects of an event the user sends, and the mail around both.
// Golden outputs use counted identifiers; GMime, Python's email and
// icalendar packages and our own reader read them back.
#include <gtest/gtest.h>

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/ical_text.h"
#include "core/mail/calendar/invitation_mail.h"
#include "core/mail/calendar/invite.h"
#include "core/mail/calendar/new_event.h"
#include "core/mail/calendar/reply.h"
#include "core/mail/mime/parsed.h"
#include "compose/fixed_ids.h"
#include "support/mail_checks.h"

namespace kelv::core::mail::calendar {
namespace {

// The offset is in minutes, so the local time is 15:07:33.
constexpr compose::LocalTime kNow{1709647653, 60};  // 2024-03-05 14:07:33 UTC, at +01:00

// Longer than one content line, with a comma inside quotes and two-byte letters, so it has to
// survive folding and unfolding. It is kept here unfolded, as a parsed property's `raw` gives it
// back.
const std::string kOrganizer =
    "ORGANIZER;CN=\"Dupont, \xc3\x89lodie\";SENT-BY=\"mailto:assistante.tr\xc3\xa8s.longue@exemple.fr\":mailto:"
    "elodie.dupont@exemple.fr";

std::string invitation_ics(const std::string& attendees) {
  // `attendees` must be empty or whole lines ending in CRLF, because END:VEVENT follows directly.
  // The organizer line gets its CRLF from fold_content_line.
  return "BEGIN:VCALENDAR\r\nPRODID:-//Other//EN\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n"
         "BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
         "DTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
         "BEGIN:VEVENT\r\nUID:evt-42@exemple.fr\r\nSEQUENCE:3\r\nDTSTAMP:20240301T100000Z\r\n"
         "DTSTART;TZID=Europe/Paris:20240310T090000\r\nDTEND;TZID=Europe/Paris:20240310T100000\r\n"
         "SUMMARY:Revue\\, budget\\; Q1\\nsuite\r\n" +
         fold_content_line(kOrganizer) + attendees + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

records::CalendarInvite invite(const std::string& attendees =
                                   "ATTENDEE;CN=Me;ROLE=REQ-PARTICIPANT;RSVP=TRUE;PARTSTAT=NEEDS-ACTION:mailto:"
                                   "Me@Example.org\r\n") {
  auto i = parse_calendar_invite(invitation_ics(attendees), "REQUEST");
  EXPECT_TRUE(i);
  return i.value_or(records::CalendarInvite{});
}

void expect_object_lines(const std::string& object) {
  test::expect_mail_lines(object);
  std::size_t start = 0;
  while (start < object.size()) {
    auto end = object.find("\r\n", start);
    // The limit counts bytes, not characters, and leaves out the CRLF itself.
    EXPECT_LE(end - start, 75u);
    start = end + 2;
  }
}

TEST(CalendarReply, GoldenMailReadsBackEverywhere) {
  // Counted identifiers and a fixed clock make the whole message repeatable, which the comparison
  // with a golden file needs.
  auto m = build_calendar_reply_mail("me@example.org", std::string("Me"), invite(), "accepted", kNow, 1,
                                     test::counting_ids());
  ASSERT_TRUE(m);
  // The reply goes to the ORGANIZER address itself, not to the SENT-BY one.
  EXPECT_EQ(m->to, "elodie.dupont@exemple.fr");
  test::expect_golden(m->message, "calendar/reply.eml");
  test::expect_mail_lines(m->message);
  ASSERT_TRUE(mime::parse_message(m->message));

  auto py = test::python_mail_parts(m->message);
  EXPECT_TRUE(py["defects"].empty()) << py["defects"].dump();
  EXPECT_EQ(py["headers"]["Subject"], "Accepted: Revue, budget; Q1\nsuite");
  EXPECT_EQ(py["parts"][0]["content"], "Me has accepted the invitation \xe2\x80\x9cRevue, budget; Q1\nsuite\xe2\x80\x9d.\r\n");
  ASSERT_EQ(py["calendars"].size(), 1u);
  EXPECT_EQ(py["calendars"][0]["method"], "REPLY");
  const auto& ev = py["calendars"][0]["events"][0];
  // UID and SEQUENCE repeat the invitation's, so the organizer can match the answer to the version
  // that was sent.
  EXPECT_EQ(ev["uid"], "evt-42@exemple.fr");
  EXPECT_EQ(ev["sequence"], 3);
  EXPECT_EQ(ev["summary"], "Revue, budget; Q1\nsuite");
  EXPECT_EQ(ev["attendees"], nlohmann::json({"mailto:Me@Example.org"}));

  const std::string object = py["parts"][1]["content"];
  expect_object_lines(object);
  auto ours = parse_ical(object);
  ASSERT_TRUE(ours);
  // The zone definition is copied too, since DTSTART still refers to it by TZID.
  ASSERT_EQ(ours->components.size(), 2u);  // the time zone, then the event
  const auto& event = ours->components[1];
  EXPECT_EQ(event.property("ORGANIZER")->raw, kOrganizer);
  EXPECT_EQ(event.property("DTSTART")->raw, "DTSTART;TZID=Europe/Paris:20240310T090000");
  // The invitation's own line is reused: CN and ROLE stay, RSVP is gone as the question is
  // answered, and PARTSTAT takes the answer in upper case.
  EXPECT_EQ(event.property("ATTENDEE")->raw,
            "ATTENDEE;CN=Me;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:Me@Example.org");
}

TEST(CalendarReply, AttendeeLineAndAnswers) {
  struct Case {
    std::string attendees;
    std::optional<std::string> name;
    std::string answer;
    std::optional<std::string> line;  // none: no reply
  };
  // An attendee line with the replier's address is reused, its CN included. Otherwise a new line
  // is built from the given name: double quotes cannot stand inside a quoted parameter and are
  // removed, a line break is removed too, and a blank name gives no CN. An unknown answer such as
  // `maybe` gives no reply at all.
  const std::vector<Case> cases = {
      {"ATTENDEE;CN=\"Me, Myself\";RSVP=TRUE:mailto:me@example.org\r\n", std::nullopt, "Tentative",
       "ATTENDEE;CN=\"Me, Myself\";PARTSTAT=TENTATIVE:mailto:me@example.org"},
      {"ATTENDEE;CN=Other:mailto:other@example.org\r\n", std::string("Doe, \"J\""), "DECLINED",
       "ATTENDEE;CN=\"Doe, J\";PARTSTAT=DECLINED:mailto:me@example.org"},
      {"", std::string("   "), "accepted", "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org"},
      {"", std::string("Line\r\nBreak"), "accepted", "ATTENDEE;CN=\"LineBreak\";PARTSTAT=ACCEPTED:mailto:me@example.org"},
      {"", std::nullopt, "maybe", std::nullopt},
  };
  for (const auto& c : cases) {
    auto object = build_calendar_reply(invite(c.attendees), "me@example.org", c.name, c.answer, kNow.unix_seconds);
    ASSERT_EQ(object.has_value(), c.line.has_value()) << c.answer;
    if (!object) continue;
    auto cal = parse_ical(*object);
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->components.back().property("ATTENDEE")->raw, *c.line);
  }
}

TEST(CalendarReply, OrganizerMustBeAUsableAddress) {
  for (std::string bad : {"a b@exemple.fr", "<a@exemple.fr>", "nobody", "  "}) {
    auto i = invite();
    // The address is changed after parsing, so it is the reply builder that has to refuse it.
    i.organizer->email = bad;
    EXPECT_FALSE(build_calendar_reply_mail("me@example.org", std::nullopt, i, "ACCEPTED", kNow, 1)) << bad;
  }
  auto i = invite();
  // A missing summary does not stop the reply: subject and sentence carry an empty title, and the
  // object leaves SUMMARY out. Without a name, the sentence uses the address.
  i.summary.reset();
  auto m = build_calendar_reply_mail("me@example.org", std::nullopt, i, "ACCEPTED", kNow, 1);
  ASSERT_TRUE(m);
  auto py = test::python_mail_parts(m->message);
  EXPECT_EQ(py["headers"]["Subject"], "Accepted: ");
  EXPECT_EQ(py["parts"][0]["content"], "me@example.org has accepted the invitation \xe2\x80\x9c\xe2\x80\x9d.\r\n");
  EXPECT_EQ(py["parts"][1]["content"].get<std::string>().find("SUMMARY"), std::string::npos);
}

records::NewEvent event() {
  records::NewEvent e;
  // The markup shows whether the HTML part escapes the title, and the blanks around the link below
  // show whether it is trimmed.
  e.title = "Point \xc3\xa9quipe, <b>hebdo</b>";
  e.startUtc = 1710061200;  // 2024-03-10 09:00 UTC
  e.endUtc = 1710064800;
  e.location = "12 rue de la Paix, Paris";
  e.conferenceUrl = " https://meet.example.org/abc ";
  e.description = "Ordre du jour :\n- budget";
  e.message = "Bonjour,\r\nvenez nombreux";
  e.attendees = {{"ann@example.net", std::string("Ann Lee")},
                 {"bj\xc3\xb6rn@example.net", std::string("Bj\xc3\xb6rn")},
                 {"ANN@example.net", std::nullopt},
                 {"me@example.org", std::nullopt},
                 {"carl@example.net", std::nullopt}};
  return e;
}

TEST(InvitationMail, GoldenMailsForEachKind) {
  struct Case {
    std::string method;
    std::uint32_t sequence;
    std::string golden, subject, status, intro;
  };
  // REQUEST covers two kinds of mail: sequence 0 is a first invitation, 1 an update. For CANCEL
  // the method decides the wording.
  const std::vector<Case> cases = {
      {"REQUEST", 0, "calendar/invitation.eml", "Invitation: Point \xc3\xa9quipe, <b>hebdo</b>", "CONFIRMED",
       "You are invited to this event."},
      {"REQUEST", 1, "calendar/update.eml", "Updated: Point \xc3\xa9quipe, <b>hebdo</b>", "CONFIRMED",
       "This event has been updated."},
      {"CANCEL", 1, "calendar/cancel.eml", "Cancelled: Point \xc3\xa9quipe, <b>hebdo</b>", "CANCELLED",
       "This event is cancelled."},
  };
  for (const auto& c : cases) {
    auto e = event();
    e.sequence = c.sequence;
    auto m = build_invitation_mail("me@example.org", std::string("Moi M\xc3\xaame"), e, c.method, kNow, 1,
                                   test::counting_ids());
    ASSERT_TRUE(m) << m.error().detail(1);
    EXPECT_EQ(m->recipients, (std::vector<std::string>{"ann@example.net", "bj\xc3\xb6rn@example.net", "carl@example.net"}));
    test::expect_golden(m->message, c.golden);
    test::expect_mail_lines(m->message);
    ASSERT_TRUE(mime::parse_message(m->message));

    auto py = test::python_mail_parts(m->message);
    EXPECT_TRUE(py["defects"].empty()) << py["defects"].dump();
    EXPECT_EQ(py["headers"]["Subject"], c.subject);
    EXPECT_EQ(py["headers"]["To"], "Ann Lee <ann@example.net>, Bj\xc3\xb6rn <bj\xc3\xb6rn@example.net>, carl@example.net");
    // Plain text, HTML, the calendar object, and the same object again as a file, in that order.
    ASSERT_EQ(py["parts"].size(), 4u);
    const std::string text = py["parts"][0]["content"], html = py["parts"][1]["content"];
    EXPECT_TRUE(text.starts_with("Bonjour,\r\nvenez nombreux\r\n\r\n" + c.intro + "\r\n\r\n")) << text;
    EXPECT_NE(text.find("Video: https://meet.example.org/abc\r\n"), std::string::npos);
    EXPECT_NE(html.find("Point \xc3\xa9quipe, &lt;b&gt;hebdo&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("Bonjour,<br>venez nombreux"), std::string::npos);
    // The location becomes the query of a map link: blanks turn into plus signs and the comma into
    // %2C.
    EXPECT_NE(html.find("query=12+rue+de+la+Paix%2C+Paris"), std::string::npos);
    EXPECT_EQ(html.find(">https://meet.example.org/abc<"), std::string::npos);  // only the button
    EXPECT_EQ(html.find("line-through") != std::string::npos, c.method == "CANCEL");
    EXPECT_EQ(py["parts"][3]["filename"], "invite.ics");
    EXPECT_EQ(py["parts"][3]["content"], py["parts"][2]["content"]);

    // One calendar is found although the object is there twice: the attached copy does not count
    // as a second invitation.
    ASSERT_EQ(py["calendars"].size(), 1u);
    EXPECT_EQ(py["calendars"][0]["method"], c.method);
    const auto& ev = py["calendars"][0]["events"][0];
    // event() sets no UID, so the builder makes one from the first counted identifier.
    EXPECT_EQ(ev["uid"], "00000000-0000-4000-8000-000000000001@kelvaran");
    EXPECT_EQ(ev["sequence"], c.sequence);
    EXPECT_EQ(ev["status"], c.status);
    // The trimmed link is added after the description, separated by a blank line.
    EXPECT_EQ(ev["description"], "Ordre du jour :\n- budget\n\nhttps://meet.example.org/abc");
    EXPECT_EQ(ev["attendees"].size(), 3u);

    const std::string object = py["parts"][2]["content"];
    expect_object_lines(object);
    auto ours = parse_calendar_invite(object, c.method);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->summary, std::optional<std::string>("Point \xc3\xa9quipe, <b>hebdo</b>"));
    EXPECT_EQ(ours->cancelled, c.method == "CANCEL");
    EXPECT_EQ(ours->attendees.size(), 3u);
  }
}

TEST(InvitationMail, AllDayEventsAndWhenText) {
  auto e = event();
  // The UTC times from event() stay set but have no effect: the two dates count.
  e.allDay = true;
  e.startDate = "2024-05-01";
  e.endDate = "2024-05-03";
  // Link and description are both cleared because a link on its own would still produce a
  // DESCRIPTION.
  e.conferenceUrl.reset();
  e.description.reset();
  auto m = build_invitation_mail("me@example.org", std::nullopt, e, "REQUEST", kNow, 1);
  ASSERT_TRUE(m);
  auto py = test::python_mail_parts(m->message);
  const std::string text = py["parts"][0]["content"], object = py["parts"][2]["content"];
  EXPECT_NE(text.find("When: 2024-05-01 \xe2\x80\x93 2024-05-03\r\n"), std::string::npos) << text;
  // An all-day end date names the last day, while DTEND in iCalendar is the day after it:
  // 2024-05-03 is written as 20240504. The text for people keeps the last day.
  EXPECT_NE(object.find("DTSTART;VALUE=DATE:20240501\r\nDTEND;VALUE=DATE:20240504\r\nTRANSP:TRANSPARENT"),
            std::string::npos);
  EXPECT_EQ(object.find("DESCRIPTION"), std::string::npos);
  EXPECT_NE(m->message.find("From: <me@example.org>\r\n"), std::string::npos);

  e = event();
  // With no ready-made text for the time, the builder writes the UTC times: 1710061200 is 09:00.
  e.whenText.reset();
  auto timed = build_invitation_mail("me@example.org", std::nullopt, e, "REQUEST", kNow, 1);
  EXPECT_NE(test::python_mail_parts(timed->message)["parts"][0]["content"].get<std::string>().find(
                "When: 2024-03-10 09:00 UTC \xe2\x80\x93 2024-03-10 10:00 UTC\r\n"),
            std::string::npos);
}

TEST(NewEvent, CleaningAndItsErrorTexts) {
  // Each case takes a fresh copy of a valid event, so an error comes from its own change.
  auto with = [](auto change) {
    auto e = event();
    change(e);
    return e;
  };
  struct Case {
    records::NewEvent event;
    std::string error;  // empty: accepted
  };
  // Lengths are tested at the limit: 250 + 1 + 249 makes a title of 500 characters, which passes,
  // and 501 fails; a description may have 20000 but not 20001. The link's scheme must be in lower
  // case, and a timed event must end after it starts, equal times being refused.
  const std::vector<Case> cases = {
      {with([](auto& e) { e.title = "   "; }), "missing or too long title"},
      {with([](auto& e) { e.title = std::string(501, 'x'); }), "missing or too long title"},
      {with([](auto& e) { e.title = std::string(250, 'x') + "\n" + std::string(249, 'y'); }), ""},
      {with([](auto& e) { e.description = std::string(20000, 'd'); }), ""},
      {with([](auto& e) { e.description = std::string(20001, 'd'); }), "text too long"},
      {with([](auto& e) { e.conferenceUrl = "https://a.example/x y"; }), "invalid video link"},
      {with([](auto& e) { e.conferenceUrl = "HTTPS://a.example/x"; }), "invalid video link"},
      {with([](auto& e) { e.uid = std::string(201, 'u'); }), "uid"},
      {with([](auto& e) { e.uid = "a/b"; }), "uid"},
      {with([](auto& e) { e.endUtc = e.startUtc; }), "the end is before the start"},
      {with([](auto& e) {
         // Equal dates are accepted here, unlike equal times, because the end date is included:
         // this is a one-day event.
         e.allDay = true;
         e.startDate = "2024-05-01";
         e.endDate = "2024-05-01";
       }),
       ""},
      {with([](auto& e) {
         e.allDay = true;
         e.startDate = "2024-05-01";
         e.endDate = "2024-13-01";
       }),
       "date: 2024-13-01"},
      {with([](auto& e) {
         // Both dates are bad; the start is checked first and is the one named.
         e.allDay = true;
         e.startDate = "01/05/2024";
         e.endDate = "2024-13-01";
       }),
       "date: 01/05/2024"},
      {with([](auto& e) { e.attendees = {{"me@example.org", std::nullopt}}; }), "no guest"},
      {with([](auto& e) { e.attendees.push_back({"bad address@x.example", std::nullopt}); }),
       "invalid address: bad address@x.example"},
      {with([](auto& e) { e.attendees.push_back({"no-at-sign", std::nullopt}); }), "invalid address: no-at-sign"},
      {with([](auto& e) {
         // The addresses are all different, so removing duplicates cannot bring the count down.
         e.attendees.clear();
         for (int i = 0; i < 201; ++i) e.attendees.push_back({"g" + std::to_string(i) + "@x.example", std::nullopt});
       }),
       "too many guests"},
  };
  for (const auto& c : cases) {
    auto r = normalize_new_event(c.event, "Me@Example.org");
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().detail(1);
    } else {
      ASSERT_FALSE(r) << c.error;
      // detail() takes a language: 0 is French, 1 English and 2 German, as the title checks
      // further down show.
      EXPECT_EQ(r.error().detail(1), c.error);
    }
  }
  auto r = normalize_new_event(event(), "Me@Example.org");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->conferenceUrl, std::optional<std::string>("https://meet.example.org/abc"));
  EXPECT_EQ(r->attendees.size(), 3u);  // the second Ann and the organizer are gone
  auto blank = event();
  blank.description = " \n \r\n";
  EXPECT_EQ(normalize_new_event(blank, "me@example.org")->description, std::nullopt);
  auto two_lines = event();
  two_lines.title = "a\r\nb";
  // CR and LF are replaced one by one, so a CRLF leaves two blanks.
  EXPECT_EQ(normalize_new_event(two_lines, "me@example.org")->title, "a  b");
  EXPECT_EQ(normalize_new_event(with([](auto& e) { e.title = ""; }), "me@example.org").error().detail(0),
            "titre manquant ou trop long");
  EXPECT_EQ(normalize_new_event(with([](auto& e) { e.title = ""; }), "me@example.org").error().detail(2),
            "Titel fehlt oder ist zu lang");
}

TEST(NewEvent, RequestAndCancelObjects) {
  // The event is cleaned first, so the link is trimmed and the guest list has no duplicates when
  // the object is built.
  auto e = *normalize_new_event(event(), "me@example.org");
  e.uid = "u-1@kelvaran";
  // The method must be in upper case, and the UID removed below must be there: unlike the mail
  // builder, this function does not make one.
  EXPECT_FALSE(build_calendar_request(e, "request", "me@example.org", std::nullopt, kNow.unix_seconds));
  auto without_uid = e;
  without_uid.uid.reset();
  EXPECT_FALSE(build_calendar_request(without_uid, "REQUEST", "me@example.org", std::nullopt, kNow.unix_seconds));
  auto cancel = build_calendar_request(e, "CANCEL", "me@example.org", std::string("Doe, Jo"), kNow.unix_seconds);
  ASSERT_TRUE(cancel);
  EXPECT_NE(cancel->find("STATUS:CANCELLED\r\n"), std::string::npos);
  // The comma puts the name in quotes; the guest's name on the next line has none and is written
  // bare.
  EXPECT_NE(cancel->find("ORGANIZER;CN=\"Doe, Jo\":mailto:me@example.org\r\n"), std::string::npos);
  EXPECT_NE(cancel->find("ATTENDEE;CN=Ann Lee;ROLE=REQ-PARTICIPANT:mailto:ann@example.net\r\n"), std::string::npos);
  // A cancellation asks for no answer.
  EXPECT_EQ(cancel->find("RSVP"), std::string::npos);
  auto link_only = e;
  // With no description the link is the whole text, with no blank line before it.
  link_only.description.reset();
  auto obj = build_calendar_request(link_only, "REQUEST", "me@example.org", std::nullopt, kNow.unix_seconds);
  EXPECT_NE(obj->find("DESCRIPTION:https://meet.example.org/abc\r\n"), std::string::npos);
}

TEST(InvitationMail, SenderAddressForms) {
  struct Case {
    std::optional<std::string> name;
    std::string_view address;
    std::optional<std::string_view> want;  // none: refused
  };
  // Quotes and commas are removed and runs of blanks reduced to one; if nothing is left, as with
  // `<>`, the address stands alone. An encoded word may have 75 characters: 52 bytes of name would
  // need 72 base64 characters plus 12 of frame, so 45 bytes go in the first word (60 + 12 = 72)
  // and 7 in the second. An address with `>` or a line break would end the field early and is
  // refused.
  const Case cases[] = {
      {std::nullopt, "a@x", "<a@x>"},
      {" Ann  \"Lee\" ", "a@x", "\"Ann Lee\" <a@x>"},
      {"Doe, John", "a@x", "\"Doe John\" <a@x>"},
      {"<>", "a@x", "<a@x>"},
      {"J\xc3\xb6rg", "a@x", "=?UTF-8?B?SsO2cmc=?= <a@x>"},
      // A name too long for one encoded word is folded over several.
      {std::string(30, 'e') + "\xc3\xa9", "a@x",
       "=?UTF-8?B?ZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlw6k=?= <a@x>"},
      {std::string(50, 'e') + "\xc3\xa9", "a@x",
       "=?UTF-8?B?ZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVlZWVl?=\r\n"
       " =?UTF-8?B?ZWVlZWXDqQ==?= <a@x>"},
      {"Ann", "a@x>, <b@y", std::nullopt},
      {"Ann", "a@x\r\nBcc: b@y", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = format_sender_address(c.name, c.address);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.address;
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_FALSE(got.has_value()) << c.address;
    }
  }
  // The organiser's address is trimmed by the check but must still go into
  // the header as it is: surrounding spaces refuse it there.
  EXPECT_EQ(build_invitation_mail(" me@example.org", std::nullopt, event(), "REQUEST", kNow, 1).error().detail(),
            "organisateur");
  // Percent encoding works on UTF-8 bytes, so one accented letter gives two codes.
  EXPECT_EQ(map_search_link("Caf\xc3\xa9 de la gare"), "https://www.openstreetmap.org/search?query=Caf%C3%A9+de+la+gare");
  EXPECT_EQ(build_invitation_mail("not an address", std::nullopt, event(), "REQUEST", kNow, 1).error().detail(), "organisateur");
  // PUBLISH can be read from a received calendar, but this builder refuses it.
  EXPECT_EQ(build_invitation_mail("me@example.org", std::nullopt, event(), "PUBLISH", kNow, 1).error().detail(), "ics");
}

}  // namespace
}  // namespace kelv::core::mail::calendar
