// The base64 of every user of the core.
//
// Standard base64 (RFC 4648 section 4) is always written padded; decoding
// requires the canonical form: a length that is a multiple of four, "=" only
// at the end, and zero bits after the last data bit. base64url (section 5)
// is written and read without padding. No white space is accepted. Decoder
// failures carry a short description the callers put after their own words.
//
// The *_text decoders below give the bytes as a string and, on failure,
// where the text stopped being base64, which each caller words its own way.
// Mail and SASL read base64 less strictly: unless `canonical`, the bits
// after the last byte are not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::base::text {

using Bytes = std::vector<std::uint8_t>;

std::string base64_encode(std::span<const std::uint8_t> data);
std::string base64_encode(std::string_view bytes);
std::expected<Bytes, std::string> base64_decode(std::string_view text);

std::string base64url_encode(std::span<const std::uint8_t> data);
std::expected<Bytes, std::string> base64url_decode(std::string_view text);

// Decodes key material of a fixed size: any other decoded length is refused
// ("expected N bytes, got M"), never padded or cut.
std::expected<Bytes, std::string> base64_decode_exact(std::string_view text, std::size_t size);

// Where a decoder gave up: at a length that cannot be base64 (`at` is the
// length), at a symbol outside the alphabet (`at` is its offset), or, only
// where the canonical form is required, at a last symbol with bits after the
// last byte.
struct Base64Fault {
  enum class Kind { Length, Symbol, LastBits };
  Kind kind;
  std::size_t at;
  std::uint8_t symbol = 0;
};

// Standard alphabet, symbols only (no "="): any length but 1 modulo 4.
std::expected<std::string, Base64Fault> base64_decode_text_unpadded(std::string_view symbols,
                                                                    bool canonical = false);
// Padded form: a length that is a multiple of four, with at most two "=" at
// the end and none elsewhere.
std::expected<std::string, Base64Fault> base64_decode_text_padded(std::string_view text, bool canonical = false);

// The mail readers' forms of the two decoders above, the bits after the last
// byte not checked, the fault described in words.
//
// Padded form: length a multiple of 4, "=" only as one or two final
// characters. Nonzero bits left over in the last symbol are accepted.
// On failure `error` (when given) receives a description of the fault.
std::optional<std::string> base64_decode_padded(std::string_view text, std::string* error = nullptr);

// Unpadded form: no "=", any length but 1 modulo 4.
std::optional<std::string> base64_decode_unpadded(std::string_view text, std::string* error = nullptr);

// ASCII white space removed, then the padded form; else, after dropping
// one final "=", the unpadded form; else empty bytes. Never fails.
std::string base64_decode_lenient(std::string_view bytes);

}  // namespace kelv::base::text
