// iCalendar (RFC 5545) reading: content lines unfolded and split into a
// tree of components, TEXT values, UTC offsets, times with the object's own
// zone definitions, people, and the meeting-link search. Received calendar
// text is outside input: its size, line count and nesting are bounded, and
// every defect gives a missing value rather than an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/calendar.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::calendar {

struct IcalParam {
  std::string name;   // trimmed, ASCII upper-cased
  std::string value;  // trimmed, double quotes removed
  bool operator==(const IcalParam&) const = default;
};

struct IcalProperty {
  std::string name;  // trimmed, ASCII upper-cased
  std::vector<IcalParam> params;
  std::string value;  // after the first unquoted colon, as written
  std::string raw;    // the whole unfolded line, without its line break
  // The first parameter of that name (upper case), or null.
  const IcalParam* param(std::string_view name) const KELV_LIFETIMEBOUND;
  bool operator==(const IcalProperty&) const = default;
};

struct IcalComponent {
  std::string name;  // trimmed, ASCII upper-cased
  std::vector<IcalProperty> properties;
  std::vector<IcalComponent> components;
  // The first property of that name (upper case), or null.
  const IcalProperty* property(std::string_view name) const KELV_LIFETIMEBOUND;
  bool operator==(const IcalComponent&) const = default;
};

struct IcalLimits {
  std::size_t max_bytes = 8u << 20;
  std::size_t max_lines = 200000;  // physical lines
  std::size_t max_depth = 32;      // open components
};

// Which of the limits a text passed.
enum class IcalLimit { Bytes, Lines, Depth };

// The first top-level VCALENDAR of the text; nothing when there is none or
// when the text passes one of the limits (then `passed`, when given, says
// which).
std::optional<IcalComponent> parse_ical(std::string_view text, const IcalLimits& limits = {},
                                        std::optional<IcalLimit>* passed = nullptr);

// A TEXT value as written → plain text (backslash escapes, "\n" a line
// feed), trimmed.
std::string ical_unescape_text(std::string_view value);

// "+HHMM[SS]" / "-HHMM[SS]" → signed seconds east of UTC.
std::optional<std::int64_t> parse_utc_offset(std::string_view text);

// A DTSTART or DTEND property; `calendar_children` are the VCALENDAR's child
// components, searched for the VTIMEZONE of a TZID.
std::optional<records::CalTime> parse_cal_time(const IcalProperty& prop,
                                               const std::vector<IcalComponent>& calendar_children);

// An ORGANIZER or ATTENDEE property.
std::optional<records::CalPerson> parse_cal_person(const IcalProperty& prop);

// The http:// and https:// URLs of a free text, in order.
std::vector<std::string> extract_urls(std::string_view text);
// Whether a URL points at a known meeting service (or has a "/call/" path).
bool is_meeting_link(std::string_view url);

}  // namespace kelv::core::mail::calendar
