#include "core/mail/mime/encode.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace kelv::core::mail::mime {
namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";

void random_fill(unsigned char* p, std::size_t n) {
  // RAND_bytes only fails when the system's entropy source is broken; the
  // identifiers and boundaries must never be predictable, so stop then.
  if (RAND_bytes(p, static_cast<int>(n)) != 1) std::abort();
}

bool is_ascii_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Decodes one UTF-8 sequence at s[i]; gives the length or 0 when invalid.
std::size_t utf8_seq(std::string_view s, std::size_t i, char32_t* out) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  *out = cp;
  return len;
}

bool is_unicode_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string base64_encode(std::string_view bytes, std::size_t line) {
  std::string out;
  std::size_t chars = (bytes.size() + 2) / 3 * 4;
  out.reserve(chars + (line ? chars / line * 2 : 0));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0, col = 0;
  auto put = [&](char c) {
    if (line && col == line) {
      out += "\r\n";
      col = 0;
    }
    out += c;
    ++col;
  };
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    if (line && col + 4 <= line) {
      char q[4] = {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], kB64[v & 63]};
      out.append(q, 4);
      col += 4;
      continue;
    }
    put(kB64[v >> 18]);
    put(kB64[(v >> 12) & 63]);
    put(kB64[(v >> 6) & 63]);
    put(kB64[v & 63]);
  }
  if (n - i == 1) {
    std::uint32_t v = p[i] << 16;
    put(kB64[v >> 18]);
    put(kB64[(v >> 12) & 63]);
    put('=');
    put('=');
  } else if (n - i == 2) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    put(kB64[v >> 18]);
    put(kB64[(v >> 12) & 63]);
    put(kB64[(v >> 6) & 63]);
    put('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::array<int, 256> val;
  val.fill(-1);
  for (int k = 0; k < 64; ++k) val[static_cast<unsigned char>(kB64[k])] = k;
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!is_ascii_space(static_cast<unsigned char>(c))) clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = clean[i + k];
      if (c == '=') {
        if (i + 4 != clean.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return std::nullopt;
        v[k] = val[static_cast<unsigned char>(c)];
        if (v[k] < 0) return std::nullopt;
      }
    }
    std::uint32_t w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(w >> 16);
    if (pad < 2) out += static_cast<char>((w >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(w & 0xFF);
  }
  return out;
}

std::string qp_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 11 / 10 + 16);
  std::size_t col = 0;
  auto emit = [&](std::string_view tok) {
    // Keep 1 column for the soft-break "=".
    if (col + tok.size() > 75) {
      out += "=\r\n";
      col = 0;
    }
    out += tok;
    col += tok.size();
  };
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
      out += "\r\n";
      col = 0;
      ++i;
      continue;
    }
    bool at_line_end = i + 1 == n || (bytes[i + 1] == '\r' && i + 2 < n && bytes[i + 2] == '\n');
    bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !at_line_end);
    // A "." alone at a line start is escaped so that no transport can take
    // it for the end of the data.
    if (c == '.' && col == 0) literal = false;
    if (literal) {
      char t = static_cast<char>(c);
      emit(std::string_view(&t, 1));
    } else {
      char t[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      emit(std::string_view(t, 3));
    }
  }
  return out;
}

bool is_printable_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::vector<std::string> encoded_words(std::string_view text) {
  // 39 bytes give 52 Base64 characters: 64 with the "=?utf-8?b?" and "?="
  // around them, under the 75 of RFC 2047 and short enough that "Subject: "
  // and a word stay within 76 columns. Each word holds whole
  // characters, and every word but the last holds a multiple of 3 bytes
  // where the text allows: some readers (GMime among them) join the Base64
  // of adjacent words before decoding, and "=" padding inside the joined
  // text would end it early.
  constexpr std::size_t kMax = 39;
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i, best = 0;
    while (end < text.size()) {
      char32_t cp;
      std::size_t len = utf8_seq(text, end, &cp);
      if (len == 0) len = 1;  // an invalid byte travels alone
      if (end + len - i > kMax) break;
      end += len;
      if ((end - i) % 3 == 0) best = end;
    }
    if (end == i) end = i + 1;
    if (end < text.size() && best > i) end = best;
    words.push_back("=?utf-8?b?" + base64_encode(text.substr(i, end - i)) + "?=");
    i = end;
  }
  if (words.empty()) words.push_back("=?utf-8?b?" "?=");
  return words;
}

std::string message_id_domain_of(std::string_view address) {
  auto at = address.rfind('@');
  if (at == std::string_view::npos) return std::string(kFallbackDomain);
  auto d = trim_unicode(address.substr(at + 1));
  if (d.empty()) return std::string(kFallbackDomain);
  return std::string(d);
}

std::string message_id_domain(std::string_view address) {
  return "<" + random_uuid_hex(false) + "@" + message_id_domain_of(address) + ">";
}

std::string new_message_id(std::string_view address) {
  return "<" + random_uuid_hex(true) + "@" + message_id_domain_of(address) + ">";
}

std::optional<std::string> normalize_message_id(std::string_view text) {
  auto s = trim_unicode(text);
  while (!s.empty() && s.front() == '<') s.remove_prefix(1);
  while (!s.empty() && s.back() == '>') s.remove_suffix(1);
  s = trim_unicode(s);
  if (s.empty() || s.find('@') == std::string_view::npos) return std::nullopt;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E || c == '"' || c == '<' || c == '>' || c == '\\') return std::nullopt;
  return "<" + std::string(s) + ">";
}

std::string random_uuid_hex(bool hyphens) {
  unsigned char b[16];
  random_fill(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char lower[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out += '-';
    out += lower[b[i] >> 4];
    out += lower[b[i] & 15];
  }
  return out;
}

std::string random_boundary() {
  static constexpr char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < 40) {
    unsigned char buf[64];
    random_fill(buf, sizeof buf);
    for (unsigned char c : buf) {
      // 248 = 4 * 62: rejecting the rest keeps the draw uniform.
      if (c < 248 && out.size() < 40) out += set[c % 62];
    }
  }
  return out;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    char32_t cp;
    std::size_t len = utf8_seq(s, b, &cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    b += len;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Walk back to the start of the last character.
    std::size_t st = e - 1;
    while (st > b && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80 && e - st < 4) --st;
    char32_t cp;
    std::size_t len = utf8_seq(s, st, &cp);
    if (len == 0 || st + len != e || !is_unicode_space(cp)) break;
    e = st;
  }
  return s.substr(b, e - b);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t len = utf8_seq(bytes, i, &cp);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t len = utf8_seq(bytes, i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace kelv::core::mail::mime
