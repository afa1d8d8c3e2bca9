// Strict base64 (RFC 4648). The standard alphabet with canonical "="
// padding is what the transfer records, the pairing and the key backup
// carry; the URL-safe alphabet without padding is used by sealed settings
// items and image tokens.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::crypto {

std::string base64_encode(std::span<const std::uint8_t> data);
std::string base64url_encode(std::span<const std::uint8_t> data);

// Decodes exactly: no white space, no line breaks, padding required and
// canonical, no non-zero trailing bits. The error is an English description
// of the fault (byte and offset, length or padding).
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);
// URL-safe alphabet, no padding accepted, no non-zero trailing bits.
std::expected<std::vector<std::uint8_t>, std::string> base64url_decode(std::string_view text);

}  // namespace kelv::core::crypto
