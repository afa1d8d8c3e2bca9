/*
 * Turns bytes into base64 and back, with one encoder and one decoder serving both alphabets. The
 * decoder works in passes: length and padding, then every character, then the bits themselves.
 * Errors name the offending length or offset.
 */
#include "core/crypto/base64.h"

#include <fmt/format.h>

namespace kelv::core::crypto {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> d, const char* alpha, bool pad) {
  std::string out;
  out.reserve((d.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= d.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4d616e, giving 19, 22, 5,
    // 46 and so "TWFu".
    std::uint32_t v = (std::uint32_t{d[i]} << 16) | (std::uint32_t{d[i + 1]} << 8) | d[i + 2];
    out += alpha[v >> 18];
    out += alpha[(v >> 12) & 63];
    out += alpha[(v >> 6) & 63];
    out += alpha[v & 63];
  }
  std::size_t rest = d.size() - i;
  if (rest == 1) {
    // One byte left fills two characters, the last four bits being zero: "M" becomes "TQ==", or
    // "TQ" without padding.
    std::uint32_t v = std::uint32_t{d[i]} << 16;
    out += alpha[v >> 18];
    out += alpha[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{d[i]} << 16) | (std::uint32_t{d[i + 1]} << 8);
    out += alpha[v >> 18];
    out += alpha[(v >> 12) & 63];
    out += alpha[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

int value_of(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url ? '-' : '+')) return 62;
  if (c == (url ? '_' : '/')) return 63;
  return -1;
}

std::string describe_byte(char c, std::size_t offset) {
  // Without the cast, a byte above 0x7f could be negative where char is signed, and pass or print
  // wrongly.
  auto b = static_cast<unsigned char>(c);
  if (b >= 0x21 && b < 0x7f) return fmt::format("invalid byte '{}' at offset {}", c, offset);
  return fmt::format("invalid byte 0x{:02x} at offset {}", b, offset);
}

std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view t, bool url) {
  std::size_t data_len = t.size();
  if (!url) {
    if (t.size() % 4 != 0) return std::unexpected(fmt::format("invalid length {} (not a multiple of 4)", t.size()));
    // At most two signs are removed. A third stays in the data and is reported by the loop below:
    // "A===" fails at offset 1.
    if (data_len > 0 && t[data_len - 1] == '=') --data_len;
    if (data_len > 0 && t[data_len - 1] == '=') --data_len;
  } else if (t.size() % 4 == 1) {
    // One character beyond whole groups of four holds only six bits, too few for a byte.
    return std::unexpected(fmt::format("invalid length {}", t.size()));
  }
  // Checking everything first means the decoding loop never meets the -1 of value_of.
  for (std::size_t i = 0; i < data_len; ++i) {
    if (value_of(t[i], url) < 0) {
      if (t[i] == '=') return std::unexpected(fmt::format("invalid padding at offset {}", i));
      return std::unexpected(describe_byte(t[i], i));
    }
  }
  if (!url && data_len % 4 == 1) return std::unexpected(fmt::format("invalid padding at offset {}", data_len));
  std::vector<std::uint8_t> out;
  out.reserve(data_len * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    // Old bits are never cleared from acc; they shift out at the top, and the cast to one byte
    // drops the rest.
    acc = (acc << 6) | static_cast<std::uint32_t>(value_of(t[i], url));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  // Unused low bits must be zero, so "TQ==" decodes but "TR==" is refused, though both would give
  // the same byte.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return std::unexpected(fmt::format("invalid trailing bits at offset {}", data_len - 1));
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> data) { return encode(data, kStd, true); }
std::string base64url_encode(std::span<const std::uint8_t> data) { return encode(data, kUrl, false); }

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  return decode(text, false);
}
std::expected<std::vector<std::uint8_t>, std::string> base64url_decode(std::string_view text) {
  return decode(text, true);
}

}  // namespace kelv::core::crypto
