/*
 * Turns what the user entered into an event fit to send, then into the iCalendar text that is
 * mailed. `normalize_new_event` works on a copy, cleans it field by field and stops at the first
 * fault. `build_calendar_request` expects that cleaned event: it checks again only the method, the
 * presence of a uid and the dates, and writes the uid and the addresses as they are. Whole days
 * are handled as day counts since 1970-01-01 and timed events as Unix seconds, so ranges and the
 * exclusive end are plain integer work.
 */
#include "core/mail/calendar/new_event.h"

#include <set>

#include "core/mail/calendar/ical_text.h"
#include "core/mail/calendar/time_util.h"
#include "core/mail/mime/encode.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"
#include "core/net/mail_error.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::calendar {

namespace {

// The units differ: the title is counted in code points, the other texts and the uid in bytes, and
// the guests after the organizer and duplicates are taken out.
constexpr std::size_t kMaxTitle = 500;
constexpr std::size_t kMaxText = 20000;
constexpr std::size_t kMaxUid = 200;
constexpr std::size_t kMaxGuests = 200;

// Takes a whole code point, not a byte: the C1 range 0x80 to 0x9F also occurs as continuation
// bytes inside ordinary UTF-8 letters.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Control characters out, except tab, LF and CR.
std::string strip_controls(std::string_view s) {
  std::string out;
  // No increment here, because `next_code_point` moves `i` past the character it read. The bytes
  // from `start` to `i` are then copied as they stood, without encoding them again.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t cp = base::text::next_code_point(s, i);
    if (is_control(cp) && cp != '\t' && cp != '\n' && cp != '\r') continue;
    out.append(s.substr(start, i - start));
  }
  return out;
}

// A one-line text: controls out, CR and LF as spaces, trimmed.
std::string one_line(std::string_view s) {
  // `strip_controls` keeps CR and LF, so they can become spaces here instead of joining two words.
  // Trimming comes last, so a line end at either side leaves no space behind.
  std::string out = strip_controls(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return std::string(base::text::trim_unicode_space(out));
}

bool blank(std::string_view s) { return base::text::trim_unicode_space(s).empty(); }

// The uid is written after "UID:" without escaping, so this set leaves out line ends, commas,
// semicolons and backslashes.
bool uid_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.' || c == '=' || c == '@' || c == '_';
}

// Seconds the written stamps can hold (years 1 to 9999).
bool stamp_in_range(std::int64_t t) { return format_ical_utc(t).has_value(); }

// YYYYMMDD from a day count: 0 gives "19700101", and the year 987 is padded to "0987". The `min`
// keeps the unsigned subtraction from wrapping when a year has more than four digits.
std::string compact_date(std::int64_t days) {
  auto c = civil_of(days);
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string y = std::to_string(c.year);
  return std::string(4 - std::min<std::size_t>(4, y.size()), '0') + y + two(c.month) + two(c.day);
}

}  // namespace

bool is_valid_address(std::string_view a) { return base::text::address_looks_valid(a); }

// Only the length and the two dashes are checked here; `parse_basic_date` then checks the digits
// and the calendar. "2024-02-30" becomes "20240230" and is refused, since that February has 29
// days.
std::optional<std::int64_t> parse_iso_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  std::string compact = std::string(s.substr(0, 4)) + std::string(s.substr(5, 2)) + std::string(s.substr(8, 2));
  return parse_basic_date(compact);
}

// Faults are looked for in a fixed order: title, free texts, video link, uid, dates, guests. The
// input is left untouched and nothing half cleaned is returned.
Result<records::NewEvent> normalize_new_event(const records::NewEvent& in, std::string_view organizer) {
  const auto refused = [](auto what) { return fail(CoreError::invalid(std::move(what))); };
  records::NewEvent e = in;
  e.title = one_line(in.title);
  if (e.title.empty() || base::text::code_points(e.title).size() > kMaxTitle)
    return refused(base::texts::CodedText(base::texts::CoreText::Calendar_missing_or_too_long_title));
  // The four optional texts share one rule. Line breaks and tabs stay, and a text with nothing
  // visible becomes unset, so that the writer can test for presence alone.
  for (auto* field : {&e.location, &e.description, &e.message, &e.whenText}) {
    if (!*field) continue;
    std::string cleaned = strip_controls(**field);
    if (blank(cleaned)) {
      field->reset();
      continue;
    }
    // Measured after cleaning, so removed control characters do not count towards the limit.
    if (cleaned.size() > kMaxText) return refused(base::texts::CodedText(base::texts::CoreText::Calendar_text_too_long));
    *field = std::move(cleaned);
  }
  // A blank link means no link and is not a fault. Any other must start with one of the two
  // lower-case schemes.
  if (e.conferenceUrl && !blank(*e.conferenceUrl)) {
    std::string url(base::text::trim_unicode_space(*e.conferenceUrl));
    bool ok = url.starts_with("https://") || url.starts_with("http://");
    // Stops at the first bad character. White space, controls, quotes and angle brackets are
    // refused inside the link, while spaces around it were already trimmed away.
    for (std::size_t i = 0; ok && i < url.size();) {
      char32_t cp = base::text::next_code_point(url, i);
      if (is_control(cp) || base::text::is_white_space(cp) || cp == '"' || cp == '<' || cp == '>') ok = false;
    }
    if (!ok) return refused(base::texts::CodedText(base::texts::CoreText::Calendar_invalid_video_link));
    e.conferenceUrl = std::move(url);
  } else {
    e.conferenceUrl.reset();
  }
  // An event without a uid passes, but `build_calendar_request` returns nothing for it, so the
  // caller has to set one before writing.
  if (e.uid) {
    bool ok = !e.uid->empty() && e.uid->size() <= kMaxUid;
    for (char c : *e.uid) ok = ok && uid_char(c);
    if (!ok) return refused(std::string("uid"));
  }
  const base::texts::CodedText end_before_start(base::texts::CoreText::Calendar_the_end_is_before_the_start);
  if (e.allDay) {
    auto s = parse_iso_date(e.startDate);
    if (!s) return refused(base::texts::coded(base::texts::CoreText::Calendar_invalid_date, e.startDate));
    auto t = parse_iso_date(e.endDate);
    if (!t) return refused(base::texts::coded(base::texts::CoreText::Calendar_invalid_date, e.endDate));
    // `endDate` is the last day of the event, not the day after, so equal dates are valid and mean
    // one day.
    if (*t < *s) return refused(end_before_start);
  } else if (!(e.startUtc < e.endUtc) || !stamp_in_range(e.startUtc) || !stamp_in_range(e.endUtc)) {
    // Unlike whole days, a timed event must end strictly after it starts. Times that
    // `format_ical_utc` cannot write are refused here too, before the writer meets them.
    return refused(end_before_start);
  }

  std::vector<records::EventPerson> guests;
  // Lower-cased addresses already taken. The list itself keeps the spelling and the name of the
  // first entry.
  std::set<std::string> seen;
  for (const auto& g : in.attendees) {
    std::string addr(base::text::trim_unicode_space(g.email));
    // Checked before the organizer and duplicates are skipped, so one bad address refuses the
    // whole event even if its entry would have been dropped.
    if (!is_valid_address(addr))
      return refused(base::texts::coded(base::texts::CoreText::Calendar_invalid_address, addr));
    // The organizer is not a guest of their own event. If nobody else was entered, the list ends
    // up empty and the event is refused below.
    if (mime::iequals(addr, organizer)) continue;
    if (!seen.insert(mime::ascii_lower(addr)).second) continue;
    records::EventPerson p{addr, std::nullopt};
    if (g.name) {
      // A name with nothing left after cleaning stays unset, so no CN parameter is written for it.
      auto n = one_line(*g.name);
      if (!n.empty()) p.name = std::move(n);
    }
    guests.push_back(std::move(p));
  }
  if (guests.empty()) return refused(base::texts::CodedText(base::texts::CoreText::Calendar_no_guest));
  // Counts the kept guests only: 250 entries with 60 repeats leave 190 and pass.
  if (guests.size() > kMaxGuests) return refused(base::texts::CodedText(base::texts::CoreText::Calendar_too_many_guests));
  e.attendees = std::move(guests);
  return e;
}

// Each value that can fail is computed before the first line is written, so the result is a whole
// object or nothing. REQUEST and CANCEL share all the event lines and differ in METHOD, STATUS and
// the guests' parameters.
std::optional<std::string> build_calendar_request(const records::NewEvent& e, std::string_view method,
                                                  std::string_view organizer,
                                                  const std::optional<std::string>& organizer_name,
                                                  std::int64_t now_unix) {
  if ((method != "REQUEST" && method != "CANCEL") || !e.uid) return std::nullopt;
  const bool cancel = method == "CANCEL";
  auto stamp = format_ical_utc(now_unix);
  if (!stamp) return std::nullopt;
  std::vector<std::string> times;
  if (e.allDay) {
    auto s = parse_iso_date(e.startDate);
    auto t = parse_iso_date(e.endDate);
    // The day after the end is what gets written, and it must still have a four-digit year. An end
    // of 9999-12-30 is therefore the last one accepted.
    if (!s || !t || *t + 1 > days_from_civil(9999, 12, 31)) return std::nullopt;
    // DTEND is exclusive for whole days: an event on 2024-05-01 alone gets DTSTART 20240501 and
    // DTEND 20240502. TRANSPARENT leaves the guest's time free, while the OPAQUE of a timed event
    // marks it busy.
    times = {"DTSTART;VALUE=DATE:" + compact_date(*s), "DTEND;VALUE=DATE:" + compact_date(*t + 1), "TRANSP:TRANSPARENT"};
  } else {
    auto s = format_ical_utc(e.startUtc);
    auto t = format_ical_utc(e.endUtc);
    if (!s || !t) return std::nullopt;
    times = {"DTSTART:" + *s, "DTEND:" + *t, "TRANSP:OPAQUE"};
  }
  // Gives the whole ";CN=" parameter or an empty string, so the callers can join it without
  // testing for a name.
  auto cn = [](const std::optional<std::string>& name) {
    return name && !base::text::trim_unicode_space(*name).empty() ? ";CN=" + ical_param_value(*name) : std::string();
  };

  std::string out;
  for (const std::string& l : {std::string("BEGIN:VCALENDAR"), std::string("PRODID:-//Kelvaran//Kelvaran//FR"),
                               std::string("VERSION:2.0"), std::string("CALSCALE:GREGORIAN"),
                               "METHOD:" + std::string(method), std::string("BEGIN:VEVENT"), "UID:" + *e.uid,
                               "DTSTAMP:" + *stamp, "SEQUENCE:" + std::to_string(e.sequence)})
    push_folded_ical_line(out, l);
  for (const auto& l : times) push_folded_ical_line(out, l);
  push_folded_ical_line(out, "SUMMARY:" + ical_escape_text(e.title));
  if (e.location) push_folded_ical_line(out, "LOCATION:" + ical_escape_text(*e.location));
  if (e.conferenceUrl) push_folded_ical_line(out, "URL:" + ical_escape_text(*e.conferenceUrl));
  // The link is repeated at the end of the description, after a blank line if there is other text,
  // so it can still be read in a calendar that does not show URL.
  std::string description = e.description.value_or("");
  if (e.conferenceUrl) {
    if (!description.empty()) description += "\n\n";
    description += *e.conferenceUrl;
  }
  if (!base::text::trim_unicode_space(description).empty())
    push_folded_ical_line(out, "DESCRIPTION:" + ical_escape_text(description));
  push_folded_ical_line(out, cancel ? "STATUS:CANCELLED" : "STATUS:CONFIRMED");
  push_folded_ical_line(out, "ORGANIZER" + cn(organizer_name) + ":mailto:" + std::string(organizer));
  for (const auto& g : e.attendees) {
    // A cancellation asks for no answer, so it leaves out RSVP and the participation status.
    push_folded_ical_line(out, "ATTENDEE" + cn(g.name) +
                                   (cancel ? ";ROLE=REQ-PARTICIPANT:mailto:"
                                           : ";CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:") +
                                   g.email);
  }
  push_folded_ical_line(out, "END:VEVENT");
  push_folded_ical_line(out, "END:VCALENDAR");
  return out;
}

}  // namespace kelv::core::mail::calendar
