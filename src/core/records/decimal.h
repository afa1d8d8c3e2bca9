// Reading a signed decimal number from text, for records whose numbers can
// come as text (token lifetimes, key listings).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelv::core::records {

// Signed decimal with an optional sign, digits only, no overflow: none for
// an empty text, a lone sign, any other character or a value outside the
// signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view text);

}  // namespace kelv::core::records
