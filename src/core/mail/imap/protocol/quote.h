// Strings put into commands. A value holding CR, LF or NUL can be sent
// neither quoted nor safely at all, so it is refused before any byte leaves.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kelv::core::mail::imap {

// "value" with backslash and double quote escaped; the error is the reason.
std::expected<std::string, std::string> quote_string(std::string_view value);
// An astring argument: quoted when every byte is 7-bit, otherwise a
// synchronising literal "{N}\r\n" followed by the bytes (a quoted string
// may not carry 8-bit bytes). CR, LF and NUL are refused either way. The
// client sends what follows a literal's "\r\n" only after the server's
// continuation.
std::expected<std::string, std::string> astring_arg(std::string_view value);

}  // namespace kelv::core::mail::imap
