/*
 * Cleans and compares addresses and display names. Most functions first decode the text into
 * scalars that remember their byte span, judge spaces and control characters on the scalars, and
 * cut the original bytes by those spans, so a multi-byte character is not split. Letter case is
 * folded for ASCII only. Formatting a name with an address goes through the display-name cleaning
 * first and falls back to the bare address when no name survives.
 */
#include "core/mail/security/address.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/mail/security/certificate.h"
#include "base/text/header_text.h"

namespace kelv::core::mail::security {
namespace {

// One decoded scalar value with its byte span; invalid octets decode as
// themselves (one octet) so that no input is lost.
struct Scalar {
  // 0xFFFD for an invalid octet. A stray 0xA0 byte is therefore not mistaken for the no-break
  // space U+00A0.
  std::uint32_t cp;
  std::size_t at;
  std::size_t len;
};

// The spans follow each other without gaps and cover the whole input. For the bytes C3 A9 the lead
// gives 3, and 3 shifted by six bits plus 0x29 gives 0xE9 with length 2.
std::vector<Scalar> decode(std::string_view s) {
  std::vector<Scalar> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // The length test must come before the validity test, which reads n bytes from position i. A
    // failed sequence uses up one octet only, so decoding resumes at the very next byte.
    if (n == 0 || i + n > s.size() ||
        !valid_utf8({reinterpret_cast<const std::uint8_t*>(s.data()) + i, n})) {
      out.push_back({0xFFFD, i, 1});
      ++i;
      continue;
    }
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
    out.push_back({cp, i, n});
    i += n;
  }
  return out;
}

bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// Splits at Unicode white space and joins the pieces with single spaces.
std::string collapse_spaces(std::string_view s) {
  std::string out;
  bool pending = false;
  for (const auto& sc : decode(s)) {
    if (is_unicode_space(sc.cp)) {
      // Leading space sets nothing because the output is still empty, and trailing space stays
      // pending and is never written: "  a \t b " becomes "a b".
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(s.substr(sc.at, sc.len));
  }
  return out;
}

std::string trim_unicode(std::string_view s) {
  auto sc = decode(s);
  std::size_t b = 0, e = sc.size();
  while (b < e && is_unicode_space(sc[b].cp)) ++b;
  while (e > b && is_unicode_space(sc[e - 1].cp)) --e;
  if (b == e) return {};
  return std::string(s.substr(sc[b].at, sc[e - 1].at + sc[e - 1].len - sc[b].at));
}

}  // namespace

std::string trim_white_space(std::string_view text) { return trim_unicode(text); }

std::string normalize_email_address(std::string_view text) {
  std::string_view inner = text;
  const auto lt = text.rfind('<');
  const auto gt = text.rfind('>');
  // The last "<" and the last ">" must stand in that order; otherwise the whole text is taken as
  // the address. "<>" gives an empty string.
  if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
    inner = text.substr(lt + 1, gt - lt - 1);
  }
  return ascii_lower(trim_unicode(inner));
}

std::string strip_angle_brackets(std::string_view text) { return base::text::strip_angle_brackets(text); }

// Gives no name when nothing useful is left: an empty result, a repeat of the address in other
// letter case, or a control character. Tabs and line breaks do not count as control characters
// here, since they were already collapsed into spaces.
std::optional<std::string> clean_display_name(std::optional<std::string_view> name, std::string_view address) {
  if (!name) return std::nullopt;
  std::string s = collapse_spaces(*name);
  std::string_view v = s;
  while (!v.empty() && (v.front() == '\'' || v.front() == '"')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\'' || v.back() == '"')) v.remove_suffix(1);
  // Removing quotes can expose inner spaces, as in "'Ann '", so the text is trimmed again.
  std::string cleaned = trim_unicode(v);
  if (cleaned.empty()) return std::nullopt;
  if (ascii_lower(cleaned) == ascii_lower(address)) return std::nullopt;
  const auto scalars = decode(cleaned);
  for (const auto& sc : scalars) {
    if (is_control(sc.cp)) return std::nullopt;
  }
  // Cuts at the byte offset of scalar 120, which keeps exactly 120 whole scalars whatever their
  // byte lengths.
  if (scalars.size() > 120) cleaned.resize(scalars[120].at);
  return cleaned;
}

bool is_plausible_email(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
  if (at == 0) return false;
  const auto domain = text.substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string_view::npos) return false;
  for (const auto& sc : decode(text)) {
    if (is_unicode_space(sc.cp) || is_control(sc.cp) || sc.cp == ',' || sc.cp == '<' || sc.cp == '>') return false;
  }
  return true;
}

bool is_noreply_address(std::string_view address) {
  const auto at = address.find('@');
  std::string local;
  // Separators are dropped before comparing, so "No-Reply@", "no.reply@" and "no_reply@" all
  // become "noreply". Without an "@" the whole text is compared.
  for (char c : ascii_lower(address.substr(0, at))) {
    if (c != '-' && c != '.' && c != '_') local += c;
  }
  static constexpr std::array<std::string_view, 10> words = {
      "noreply", "donotreply", "nepasrepondre", "mailerdaemon", "postmaster",
      "bounce",  "bounces",    "notification",  "notifications", "noreponse"};
  for (auto w : words) {
    if (local == w) return true;
    // Accepts a tagged form such as "postmaster+x" but not a longer word that merely begins the
    // same way.
    if (local.size() > w.size() && local.compare(0, w.size(), w) == 0 && local[w.size()] == '+') return true;
  }
  return local.starts_with("noreply") || local.starts_with("bounce");
}

std::string format_name_address(std::string_view address, std::optional<std::string_view> name) {
  auto cleaned = clean_display_name(name, address);
  if (!cleaned) return std::string(address);
  for (auto& c : *cleaned) {
    // These characters have a meaning in an address list. Turned into spaces and collapsed, "Doe,
    // Ann" becomes "Doe Ann".
    if (c == '"' || c == ',' || c == ';' || c == '<' || c == '>') c = ' ';
  }
  return collapse_spaces(*cleaned) + " <" + std::string(address) + ">";
}

}  // namespace kelv::core::mail::security
