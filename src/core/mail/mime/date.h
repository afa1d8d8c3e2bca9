// Dates of mail headers and IMAP, parsed by strict code with fixed English
// month and day names (no locale, no strptime).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::mime {

struct MailDate {
  std::int64_t unix_seconds = 0;  // the instant, UTC
  int zone_minutes = 0;           // offset east of UTC
  bool zone_unknown = false;      // "-0000": no zone information (RFC 5322)
  bool operator==(const MailDate&) const = default;
};

// RFC 5322 date-time, with the obsolete forms a reader must accept:
// optional day name, two-digit years, named zones (UT, GMT, EST...), comments
// and folding white space. None for anything else.
std::optional<MailDate> parse_rfc5322_date(std::string_view text);

// IMAP date-time of INTERNALDATE: "dd-Mon-yyyy hh:mm:ss +zzzz", the day of
// the month space-padded or not, optionally within double quotes.
std::optional<MailDate> parse_imap_date(std::string_view text);

// "Mon, 07 Jul 2025 09:05:03 +0000": the layout of outgoing Date headers.
std::string format_date_utc(std::int64_t unix_seconds);
// RFC 5322 form with the given offset in minutes east of UTC.
std::string format_rfc5322(std::int64_t unix_seconds, int zone_minutes);
// IMAP form "07-Jul-2025 09:05:03 +0000" for APPEND.
std::string format_imap_date(std::int64_t unix_seconds, int zone_minutes);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d);

}  // namespace kelv::core::mail::mime
