// SASL helpers the mail protocols (IMAP, POP3, SMTP) share: base64 as SASL
// uses it (standard alphabet, padding, no line breaks) and the XOAUTH2
// initial response.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "shim/wipe.h"

namespace kelv::core::mail::session {

std::string base64_encode(std::string_view bytes);
// Strict: standard alphabet with padding; nothing else (no white space).
std::optional<std::string> base64_decode(std::string_view text);

// base64("user=" user 0x01 "auth=Bearer " token 0x01 0x01); its plain
// form is cleared before it is freed.
std::string xoauth2_payload(std::string_view user, std::string_view token);

// The parts one after the other, in one allocation: a line that carries a
// secret leaves no partial copy of it in memory freed while it grows.
std::string joined_line(std::initializer_list<std::string_view> parts);

// Clears a buffer of ours that held a password or a token over its whole
// capacity, then empties it.
using shim::wipe;

}  // namespace kelv::core::mail::session
