/*
 * Rewrites short strings for file names, URLs, HTML, server commands and mail headers, keeping no
 * state between calls. The functions stand alone except on the header path, where
 * mailbox_header_text checks the address, cleans the name, then quotes it or hands it to
 * folded_encoded_name. Loops over bytes are enough where only ASCII characters matter, since the
 * bytes of a multi-byte UTF-8 character are 0x80 or above; code points are used where Unicode
 * white space counts.
 */
#include "base/text/small_text.h"

#include "base/text/base64.h"
#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/hex_digit.h"

namespace kelv::base::text {


namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

std::string file_name_spaces(std::string_view text) {
  return rewrite_code_points(text, [](char32_t c) -> char32_t {
    const bool unsafe = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                        c == '>' || c == '|';
    // Controls are tested before the format check because is_control_or_format also matches them:
    // in the other order a tab would vanish and join two words instead of becoming a space.
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    if (unsafe || control) return ' ';
    // Format characters (bidirectional controls above all) are dropped:
    // they would make "photo\u202Egpj.exe" show as "photoexe.jpg".
    return is_control_or_format(c) ? 0 : c;
  });
}

std::string fold_french_accents(std::string_view text) {
  // Only these lower-case letters are mapped; 'É' yields 0 just like 'x', so text in capitals has
  // to be lower-cased before the call for its accents to fold.
  return replace_code_points(text, [](char32_t c) {
    char r = 0;
    switch (c) {
      case U'à': case U'â': case U'ä': r = 'a'; break;
      case U'ç': r = 'c'; break;
      case U'è': case U'é': case U'ê': case U'ë': r = 'e'; break;
      case U'î': case U'ï': r = 'i'; break;
      case U'ô': case U'ö': r = 'o'; break;
      case U'ù': case U'û': case U'ü': r = 'u'; break;
      default: break;
    }
    return r;
  });
}

std::string hex_upper(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two more bytes after it, so a final "%4" is copied as it stands. Decoded bytes
    // are not scanned again: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    // "/" and the space are encoded too, so this suits one path segment or query value, not a
    // whole URL; "é" becomes "%C3%A9".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string crlf_wrap(std::string_view text, std::size_t line_length) {
  // Zero would divide by zero below. The last line gets its CR LF as well: 100 bytes at 76 give
  // lines of 76 and 24, 104 bytes in all; empty input gives an empty result.
  if (line_length == 0) line_length = 76;
  std::string out;
  out.reserve(text.size() + text.size() / line_length * 2 + 2);
  for (std::size_t i = 0; i < text.size(); i += line_length) {
    out.append(text.substr(i, line_length));
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> join_number_chunks(const std::vector<std::uint32_t>& numbers, std::size_t chunk_size) {
  // Zero would keep i from advancing. Five numbers in chunks of 2 give "1,2", "3,4" and "5".
  if (chunk_size == 0) chunk_size = 1;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < numbers.size(); i += chunk_size) {
    std::string s;
    for (std::size_t k = i; k < numbers.size() && k < i + chunk_size; ++k) {
      if (k > i) s += ',';
      s += std::to_string(numbers[k]);
    }
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

// The name as encoded words: one for a name of up to 45 bytes, the most
// one word of 75 characters can carry; a longer name is cut at character
// boundaries into several, folded onto continuation lines, so that no word
// breaks the 75-character limit and a long name cannot make a header line
// too long to send. Every piece but the last holds a multiple of 3 bytes
// where the text allows, so that readers that join adjacent words before
// decoding find no padding inside.
std::string folded_encoded_name(std::string_view name) {
  // 45 bytes make 60 base64 characters, plus 12 of markup: 72. The next multiple of 3, 48 bytes,
  // would reach 76.
  constexpr std::size_t kMaxBytes = 45;
  if (name.size() <= kMaxBytes) return header_encode_word(name);
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t end = i, best = i;
    while (end < name.size()) {
      std::size_t next = end;
      next_code_point(name, next);
      if (next - i > kMaxBytes) break;
      end = next;
      if ((end - i) % 3 == 0) best = end;
    }
    if (end == i) end = i + 1;
    // Falls back to the last multiple of 3 unless this is the final piece. With 25 "é" (50 bytes),
    // end stops at 44 and best at 42, so the two words carry 42 and 8 bytes.
    if (end < name.size() && best > i) end = best;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64_encode(name.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

}  // namespace

Result<std::string> mailbox_header_text(const std::optional<std::string>& name, std::string_view address) {
  for (char32_t c : code_points(address)) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>' || is_white_space(c)) {
      return fail(CoreError::invalid("adresse refusée dans un en-tête : caractère interdit"));
    }
  }
  const std::string bracketed = "<" + std::string(address) + ">";
  if (!name) return bracketed;
  std::string cleaned;
  for (char c : *name) {
    const bool bad = c == '<' || c == '>' || c == '\\' || c == '\n' || c == '\r' || c == '"' || c == ',' || c == ';';
    cleaned += bad ? ' ' : c;
  }
  // Collapse white space runs and trim.
  std::string collapsed;
  std::size_t pos = 0;
  bool pending_space = false;
  while (pos < cleaned.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(cleaned, pos);
    if (is_white_space(c)) {
      // The space is only noted here and written before the next visible character, which trims
      // both ends: "  Service,  Clients " ends as "Service Clients".
      pending_space = !collapsed.empty();
      continue;
    }
    if (pending_space) collapsed += ' ';
    pending_space = false;
    collapsed.append(cleaned, start, pos - start);
  }
  if (collapsed.empty()) return bracketed;
  bool printable = true;
  for (unsigned char c : collapsed) {
    if (c < 0x20 || c > 0x7E) printable = false;
  }
  // Nothing needs escaping inside the quotes: '"' and "\" became spaces above.
  if (printable) return "\"" + collapsed + "\" " + bracketed;
  return folded_encoded_name(collapsed) + " " + bracketed;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Each input character is looked at once, so the "&" of an entity just written is not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool address_looks_valid(std::string_view address) {
  // White space around the address is tolerated here but refused by mailbox_header_text, so a
  // caller must trim an accepted address before writing it to a header.
  const std::string_view a = trim_unicode_space(address);
  if (a.size() > 254 || a.empty()) return false;
  if (a.find('@') == std::string_view::npos || a.front() == '@' || a.back() == '@') return false;
  for (char32_t c : code_points(a)) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || is_white_space(c)) return false;
    switch (c) {
      case '"': case '(': case ')': case ',': case ':': case ';': case '<': case '>': case '\\': return false;
      default: break;
    }
  }
  return true;
}

}  // namespace kelv::base::text
