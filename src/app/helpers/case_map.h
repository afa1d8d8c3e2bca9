// Full Unicode upper-casing (root locale): one character may become several
// ("ß" gives "SS"). Lower-casing lives in the text library (lower_full).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::app::helpers {

std::string upper_full(std::string_view text);
// The upper-case form of one character, as text; "" for U+0000.
std::string upper_char(char32_t cp);
// The first character of a text (Unicode scalar value), none when empty.
std::optional<char32_t> first_char(std::string_view text);

}  // namespace kelv::app::helpers
