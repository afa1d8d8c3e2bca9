/*
 * Builds the plain text of a message digest and prepares the message ids that go into it.
 * digest_text writes an optional preamble, a line of 70 hyphens, the entries with lines of 30
 * hyphens between them, and a closing trailer. Header values are folded to one line, and bodies
 * have their line ends unified. Body lines that look like a separator are shifted by a space, so
 * that they are not mistaken for the digest's own. references_tail is independent of this and
 * turns raw reference headers into a bounded list of bracketed ids.
 */
#include "base/text/digest.h"

#include <algorithm>

#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

// Splits at Unicode white space and never yields an empty word. The results are views into `s`,
// which must outlive them.
std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < s.size()) {
    // next_code_point moves pos past the character, so its start is saved first; a word ends there
    // and not after the space.
    const std::size_t start = pos;
    const char32_t c = next_code_point(s, pos);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos) out.push_back(s.substr(word_start, start - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  if (word_start != std::string_view::npos) out.push_back(s.substr(word_start));
  return out;
}

std::string_view trim_end_white(std::string_view s, bool bom_too) {
  while (!s.empty()) {
    // Steps back over continuation bytes to the lead byte, so that a multi-byte space is removed
    // whole: for "x" followed by C2 A0, b goes from 2 to 1.
    std::size_t b = s.size() - 1;
    while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    std::size_t p = b;
    const char32_t c = next_code_point(s, p);
    if (!is_white_space(c) && !(bom_too && c == 0xFEFF)) break;
    s = s.substr(0, b);
  }
  return s;
}

// The lengths cover the 30 and 70 hyphens that digest_text writes. Trailing white space and byte
// order marks are ignored, and an empty line has length 0 and does not match.
bool is_separator_like(std::string_view line) {
  const std::string_view t = trim_end_white(line, true);
  if (t.find_first_not_of('-') != std::string_view::npos) return false;
  return t.size() == 30 || (t.size() >= 60 && t.size() <= 80);
}

}  // namespace

std::string digest_body_text(std::string_view text) {
  text = trim_end_white(text, false);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t pos = 0;
  bool first = true;
  // Runs once even for empty text. The line end is written before each line but the first, so the
  // result gains no newline at its end.
  while (true) {
    std::size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!first) out += '\n';
    first = false;
    if (is_separator_like(line)) out += ' ';
    out += line;
    if (end == std::string_view::npos) break;
    // CRLF counts as one line end, a lone CR or LF as one each: "a\r\rb" keeps its empty line.
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return out;
}

// Line breaks are white space too, so a folded header such as "a\r\n b" becomes "a b" and stays on
// one line.
std::string fold_header_value(std::string_view text) {
  std::string out;
  for (auto w : split_white(text)) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Accepts an id with or without brackets, or with too many: "a@b" and "<<a@b>" both give "<a@b>".
// Brackets or white space left inside, or nothing left at all, give no id.
std::optional<std::string> bracket_bare_id(std::string_view text) {
  text = trim_unicode_space(text);
  while (!text.empty() && (text.front() == '<' || text.front() == '>')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '<' || text.back() == '>')) text.remove_suffix(1);
  if (text.empty() || text.find_first_of("<>") != std::string_view::npos) return std::nullopt;
  for (char32_t c : code_points(text)) {
    if (is_white_space(c)) return std::nullopt;
  }
  return "<" + std::string(text) + ">";
}

std::vector<std::string> references_tail(std::string_view references, std::string_view in_reply_to) {
  auto ids_of = [](std::string_view header) {
    // Ids are written "<...>"; a bare id without brackets stands alone.
    std::vector<std::string> ids;
    std::size_t pos = 0;
    while (pos < header.size()) {
      const std::size_t lt = header.find('<', pos);
      if (lt == std::string_view::npos) {
        for (auto w : split_white(header.substr(pos))) {
          if (auto b = bracket_bare_id(w)) ids.push_back(std::move(*b));
        }
        break;
      }
      // Words standing before the next "<" are ids of their own, so "x@y <a@b>" gives two.
      for (auto w : split_white(header.substr(pos, lt - pos))) {
        if (auto b = bracket_bare_id(w)) ids.push_back(std::move(*b));
      }
      const std::size_t gt = header.find('>', lt);
      // An unclosed "<" takes the rest of the header. The end always lies beyond lt, so the loop
      // moves on.
      const std::size_t end = gt == std::string_view::npos ? header.size() : gt + 1;
      if (auto b = bracket_bare_id(header.substr(lt, end - lt))) ids.push_back(std::move(*b));
      pos = end;
    }
    return ids;
  };
  std::vector<std::string> ids = ids_of(references);
  // In-Reply-To is consulted only when References yields no usable id; the two are never mixed.
  if (ids.empty()) ids = ids_of(in_reply_to);
  // Keeps the last fifty in their written order and drops those at the front.
  if (ids.size() > 50) ids.erase(ids.begin(), ids.end() - 50);
  return ids;
}

std::string digest_text(const std::optional<std::string>& preamble, const std::vector<DigestEntry>& entries) {
  std::string out;
  // A preamble of nothing but white space is treated as absent, leaving no blank lines before the
  // first separator.
  if (preamble && !trim_unicode_space(*preamble).empty()) {
    out += digest_body_text(*preamble);
    out += "\n\n";
  }
  out += std::string(70, '-');
  out += "\n\n";
  // Entries beyond the limit are left out, and the text does not mention them.
  const std::size_t count = std::min(entries.size(), kMaxDigestParts);
  for (std::size_t i = 0; i < count; ++i) {
    const DigestEntry& e = entries[i];
    if (i > 0) {
      out += "\n\n";
      out += std::string(30, '-');
      out += "\n\n";
    }
    // "From" is always present, with "?" for an unknown sender, while the other headers are
    // omitted when they have no value.
    out += "From: " + (e.from ? fold_header_value(*e.from) : std::string("?")) + "\n";
    if (e.date) out += "Date: " + fold_header_value(*e.date) + "\n";
    if (e.subject) out += "Subject: " + fold_header_value(*e.subject) + "\n";
    if (e.message_id) out += "Message-ID: " + *e.message_id + "\n";
    if (!e.references.empty()) {
      out += "References:";
      for (const auto& r : e.references) out += " " + r;
      out += "\n";
    }
    // The empty line separates the entry's headers from its body.
    out += "\n";
    out += digest_body_text(e.body);
  }
  out += "\n\n";
  out += std::string(30, '-');
  out += "\n\nEnd of Digest\n**************\n";
  return out;
}

}  // namespace kelv::base::text
