// The invitation of a received message: the event of a calendar object
// turned into a `CalendarInvite`, and the choice of the calendar part among
// a message's MIME parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/mime/parsed.h"
#include "core/records/calendar.h"

namespace kelv::core::mail::calendar {

// A calendar text the reader's limits (`IcalLimits`) refused before reading
// it: which limit ("bytes", "lines" or "depth", the components open at
// once) and its value.
struct CalendarRefused {
  std::string limit;
  std::uint64_t max = 0;
  bool operator==(const CalendarRefused&) const = default;
};

// One calendar text; `method_hint` is the "method" parameter of the part's
// Content-Type. Nothing without a VCALENDAR, a VEVENT or the event's UID;
// nothing either for a text past the reader's limits (`IcalLimits`), and
// then `refused`, when given, says which limit.
std::optional<records::CalendarInvite> parse_calendar_invite(std::string_view ics,
                                                             std::optional<std::string_view> method_hint,
                                                             CalendarRefused* refused = nullptr);

// The invitation of the best calendar part of a message: text/calendar with
// a method, then text/calendar, then application/ics or a part named .ics,
// document order among equals; the first that reads wins. When none reads
// and one was refused by the limits, `refused` (when given) holds the first
// refusal.
std::optional<records::CalendarInvite> find_calendar_invite(const mime::ParsedMessage& message,
                                                            std::optional<CalendarRefused>* refused = nullptr);

// The calendar field of a message detail.
inline std::optional<records::CalendarInvite> calendar_invite_of(const mime::ParsedMessage& message) {
  return find_calendar_invite(message);
}

}  // namespace kelv::core::mail::calendar
