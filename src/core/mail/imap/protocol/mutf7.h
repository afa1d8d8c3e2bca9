// Mailbox names in modified UTF-7 (RFC 3501 5.1.3): "Entw&APw-rfe" is
// "Entwürfe". Names stay encoded on the wire and in storage; only what is
// shown is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::imap {

// The UTF-8 text of a modified UTF-7 name; nothing when the name is not
// valid modified UTF-7 (8-bit bytes or control characters, bad base64,
// odd or unpaired UTF-16, printable ASCII or control characters encoded, a
// shift never closed).
std::optional<std::string> decode_modified_utf7(std::string_view name);

// The decoded name, or the name as it is when it does not decode.
std::string display_mailbox_name(std::string_view name);

}  // namespace kelv::core::mail::imap
