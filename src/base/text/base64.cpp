/*
 * Converts bytes to base64 text and back, in the standard and the URL alphabet. Both encoders go
 * through one routine that takes the alphabet and whether to pad. Decoding rests on
 * decode_symbols, which sees text with the padding already stripped and reports a structured
 * fault. The functions around it differ in how they treat "=", whether they insist on zero bits
 * after the last byte, and how they word the fault. Nothing is kept between calls; the lookup
 * tables are compile-time constants.
 */
#include "base/text/base64.h"

#include <array>

#include <fmt/format.h>

namespace kelv::base::text {

namespace {
constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverts an alphabet: a byte value indexes its 6-bit value, or -1 when the byte is no symbol. "="
// maps to -1 in both tables, so padding has to be removed before the lookup.
constexpr std::array<std::int8_t, 256> table(const char* alphabet) {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  // The cast matters where char is signed; the index has to stay within 0..255.
  for (int k = 0; k < 64; ++k) t[static_cast<std::uint8_t>(alphabet[k])] = static_cast<std::int8_t>(k);
  return t;
}
constexpr auto kStdTable = table(kStd);
constexpr auto kUrlTable = table(kUrl);

std::string encode(std::span<const std::uint8_t> d, const char* alphabet, bool pad) {
  std::string out;
  // Exact for padded output and an upper bound without padding: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((d.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= d.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes from the top. For 4D 61 6E they are
    // 19, 22, 5 and 46, in the standard alphabet "TWFu".
    const std::uint32_t v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const std::size_t rest = d.size() - i;
  if (rest == 1) {
    // Eight bits fill one symbol and part of a second, whose low four bits stay zero as the
    // canonical decoder demands: 4D gives 19 and 16, "TQ" before padding.
    const std::uint32_t v = d[i] << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (pad) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (d[i] << 16) | (d[i + 1] << 8);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}

// Decodes `body` (no padding characters), whose length mod 4 is 0, 2 or 3,
// into `out`; with `canonical` the bits after the last byte must be zero.
// On a fault `fault` says where.
template <class Out>
bool decode_symbols(std::string_view body, const std::array<std::int8_t, 256>& t, bool canonical, Out& out,
                    Base64Fault& fault) {
  // A single symbol left over carries six bits, too few for a byte, so no input encodes to such a
  // length.
  if (body.size() % 4 == 1) {
    fault = {Base64Fault::Kind::Length, body.size(), 0};
    return false;
  }
  out.reserve(body.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(body[i]);
    const int v = t[c];
    if (v < 0) {
      fault = {Base64Fault::Kind::Symbol, i, c};
      return false;
    }
    // At most six bits are pending here, so acc never grows past twelve and cannot overflow.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<typename Out::value_type>(acc >> bits));
      // Drops the bits just written. What remains after the last symbol is the unused tail that
      // the canonical check looks at.
      acc &= (1u << bits) - 1;
    }
  }
  // "TR" decodes to 4D with 0001 left over, a fault at offset 1. A nonzero acc implies at least
  // one symbol, so back() has something to read.
  if (canonical && acc != 0) {
    fault = {Base64Fault::Kind::LastBits, body.size() - 1, static_cast<std::uint8_t>(body.back())};
    return false;
  }
  return true;
}

std::expected<Bytes, std::string> decode_body(std::string_view body, const std::array<std::int8_t, 256>& t) {
  Bytes out;
  Base64Fault fault{};
  // A fault can come after some bytes were already appended; out is then dropped and the caller
  // gets the message alone.
  if (decode_symbols(body, t, true, out, fault)) return out;
  if (fault.kind == Base64Fault::Kind::Length) return std::unexpected(fmt::format("Invalid input length: {}", fault.at));
  if (fault.kind == Base64Fault::Kind::LastBits)
    return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.", fault.symbol, fault.at));
  return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", fault.symbol, fault.at));
}
}  // namespace

std::string base64_encode(std::span<const std::uint8_t> data) { return encode(data, kStd, true); }
std::string base64url_encode(std::span<const std::uint8_t> data) { return encode(data, kUrl, false); }

std::string base64_encode(std::string_view bytes) {
  return encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, kStd, true);
}

std::expected<std::string, Base64Fault> base64_decode_text_unpadded(std::string_view symbols, bool canonical) {
  std::string out;
  Base64Fault fault{};
  if (!decode_symbols(symbols, kStdTable, canonical, out, fault)) return std::unexpected(fault);
  return out;
}

std::expected<std::string, Base64Fault> base64_decode_text_padded(std::string_view text, bool canonical) {
  if (text.size() % 4 != 0) return std::unexpected(Base64Fault{Base64Fault::Kind::Length, text.size(), 0});
  // Stops at two, so a third "=" stays in the body and fails as a symbol: "A===" is refused at
  // offset 1.
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return base64_decode_text_unpadded(text.substr(0, text.size() - pad), canonical);
}

std::expected<Bytes, std::string> base64_decode(std::string_view text) {
  std::size_t pad = 0;
  while (pad < text.size() && pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  const std::string_view body = text.substr(0, text.size() - pad);
  // This runs before the other checks, so a misplaced "=" is reported even when another bad
  // character precedes it: "T*=Q" names offset 2.
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body[i] == '=') return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", int{'='}, i));
  if (text.size() % 4 != 0) {
    // With a wrong total length, a foreign character is still the more precise message: "TW*"
    // reports symbol 42 at offset 2, while "TWF" reports the padding.
    for (std::size_t i = 0; i < body.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(body[i]);
      if (kStdTable[c] < 0) return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", c, i));
    }
    return std::unexpected(std::string("Invalid padding"));
  }
  // Canonical padding: exactly the characters needed to reach four.
  if (pad != (4 - body.size() % 4) % 4) return std::unexpected(std::string("Invalid padding"));
  return decode_body(body, kStdTable);
}

// Padding is refused through the table: "TQ==" fails with symbol 61 at offset 2.
std::expected<Bytes, std::string> base64url_decode(std::string_view text) {
  return decode_body(text, kUrlTable);
}

std::expected<Bytes, std::string> base64_decode_exact(std::string_view text, std::size_t size) {
  auto out = base64_decode(text);
  if (!out) return out;
  if (out->size() != size) return std::unexpected(fmt::format("expected {} bytes, got {}", size, out->size()));
  return out;
}

namespace {

// Both callers leave `canonical` off, so the fault is either a length or a symbol. `error` is
// written on failure alone.
std::optional<std::string> described(std::expected<std::string, Base64Fault> decoded, std::string* error) {
  if (decoded) return std::move(*decoded);
  if (error) {
    const Base64Fault& f = decoded.error();
    *error = f.kind == Base64Fault::Kind::Length
                 ? fmt::format("invalid length {}", f.at)
                 : fmt::format("invalid symbol {} at offset {}", static_cast<int>(f.symbol), f.at);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> base64_decode_padded(std::string_view text, std::string* error) {
  return described(base64_decode_text_padded(text), error);
}

std::optional<std::string> base64_decode_unpadded(std::string_view text, std::string* error) {
  return described(base64_decode_text_unpadded(text), error);
}

std::string base64_decode_lenient(std::string_view bytes) {
  std::string clean;
  clean.reserve(bytes.size());
  for (char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') clean.push_back(c);
  }
  // A text short of one "=" fails here on its length and is rescued below: "TQ=" becomes "TQ",
  // which gives one byte. An empty result can therefore mean empty input or undecodable input.
  if (auto d = base64_decode_padded(clean)) return std::move(*d);
  std::string_view v = clean;
  if (!v.empty() && v.back() == '=') v.remove_suffix(1);
  if (auto d = base64_decode_unpadded(v)) return std::move(*d);
  return {};
}

}  // namespace kelv::base::text
