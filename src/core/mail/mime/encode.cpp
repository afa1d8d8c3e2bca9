#include "core/mail/mime/encode.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>

#include "base/text/charsets.h"
#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/base64.h"

namespace kelv::core::mail::mime {
namespace {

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
std::size_t utf8_seq(std::string_view s, std::size_t i, char32_t* out) { return base::text::utf8_sequence_at(s, i, *out); }

bool is_unicode_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string base64_encode(std::string_view bytes, std::size_t line) {
  std::string b64 = base::text::base64_encode(bytes);
  if (line == 0 || b64.size() <= line) return b64;
  std::string out;
  out.reserve(b64.size() + b64.size() / line * 2);
  for (std::size_t i = 0; i < b64.size(); i += line) {
    if (i) out += "\r\n";
    out.append(b64, i, line);
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!is_ascii_space(static_cast<unsigned char>(c))) clean += c;
  auto decoded = base::text::base64_decode_text_padded(clean);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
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

std::string_view trim_ascii(std::string_view s) { return base::text::trim_ascii_space(s); }


bool iequals(std::string_view a, std::string_view b) { return base::text::ascii_iequals(a, b); }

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

std::string utf8_lossy(std::string_view bytes) { return base::text::utf8_replace_bad_bytes(bytes); }

bool is_valid_utf8(std::string_view bytes) { return base::text::is_valid_utf8(bytes); }

}  // namespace kelv::core::mail::mime
