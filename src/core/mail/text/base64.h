// Base64 (RFC 4648 standard alphabet) in its padded and unpadded forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::core::mail::text {

std::string base64_encode(std::string_view bytes);

// Padded form: length a multiple of 4, "=" only as one or two final
// characters. Nonzero bits left over in the last symbol are accepted.
// On failure `error` (when given) receives a description of the fault.
std::optional<std::string> base64_decode_padded(std::string_view text, std::string* error = nullptr);

// Unpadded form: no "=", any length but 1 modulo 4.
std::optional<std::string> base64_decode_unpadded(std::string_view text, std::string* error = nullptr);

// ASCII white space removed, then the padded form; else, after dropping
// one final "=", the unpadded form; else empty bytes. Never fails.
std::string base64_decode_lenient(std::string_view bytes);

}  // namespace kelv::core::mail::text
