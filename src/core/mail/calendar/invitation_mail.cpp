/*
 * Builds a complete MIME message for an event invitation, update or cancellation. The input is
 * normalized first, and that cleaned copy feeds the calendar object, the plain text, the HTML
 * card, the subject and the recipient list, so they describe the same event. A list of rows is
 * filled once and rendered twice, as text and as table rows. The parts are then joined in nested
 * multipart containers, with the calendar object encoded once and placed both as an alternative
 * and as an attachment. The first failing step ends the build with an error.
 */
#include "core/mail/calendar/invitation_mail.h"

#include "core/mail/calendar/ical_text.h"
#include "core/mail/calendar/new_event.h"
#include "core/mail/mime/encode.h"
#include "base/text/form_encoding.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"
#include "base/texts/core_texts.h"

namespace kelv::core::mail::calendar {

namespace {

// The family name is in single quotes because this text goes inside style attributes delimited by
// double quotes.
constexpr std::string_view kFont =
    "font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Helvetica,Arial,sans-serif";


std::string html(std::string_view s) { return base::text::escape_html(s); }

// The values index the three-entry text tables in build_invitation_mail, so their order must match
// the order of kIntro, kHead and kPrefix.
enum class Kind { Invitation, Update, Cancellation };

// Label and value are held unescaped, because the plain text and the HTML both read them; escaping
// happens where the HTML is put together. `kind` affects the HTML alone.
struct Row {
  std::string label, value;
  enum { Plain, Location, Video } kind = Plain;
};

}  // namespace

std::string map_search_link(std::string_view location) {
  return std::string(kMapSearchAddress) + base::text::form_urlencode(location);
}

Result<std::string> format_sender_address(const std::optional<std::string>& name, std::string_view address) {
  return base::text::mailbox_header_text(name, address);
}

Result<InvitationMail> build_invitation_mail(std::string_view account_email,
                                             const std::optional<std::string>& display_name,
                                             const records::NewEvent& input, std::string_view method,
                                             const compose::LocalTime& now, int lang, const compose::IdSource& ids) {
  if (!is_valid_address(account_email)) return fail(CoreError::invalid("organisateur"));
  const auto from = format_sender_address(display_name, account_email);
  if (!from) return fail(CoreError::invalid("organisateur"));
  auto cleaned = normalize_new_event(input, account_email);
  if (!cleaned) return fail(std::move(cleaned.error()));
  records::NewEvent e = std::move(*cleaned);
  // An existing UID is kept, since calendars match updates and cancellations to an event by it.
  // The fallback has to be set before the calendar object is built from `e`.
  if (!e.uid) e.uid = ids.hyphenated() + "@kelvaran";
  auto object = build_calendar_request(e, method, account_email, display_name, now.unix_seconds);
  if (!object) return fail(CoreError::invalid("ics"));

  // CANCEL wins over the sequence number: a cancellation with sequence 2 is still a cancellation,
  // while another method with sequence 2 is an update and with 0 an invitation. The comparison is
  // case-sensitive.
  const Kind kind = method == "CANCEL" ? Kind::Cancellation : e.sequence > 0 ? Kind::Update : Kind::Invitation;
  using base::texts::CoreText;
  static constexpr CoreText kIntro[] = {CoreText::Calendar_you_are_invited_to_this_event,
                                        CoreText::Calendar_this_event_has_been_updated,
                                        CoreText::Calendar_this_event_is_cancelled};
  static constexpr CoreText kHead[] = {CoreText::Calendar_invitation, CoreText::Calendar_event_updated,
                                       CoreText::Calendar_event_cancelled};
  static constexpr CoreText kPrefix[] = {CoreText::Calendar_invitation_prefix, CoreText::Calendar_updated_prefix,
                                         CoreText::Calendar_cancelled_prefix};
  // The text of the kind of mail among an invitation, an update and a
  // cancellation, in that order.
  auto by_kind = [&](const CoreText (&keys)[3]) {
    return std::string(base::texts::text(keys[static_cast<int>(kind)], lang));
  };

  std::string when;
  // A ready-made text from the event takes precedence over dates formatted here. The separator is
  // an en dash written as its UTF-8 bytes.
  if (e.whenText) {
    when = *e.whenText;
  } else if (e.allDay) {
    when = e.startDate + " \xe2\x80\x93 " + e.endDate;
  } else {
    // A time outside the years 1 to 9999 has no text form and leaves its side of the dash empty
    // rather than failing the mail.
    when = format_utc_minutes(e.startUtc).value_or("") + " \xe2\x80\x93 " + format_utc_minutes(e.endUtc).value_or("");
  }
  std::string guests;
  for (const auto& g : e.attendees) {
    if (!guests.empty()) guests += ", ";
    guests += g.name ? *g.name + " <" + g.email + ">" : g.email;
  }
  std::vector<Row> rows;
  rows.push_back({base::texts::c_text(base::texts::CoreText::Calendar_when, lang), when});
  // Location, video link and description get a row when present; the time and guest rows are added
  // unconditionally. The order of these calls is the order shown in both renderings.
  if (e.location) rows.push_back({base::texts::c_text(base::texts::CoreText::Calendar_where, lang), *e.location, Row::Location});
  if (e.conferenceUrl) rows.push_back({base::texts::c_text(base::texts::CoreText::Calendar_video, lang), *e.conferenceUrl, Row::Video});
  rows.push_back({base::texts::c_text(base::texts::CoreText::Calendar_guests, lang), guests});
  if (e.description) rows.push_back({base::texts::c_text(base::texts::CoreText::Calendar_description, lang), *e.description});

  // Plain text.
  std::string plain;
  // User text passes through crlf_lines before it joins the CR LF lines written here, as the whole
  // part is then encoded in one piece.
  if (e.message) plain += compose::crlf_lines(*e.message) + "\r\n\r\n";
  plain += by_kind(kIntro) + "\r\n\r\n" + compose::crlf_lines(e.title) + "\r\n";
  for (const auto& r : rows)
    plain += base::texts::format(base::texts::CoreText::Calendar_label_value, lang, r.label, compose::crlf_lines(r.value)) + "\r\n";

  // HTML card.
  const bool cancelled = kind == Kind::Cancellation;
  const std::string accent = cancelled ? "#c0392b" : "#1668c9";
  std::string h = "<div style=\"" + std::string(kFont) + ";font-size:14px;line-height:1.5\">";
  if (e.message) h += "<p style=\"margin:0 0 16px\">" + html_text_with_breaks(*e.message) + "</p>";
  h += "<table data-kelvaran-event role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" "
       "style=\"width:100%;max-width:520px;border:1px solid #d8dde6;border-left:4px solid " +
       accent + ";border-radius:10px;border-collapse:separate;" + std::string(kFont) +
       "\"><tr><td style=\"padding:16px 20px 4px\"><div style=\"font-size:12px;font-weight:600;letter-spacing:.04em;"
       "text-transform:uppercase;color:" +
       accent + "\">" + html(by_kind(kHead)) +
       "</div><div style=\"font-size:18px;font-weight:700;margin-top:2px" +
       (cancelled ? ";text-decoration:line-through" : "") + "\">" + html(e.title) + "</div></td></tr>";
  for (const auto& r : rows) {
    // The video row becomes a button across the row, so its label appears in the plain text but
    // not in the card.
    if (r.kind == Row::Video) {
      h += "<tr><td style=\"padding:6px 20px\"><a href=\"" + html(r.value) + "\" style=\"display:inline-block;background:" +
           accent +
           ";color:#ffffff;font-weight:600;padding:8px 16px;border-radius:8px;text-decoration:none\">" +
           html(base::texts::c_text(base::texts::CoreText::Calendar_join_the_video_call, lang)) + "</a></td></tr>";
      continue;
    }
    std::string third;
    // The search link is made from the unescaped location: URL encoding comes first, and HTML
    // escaping is then applied to the finished address for the attribute.
    if (r.kind == Row::Location)
      third = " &nbsp;<a href=\"" + html(map_search_link(r.value)) + "\" style=\"color:" + accent +
              ";font-weight:600;text-decoration:none\">" + html(base::texts::c_text(base::texts::CoreText::Calendar_directions, lang)) + "</a>";
    h += "<tr><td style=\"padding:4px 20px\"><span style=\"display:inline-block;min-width:84px;color:#6b7280\">" +
         html(r.label) + "</span>" + html_text_with_breaks(r.value) + third + "</td></tr>";
  }
  // A cancellation asks for no answer, so the row with the reply hint gives way to bottom padding.
  if (cancelled) {
    h += "<tr><td style=\"padding:0 0 12px\"></td></tr>";
  } else {
    h += "<tr><td style=\"padding:12px 20px 16px;font-size:12.5px;color:#6b7280\">" +
         html(base::texts::c_text(base::texts::CoreText::Calendar_reply_from_your_calendar_yes_maybe, lang)) +
         "</td></tr>";
  }
  h += "</table></div>";

  // Line breaks in the title become spaces before encoding, so that the subject stays one header
  // field and cannot start another line.
  std::string subject = by_kind(kPrefix) + " " + e.title;
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';

  InvitationMail m;
  std::string to;
  // Recipients take the bare addresses, while the To header takes the formatted ones. Guests in
  // the header are separated by a comma, CR LF and a space; that space marks a folded continuation
  // of the same field. One address that cannot be formatted fails the whole mail.
  for (const auto& g : e.attendees) {
    m.recipients.push_back(g.email);
    auto guest = format_sender_address(g.name, g.email);
    if (!guest) return fail(CoreError::invalid(guest.error().text()));
    to += (to.empty() ? "" : ",\r\n ") + *guest;
  }
  m.message_id = compose::composed_message_id(account_email, ids);
  // The boundaries differ in prefix and in their generated part, so the end of the inner container
  // cannot be taken for the end of the outer one. The bodies are base64, whose standard alphabet
  // has no hyphen, so they cannot contain a delimiter line.
  const std::string outer = "kelvaran-mix-" + ids.hex32();
  const std::string inner = "kelvaran-alt-" + ids.hex32();
  const std::string ics64 = compose::base64_wrapped(*object);
  std::string& out = m.message;
  out += "From: " + *from + "\r\nTo: " + to + "\r\n";
  out += "Subject: " + compose::encoded_header_value(subject) + "\r\n";
  out += "Date: " + compose::rfc2822_date(now) + "\r\nMessage-ID: " + m.message_id + "\r\nMIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + outer + "\"\r\n\r\n";
  // In multipart/alternative the later parts are the preferred ones, so the order runs from plain
  // text through HTML to the calendar object. A mail program without calendar support falls back
  // to the HTML or the text.
  out += "--" + outer + "\r\nContent-Type: multipart/alternative; boundary=\"" + inner + "\"\r\n\r\n";
  out += "--" + inner + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         compose::base64_wrapped(plain);
  out += "\r\n--" + inner + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         compose::base64_wrapped(h);
  // The method goes into the content type as well as to build_calendar_request.
  // find_calendar_invite ranks a text/calendar part with this parameter ahead of the attachment.
  out += "\r\n--" + inner + "\r\nContent-Type: text/calendar; charset=utf-8; method=" + std::string(method) +
         "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + ics64;
  out += "\r\n--" + inner + "--\r\n";
  // The attachment sits in the outer container, beside the alternatives rather than among them.
  // The CR LF before a delimiter belongs to the delimiter, not to the body above it.
  out += "\r\n--" + outer +
         "\r\nContent-Type: application/ics; name=\"invite.ics\"\r\nContent-Disposition: attachment; "
         "filename=\"invite.ics\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         ics64;
  out += "\r\n--" + outer + "--\r\n";
  return m;
}

}  // namespace kelv::core::mail::calendar
