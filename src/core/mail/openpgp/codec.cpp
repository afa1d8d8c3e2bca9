/*
 * Gives the OpenPGP code one set of byte and text helpers, nearly all of them thin calls into the
 * base text library.
 */
#include "core/mail/openpgp/codec.h"

#include <charconv>
#include <cstring>

#include "base/text/charsets.h"
#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/small_text.h"
#include "base/text/base64.h"
#include "shim/wipe.h"

namespace kelv::core::mail::openpgp {

std::optional<std::string> base64_decode(std::string_view text, bool padded) {
  auto decoded = padded ? base::text::base64_decode_text_padded(text, true)
                        : base::text::base64_decode_text_unpadded(text, true);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::string base64_encode(std::string_view bytes) { return base::text::base64_encode(bytes); }

std::string hex_upper(std::string_view bytes) { return base::text::hex_upper(bytes); }

// Empty text counts as hex, so a caller that needs digits must test for empty first, as
// gpg_encrypt does.
bool is_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}


bool iequals(std::string_view a, std::string_view b) { return base::text::ascii_iequals(a, b); }

// Spelled out rather than left to std::isspace, whose answer depends on the locale and which is
// undefined for a negative char.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) { return base::text::trim_ascii_space(text); }

std::string utf8_lossy(std::string_view bytes) { return base::text::utf8_replace_bad_bytes(bytes); }

bool valid_utf8(std::string_view bytes) { return base::text::is_valid_utf8(bytes); }

// Call this before a secret string is dropped; clear() alone would leave the bytes in memory.
void wipe(std::string& s) { shim::wipe(s); }

}  // namespace kelv::core::mail::openpgp
