#include "mailview/page/css.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "base/text/encoding.h"

namespace kelv::mailview::page {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'f'); }


// CSS escapes decoded and comments removed, so that "u\72l(" or
// "expr/**/ession(" are seen for what the style engine would read.
std::string normalise(std::string_view css) {
  // Most styles hold neither: nothing to decode or remove.
  if (css.find('\\') == std::string_view::npos && css.find("/*") == std::string_view::npos) return std::string(css);
  std::string out;
  out.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    const char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const auto end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      continue;
    }
    if (c == '\\' && i + 1 < css.size()) {
      if (is_hex(css[i + 1])) {
        char32_t cp = 0;
        std::size_t j = i + 1;
        for (int n = 0; n < 6 && j < css.size() && is_hex(css[j]); ++n, ++j) {
          const char h = lower(css[j]);
          cp = cp * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
        }
        if (j < css.size() && (css[j] == ' ' || css[j] == '\t' || css[j] == '\n')) ++j;
        // CSS reads an escaped NUL as U+FFFD.
        base::text::append_utf8(out, cp == 0 ? char32_t{0xFFFD} : cp);
        i = j;
      } else if (css[i + 1] == '\n') {
        i += 2;
      } else {
        out += css[i + 1];
        i += 2;
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

std::string url_scheme_view(std::string_view url) {
  std::string out;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20) continue;
    out += lower(c);
  }
  return out;
}

// Read as url_scheme_view would show it (controls and spaces skipped, lower
// case), without building that text: the scheme is all that is needed.
UrlKind classify_url(std::string_view url) {
  std::array<char, 8> scheme{};  // enough for the longest scheme compared
  std::size_t k = 0;             // significant characters read
  bool valid = true;             // only scheme characters so far
  char first = 0;
  for (char raw : url) {
    if (static_cast<unsigned char>(raw) <= 0x20) continue;
    const char c = lower(raw);
    if (k == 1 && (first == '/' || first == '\\')) {
      // "//", "\\\\", "/\\" and "\\/" start a remote address.
      if (c == '/' || c == '\\') return UrlKind::Remote;
      // A ':' after a path character is not a scheme.
      if (first == '/') return UrlKind::Local;
    }
    if (k == 0) first = c;
    if (c == ':') {
      if (k == 0) return UrlKind::Local;
      if (!valid) return UrlKind::Unsafe;
      if (k <= scheme.size()) {
        const std::string_view name(scheme.data(), k);
        if (name == "data" || name == "cid") return UrlKind::Local;
        if (name == "http" || name == "https" || name == "ftp") return UrlKind::Remote;
      }
      return UrlKind::Unsafe;
    }
    if (c == '/' && k == 0) {
      k = 1;
      continue;
    }
    // A ':' after a path, query or fragment character is not a scheme.
    if (c == '/' || c == '?' || c == '#') return UrlKind::Local;
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) valid = false;
    if (k < scheme.size()) scheme[k] = c;
    ++k;
  }
  return UrlKind::Local;
}

std::string without_userinfo(std::string_view url) {
  if (classify_url(url) != UrlKind::Remote) return std::string(url);
  const auto slashes = url.find("//");
  if (slashes == std::string_view::npos) return std::string(url);
  const std::size_t host = slashes + 2;
  const auto end = url.find_first_of("/?#\\", host);
  const std::string_view authority = url.substr(host, end == std::string_view::npos ? std::string_view::npos : end - host);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, host)) + std::string(url.substr(host + at + 1));
}

namespace {

// The index just past the parenthesis that closes the one before `from`,
// quotes and nested parentheses skipped.
std::size_t closing_paren(std::string_view s, std::size_t from) {
  int depth = 1;
  char quote = 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

}  // namespace

std::string sanitize_css(std::string_view css, bool block_remote, bool& blocked) {
  const std::string text = normalise(css);
  std::string out;
  out.reserve(text.size());
  // Words that switch on script or outside loading in some engine; each is
  // turned into a name no engine knows, so the declaration or rule is ignored.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDisabled = {{
      {"expression(", "x-expression("},
      {"behavior", "x-behavior"},
      {"-moz-binding", "x-moz-binding"},
      {"@import", "@x-import"},
      {"javascript:", "x-javascript-"},
  }};
  // Only these letters start a word looked for below; the text between them
  // is copied as it is.
  static constexpr std::array<bool, 256> kStarts = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("-iuebjIUEBJ@")) t[c] = true;
    return t;
  }();
  for (std::size_t i = 0; i < text.size();) {
    if (!kStarts[static_cast<unsigned char>(text[i])]) {
      std::size_t j = i + 1;
      while (j < text.size() && !kStarts[static_cast<unsigned char>(text[j])]) ++j;
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    // Image sets name their addresses as bare strings too: the whole set
    // goes, whatever it holds.
    bool emptied = false;
    for (std::string_view set : {"-webkit-image-set(", "image-set("}) {
      if (starts_with_ci(text, i, set) && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                                      text[i - 1] == '-'))) {
        const std::size_t end = closing_paren(text, i + set.size());
        if (block_remote && text.substr(i, end - i).find("//") != std::string::npos) blocked = true;
        out += "none";
        i = end;
        emptied = true;
        break;
      }
    }
    if (emptied) continue;
    if (starts_with_ci(text, i, "url(")) {
      // The argument: a quoted string or a bare address up to ")".
      std::size_t j = i + 4;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r' ||
                                 text[j] == '\f'))
        ++j;
      std::string value;
      std::size_t end;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        const char q = text[j];
        const auto close = text.find(q, j + 1);
        value = text.substr(j + 1, close == std::string::npos ? std::string::npos : close - j - 1);
        end = close == std::string::npos ? text.size() : text.find(')', close);
      } else {
        end = text.find(')', j);
        value = text.substr(j, end == std::string::npos ? std::string::npos : end - j);
      }
      end = end == std::string::npos ? text.size() : end + 1;
      const UrlKind kind = classify_url(value);
      if (kind == UrlKind::Unsafe || (kind == UrlKind::Remote && block_remote)) {
        if (kind == UrlKind::Remote) blocked = true;
        out += "none";
      } else if (kind == UrlKind::Remote && without_userinfo(value) != value) {
        out += "url(\"" + without_userinfo(value) + "\")";
      } else {
        out.append(text, i, end - i);
      }
      i = end;
      continue;
    }
    bool replaced = false;
    for (const auto& [word, with] : kDisabled) {
      if (starts_with_ci(text, i, word)) {
        out += with;
        i += word.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace kelv::mailview::page
