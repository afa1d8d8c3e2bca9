// Strict base64 for every user of the core.
//
// Standard base64 (RFC 4648 section 4) is always written padded; decoding
// requires the canonical form: a length that is a multiple of four, "=" only
// at the end, and zero bits after the last data bit. base64url (section 5)
// is written and read without padding. No white space is accepted. Decoder
// failures carry a short description the callers put after their own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::records {

using Bytes = std::vector<std::uint8_t>;

std::string base64_encode(std::span<const std::uint8_t> data);
std::expected<Bytes, std::string> base64_decode(std::string_view text);

std::string base64url_encode(std::span<const std::uint8_t> data);
std::expected<Bytes, std::string> base64url_decode(std::string_view text);

// Decodes key material of a fixed size: any other decoded length is refused
// ("expected N bytes, got M"), never padded or cut.
std::expected<Bytes, std::string> base64_decode_exact(std::string_view text, std::size_t size);

}  // namespace kelv::core::records
