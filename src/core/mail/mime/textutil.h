// Small text conversions the readers need: the windows-1252 repair of C1
// controls and the format=flowed decoder (RFC 3676).
#pragma once

#include <string>
#include <string_view>

namespace kelv::core::mail::mime {

// Characters U+0080..U+009F become what the same byte means in
// windows-1252; the five undefined values stay.
std::string fix_c1_controls(std::string_view text);

std::string quoted_line(std::size_t depth, std::string_view text);
// Joins soft-broken lines; lines separated by LF in the result.
std::string flowed_decode(std::string_view text, bool delsp);

}  // namespace kelv::core::mail::mime
