/*
 * Answers an invitation in two layers. `build_calendar_reply` reads the invitation's own calendar
 * text again and copies the time zones, the dates and the organizer into a REPLY object, changing
 * only the user's participation. `build_calendar_reply_mail` checks the organizer's address, asks
 * for that object and wraps it with a readable sentence in a two-part mail. Each returns nothing
 * as soon as a needed piece is missing, so no partial reply gets out.
 */
#include "core/mail/calendar/reply.h"

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/ical_text.h"
#include "core/mail/mime/encode.h"
#include "core/mail/smtp/wire.h"
#include "base/text/header_text.h"
#include "core/net/mail_error.h"
#include "base/texts/core_texts.h"

namespace kelv::core::mail::calendar {

// The result is written as the PARTSTAT value and compared by the mail builder, so only these
// three exact spellings may leave here.
std::optional<std::string> normalize_answer(std::string_view answer) {
  std::string a = base::text::ascii_upper(answer);
  if (a == "ACCEPTED" || a == "DECLINED" || a == "TENTATIVE") return a;
  return std::nullopt;
}

namespace {

// Looks for the user's own ATTENDEE line and reuses it, so parameters such as ROLE or CN go back
// as the organizer sent them. The old PARTSTAT and RSVP are dropped and the answer is added:
// ";ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE" keeps its ROLE and ends in
// ";PARTSTAT=ACCEPTED".
std::string attendee_line(const IcalComponent& event, std::string_view user, const std::optional<std::string>& name,
                          const std::string& answer) {
  for (const auto& p : event.properties) {
    if (p.name != "ATTENDEE") continue;
    auto person = parse_cal_person(p);
    if (!person || !mime::iequals(person->email, user)) continue;
    std::string line = "ATTENDEE";
    for (const auto& prm : p.params) {
      if (prm.name == "RSVP" || prm.name == "PARTSTAT") continue;
      line += ";" + prm.name + "=" + ical_param_value(prm.value);
    }
    // The address keeps the organizer's spelling, not the account's, which may differ in case.
    return line + ";PARTSTAT=" + answer + ":" + std::string(mime::trim_unicode(p.value));
  }
  // The user is not in the guest list under this address, so a new line is made from the account
  // address and, if there is one, the display name.
  std::string line = "ATTENDEE";
  if (name && !mime::trim_unicode(*name).empty()) {
    // Control characters go too: the name must not end the line.
    std::string n = ical_param_value(*name);
    // Quotes already in the value are taken out before the outer pair is added, so the name stands
    // in exactly one pair.
    std::string bare;
    for (char c : n)
      if (c != '"') bare += c;
    line += ";CN=\"" + bare + "\"";
  }
  return line + ";PARTSTAT=" + answer + ":mailto:" + std::string(user);
}

}  // namespace

std::optional<std::string> build_calendar_reply(const records::CalendarInvite& invite, std::string_view user_address,
                                                const std::optional<std::string>& display_name,
                                                std::string_view answer_text, std::int64_t now_unix) {
  auto answer = normalize_answer(answer_text);
  if (!answer) return std::nullopt;
  auto cal = parse_ical(invite.ics);
  if (!cal) return std::nullopt;
  // Prefers the first VEVENT without RECURRENCE-ID, which is the series itself. If each one is a
  // changed occurrence, the first is used. The pointer looks into `cal`, which must stay alive
  // until the text is written.
  const IcalComponent* event = nullptr;
  for (const auto& c : cal->components) {
    if (c.name != "VEVENT") continue;
    if (!event) event = &c;
    if (!c.property("RECURRENCE-ID")) {
      event = &c;
      break;
    }
  }
  if (!event || event->properties.empty()) return std::nullopt;
  const IcalProperty* organizer = event->property("ORGANIZER");
  if (!organizer) return std::nullopt;
  auto stamp = format_ical_utc(now_unix);
  if (!stamp) return std::nullopt;

  std::string out;
  for (const char* l : {"BEGIN:VCALENDAR", "PRODID:-//Kelvaran//Kelvaran//FR", "VERSION:2.0", "CALSCALE:GREGORIAN",
                        "METHOD:REPLY"})
    push_folded_ical_line(out, l);
  // The dates below are copied raw and may name a time zone by TZID, so its definition has to
  // travel along.
  for (const auto& c : cal->components)
    if (c.name == "VTIMEZONE") write_ical_component(c, out);
  push_folded_ical_line(out, "BEGIN:VEVENT");
  // UID and SEQUENCE must be those of the invitation, as the organizer's calendar uses them to
  // match the answer to the event.
  push_folded_ical_line(out, "UID:" + invite.uid);
  push_folded_ical_line(out, "SEQUENCE:" + std::to_string(invite.sequence));
  push_folded_ical_line(out, "DTSTAMP:" + *stamp);
  // Raw lines keep parameters such as TZID and VALUE. Properties the event lacks are skipped;
  // RECURRENCE-ID is there only when the answer is for a single occurrence.
  for (const char* name : {"RECURRENCE-ID", "DTSTART", "DTEND", "DURATION"})
    if (const auto* p = event->property(name)) push_folded_ical_line(out, p->raw);
  if (invite.summary) push_folded_ical_line(out, "SUMMARY:" + ical_escape_text(*invite.summary));
  push_folded_ical_line(out, organizer->raw);
  push_folded_ical_line(out, attendee_line(*event, user_address, display_name, *answer));
  push_folded_ical_line(out, "END:VEVENT");
  push_folded_ical_line(out, "END:VCALENDAR");
  return out;
}

std::optional<CalendarReplyMail> build_calendar_reply_mail(std::string_view account_email,
                                                           const std::optional<std::string>& display_name,
                                                           const records::CalendarInvite& invite,
                                                           std::string_view answer_text, const compose::LocalTime& now,
                                                           int lang, const compose::IdSource& ids) {
  if (!invite.organizer) return std::nullopt;
  const std::string to(mime::trim_unicode(invite.organizer->email));
  // The address goes between angle brackets in the To header, so brackets, spaces and line ends
  // are refused before the envelope check.
  if (to.empty() || to.find('@') == std::string::npos || to.find_first_of("<>\r\n ") != std::string::npos ||
      !smtp::check_envelope_address(to))
    return std::nullopt;
  // The account address plays the guest here: it is what `attendee_line` compares with the
  // ATTENDEE lines.
  auto object = build_calendar_reply(invite, account_email, display_name, answer_text, now.unix_seconds);
  // A reply is built only for an answer it knows.
  const auto known = normalize_answer(answer_text);
  if (!object || !known) return std::nullopt;
  const std::string& answer = *known;
  const std::string summary = invite.summary.value_or("");
  const std::string who =
      display_name && !mime::trim_unicode(*display_name).empty() ? *display_name : std::string(account_email);

  std::string subject, body;
  if (answer == "TENTATIVE") {
    subject = base::texts::c_text(base::texts::CoreText::Calendar_tentative, lang) + summary;
    body = who + base::texts::c_text(base::texts::CoreText::Calendar_might_attend, lang) + summary +
           base::texts::c_text(base::texts::CoreText::Calendar_text, lang);
  } else if (answer == "ACCEPTED") {
    subject = base::texts::c_text(base::texts::CoreText::Calendar_accepted, lang) + summary;
    body = who + base::texts::c_text(base::texts::CoreText::Calendar_has_accepted_the_invitation, lang) +
           summary + base::texts::c_text(base::texts::CoreText::Calendar_text_2, lang);
  } else {
    // Only DECLINED is left, since `normalize_answer` lets three values through.
    subject = base::texts::c_text(base::texts::CoreText::Calendar_declined, lang) + summary;
    body = who + base::texts::c_text(base::texts::CoreText::Calendar_has_declined_the_invitation, lang) +
           summary + base::texts::c_text(base::texts::CoreText::Calendar_text_3, lang);
  }

  CalendarReplyMail m;
  m.to = to;
  m.message_id = compose::composed_message_id(account_email, ids);
  // Both parts are base64, which has no hyphen, so the delimiter line cannot appear inside a part.
  const std::string boundary = "kelvaran-itip-" + ids.hex32();
  std::string& out = m.message;
  out += "From: " + compose::sender_mailbox(account_email, display_name) + "\r\n";
  out += "To: <" + to + ">\r\n";
  // The summary comes from the received invitation and can hold any characters, so the subject is
  // encoded for the header.
  out += "Subject: " + compose::encoded_header_value(subject) + "\r\n";
  out += "Date: " + compose::rfc2822_date(now) + "\r\n";
  out += "Message-ID: " + m.message_id + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += compose::base64_wrapped(body + "\r\n");
  // In multipart/alternative the last part is the preferred one, so the calendar object follows
  // the plain text. The method given here has to agree with the METHOD line inside the object.
  out += "\r\n--" + boundary +
         "\r\nContent-Type: text/calendar; charset=utf-8; method=REPLY\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += compose::base64_wrapped(*object);
  out += "\r\n--" + boundary + "--\r\n";
  return m;
}

}  // namespace kelv::core::mail::calendar
