/*
 * Turns text into soft-wrapped lines and back, line by line on LF-only text. The encoder takes off
 * the quote marks, wraps the words and puts the marks back on each output line, with a trailing
 * space as the sign that the paragraph goes on. The decoder gathers such lines as one open
 * paragraph until a line without that space, or of another quote depth, ends it.
 */
#include "base/text/flowed.h"

#include <vector>

#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

// Compared with a strict less-than and without the word's trailing space, so prefix and text reach
// at most 76 characters before stuffing, unless a single word is longer.
constexpr std::size_t kWidthLimit = 77;

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string_view> split_lf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::size_t quote_depth(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '>') ++n;
  return n;
}

std::string_view trim_trailing_spaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool needs_stuffing(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '>' || line.starts_with("From "));
}

}  // namespace

std::string quoted_line(std::size_t depth, std::string_view text) {
  if (depth == 0) return std::string(text);
  std::string out(depth, '>');
  out += ' ';
  out += text;
  return out;
}

std::string flowed_encode(std::string_view text) {
  const std::string normalized = crlf_to_lf(text);
  std::vector<std::string> out;
  for (std::string_view line : split_lf(normalized)) {
    // The signature separator ends in a space yet is no soft break, so it bypasses the trimming
    // below; a bare "--" is brought to the same form.
    if (line == "--" || line == "-- ") {
      out.emplace_back("-- ");
      continue;
    }
    std::string prefix;
    const std::size_t depth = quote_depth(line);
    if (depth > 0) {
      line.remove_prefix(depth);
      if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      prefix.assign(depth, '>');
      prefix += ' ';
    }
    const std::string_view content = trim_trailing_spaces(line);
    // Words keep their trailing space; a run of spaces gives one-space words.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (content[i] == ' ') {
        words.push_back(content.substr(start, i + 1 - start));
        start = i + 1;
      }
    }
    if (start < content.size()) words.push_back(content.substr(start));

    const std::size_t prefix_width = char_count(prefix);
    std::vector<std::string> lines;
    std::string current;
    std::size_t current_width = 0;
    for (std::string_view word : words) {
      const std::size_t word_width = char_count(trim_trailing_spaces(word));
      // With the prefix "> " (2) and 70 characters gathered, a 4-character word fits (76) and a
      // 5-character one wraps (77). An empty line takes any word, so an overlong one is never
      // split.
      if (current.empty() || prefix_width + current_width + word_width < kWidthLimit) {
        current += word;
        current_width += char_count(word);
      } else {
        lines.push_back(std::move(current));
        current.assign(word);
        current_width = char_count(word);
      }
    }
    lines.push_back(std::move(current));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string& l = lines[i];
      // Only the last line loses its trailing spaces, which makes it a hard break; the others need
      // theirs as the soft-break mark.
      if (i + 1 < lines.size()) {
        if (l.empty() || l.back() != ' ') l += ' ';
      } else {
        while (!l.empty() && l.back() == ' ') l.pop_back();
      }
      // Wrapping can bring a word with ">" to the front of a line, where it would read as a quote
      // mark. Quoted lines already have the space of their prefix.
      if (prefix.empty() && needs_stuffing(l)) l.insert(l.begin(), ' ');
      out.push_back(prefix + l);
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += out[i];
  }
  return joined;
}

std::string flowed_decode(std::string_view text, bool delsp) {
  const std::string normalized = crlf_to_lf(text);
  std::vector<std::string> emitted;
  bool open = false;
  std::size_t open_depth = 0;
  std::string open_text;
  for (std::string_view line : split_lf(normalized)) {
    // Depth is counted before the stuffing space goes, so " >x" is text at depth 0 and not a
    // quote.
    const std::size_t depth = quote_depth(line);
    line.remove_prefix(depth);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const bool flowed = !line.empty() && line.back() == ' ' && line != "-- ";
    if (flowed && delsp) line.remove_suffix(1);
    // A change of depth ends the paragraph even after a soft break, so text of two quote levels is
    // not merged.
    if (open && open_depth != depth) {
      emitted.push_back(quoted_line(open_depth, open_text));
      open = false;
      open_text.clear();
    }
    if (open) {
      open_text += line;
      if (!flowed) {
        emitted.push_back(quoted_line(open_depth, open_text));
        open = false;
        open_text.clear();
      }
    } else if (flowed) {
      open = true;
      open_depth = depth;
      open_text.assign(line);
    } else {
      emitted.push_back(quoted_line(depth, line));
    }
  }
  // A soft break on the very last line leaves a paragraph open, which is emitted here.
  if (open) emitted.push_back(quoted_line(open_depth, open_text));
  std::string joined;
  for (std::size_t i = 0; i < emitted.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += emitted[i];
  }
  return joined;
}

}  // namespace kelv::base::text
