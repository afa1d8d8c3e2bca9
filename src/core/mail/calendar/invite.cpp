/*
 * Finds the calendar part of a parsed mail and turns its event into a CalendarInvite.
 * find_calendar_invite ranks the possible parts and hands their text, with the method from the
 * content type, to parse_calendar_invite until one yields an invitation. That function reads the
 * component tree, picks one VEVENT and fills the record from its properties through the helpers
 * above it. An event without a UID gives no invitation, whereas other missing or unreadable
 * properties leave their field empty or at a fallback. Passing a reader limit is reported apart
 * from plain absence.
 */
#include "core/mail/calendar/invite.h"

#include <algorithm>

#include "core/mail/calendar/ical.h"
#include "core/mail/calendar/time_util.h"
#include "base/text/charsets.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::calendar {

using records::CalendarInvite;
using records::CalTime;

namespace {

// The first property of that name as a TEXT value; empty counts as absent.
std::optional<std::string> text_value(const IcalComponent& c, std::string_view name) {
  // Treating an empty text as absent lets callers go on to their next source, as conference_url
  // and response_comment do.
  const auto* p = c.property(name);
  if (!p) return std::nullopt;
  auto v = ical_unescape_text(p->value);
  if (v.empty()) return std::nullopt;
  return v;
}

// Unreadable input counts as 0: "+3" gives 3, while "-1", "2a" and "4294967296" give 0. The range
// test after each digit keeps `v` within 32 bits, so the next multiplication cannot overflow 64.
std::uint32_t read_sequence(std::string_view value) {
  std::string_view s = base::text::trim_unicode_space(value);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(v);
}

// Signed seconds of a DURATION value, or nothing when unreadable.
std::optional<std::int64_t> read_duration(std::string_view value) {
  const bool negative = !value.empty() && value[0] == '-';
  std::size_t i = 0;
  while (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  // The total is a sum of number times unit: "PT1H30M" gives 3600 + 1800 = 5400, and "-P1D" gives
  // -86400. Letters that are no unit, such as P and T, are passed over.
  std::int64_t total = 0;
  std::int64_t number = 0;
  bool have_digits = false;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c >= '0' && c <= '9') {
      if (__builtin_mul_overflow(number, 10, &number) || __builtin_add_overflow(number, c - '0', &number))
        return std::nullopt;
      have_digits = true;
      continue;
    }
    std::int64_t unit = 0;
    switch (c) {
      case 'W': unit = 604800; break;
      case 'D': unit = 86400; break;
      case 'H': unit = 3600; break;
      case 'M': unit = 60; break;
      case 'S': unit = 1; break;
      default: continue;
    }
    // A unit without digits before it makes the value unreadable. Overflow does the same, so the
    // total stays at or above zero and can be negated at the end.
    if (!have_digits) return std::nullopt;
    std::int64_t part = 0;
    if (__builtin_mul_overflow(number, unit, &part) || __builtin_add_overflow(total, part, &total))
      return std::nullopt;
    number = 0;
    have_digits = false;
  }
  return negative ? -total : total;
}

// The local text of a time back as days or local seconds (our own format,
// four-digit years, as the reader writes them).
std::optional<std::int64_t> local_of(const CalTime& t) {
  // The length tells the forms apart: 10 characters are a date and give days, 19 are a date with
  // time and give seconds. The separators are cut out, so "2024-05-01" is parsed as "20240501".
  // The character between date and time is not looked at.
  const std::string& s = t.local;
  auto basic = [&](std::string_view date, std::string_view time) {
    std::string b;
    b.append(date.substr(0, 4)).append(date.substr(5, 2)).append(date.substr(8, 2));
    if (time.empty()) return parse_basic_date(b);
    b.push_back('T');
    b.append(time.substr(0, 2)).append(time.substr(3, 2)).append(time.substr(6, 2));
    return parse_basic_date_time(b);
  };
  if (s.size() == 10) return basic(s, "");
  if (s.size() == 19) return basic(std::string_view(s).substr(0, 10), std::string_view(s).substr(11));
  return std::nullopt;
}

// About 9.2e15 seconds, a thousandth of the 64-bit range, which leaves room to add a start time
// without overflow. It is applied to both signs.
constexpr std::int64_t kMaxDuration = 9223372036854775;

std::optional<CalTime> end_from_duration(const CalTime& start, std::string_view duration) {
  auto dur = read_duration(duration);
  if (!dur || *dur > kMaxDuration || *dur < -kMaxDuration) return std::nullopt;
  auto local = local_of(start);
  if (!local) return std::nullopt;
  // The end is made whole at its return: an end filled in field by field
  // after its default construction made GCC see its zone's copy as reading
  // an unset string.
  if (start.allDay) {
    // For an all-day start both numbers are in days, and the division drops a part of a day:
    // 129600 seconds (36 hours) adds 1 day.
    const std::int64_t day = *local + *dur / 86400;
    if (day < kMinDays || day > kMaxDays) return std::nullopt;
    return CalTime{.utc = start.utc, .local = format_date(day), .tz = start.tz, .allDay = true};
  }
  const std::int64_t seconds = *local + *dur;  // both far from the i64 limits
  // The upper test uses the day after kMaxDays with >=, so times up to the last second of kMaxDays
  // are accepted.
  if (seconds < kMinDays * 86400 || seconds >= (kMaxDays + 1) * 86400) return std::nullopt;
  std::optional<std::int64_t> utc;
  // The UTC time moves by the same number of seconds as the local one. A start without a UTC time
  // gives an end without one.
  if (start.utc) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(*start.utc, *dur, &sum)) return std::nullopt;
    utc = sum;
  }
  return CalTime{.utc = utc, .local = format_date_time(seconds), .tz = start.tz, .allDay = false};
}

std::optional<std::string> conference_url(const IcalComponent& ev) {
  // Sources are tried from the most to the least specific. These properties are meant for a
  // meeting address, but the value still has to be an http or https URL that is_meeting_link
  // accepts.
  for (std::string_view name :
       {"X-GOOGLE-CONFERENCE", "X-MICROSOFT-SKYPETEAMSMEETINGURL", "X-MICROSOFT-ONLINEMEETINGEXTERNALLINK"}) {
    auto v = text_value(ev, name);
    if (v && (v->starts_with("https://") || v->starts_with("http://")) && is_meeting_link(*v)) return v;
  }
  const auto location = text_value(ev, "LOCATION");
  // The first meeting link wins, with location before URL before description. A link to some other
  // page in the location does not stop the search in the later fields.
  for (const auto& field : {location, text_value(ev, "URL"), text_value(ev, "DESCRIPTION")}) {
    if (!field) continue;
    for (auto& url : extract_urls(*field))
      if (is_meeting_link(url)) return std::move(url);
  }
  // As a last resort a location that is one bare web address is taken even from an unknown
  // service. White space within it means an address with further text, which is not used.
  if (location && (location->starts_with("https://") || location->starts_with("http://"))) {
    bool space = false;
    std::size_t pos = 0;
    while (!space && pos < location->size()) space = base::text::is_white_space(base::text::next_code_point(*location, pos));
    if (!space) return location;
  }
  return std::nullopt;
}

std::optional<std::string> response_comment(const IcalComponent& ev) {
  if (auto c = text_value(ev, "COMMENT")) return c;
  // Without a COMMENT, the first attendee with a non-empty response parameter decides. If that
  // text is empty once unescaped and trimmed, the search ends without a comment.
  for (const auto& p : ev.properties) {
    if (p.name != "ATTENDEE") continue;
    const auto* param = p.param("X-RESPONSE-COMMENT");
    if (!param) continue;
    std::string_view v = param->value;
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    if (v.empty()) continue;
    auto text = ical_unescape_text(v);
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CalendarInvite> parse_calendar_invite(std::string_view ics, std::optional<std::string_view> method_hint,
                                                    CalendarRefused* refused) {
  const IcalLimits limits;
  std::optional<IcalLimit> passed;
  const auto cal = parse_ical(ics, limits, &passed);
  if (!cal) {
    // The refusal is filled in when a limit was passed. Text without a VCALENDAR leaves it
    // untouched, so the caller can tell oversized from unreadable.
    if (refused && passed) {
      switch (*passed) {
        case IcalLimit::Bytes: *refused = {"bytes", limits.max_bytes}; break;
        case IcalLimit::Lines: *refused = {"lines", limits.max_lines}; break;
        case IcalLimit::Depth: *refused = {"depth", limits.max_depth}; break;
      }
    }
    return std::nullopt;
  }
  const IcalComponent* chosen = nullptr;
  for (const auto& c : cal->components) {
    if (c.name != "VEVENT") continue;
    if (!chosen) chosen = &c;
    // A RECURRENCE-ID marks a single changed occurrence, so the first VEVENT without one is
    // preferred as the event itself. With an override first and the main event second, the second
    // is chosen; with overrides alone, the first stays.
    if (!c.property("RECURRENCE-ID")) {
      chosen = &c;
      break;
    }
  }
  if (!chosen) return std::nullopt;
  const IcalComponent& ev = *chosen;
  const auto* uid = ev.property("UID");
  if (!uid) return std::nullopt;
  CalendarInvite inv;
  inv.uid = std::string(base::text::trim_unicode_space(uid->value));
  if (inv.uid.empty()) return std::nullopt;

  std::string_view method;
  // The object's own METHOD comes before the one from the mail part, and PUBLISH stands in when
  // both are empty. Upper-casing here is what lets the later comparison with "CANCEL" ignore case.
  if (const auto* m = cal->property("METHOD")) method = base::text::trim_unicode_space(m->value);
  if (method.empty() && method_hint) method = base::text::trim_unicode_space(*method_hint);
  inv.method = method.empty() ? std::string("PUBLISH") : base::text::ascii_upper(method);

  if (const auto* p = ev.property("DTSTART")) inv.start = parse_cal_time(*p, cal->components);
  if (const auto* p = ev.property("DTEND")) inv.end = parse_cal_time(*p, cal->components);
  // DURATION is consulted when DTEND is missing or unreadable, and it needs a readable start to
  // count from.
  if (!inv.end && inv.start)
    if (const auto* d = ev.property("DURATION")) inv.end = end_from_duration(*inv.start, d->value);

  const auto* status = ev.property("STATUS");
  // Either sign is enough: a CANCEL method, or a cancelled status on the event under another
  // method.
  inv.cancelled = inv.method == "CANCEL" ||
                  (status && base::text::ascii_iequals(base::text::trim_unicode_space(status->value), "cancelled"));
  if (const auto* s = ev.property("SEQUENCE")) inv.sequence = read_sequence(s->value);
  if (const auto* r = ev.property("RECURRENCE-ID")) inv.recurrenceId = std::string(base::text::trim_unicode_space(r->value));
  inv.summary = text_value(ev, "SUMMARY");
  inv.location = text_value(ev, "LOCATION");
  inv.description = text_value(ev, "DESCRIPTION");
  inv.conferenceUrl = conference_url(ev);
  if (const auto* o = ev.property("ORGANIZER")) inv.organizer = parse_cal_person(*o);
  for (const auto& p : ev.properties)
    if (p.name == "ATTENDEE")
      if (auto person = parse_cal_person(p)) inv.attendees.push_back(std::move(*person));
  inv.recurring = ev.property("RRULE") != nullptr;
  // The text is kept as received, including components that were not chosen.
  inv.ics = std::string(ics);
  inv.comment = response_comment(ev);
  return inv;
}

namespace {

bool ends_with_ics(const std::string* name) {
  // The length test comes before the subtraction, which would wrap for a name shorter than four
  // characters. A null name is accepted and gives false.
  return name && name->size() >= 4 && base::text::ascii_lower(std::string_view(*name).substr(name->size() - 4)) == ".ics";
}

}  // namespace

std::optional<CalendarInvite> find_calendar_invite(const mime::ParsedMessage& message,
                                                   std::optional<CalendarRefused>* refused) {
  // Lower ranks are tried first. The pointer refers into the message's own parts, which outlive
  // this list.
  struct Candidate {
    int rank;
    const mime::Part* part;
  };
  std::vector<Candidate> candidates;
  for (const auto& part : message.parts) {
    // A part without a content type counts as text/plain, the MIME default, and can then qualify
    // through its file name alone.
    std::string type = "text/plain";
    if (part.content_type)
      type = base::text::ascii_lower(part.content_type->type + "/" + part.content_type->subtype.value_or(""));
    const std::string* name = part.disposition ? part.disposition->param("filename") : nullptr;
    if (!name && part.content_type) name = part.content_type->param("name");
    const bool has_method = part.content_type && part.content_type->param("method");
    int rank = -1;
    if (type == "text/calendar") rank = has_method ? 0 : 1;
    else if (type == "application/ics" || ends_with_ics(name)) rank = 2;
    if (rank >= 0) candidates.push_back({rank, &part});
  }
  // A stable sort keeps parts of equal rank in message order, so the first of two similar parts is
  // tried first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  for (const auto& c : candidates) {
    std::string body;
    // Text bodies are used as they are, and binary ones are read as UTF-8 with broken bytes
    // tolerated. Parts of another kind are skipped.
    if (c.part->kind == mime::BodyKind::Text) body = c.part->body;
    else if (c.part->kind == mime::BodyKind::Binary) body = base::text::utf8_lossy_decoder(c.part->body);
    else continue;
    std::optional<std::string_view> hint;
    if (c.part->content_type)
      if (const auto* m = c.part->content_type->param("method")) hint = *m;
    CalendarRefused why;
    if (auto inv = parse_calendar_invite(body, hint, &why)) {
      // A readable part clears an earlier refusal: if the first part passes a limit and the
      // attachment parses, the caller gets the invitation and no refusal.
      if (refused) refused->reset();
      return inv;
    }
    // The first refusal is kept, which belongs to the best-ranked part that passed a limit. A
    // value already present on entry is not replaced either.
    if (refused && !why.limit.empty() && !*refused) *refused = std::move(why);
  }
  return std::nullopt;
}

}  // namespace kelv::core::mail::calendar
