#include "core/mail/mime/direct.h"

#include <array>
#include <cstdint>

namespace kelv::core::mail::mime::direct {
namespace {

bool is_name_byte(unsigned char c) { return c > 0x20 && c < 0x7F && c != ':'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::array<signed char, 256> base64_values() {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kBase64 = base64_values();

}  // namespace

std::optional<HeaderBlock> plain_header_block(std::string_view bytes) {
  HeaderBlock block;
  std::size_t pos = 0;
  std::size_t value_start = 0;  // of the field being read
  bool open = false;
  auto close_field = [&](std::size_t end) {
    if (open) block.headers.back().raw_value.assign(bytes.data() + value_start, end - value_start);
  };
  while (true) {
    const std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line)
      if (c == '\r' || c == '\0') return std::nullopt;
    if (line.empty()) {
      if (!open) return std::nullopt;
      close_field(pos);
      block.end = pos;
      block.body_start = eol + 1;
      return block;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      if (!open || line.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
    } else {
      std::size_t n = 0;
      while (n < line.size() && is_name_byte(static_cast<unsigned char>(line[n]))) ++n;
      if (n == 0 || n == line.size() || line[n] != ':') return std::nullopt;
      close_field(pos);
      block.headers.push_back({std::string(line.substr(0, n)), {}});
      value_start = pos + n + 1;
      open = true;
    }
    pos = eol + 1;
  }
}

std::optional<std::string> decode_plain_quoted_printable(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t eq = body.find('=', i);
    if (eq == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    out.append(body.substr(i, eq - i));
    const std::string_view rest = body.substr(eq + 1);
    if (rest.size() >= 2 && hex_value(static_cast<unsigned char>(rest[0])) >= 0 &&
        hex_value(static_cast<unsigned char>(rest[1])) >= 0) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(rest[0])) * 16 +
                               hex_value(static_cast<unsigned char>(rest[1])));
      i = eq + 3;
    } else if (rest.starts_with('\n')) {
      i = eq + 2;
    } else if (rest.starts_with("\r\n")) {
      i = eq + 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> decode_plain_base64(std::string_view body) {
  std::string out;
  out.reserve(body.size() / 4 * 3);
  std::uint32_t quantum = 0;
  int held = 0;     // symbols of the current quantum
  int padding = 0;  // "=" seen
  for (char ch : body) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Only the third and fourth symbols of the last quantum may be padding.
      if (held + padding < 2) return std::nullopt;
      ++padding;
      if (held + padding > 4) return std::nullopt;
      continue;
    }
    const int v = kBase64[c];
    if (v < 0 || padding > 0) return std::nullopt;
    quantum = quantum << 6 | static_cast<std::uint32_t>(v);
    if (++held == 4) {
      out += static_cast<char>(quantum >> 16);
      out += static_cast<char>(quantum >> 8 & 0xFF);
      out += static_cast<char>(quantum & 0xFF);
      quantum = 0;
      held = 0;
    }
  }
  if (padding == 0) return held == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
  if (held + padding != 4) return std::nullopt;
  if (held == 2) {
    out += static_cast<char>(quantum >> 4);
  } else {
    out += static_cast<char>(quantum >> 10);
    out += static_cast<char>(quantum >> 2 & 0xFF);
  }
  return out;
}

}  // namespace kelv::core::mail::mime::direct
