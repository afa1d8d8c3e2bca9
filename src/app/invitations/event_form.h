// The composer's event form as plain values: the date and time texts it
// holds, the instants they stand for in the local time zone, the length the
// form keeps while the start moves, the all-day switch, the checks made
// before sending, and the event the core sends from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/calendar.h"

namespace kelv::app::invitations {

inline constexpr std::int64_t kDefaultEventSeconds = 3600;

struct EventForm {
  std::string title;
  bool all_day = false;
  std::string start_date;  // "YYYY-MM-DD"
  std::string start_time;  // "HH:MM"
  std::string end_date;    // the last day
  std::string end_time;
  std::string location;
  std::string video_link;
  std::string description;
  bool operator==(const EventForm&) const = default;
};

// Exactly "YYYY-MM-DD" (digits and hyphens, nothing checked further) and
// exactly "HH:MM".
bool is_date_text(std::string_view text);
bool is_time_text(std::string_view text);

// A local wall-clock date and time in Unix seconds; none for malformed
// texts, impossible values or a time skipped by a daylight-saving change.
std::optional<std::int64_t> event_instant(std::string_view date, std::string_view time);

// Switching all day on for an event that ends at midnight keeps its last
// day inclusive: the end date steps back one day (never before the start).
EventForm all_day_switched(EventForm form, bool all_day);

// The length an edited end gives the event; none when the end is not
// after the start (the remembered length stays).
std::optional<std::int64_t> edited_length(const EventForm& form);

// The start moved: a timed event keeps its length in elapsed seconds (the
// end shown in the local offset of its new instant); an all-day event's
// last day is never before its first.
EventForm start_moved(EventForm form, std::int64_t length);

// One hour long, from the first whole hour of Unix time at least a minute
// after `now`, shown in the local time of the computer.
EventForm default_form(std::int64_t now);

// The form of an event made from a received invitation, and its length:
// an end not after the start gives one hour; a whole-day event keeps its
// last day inclusive and takes 09:00 to 10:00 for when it is made timed;
// the video link leaves the end of the description and a location that
// only repeats it. Without a readable start the form still carries the
// invitation's other fields, its dates and times left blank for the user
// to fill, and the length is one hour; `start_read` tells the two apart
// (nothing can be sent to the guests from a blank start).
struct InvitationEvent {
  EventForm form;
  std::int64_t length = kDefaultEventSeconds;
  bool start_read = false;
};
InvitationEvent event_form_from_invitation(const core::records::CalendarInvite& invite);

// The guests of an event the user organises, as the composer's recipient
// texts: every attendee but `own` (compared without regard to ASCII case),
// each as "Name <address>", or the address alone when the name, its blanks
// folded, is empty or only repeats the address.
std::vector<std::string> event_guests(const core::records::CalendarInvite& invite, std::string_view own);

// What keeps the form from being sent, in this order and each at most
// once: 0 the title is blank, 1 the end is not after the start (an all-day
// event may end on its first day), 2 the video link is neither blank nor
// an http or https address with a host, 3 there is no guest. Empty: the
// form can be sent.
std::vector<std::uint8_t> validate_event_form(const EventForm& form, std::size_t guest_count);

// The line that says when, in `lang` (0 French, 1 English, 2 German) and
// the local time zone: the weekday dates, the times, and the UTC offset at
// the start ("lun. 05/01/2026, 10:00 – 11:00 (UTC+01:00)"); a whole-day
// event gives its first and last day, or the one day.
std::string event_when_line(const EventForm& form, std::uint8_t lang);

// What the core sends, its "when" line in `lang`, whatever the form holds
// (the cancellation of an event sent before is made from its invitation).
core::records::NewEvent new_event_of(const EventForm& form, const std::vector<std::string>& guests,
                                     std::string_view message, std::uint8_t lang);

// The invitation of a form the user sends: none when the form has a
// problem or a guest text is not a valid address.
std::optional<core::records::NewEvent> build_event_invitation(const EventForm& form,
                                                              const std::vector<std::string>& guests,
                                                              std::string_view message, std::uint8_t lang);

// Whether every guest text reads as a valid address.
bool guests_valid(const std::vector<std::string>& guests);

}  // namespace kelv::app::invitations
