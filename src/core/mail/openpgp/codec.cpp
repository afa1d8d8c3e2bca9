#include "core/mail/openpgp/codec.h"

#include <openssl/crypto.h>

#include <charconv>
#include <cstring>

#include "core/mail/text/base64.h"
#include "core/mail/text/charsets.h"
#include "core/mail/text/encoding.h"
#include "core/mail/text/header_text.h"
#include "core/mail/text/small_text.h"

namespace kelv::core::mail::openpgp {
namespace {

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text, bool padded) {
  std::size_t pad = 0;
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    text.remove_suffix(pad);
  }
  if (!padded && text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = b64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // The leftover bits of the last group must be zero (canonical form).
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  if (padded && pad > 0 && (text.size() % 4) + pad != 4) return std::nullopt;
  return out;
}

std::string base64_encode(std::string_view bytes) { return text::base64_encode(bytes); }

std::string hex_upper(std::string_view bytes) { return text::hex_upper(bytes); }

bool is_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) { return text::ascii_lower(text); }

bool iequals(std::string_view a, std::string_view b) { return text::ascii_iequals(a, b); }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) { return text::trim_ascii_space(text); }

std::string utf8_lossy(std::string_view bytes) { return text::utf8_replace_bad_bytes(bytes); }

bool valid_utf8(std::string_view bytes) { return text::is_valid_utf8(bytes); }

void wipe(std::string& s) {
  // OPENSSL_cleanse is not optimised away and clears many megabytes at
  // memory speed, where a volatile byte loop takes tens of milliseconds.
  if (s.capacity() > 0) OPENSSL_cleanse(s.data(), s.capacity());
  s.clear();
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool neg = false;
  if (text.front() == '+' || text.front() == '-') {
    neg = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t mag = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (mag > (UINT64_MAX - 9) / 10) return std::nullopt;
    mag = mag * 10 + static_cast<unsigned>(c - '0');
  }
  if (neg) {
    if (mag > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - mag);
  }
  if (mag > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(mag);
}

}  // namespace kelv::core::mail::openpgp
