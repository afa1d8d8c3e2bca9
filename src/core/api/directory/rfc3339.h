// Strict reading of an RFC 3339 date and time ("2026-12-18T06:30:00Z",
// "2026-12-18T08:30:00.25+02:00") into Unix seconds (fractions dropped).
// Anything else, an impossible date or an offset beyond ±23:59 included,
// is no time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelv::core::api::directory {

std::optional<std::int64_t> parse_rfc3339_unix(std::string_view text);

}  // namespace kelv::core::api::directory
