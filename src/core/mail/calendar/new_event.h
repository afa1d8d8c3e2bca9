// An event the user sends as an invitation: checking and cleaning what was
// entered (with the texts the user sees), and the iTIP REQUEST or CANCEL
// object (RFC 5546) written from it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/records/calendar.h"

namespace kelv::core::mail::calendar {

// The shared address check: once trimmed, at most 254 bytes, an "@"
// neither first nor last, no control or white space, none of the
// characters "(),:;<>\ and the double quote.
bool is_valid_address(std::string_view address);

// The cleaned event, or an Invalid error saying the first fault found (a
// table text, or the name of the field with a bad uid or date).
Result<records::NewEvent> normalize_new_event(const records::NewEvent& event, std::string_view organizer);

// "REQUEST" or "CANCEL" for a cleaned event with a uid; nothing otherwise
// or when a date cannot be written.
std::optional<std::string> build_calendar_request(const records::NewEvent& event, std::string_view method,
                                                  std::string_view organizer,
                                                  const std::optional<std::string>& organizer_name,
                                                  std::int64_t now_unix);

// "%Y-%m-%d" read strictly, as days since 1970-01-01.
std::optional<std::int64_t> parse_iso_date(std::string_view text);

}  // namespace kelv::core::mail::calendar
