// Strings put into commands. A value holding CR, LF or NUL can be sent
// neither quoted nor safely at all, so it is refused before any byte leaves.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kelv::core::mail::imap {

// "value" with backslash and double quote escaped; the error is the reason.
std::expected<std::string, std::string> quote_string(std::string_view value);

}  // namespace kelv::core::mail::imap
