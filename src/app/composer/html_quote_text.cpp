/*
 * Turns HTML into plain text in one forward scan followed by a pass over the lines. At each
 * position the scan takes a character reference, a comment or tag, or a single code point, and
 * appends what it yields to one growing string. The end of that string decides whether another
 * space or line break is still wanted, so no tree is built and nesting is not tracked. The closing
 * pass trims the lines and merges the blank ones the scan could not settle.
 */
#include "app/composer/html_quote_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/text/index_text.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace text = base::text;

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_alpha(c) || (c >= '0' && c <= '9'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names are compared with their case as written, so a name in capitals is not found here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kNamed{{
    {"lt", "<"},          {"gt", ">"},          {"amp", "&"},         {"#39", "'"},
    {"quot", "\""},       {"apos", "'"},        {"nbsp", " "},        {"euro", "\u20ac"},
    {"ecirc", "\u00ea"},  {"laquo", "\u00ab"},  {"raquo", "\u00bb"},  {"lsquo", "\u2018"},
    {"rsquo", "\u2019"},  {"ndash", "\u2013"},  {"mdash", "\u2014"},  {"eacute", "\u00e9"},
    {"egrave", "\u00e8"}, {"agrave", "\u00e0"}, {"ccedil", "\u00e7"}, {"hellip", "\u2026"},
}};

// What the tokeniser makes of references to 0x80 to 0x9F: the characters
// of windows-1252 at those bytes (0 where that code page has none).
constexpr std::array<char32_t, 32> kC1{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Controls other than the white space ones: nothing a quote should carry.
bool dropped_control(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_block(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kBlocks{"p",  "div", "table", "blockquote", "br",
                                                             "tr", "li",  "ul",    "ol",         "h1",
                                                             "h2", "h3",  "h4",    "h5",         "h6"};
  for (auto b : kBlocks)
    if (b == name) return true;
  return false;
}

// Expects a lower-cased name. The length test makes reading name[1] valid and keeps out longer
// names such as "h10".
bool is_heading_or_paragraph(std::string_view name) {
  return name == "p" || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

bool ends_with_two_line_feeds(const std::string& s) { return s.size() >= 2 && s.ends_with("\n\n"); }

// Keeps at most one blank line between lines, each line trimmed, and the
// whole trimmed.
std::string tidy_lines(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  // Set after a blank line so that the following ones add nothing: "a\n\n\n b" builds "a\n", then
  // one "\n", then "b\n", and the last trim leaves "a\n\nb".
  bool in_blank_run = false;
  std::size_t start = 0;
  // The "<=" gives the empty piece after a final line feed its own turn; `nl` is then raw.size(),
  // which puts `start` past the end and stops the loop.
  while (start <= raw.size()) {
    auto nl = raw.find('\n', start);
    if (nl == std::string::npos) nl = raw.size();
    std::string_view line(raw.data() + start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim_unicode_space(line);
    if (!line.empty()) {
      out.append(line);
      out += '\n';
      in_blank_run = false;
    } else if (!in_blank_run) {
      if (!out.empty()) out += '\n';
      in_blank_run = true;
    }
    start = nl + 1;
  }
  return std::string(text::trim_unicode_space(out));
}

}  // namespace

std::string html_quote_text(std::string_view html) {
  // Only ASCII letters change, one byte for one byte, so an offset found in `lower` is valid in
  // `html` too. Names and end tags are matched in `lower`, while text is copied from `html` with
  // its case intact.
  std::string lower(html);
  for (auto& c : lower) c = ascii_lower(c);
  std::string out;
  out.reserve(html.size() / 2);

  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      const auto semi = html.find(';', i + 1);
      // Limits the name to nine characters, so an "&" in prose is not paired with a distant ";".
      // When nothing below recognises the name, the "&" falls through and is copied as ordinary
      // text.
      if (semi != std::string_view::npos && semi - i <= 10) {
        const auto name = html.substr(i + 1, semi - i - 1);
        std::optional<std::string_view> named;
        for (const auto& [k, v] : kNamed) {
          if (k == name) named = v;
        }
        if (named) {
          out.append(*named);
          i = semi + 1;
          continue;
        }
        if (auto value = text::numeric_reference_value(name)) {
          char32_t cp = *value;
          // Example: 146 is 0x92, index 18 of the table, which gives U+2019, the right single
          // quote. An empty slot gives 0, and the test below then adds nothing, though the
          // reference is still consumed.
          if (cp >= 0x80 && cp <= 0x9F) cp = kC1[cp - 0x80];
          if (cp == 0xA0) out += ' ';
          else if (cp != 0 && !dropped_control(cp)) text::append_utf8(out, cp);
          i = semi + 1;
          continue;
        }
      }
    }
    // A tag opens only as an HTML tokeniser opens one; a "<" before a space,
    // a digit or "=" is a comparison sign and stays text.
    if (c == '<' && i + 1 < html.size() &&
        (ascii_alpha(html[i + 1]) || html[i + 1] == '/' || html[i + 1] == '!' || html[i + 1] == '?')) {
      std::size_t close;
      if (html.substr(i, 4) == "<!--") {
        // A comment runs to "-->", whatever ">" it holds.
        const auto end = html.find("-->", i + 4);
        // Without an end marker the rest of the input belongs to the comment, so the scan stops
        // and keeps the text gathered so far.
        if (end == std::string_view::npos) break;
        i = end + 3;
        continue;
      }
      close = html.find('>', i + 1);
      if (close == std::string_view::npos) break;
      const bool closing = html[i + 1] == '/';
      std::size_t n = i + 1;
      while (n < close && html[n] == '/') ++n;
      while (n < close && text::is_white_space(static_cast<unsigned char>(html[n]))) ++n;
      const std::size_t name_start = n;
      while (n < close && ascii_alnum(html[n])) ++n;
      // Empty for a doctype or a processing instruction, which matches no case below and is simply
      // skipped up to its ">".
      const std::string_view name = std::string_view(lower).substr(name_start, n - name_start);
      std::size_t next = close + 1;
      if (is_block(name)) {
        // Two line feeds already make a blank line, so further block tags add nothing.
        // "<p>a</p><p>b</p>" gives "a\n\n" at the first closing tag, and the second opening tag
        // leaves it alone. "<div>a</div><div>b</div>" gives only "a\nb", because a div just makes
        // sure the line has ended, whereas "br" adds a line feed even after another one.
        if (!ends_with_two_line_feeds(out)) {
          if (name == "br" || (!out.empty() && out.back() != '\n')) out += '\n';
          if (closing && is_heading_or_paragraph(name) && !out.empty() &&
              (out.size() == 1 || !ends_with_two_line_feeds(out)))
            out += '\n';
        }
      } else if (!closing && (name == "head" || name == "style" || name == "script")) {
        // The content must be jumped over here, or style rules and script code would be scanned as
        // text. If the end tag is missing, everything after the opening tag is left out.
        const auto end_tag = lower.find("</" + std::string(name), close);
        if (end_tag == std::string::npos) break;
        const auto end_close = html.find('>', end_tag);
        if (end_close == std::string_view::npos) break;
        next = end_close + 1;
      }
      i = next;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = text::next_code_point(html, i);
    if (text::is_white_space(cp)) {
      // A run of white space becomes one space, and none is added at the start of the text or of a
      // line. Source line feeds count as white space here, so only tags and numeric references
      // produce line breaks.
      if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
    } else if (!dropped_control(cp)) {
      out.append(html.substr(start, i - start));
    }
  }
  // Still needed after the scan: a space may stand before a line break, and a referenced no-break
  // space can leave a line that only looks empty.
  return tidy_lines(out);
}

}  // namespace kelv::app::composer
