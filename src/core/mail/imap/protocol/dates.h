// Strict date readers with fixed English month names, independent of the
// locale: RFC 5322 date-times (with the obsolete forms mail still carries)
// and the IMAP INTERNALDATE form "17-Dec-2026 10:00:00 +0100".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::imap {

// Seconds since 1970-01-01 UTC.
std::optional<std::int64_t> parse_rfc5322_date(std::string_view text);
std::optional<std::int64_t> parse_internal_date(std::string_view text);
// The envelope date rule of the message list: RFC 5322 first, then the
// INTERNALDATE pattern, on the text trimmed of white space.
std::optional<std::int64_t> parse_envelope_date(std::string_view text);

// "17-Dec-2026 10:00:00 +0000" for APPEND.
std::string format_internal_date(std::int64_t unix_seconds);

}  // namespace kelv::core::mail::imap
