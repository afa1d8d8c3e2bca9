// Small byte and text helpers of the OpenPGP code: Base64, hex, ASCII case,
// UTF-8 with replacement and zeroing of secret buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/header_text.h"
#include "core/records/decimal.h"
#include "shim/lifetimebound.h"

namespace kelv::core::mail::openpgp {

// Standard Base64 (A–Z a–z 0–9 + /). `padded`: the length must be a multiple
// of four with canonical "=" padding; otherwise no "=" may appear. Non-zero
// trailing bits are refused in both forms.
std::optional<std::string> base64_decode(std::string_view text, bool padded);
std::string base64_encode(std::string_view bytes);

std::string hex_upper(std::string_view bytes);
bool is_hex(std::string_view text);

using base::text::ascii_lower;
bool iequals(std::string_view a, std::string_view b);
std::string_view trim(std::string_view text KELV_LIFETIMEBOUND);
KELV_VIEW_OF_STRING(trim)
bool is_space(char c);  // tab, LF, VT, FF, CR, space

// Invalid UTF-8 sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool valid_utf8(std::string_view bytes);

// Overwrites the string's whole allocation with zeros, then clears it.
void wipe(std::string& s);

// Signed decimal with an optional sign, digits only, no overflow.
using records::parse_i64;

}  // namespace kelv::core::mail::openpgp
