#include "app/invitations/invitation_card.h"

#include <charconv>

#include "app/helpers/date_texts.h"
#include "app/helpers/local_time.h"
#include "app/texts/calendar_texts.h"
#include "app/texts/receipt_texts.h"
#include "app/helpers/trim.h"
#include "core/mail/calendar/invitation_mail.h"
#include "core/mail/text/header_text.h"
#include "core/mail/text/unicode.h"

namespace kelv::app::invitations {

namespace {

using core::records::CalTime;

struct Day {
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  bool operator==(const Day&) const = default;
};

// "YYYY-MM-DD" at the start of a whole-day value's local text.
std::optional<Day> day_of(std::string_view local) {
  if (local.size() < 10 || local[4] != '-' || local[7] != '-') return std::nullopt;
  Day d;
  auto number = [](std::string_view s, auto& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
  };
  if (!number(local.substr(0, 4), d.year) || !number(local.substr(5, 2), d.month) ||
      !number(local.substr(8, 2), d.day) || !helpers::is_valid_date(d.year, d.month, d.day))
    return std::nullopt;
  return d;
}

std::optional<helpers::CivilTime> local_of(const CalTime& t) {
  if (!t.utc) return std::nullopt;
  return helpers::local_civil_time(*t.utc);
}

std::string two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string whole_days_text(const CalTime& start, const std::optional<CalTime>& end, texts::Lang lang) {
  const auto lang_number = static_cast<std::uint8_t>(lang);
  const auto first = day_of(start.local);
  if (!first) return {};
  std::string out = helpers::weekday_date_text(first->year, first->month, first->day, lang_number);
  // The end of a whole-day event is exclusive: one day shows alone.
  if (end && end->allDay) {
    if (const auto stop = day_of(end->local)) {
      const auto last_days = helpers::days_from_civil(stop->year, stop->month, stop->day) - 1;
      if (last_days > helpers::days_from_civil(first->year, first->month, first->day)) {
        const auto c = helpers::civil_time(last_days * 86400);
        if (c) out += " \u2013 " + helpers::weekday_date_text(c->year, c->month, c->day, lang_number);
      }
    }
  }
  return out + " (" + texts::all_day_label(lang) + ")";
}

}  // namespace

std::optional<std::string> partstat_for_answer(int answer) {
  switch (answer) {
    case 0: return "ACCEPTED";
    case 1: return "TENTATIVE";
    case 2: return "DECLINED";
    default: return std::nullopt;
  }
}

int attendee_status_code(std::string_view partstat, bool own) {
  if (partstat == "ACCEPTED") return 0;
  if (partstat == "TENTATIVE") return 1;
  if (partstat == "DECLINED") return 2;
  if (partstat == "DELEGATED" && !own) return 4;
  return 3;
}

int invitation_kind(const core::records::CalendarInvite& invite, bool from_me) {
  const auto method = core::mail::text::ascii_lower(invite.method);
  if (method == "cancel" || invite.cancelled) return 2;
  if (method == "reply") return 4;
  if (method == "counter") return 5;
  if (method == "request") {
    if (from_me) return 6;
    return invite.sequence > 0 ? 3 : 1;
  }
  return 0;
}

std::string event_time_text(const std::optional<CalTime>& start, const std::optional<CalTime>& end,
                            texts::Lang lang) {
  if (!start) return {};
  if (start->allDay) return whole_days_text(*start, end, lang);
  const auto from = local_of(*start);
  if (!from) return {};
  const auto lang_number = static_cast<std::uint8_t>(lang);
  std::string out = helpers::format_long_datetime(*start->utc, lang_number);
  if (end && !end->allDay) {
    if (const auto to = local_of(*end); to && *end->utc > *start->utc) {
      if (to->year == from->year && to->month == from->month && to->day == from->day)
        out += " \u2013 " + two(to->hour) + ":" + two(to->minute);
      else
        out += " \u2013 " + helpers::format_long_datetime(*end->utc, lang_number);
    }
  }
  return out;
}

std::string invitation_file_name(const core::records::CalendarInvite& invite) {
  std::string name = invite.summary.value_or("invitation");
  for (char& c : name)
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
        c == '\n' || c == '\r')
      c = ' ';
  std::string kept(helpers::trim_whitespace(name));
  // At most 60 characters, never cutting one in two.
  std::size_t at = 0;
  for (int count = 0; at < kept.size() && count < 60; ++count) core::mail::text::next_code_point(kept, at);
  kept.resize(at);
  kept = std::string(helpers::trim_whitespace(kept));
  if (kept.empty()) kept = "invitation";
  return kept + ".ics";
}

std::optional<std::string> map_search_link(std::string_view location) {
  const auto place = helpers::trim_whitespace(location);
  const auto lower = core::mail::text::ascii_lower(place);
  if (place.empty() || lower.starts_with("https://") || lower.starts_with("http://")) return std::nullopt;
  // The same search link the invitations we send carry.
  return core::mail::calendar::map_search_link(place);
}

CardView build_card(const core::records::CalendarInvite& invite, const InvitationFacts& facts, texts::Lang lang) {
  CardView v;
  v.kind = invitation_kind(invite, facts.from_me);
  v.cancelled = v.kind == 2;
  v.kind_label = texts::event_kind_label(lang, v.kind);
  v.title = invite.summary && !invite.summary->empty() ? *invite.summary : texts::untitled_event_label(lang);
  v.time_text = event_time_text(invite.start, invite.end, lang);
  // An update that moved the event shows the former time beside the new one.
  if (const auto& previous = facts.replies.previous; previous && v.kind == 3) {
    const auto before = event_time_text(previous->start, previous->end, lang);
    if (!before.empty() && before != v.time_text) v.previous_time_text = before;
  }
  v.recurring = invite.recurring;
  v.location = invite.location.value_or("");
  v.video_link = invite.conferenceUrl.value_or("");
  // A place that only repeats the video link is not shown twice.
  if (!v.location.empty() && v.location == v.video_link) v.location.clear();
  v.has_map_link = !v.cancelled && map_search_link(v.location).has_value();
  if (invite.organizer && !facts.from_me) {
    const auto& o = *invite.organizer;
    v.organizer_text = texts::organized_by_text(lang, o.name && !o.name->empty() ? *o.name : o.email);
  }

  // The answers: stored replies win over what the invitation itself says.
  const bool is_request = v.kind == 1 || v.kind == 3 || v.kind == 6;
  if (is_request && !invite.attendees.empty()) {
    int counts[4] = {0, 0, 0, 0};
    for (const auto& a : invite.attendees) {
      std::string partstat = a.partstat.value_or("");
      for (const auto& r : facts.replies.replies)
        if (core::mail::text::ascii_iequals(r.email, a.email)) partstat = r.partstat;
      const bool own = !facts.own_address.empty() && core::mail::text::ascii_iequals(a.email, facts.own_address);
      if (own && facts.replies.mine) partstat = *facts.replies.mine;
      const int code = attendee_status_code(partstat, own);
      ++counts[code == 4 ? 3 : code];
      const auto name = a.name && !a.name->empty() ? *a.name : a.email;
      v.reply_lines.push_back(own ? texts::calendar_answer_text(lang, code) : texts::attendee_answer_text(lang, code, name));
    }
    const int total = static_cast<int>(invite.attendees.size());
    if (counts[3] == total) {
      v.tallies.push_back({3, texts::attendee_count_text(lang, total)});
    } else {
      if (counts[0] > 0) v.tallies.push_back({0, texts::accepted_count_text(lang, counts[0])});
      if (counts[1] > 0) v.tallies.push_back({1, texts::maybe_count_text(lang, counts[1])});
      if (counts[2] > 0) v.tallies.push_back({2, texts::declined_count_text(lang, counts[2])});
      if (counts[3] > 0) v.tallies.push_back({3, texts::no_reply_count_text(lang, counts[3])});
    }
  }

  if (core::mail::text::ascii_lower(invite.method) == "request" && !v.cancelled && invite.organizer) {
    const bool own = !facts.own_address.empty() &&
                     core::mail::text::ascii_iequals(core::mail::text::trim_ascii_space(invite.organizer->email),
                                                     core::mail::text::trim_ascii_space(facts.own_address));
    v.organized_by_me = facts.from_me || own;
  }
  v.can_add_to_calendar = !v.cancelled && v.kind != 4 && !invite.ics.empty();
  v.can_answer = (v.kind == 1 || v.kind == 3) && !facts.from_me && !v.organized_by_me;
  if (v.can_answer && facts.replies.mine) {
    v.answer_kind = attendee_status_code(*facts.replies.mine, true);
    v.own_answer_text = texts::calendar_answer_text(lang, v.answer_kind);
  }
  return v;
}

}  // namespace kelv::app::invitations
