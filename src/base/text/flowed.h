// RFC 3676 format=flowed text: encoding for outgoing plain-text bodies and
// decoding of received ones. Widths count characters, not bytes. Pure
// functions that never fail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelv::base::text {

// Flowed text, lines joined by CR LF (none after the last line).
std::string flowed_encode(std::string_view text);

// Joined paragraphs, lines joined by LF. With `delsp` the space of a soft
// break is removed.
std::string flowed_decode(std::string_view text, bool delsp);

// The text itself at depth 0, else depth ">" characters, a space, the text.
std::string quoted_line(std::size_t depth, std::string_view text);

}  // namespace kelv::base::text
