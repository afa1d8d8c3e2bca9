#include "app/invitations/invitation_card.h"

#include "app/helpers/file_names.h"

#include <charconv>
#include <tuple>

#include "app/texts/date_texts.h"
#include "app/helpers/local_time.h"
#include "app/texts/calendar_texts.h"
#include "app/texts/receipt_texts.h"
#include "app/helpers/trim.h"
#include "net/url.h"
#include "core/mail/calendar/invitation_mail.h"
#include "base/text/header_text.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"

namespace kelv::app::invitations {

namespace {

using core::records::CalTime;

// A decimal number of one to `digits` digits, all of the text.
template <class T>
bool read_number(std::string_view s, std::size_t digits, T& out) {
  if (s.empty() || s.size() > digits) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The date of a local calendar text with its weekday (the time of day is
// not used).
std::optional<helpers::CivilTime> day_of(std::string_view local) {
  const auto d = parse_local_cal_time(local);
  if (!d) return std::nullopt;
  return helpers::civil_time(helpers::days_from_civil(d->year, d->month, d->day) * 86400);
}

std::string whole_days_text(const CalTime& start, const std::optional<CalTime>& end, texts::Lang lang) {
  const auto first = day_of(start.local);
  if (!first) return {};
  std::string out = long_date_text(*first, lang, true);
  // The end of a whole-day event is exclusive: one day shows alone.
  if (end && end->allDay) {
    if (const auto stop = day_of(end->local)) {
      const auto first_days = helpers::days_from_civil(first->year, first->month, first->day);
      const auto last_days = helpers::days_from_civil(stop->year, stop->month, stop->day) - 1;
      if (last_days > first_days)
        if (const auto last = helpers::civil_time(last_days * 86400))
          out += " \u2013 " + long_date_text(*last, lang, true);
    }
  }
  return out + " \u00b7 " + texts::all_day_label(lang);
}

// Local date-times in order: the date, then the time of day.
bool later_than(const helpers::CivilTime& a, const helpers::CivilTime& b) {
  return std::tuple(a.year, a.month, a.day, a.hour, a.minute, a.second) >
         std::tuple(b.year, b.month, b.day, b.hour, b.minute, b.second);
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

int invitation_kind(const core::records::CalendarInvite& invite, bool organized_by_me, bool changed) {
  if (organized_by_me) return 6;
  if (invite.cancelled) return 2;
  if (changed) return 3;
  if (invite.method == "COUNTER") return 5;
  if (invite.method == "REQUEST") return 1;
  if (invite.method == "REPLY") return 4;
  return 0;
}

std::optional<LocalCalTime> parse_local_cal_time(std::string_view text) {
  const auto t = text.find('T');
  const auto date = text.substr(0, t);
  const auto time = t == std::string_view::npos ? std::string_view("00:00:00") : text.substr(t + 1);
  LocalCalTime out;
  const auto dash1 = date.find('-');
  const auto dash2 = dash1 == std::string_view::npos ? dash1 : date.find('-', dash1 + 1);
  if (dash2 == std::string_view::npos || !read_number(date.substr(0, dash1), 4, out.year) ||
      !read_number(date.substr(dash1 + 1, dash2 - dash1 - 1), 2, out.month) ||
      !read_number(date.substr(dash2 + 1), 2, out.day) || !helpers::is_valid_date(out.year, out.month, out.day))
    return std::nullopt;
  unsigned* parts[] = {&out.hour, &out.minute, &out.second};
  std::size_t at = 0;
  for (unsigned* part : parts) {
    if (at > time.size()) break;
    const auto colon = time.find(':', at);
    const auto piece = time.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    if (!read_number(piece, 2, *part)) return std::nullopt;
    at = colon == std::string_view::npos ? time.size() + 1 : colon + 1;
  }
  if (at <= time.size() || out.hour >= 24 || out.minute >= 60 || out.second >= 60) return std::nullopt;
  return out;
}

std::optional<std::int64_t> cal_time_instant(const CalTime& t) {
  if (t.utc) return *t.utc;
  const auto local = parse_local_cal_time(t.local);
  if (!local) return std::nullopt;
  const auto minute = helpers::local_instant(local->year, local->month, local->day, local->hour, local->minute);
  if (!minute) return std::nullopt;
  return *minute + local->second;
}

std::optional<helpers::CivilTime> cal_time_to_local(const CalTime& t) {
  const auto at = cal_time_instant(t);
  if (!at) return std::nullopt;
  return helpers::local_civil_time(*at);
}

std::string attendee_display_name(const core::records::CalPerson& person) {
  if (person.name) {
    const auto name = helpers::trim_whitespace(*person.name);
    if (!name.empty()) return std::string(name);
  }
  const auto address = helpers::trim_whitespace(person.email);
  return std::string(address.substr(0, address.find('@')));
}

std::string organizer_display_name(const core::records::CalendarInvite& invite) {
  return invite.organizer ? attendee_display_name(*invite.organizer) : std::string();
}

std::string long_date_text(const helpers::CivilTime& day, texts::Lang lang, bool with_year) {
  return texts::weekday_long_date_text(day, static_cast<std::uint8_t>(lang), with_year);
}

std::optional<texts::OffsetInstant> cal_time_local_instant(const CalTime& t) {
  const auto at = cal_time_instant(t);
  if (!at) return std::nullopt;
  const auto offset = helpers::local_offset(*at);
  if (!offset) return std::nullopt;
  return texts::OffsetInstant{*at, *offset};
}

std::string invitation_when_line(const std::optional<CalTime>& start, const std::optional<CalTime>& end,
                            texts::Lang lang) {
  if (!start) return {};
  if (start->allDay) return whole_days_text(*start, end, lang);
  // A time without zone (no UTC seconds) is read as local wall-clock time.
  const auto from_at = cal_time_local_instant(*start);
  const auto from = from_at ? helpers::civil_time(from_at->seconds, from_at->offset) : std::nullopt;
  if (!from) return {};
  const auto ui_lang = static_cast<std::uint8_t>(lang);
  std::string out = texts::invitation_time_text(*from_at, ui_lang);
  if (out.empty() || !end) return out;
  // An end that cannot be read counts as none, one not after the start too.
  const auto to_at = cal_time_local_instant(*end);
  const auto to = to_at ? helpers::civil_time(to_at->seconds, to_at->offset) : std::nullopt;
  if (!to || !later_than(*to, *from)) return out;
  if (to->year == from->year && to->month == from->month && to->day == from->day)
    return out + " \u2013 " + two(to->hour) + ":" + two(to->minute);
  const std::string until = texts::invitation_time_text(*to_at, ui_lang);
  return until.empty() ? out : out + " \u2013 " + until;
}

std::string invitation_file_name(const core::records::CalendarInvite& invite) {
  return helpers::invitation_file_name(invite.summary ? std::optional<std::string_view>(*invite.summary)
                                                      : std::nullopt);
}

std::optional<std::string> map_search_link(std::string_view location) {
  const auto place = helpers::trim_whitespace(location);
  if (place.empty()) return std::nullopt;
  // A place that is or holds a web link (a room with its call, "Room 3,
  // https://meet…") is not searched: the map would be sent the link.
  const auto lower = base::text::ascii_lower(place);
  if (lower.find("https://") != std::string::npos || lower.find("http://") != std::string::npos) return std::nullopt;
  if (const auto url = net::parse_url(place); url && (url->scheme == "https" || url->scheme == "http"))
    return std::nullopt;
  // The map of the invitations we send, searched with the place
  // percent-encoded.
  return std::string(core::mail::calendar::kMapSearchAddress) + base::text::percent_encode(place);
}

std::optional<ConferenceLink> conference_link(std::string_view link) {
  const auto trimmed = helpers::trim_whitespace(link);
  for (const char c : trimmed)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  auto url = net::parse_url(trimmed);
  if (!url || (url->scheme != "https" && url->scheme != "http") || !url->has_host()) return std::nullopt;
  return ConferenceLink{std::string(trimmed), url->host, url->scheme == "https"};
}

namespace {

using base::text::ascii_upper;

// Addresses of the card compare trimmed and without regard to ASCII case.
std::string address_key(std::string_view address) {
  return base::text::ascii_lower(helpers::trim_whitespace(address));
}

struct AttendeeRow {
  std::string key;
  std::string name;
  std::string status;
  bool own = false;
  bool organizer = false;
};

// One row per address: the invitation's attendees first (a repeated address
// is skipped), then whoever answered without being listed; an answer
// replaces the listed status.
std::vector<AttendeeRow> attendee_rows(const core::records::CalendarInvite& invite, const InvitationFacts& facts) {
  const auto own = address_key(facts.own_address);
  const auto organizer = invite.organizer ? address_key(invite.organizer->email) : std::string();
  std::vector<AttendeeRow> rows;
  auto find = [&rows](const std::string& key) -> AttendeeRow* {
    for (auto& r : rows)
      if (r.key == key) return &r;
    return nullptr;
  };
  auto add_attendee_row = [&](std::string key, std::string name, std::string status) {
    const bool is_own = !own.empty() && key == own;
    const bool is_organizer = invite.organizer && key == organizer;
    rows.push_back({std::move(key), std::move(name), std::move(status), is_own, is_organizer});
  };
  for (const auto& a : invite.attendees) {
    auto key = address_key(a.email);
    if (find(key)) continue;
    add_attendee_row(std::move(key), attendee_display_name(a), ascii_upper(a.partstat.value_or("NEEDS-ACTION")));
  }
  for (const auto& r : facts.replies.replies) {
    auto key = address_key(r.email);
    if (auto* row = find(key)) {
      row->status = ascii_upper(r.partstat);
      continue;
    }
    add_attendee_row(std::move(key), attendee_display_name({r.email, r.name, std::nullopt}), ascii_upper(r.partstat));
  }
  return rows;
}

// The user's participation status: the answer he gave, else the one his
// reply carried, else what the invitation lists for him unless it still
// waits for an answer.
std::optional<std::string> my_partstat(const core::records::CalendarInvite& invite, const InvitationFacts& facts) {
  if (facts.replies.mine) return ascii_upper(*facts.replies.mine);
  const auto own = address_key(facts.own_address);
  if (own.empty()) return std::nullopt;
  for (const auto& r : facts.replies.replies)
    if (address_key(r.email) == own) return ascii_upper(r.partstat);
  for (const auto& a : invite.attendees)
    if (address_key(a.email) == own) {
      const auto status = ascii_upper(a.partstat.value_or("NEEDS-ACTION"));
      if (status == "NEEDS-ACTION") return std::nullopt;
      return status;
    }
  return std::nullopt;
}

// Two calendar values name the same moment when both read as the same local
// date and time, or neither can be read.
bool same_local_time(const std::optional<CalTime>& a, const std::optional<CalTime>& b) {
  const auto la = a ? cal_time_to_local(*a) : std::nullopt;
  const auto lb = b ? cal_time_to_local(*b) : std::nullopt;
  return la == lb;
}

// The when line of the version the user answered, when a newer request moved
// the event since; else empty.
std::string previous_when(const core::records::CalendarInvite& invite, const InvitationFacts& facts,
                               texts::Lang lang) {
  const auto& previous = facts.replies.answered;
  if (invite.cancelled || !invite.start || invite.method != "REQUEST" || !previous ||
      !previous->start || previous->sequence >= invite.sequence)
    return {};
  if (same_local_time(previous->start, invite.start) && same_local_time(previous->end, invite.end)) return {};
  return invitation_when_line(previous->start, previous->end, lang);
}

}  // namespace

InvitationCard build_invitation_card(const core::records::CalendarInvite& invite, const InvitationFacts& facts,
                                     texts::Lang lang) {
  InvitationCard v;
  v.shown = true;
  // An update that moved the event shows the former time beside the new one.
  v.previous_when = previous_when(invite, facts, lang);
  // The user organises a request that was not cancelled and names his
  // address as the organiser's. A message merely sent from his account (an
  // invitation he forwarded) does not make him the organiser: the card would
  // offer him to call off someone else's event in his name.
  const auto own = address_key(facts.own_address);
  const bool request = invite.method == "REQUEST" && invite.organizer && !invite.cancelled;
  v.organized_by_me = request && !own.empty() && own == address_key(invite.organizer->email);
  v.state = invitation_kind(invite, v.organized_by_me, !v.previous_when.empty());
  v.cancelled = invite.cancelled;
  v.kind_label = texts::event_kind_label(lang, v.state);
  v.title = invite.summary && !invite.summary->empty() ? *invite.summary : texts::untitled_event_label(lang);
  v.when = invitation_when_line(invite.start, invite.end, lang);
  v.recurring = invite.recurring;
  v.location = invite.location.value_or("");
  v.video_link = invite.conferenceUrl.value_or("");
  // The card names the call by the host of its web link.
  if (const auto call = conference_link(v.video_link); call && !v.cancelled) v.video_label = call->host;
  // A place that only repeats the video link is not shown twice.
  if (!v.location.empty() && v.location == v.video_link) v.location.clear();
  v.has_map_link = !v.cancelled && map_search_link(v.location).has_value();
  if (invite.organizer)
    v.organizer_text = texts::organized_by_text(lang, attendee_display_name(*invite.organizer));

  // The answers: stored replies win over what the invitation itself says.
  auto rows = attendee_rows(invite, facts);
  const auto mine = my_partstat(invite, facts);
  // The chips count the answers to the invitation: the organizer's row is
  // listed but not counted (he sent it; his acceptance is no answer). A
  // delegated answer counts as not answered.
  int counts[4] = {0, 0, 0, 0};
  for (auto& r : rows) {
    if (r.own && mine) r.status = *mine;
    const int code = attendee_status_code(r.status, r.own);
    if (!r.organizer) ++counts[code == 4 ? 3 : code];
    v.rows.push_back(r.own ? texts::calendar_answer_text(lang, code) : texts::attendee_answer_text(lang, code, r.name));
  }
  if (counts[0] + counts[1] + counts[2] == 0 && !v.organized_by_me) {
    // Nobody answered yet: how many rows are listed, the organizer's too.
    const int listed = static_cast<int>(rows.size());
    v.chips.push_back({3, listed, texts::attendee_count_text(lang, listed)});
  } else {
    if (counts[0] > 0) v.chips.push_back({0, counts[0], texts::accepted_count_text(lang, counts[0])});
    if (counts[1] > 0) v.chips.push_back({1, counts[1], texts::maybe_count_text(lang, counts[1])});
    if (counts[2] > 0) v.chips.push_back({2, counts[2], texts::declined_count_text(lang, counts[2])});
    if (counts[3] > 0) v.chips.push_back({3, counts[3], texts::no_reply_count_text(lang, counts[3])});
  }

  v.offers_event_actions = !v.cancelled && invite.method != "REPLY";
  v.can_add_to_calendar = v.offers_event_actions && !invite.ics.empty();
  // An answer goes to the organizer: without one there is nobody to answer,
  // and the organiser does not answer his own event.
  v.can_answer = request && !v.organized_by_me;
  const int code = mine ? attendee_status_code(*mine, true) : 3;
  if (code < 3) v.my_answer = code;
  v.my_answer_text = texts::calendar_answer_text(lang, code);

  // The entry's flags, as they are.
  v.answer_in_progress = facts.flags.answer_in_flight;
  v.action_flag = facts.flags.action_flag;
  v.cancellation_in_progress = facts.flags.cancellation_in_flight;
  v.entry_flag = facts.flags.changing_answer;
  if (facts.flags.cancellation_sent) v.cancellation_text = texts::cancellation_sent_text(lang);
  return v;
}

}  // namespace kelv::app::invitations
