// Writing iCalendar text (RFC 5545): content lines folded at 75 octets
// (never inside a UTF-8 sequence), TEXT values escaped, parameter values
// quoted where needed, components written back from the reader's tree, UTC
// stamps, and the small text helpers of the invitation mail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mail/calendar/ical.h"

namespace kelv::core::mail::calendar {

// The line folded (CR LF and one space before each continuation; the space
// counts on the new line) and ended by CR LF.
std::string fold_content_line(std::string_view line);
inline std::string ical_fold_line(std::string_view line) { return fold_content_line(line); }
// Appends the folded line to `out`.
void push_folded_ical_line(std::string& out, std::string_view line);

// TEXT: "\" ";" "," escaped, line breaks (CR LF, LF, CR, U+0085, U+2028,
// U+2029) as "\n", tab as a space, other control characters dropped.
std::string ical_escape_text(std::string_view text);

// Control characters removed; quoted (inner double quotes removed) when it
// holds ",", ":" or ";".
std::string ical_param_value(std::string_view value);

// BEGIN, the raw line of each property, the children, END; each folded.
// Deeper than 64 levels is not written.
void write_ical_component(const IcalComponent& component, std::string& out);

// "%Y%m%dT%H%M%SZ" and "%Y-%m-%d %H:%M UTC"; none outside the years the
// date library covers.
std::optional<std::string> format_ical_utc(std::int64_t unix_seconds);
std::optional<std::string> format_utc_minutes(std::int64_t unix_seconds);

// escape_html, then CR LF to LF, then each LF to "<br>".
std::string html_text_with_breaks(std::string_view text);

}  // namespace kelv::core::mail::calendar
