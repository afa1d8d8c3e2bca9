// Byte encodings of outgoing mail: Base64, quoted-printable, RFC 2047 encoded
// words, Message-ID shapes and the random parts (UUIDs, boundaries).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/header_text.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::mime {

// Standard padded Base64 (RFC 4648); `line` > 0 wraps with CR LF every
// `line` characters (no line break after the last line).
std::string base64_encode(std::string_view bytes, std::size_t line = 0);
// Strict standard Base64, white space ignored; none on any other character.
std::optional<std::string> base64_decode(std::string_view text);

// Quoted-printable body (RFC 2045): CR LF pairs stay hard line breaks, every
// other control byte, "=" and 8-bit byte is escaped, trailing blanks before a
// break are escaped, lines are at most 76 characters.
std::string qp_encode(std::string_view bytes);

// Encoded words "=?utf-8?b?...?=" of at most 75 characters each, cut at
// character boundaries, for folding into a header.
std::vector<std::string> encoded_words(std::string_view text);

// True when every byte is printable ASCII (0x20..0x7E).
bool is_printable_ascii(std::string_view text);

// "<" id ">" of a text with its spaces and angle brackets stripped (the
// shared header helper), none when nothing is left.
inline std::optional<std::string> angle_message_id(std::string_view text) { return base::text::bracket_message_id(text); }
using base::text::bracket_message_id;

// The fixed domain of generated identifiers when the sender has none.
inline constexpr std::string_view kFallbackDomain = "kelvaran.invalid";

// Domain after the last "@", trimmed; the fallback when missing or empty.
std::string message_id_domain_of(std::string_view address);
// "<" 32 lower-case hex digits of a random v4 UUID "@" domain ">": the id
// of every message sent from the composer, of every newsletter copy and of
// a new draft.
std::string message_id_domain(std::string_view address);
// Trimmed, brackets stripped; must hold "@" and only printable ASCII other
// than '"', '<', '>', '\'; gives "<" id ">".
std::optional<std::string> normalize_message_id(std::string_view text);

// 16 random bytes shaped as a version-4 UUID; hex, with or without hyphens.
std::string random_uuid_hex(bool hyphens);
// 40 characters drawn uniformly from A-Z a-z 0-9.
std::string random_boundary();

// White-space helpers shared by the MIME modules (ASCII white space).
std::string_view trim_ascii(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_ascii)
using base::text::ascii_lower;
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
// Trim of Unicode white space at both ends of a UTF-8 text.
std::string_view trim_unicode(std::string_view s KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim_unicode)
// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace kelv::core::mail::mime
