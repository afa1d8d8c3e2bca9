/*
 * Rewrites body text by lines or by exact substring, with no state between calls. Both signature
 * functions that callers use for display and sending go through normalize_signature, which unifies
 * line ends first because the line splitter knows only LF. Quote removal first looks for the
 * generated quote as exact text, falls back to the ">" marks, and then gives up its own result if
 * a telling piece of the quote survived.
 */
#include "app/composer/body_texts.h"

#include <vector>

#include "app/composer/reply_text.h"
#include "app/helpers/trim.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace text = base::text;

namespace {

// Gives at least one line, even for empty text, and keeps a last empty one: "a\n" becomes "a" and
// "". Joining the lines again therefore restores the text exactly.
std::vector<std::string> split_lines(std::string_view s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto nl = s.find('\n', start);
    lines.emplace_back(s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

// White space before the mark is allowed, so " > text" counts as quoted.
bool is_quoted_line(std::string_view line) {
  const auto t = text::trim_unicode_space(line);
  return !t.empty() && t.front() == '>';
}

bool blank(std::string_view s) { return text::trim_unicode_space(s).empty(); }

// Whether a line of the quote, found again in what is left of the reply,
// shows that the quote is still there: more than five characters, a numeric
// character, or more than two letters or digits ("a-b-c", "Merci"). A short
// line found inside the user's own words leaves the reply as written, never
// cut.
bool telling_quote_line(std::string_view line) {
  if (text::char_count(line) > 5) return true;
  std::size_t pos = 0;
  int letters_or_digits = 0;
  while (pos < line.size()) {
    const char32_t c = text::next_code_point(line, pos);
    if (text::is_numeric(c)) return true;
    if (text::is_alphabetic(c)) ++letters_or_digits;
  }
  return letters_or_digits > 2;
}

std::string without_triple_line_feeds(std::string s) {
  // Each pass drops one line feed and searches again from the start, so four in a row shrink to
  // three and then two: at most one empty line stays between paragraphs.
  for (auto at = s.find("\n\n\n"); at != std::string::npos; at = s.find("\n\n\n")) s.erase(at, 1);
  return std::string(helpers::trim_end_whitespace(s));
}

}  // namespace

std::string unify_line_ends(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      // The LF of a CR LF pair is skipped, or the pair would count as two line ends: "a\r\nb\rc"
      // becomes "a\nb\nc".
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string normalize_signature(std::string_view signature) {
  const auto unified = unify_line_ends(signature);
  auto lines = split_lines(helpers::trim_end_whitespace(unified));
  std::size_t first = 0;
  while (first < lines.size() && blank(lines[first])) ++first;
  if (first < lines.size()) {
    const auto head = helpers::trim_end_whitespace(lines[first]);
    // Only the first line that is not blank can be the delimiter; a later "--" stays part of the
    // signature. "--\n\nMerci" becomes "-- \nMerci", and normalising that again changes nothing.
    if (head == "--" || head == "---") {
      ++first;
      while (first < lines.size() && blank(lines[first])) ++first;
    }
  }
  // Reached by a blank signature and by one that holds only its delimiter.
  if (first >= lines.size()) return {};
  return "-- \n" + join(lines, first);
}

std::string signature_body(std::string_view signature) {
  const auto n = normalize_signature(signature);
  const auto nl = n.find('\n');
  // The first line feed is the delimiter's own, since a normalised signature that is not empty
  // begins with "-- \n".
  return nl == std::string::npos ? std::string() : n.substr(nl + 1);
}

std::string append_signature(std::string_view body, const std::optional<std::string>& signature) {
  if (!signature) return std::string(body);
  const auto n = normalize_signature(*signature);
  if (n.empty()) return std::string(body);
  // The body is not searched for a signature already in it, so pass the text without one; a second
  // call would append it again.
  const auto trimmed = helpers::trim_end_whitespace(body);
  if (blank(trimmed)) return n;
  return std::string(trimmed) + "\n\n" + n;
}

std::optional<std::string> remove_quoted_text(std::string_view body, const std::optional<std::string>& quote) {
  const std::string_view wanted = quote ? text::trim_unicode_space(*quote) : std::string_view();
  std::string rest;
  if (!wanted.empty() && body.find(wanted) != std::string_view::npos) {
    // The quote is compared without its outer white space, so changed blank lines around it do no
    // harm. Only the first copy is taken out.
    const auto at = body.find(wanted);
    rest = std::string(body.substr(0, at)) + std::string(body.substr(at + wanted.size()));
  } else {
    const auto lines = split_lines(body);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (is_quoted_line(lines[i])) continue;
      // A line ending in a colon is dropped only when the very next line is quoted; with a blank
      // line between them it stays.
      const bool attribution =
          helpers::trim_end_whitespace(lines[i]).ends_with(':') && i + 1 < lines.size() && is_quoted_line(lines[i + 1]);
      if (!attribution) kept.push_back(lines[i]);
    }
    rest = join(kept);
  }
  // Taking the quote out can bring the line feeds before and after it together.
  rest = without_triple_line_feeds(std::move(rest));
  // With no generated quote there is nothing to check the result against, so it is never refused.
  if (wanted.empty()) return rest;
  for (const auto& core : unquote_lines(wanted)) {
    // A telling line of the quote still in the reply: the user kept the
    // quote, and the reply is left as they wrote it.
    if (telling_quote_line(core) && rest.find(core) != std::string::npos) return std::nullopt;
  }
  return rest;
}

std::string inline_reply_text(std::string_view body, std::string_view quote) {
  if (quote.empty() || !body.ends_with(quote)) return std::string(body);
  return std::string(body.substr(0, body.size() - quote.size()));
}

std::string toggle_forward_block(std::string_view body, std::string_view block, bool as_attachment) {
  if (as_attachment) {
    // An empty block would be "found" at the end and cause the body to be trimmed; treating it as
    // absent returns the body untouched.
    const auto at = block.empty() ? std::string_view::npos : body.rfind(block);
    if (at == std::string_view::npos) return std::string(body);
    const std::string joined = std::string(body.substr(0, at)) + std::string(body.substr(at + block.size()));
    return std::string(helpers::trim_end_whitespace(joined));
  }
  // Makes switching to inline twice harmless: the second call finds the block and changes nothing.
  if (!block.empty() && body.find(block) != std::string_view::npos) return std::string(body);
  return std::string(helpers::trim_end_whitespace(body)) + std::string(block);
}

std::string body_preview_line(std::string_view text_in, std::size_t max_chars) {
  std::string unified(text_in);
  // Only CR LF is unified here; a lone CR stays inside its line.
  for (auto at = unified.find("\r\n"); at != std::string::npos; at = unified.find("\r\n", at)) unified.erase(at, 1);
  for (const auto& line : split_lines(unified)) {
    const auto t = text::trim_unicode_space(line);
    if (t.empty() || t.front() == '>') continue;
    // A limit of 0 means no limit.
    if (text::char_count(t) <= max_chars || max_chars == 0) return std::string(t);
    std::string out;
    std::size_t pos = 0;
    // Takes one character fewer than the limit to leave room for the ellipsis: with 5, "Bonjour"
    // becomes "Bonj…". Whole code points are copied, so UTF-8 is not cut in the middle.
    for (std::size_t n = 0; n + 1 < max_chars; ++n) {
      const std::size_t start = pos;
      text::next_code_point(t, pos);
      out.append(t.substr(start, pos - start));
    }
    return out + "\u2026";
  }
  return {};
}

}  // namespace kelv::app::composer
