#include "base/text/header_text.h"

#include <algorithm>

#include "base/text/base64.h"
#include "base/text/charsets.h"
#include "base/text/header_walk.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool ascii_icontains(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > hay.size()) return false;
  const std::size_t last = hay.size() - needle.size();
  // A byte of the needle that is no letter has one case: memchr finds its
  // places alone, and such bytes ("/", ".", digits) are far rarer in mail
  // than the letters a needle starts with. The last one is taken.
  std::size_t k = needle.size();
  for (std::size_t i = needle.size(); i-- > 0;) {
    const char x = needle[i];
    if (!((x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'))) {
      k = i;
      break;
    }
  }
  if (k < needle.size()) {
    for (std::size_t at = hay.find(needle[k], k); at != std::string_view::npos && at - k <= last;
         at = hay.find(needle[k], at + 1))
      if (ascii_iequals(hay.substr(at - k, needle.size()), needle)) return true;
    return false;
  }
  const char c = needle.front();
  const char lo = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  const char up = lo >= 'a' && lo <= 'z' ? static_cast<char>(lo - 32) : lo;
  const std::string_view rest = needle.substr(1);
  // The next place of each case of the first byte, found with memchr.
  std::size_t a = hay.find(lo), b = up == lo ? std::string_view::npos : hay.find(up);
  while (true) {
    const std::size_t at = std::min(a, b);
    if (at == std::string_view::npos || at > last) return false;
    if (ascii_iequals(hay.substr(at + 1, rest.size()), rest)) return true;
    if (at == a) a = hay.find(lo, at + 1);
    else b = hay.find(up, at + 1);
  }
}

std::vector<std::string> raw_header_values(std::string_view raw_headers, std::string_view name) {
  const std::string text = utf8_lossy_decoder(raw_headers);
  std::vector<std::string> out;
  for_each_header(text, [&](std::string_view n, std::string_view v) {
    if (ascii_iequals(n, name)) out.emplace_back(trim_ascii_space(v));
  });
  return out;
}

std::string header_value(std::string_view raw_headers, std::string_view name) {
  const std::string text = utf8_lossy_decoder(raw_headers);
  std::string result;
  bool found = false;
  for_each_header(text, [&](std::string_view n, std::string_view v) {
    if (found || !ascii_iequals(n, name)) return;
    found = true;
    result = joined_value_lines(v);
  });
  return result;
}

std::string header_encode_word(std::string_view text) {
  bool printable = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) {
      printable = false;
      break;
    }
  }
  if (printable) return std::string(text);
  return "=?UTF-8?B?" + base64_encode(text) + "?=";
}

std::string strip_angle_brackets(std::string_view text) {
  // Every White_Space character counts: a no-break or em space pasted
  // around an identifier must not make a second stored form of it.
  text = trim_unicode_space(text);
  while (!text.empty() && text.front() == '<') text.remove_prefix(1);
  while (!text.empty() && text.back() == '>') text.remove_suffix(1);
  return std::string(trim_unicode_space(text));
}

std::optional<std::string> bracket_message_id(std::string_view text) {
  std::string inner = strip_angle_brackets(text);
  if (inner.empty()) return std::nullopt;
  return "<" + inner + ">";
}

bool is_dkim_signature_name(std::string_view name) { return ascii_iequals(name, "DKIM-Signature"); }

}  // namespace kelv::base::text
