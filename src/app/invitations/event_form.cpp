#include "app/invitations/event_form.h"

#include <charconv>

#include "app/composer/recipient_texts.h"
#include "app/texts/date_texts.h"
#include "app/helpers/local_time.h"
#include "app/helpers/trim.h"
#include "app/invitations/invitation_card.h"
#include "core/mail/calendar/new_event.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::app::invitations {

namespace {

bool digits_at(std::string_view s, std::initializer_list<std::size_t> at) {
  for (auto i : at)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::int64_t number(std::string_view s) {
  std::int64_t n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// Days since 1970-01-01 of a date text, none when it is not a valid date.
std::optional<std::int64_t> day_number(std::string_view date) {
  if (!is_date_text(date)) return std::nullopt;
  const auto y = number(date.substr(0, 4));
  const auto m = static_cast<unsigned>(number(date.substr(5, 2)));
  const auto d = static_cast<unsigned>(number(date.substr(8, 2)));
  if (!helpers::is_valid_date(y, m, d)) return std::nullopt;
  return helpers::days_from_civil(y, m, d);
}

std::string two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string date_text(const helpers::CivilTime& c) {
  std::string year = std::to_string(c.year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + two(c.month) + "-" + two(c.day);
}

std::optional<std::string> date_of_day(std::int64_t days) {
  const auto c = helpers::civil_time(days * 86400);
  if (!c || c->year < 0 || c->year > 9999) return std::nullopt;
  return date_text(*c);
}

// The local date and time texts of an instant.
std::optional<std::pair<std::string, std::string>> local_texts(std::int64_t t) {
  const auto c = helpers::local_civil_time(t);
  const auto offset = helpers::local_offset(t);
  if (!c || !offset || c->year < 0 || c->year > 9999) return std::nullopt;
  return texts::event_date_time_texts({t, *offset});
}

// Blank, or a web address (http or https, the scheme in any case) with a
// host: something before the first "/", "?" or "#" after the scheme, and no
// blank in the address.
bool video_link_acceptable(std::string_view link) {
  while (!link.empty() && (link.front() == ' ' || link.front() == '\t')) link.remove_prefix(1);
  while (!link.empty() && (link.back() == ' ' || link.back() == '\t')) link.remove_suffix(1);
  if (link.empty()) return true;
  const auto has_scheme = [&](std::string_view scheme) {
    if (link.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      const char c = link[i] >= 'A' && link[i] <= 'Z' ? static_cast<char>(link[i] - 'A' + 'a') : link[i];
      if (c != scheme[i]) return false;
    }
    return true;
  };
  std::string_view rest;
  if (has_scheme("https://")) rest = link.substr(8);
  else if (has_scheme("http://")) rest = link.substr(7);
  else return false;
  if (link.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  const auto host_end = rest.find_first_of("/?#");
  return host_end != 0;
}

}  // namespace

bool is_date_text(std::string_view t) {
  return t.size() == 10 && t[4] == '-' && t[7] == '-' && digits_at(t, {0, 1, 2, 3, 5, 6, 8, 9});
}

bool is_time_text(std::string_view t) { return t.size() == 5 && t[2] == ':' && digits_at(t, {0, 1, 3, 4}); }

std::optional<std::int64_t> event_instant(std::string_view date, std::string_view time) {
  if (!is_date_text(date) || !is_time_text(time)) return std::nullopt;
  if (number(time.substr(0, 2)) > 23 || number(time.substr(3, 2)) > 59 || !day_number(date)) return std::nullopt;
  return texts::parse_local_date_time(date, time);
}

EventForm all_day_switched(EventForm form, bool all_day) {
  form.all_day = all_day;
  if (!all_day || form.end_time != "00:00") return form;
  const auto start = day_number(form.start_date);
  const auto end = day_number(form.end_date);
  if (!start || !end || !(*start < *end)) return form;
  if (auto last = date_of_day(std::max(*end - 1, *start))) form.end_date = *last;
  return form;
}

std::optional<std::int64_t> edited_length(const EventForm& form) {
  const auto start = event_instant(form.start_date, form.start_time);
  const auto end = event_instant(form.end_date, form.end_time);
  if (!start || !end || !(*end > *start)) return std::nullopt;
  return *end - *start;
}

EventForm start_moved(EventForm form, std::int64_t length) {
  if (form.all_day) {
    const auto start = day_number(form.start_date);
    const auto end = day_number(form.end_date);
    if (start && end && *end < *start) form.end_date = form.start_date;
    return form;
  }
  const auto start = event_instant(form.start_date, form.start_time);
  if (!start || length <= 0) return form;
  if (auto texts = local_texts(*start + length)) {
    form.end_date = texts->first;
    form.end_time = texts->second;
  }
  return form;
}

EventForm default_form(std::int64_t now) {
  EventForm form;
  // The next whole hour of Unix time at least a minute away, else the one
  // after it. The hours are counted on the instant, so in a zone half or a
  // quarter of an hour off UTC the start falls on its half or quarter hour.
  constexpr std::int64_t hour = 3600;
  const std::int64_t ahead = now + hour + 59;
  const std::int64_t start = (ahead / hour - (ahead % hour < 0 ? 1 : 0)) * hour;
  if (auto s = local_texts(start)) {
    form.start_date = s->first;
    form.start_time = s->second;
  }
  if (auto e = local_texts(start + kDefaultEventSeconds)) {
    form.end_date = e->first;
    form.end_time = e->second;
  }
  return form;
}

namespace {

// The dates and times of an invitation's form and its length; none when
// its start cannot be read.
std::optional<std::pair<EventForm, std::int64_t>> invitation_times(const core::records::CalendarInvite& invite,
                                                                   EventForm form) {
  if (!invite.start) return std::nullopt;
  const auto& start = *invite.start;
  if (start.allDay) {
    // The dates as the invitation writes them, read like the card reads them.
    const auto first = parse_local_cal_time(start.local);
    if (!first) return std::nullopt;
    const auto first_day = helpers::days_from_civil(first->year, first->month, first->day);
    const auto start_date = date_of_day(first_day);
    if (!start_date) return std::nullopt;
    form.all_day = true;
    form.start_date = *start_date;
    form.end_date = form.start_date;
    // The stored end of a whole-day event is the day after its last.
    if (invite.end) {
      if (const auto end = parse_local_cal_time(invite.end->local)) {
        const auto end_day = helpers::days_from_civil(end->year, end->month, end->day);
        if (auto last = date_of_day(std::max(end_day - 1, first_day))) form.end_date = *last;
      }
    }
    form.start_time = "09:00";
    form.end_time = "10:00";
    return std::pair{form, kDefaultEventSeconds};
  }
  // A timed start: its instant, or the floating wall-clock time it names,
  // converted as the card converts it.
  const auto from = cal_time_instant(start);
  if (!from) return std::nullopt;
  std::optional<std::int64_t> to;
  if (invite.end) to = cal_time_instant(*invite.end);
  if (!to || *to <= *from) to = *from + kDefaultEventSeconds;
  const auto s_texts = local_texts(*from);
  const auto e_texts = local_texts(*to);
  if (!s_texts || !e_texts) return std::nullopt;
  form.start_date = s_texts->first;
  form.start_time = s_texts->second;
  form.end_date = e_texts->first;
  form.end_time = e_texts->second;
  return std::pair{form, *to - *from};
}

}  // namespace

InvitationEvent event_form_from_invitation(const core::records::CalendarInvite& invite) {
  EventForm form;
  form.title = invite.summary.value_or("");
  form.video_link = invite.conferenceUrl.value_or("");
  // Our own invitations carry the video link at the end of the description.
  form.description = invite.description.value_or("");
  if (const auto& link = form.video_link;
      !link.empty() && link.size() <= form.description.size() && form.description.ends_with(link)) {
    form.description = helpers::trim_whitespace(form.description.substr(0, form.description.size() - link.size()));
  }
  form.location = invite.location.value_or("");
  if (!form.location.empty() && form.location == form.video_link) form.location.clear();

  if (auto timed = invitation_times(invite, form)) return {std::move(timed->first), timed->second, true};
  // The start cannot be read: the user gives the event its time. A
  // whole-day event stays one, with the hours it takes when made timed.
  if (invite.start && invite.start->allDay) {
    form.all_day = true;
    form.start_time = "09:00";
    form.end_time = "10:00";
  }
  return {std::move(form), kDefaultEventSeconds, false};
}

std::vector<std::string> event_guests(const core::records::CalendarInvite& invite, std::string_view own) {
  std::vector<std::string> out;
  for (const auto& a : invite.attendees) {
    if (!own.empty() && base::text::ascii_iequals(base::text::trim_ascii_space(a.email), own)) continue;
    out.push_back(composer::recipient_display_text(a.email, a.name.value_or("")));
  }
  return out;
}

std::vector<std::uint8_t> validate_event_form(const EventForm& form, std::size_t guest_count) {
  std::vector<std::uint8_t> codes;
  if (helpers::trim_whitespace(form.title).empty()) codes.push_back(0);
  if (form.all_day) {
    const auto start = day_number(form.start_date);
    const auto end = day_number(form.end_date);
    if (!start || !end || *end < *start) codes.push_back(1);
  } else if (!edited_length(form)) {
    codes.push_back(1);
  }
  if (!video_link_acceptable(form.video_link)) codes.push_back(2);
  if (guest_count == 0) codes.push_back(3);
  return codes;
}

bool guests_valid(const std::vector<std::string>& guests) {
  for (const auto& g : guests)
    if (!core::mail::calendar::is_valid_address(composer::parse_recipient(g).address)) return false;
  return true;
}

std::string event_when_line(const EventForm& form, std::uint8_t lang) {
  const auto start_day = day_number(form.start_date);
  const auto end_day = day_number(form.end_date);
  if (!start_day || !end_day) return {};
  const auto weekday_date = [lang](std::string_view date) {
    return texts::weekday_date_text(number(date.substr(0, 4)), static_cast<unsigned>(number(date.substr(5, 2))),
                                      static_cast<unsigned>(number(date.substr(8, 2))), lang);
  };
  const std::string first = weekday_date(form.start_date);
  constexpr std::string_view dash = " \u2013 ";
  if (form.all_day) return *end_day > *start_day ? first + std::string(dash) + weekday_date(form.end_date) : first;
  const auto start = event_instant(form.start_date, form.start_time);
  if (!start) return {};
  // The offset at the start, in whole minutes toward zero.
  const std::int64_t offset = helpers::local_offset(*start).value_or(0);
  std::int64_t minutes = offset / 60;
  const char sign = offset < -59 ? '-' : '+';
  if (sign == '-') minutes = -minutes;
  const std::string zone = "UTC" + std::string(1, sign) + two(static_cast<unsigned>(minutes / 60)) + ":" +
                           two(static_cast<unsigned>(minutes % 60));
  std::string when = first + ", " + form.start_time + std::string(dash);
  if (*end_day != *start_day) when += weekday_date(form.end_date) + ", ";
  return when + form.end_time + " (" + zone + ")";
}

core::records::NewEvent new_event_of(const EventForm& form, const std::vector<std::string>& guests,
                                     std::string_view message, std::uint8_t lang) {
  core::records::NewEvent e;
  if (auto when = event_when_line(form, lang); !when.empty()) e.whenText = std::move(when);
  // What the guests read goes trimmed; a field left blank is not sent.
  const auto trimmed = [](std::string_view t) -> std::optional<std::string> {
    const auto kept = base::text::trim_unicode_space(t);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
  };
  e.title = trimmed(form.title).value_or("");
  e.allDay = form.all_day;
  // An all-day event is its days, a timed one its two instants; the other
  // pair stays empty.
  if (form.all_day) {
    e.startDate = form.start_date;
    e.endDate = form.end_date;
  } else {
    e.startUtc = event_instant(form.start_date, form.start_time).value_or(0);
    e.endUtc = event_instant(form.end_date, form.end_time).value_or(0);
  }
  e.location = trimmed(form.location);
  e.conferenceUrl = trimmed(form.video_link);
  e.description = trimmed(form.description);
  e.message = trimmed(message);
  for (const auto& g : guests) {
    const auto parsed = composer::parse_recipient(g);
    e.attendees.push_back({parsed.address, parsed.name});
  }
  return e;
}

std::optional<core::records::NewEvent> build_event_invitation(const EventForm& form,
                                                              const std::vector<std::string>& guests,
                                                              std::string_view message, std::uint8_t lang) {
  if (!validate_event_form(form, guests.size()).empty() || !guests_valid(guests)) return std::nullopt;
  return new_event_of(form, guests, message, lang);
}

}  // namespace kelv::app::invitations
