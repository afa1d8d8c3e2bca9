#include "core/mail/text/base64.h"

#include <array>

#include <fmt/format.h>

namespace kelv::core::mail::text {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_values() {
  std::array<int, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
  return v;
}
constexpr auto kValues = make_values();

// Decodes symbols only (no "="); stops at the first symbol outside the
// alphabet.
std::optional<std::string> decode_symbols(std::string_view s, std::string* error) {
  if (s.size() % 4 == 1) {
    if (error) *error = fmt::format("invalid length {}", s.size());
    return std::nullopt;
  }
  std::string out;
  out.reserve(s.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int v = kValues[static_cast<unsigned char>(s[i])];
    if (v < 0) {
      if (error) *error = fmt::format("invalid symbol {} at offset {}", static_cast<int>(static_cast<unsigned char>(s[i])), i);
      return std::nullopt;
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode_padded(std::string_view text, std::string* error) {
  if (text.size() % 4 != 0) {
    if (error) *error = fmt::format("invalid length {}", text.size());
    return std::nullopt;
  }
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return decode_symbols(text.substr(0, text.size() - pad), error);
}

std::optional<std::string> base64_decode_unpadded(std::string_view text, std::string* error) {
  return decode_symbols(text, error);
}

std::string base64_decode_lenient(std::string_view bytes) {
  std::string clean;
  clean.reserve(bytes.size());
  for (char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') clean.push_back(c);
  }
  if (auto d = base64_decode_padded(clean)) return std::move(*d);
  std::string_view v = clean;
  if (!v.empty() && v.back() == '=') v.remove_suffix(1);
  if (auto d = base64_decode_unpadded(v)) return std::move(*d);
  return {};
}

}  // namespace kelv::core::mail::text
