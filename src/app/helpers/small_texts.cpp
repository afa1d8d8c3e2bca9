/*
 * Scans texts as views and copies only the result, so the strings returned do not depend on the
 * argument's lifetime. Searches for a line or a word run from the front and stop at the first hit.
 * Length limits go through char_count and first_chars, not through byte sizes. The outcome name is
 * the one result that is a view, and it points to static text.
 */
#include "app/helpers/small_texts.h"


#include "app/helpers/file_names.h"
#include "app/helpers/trim.h"
#include "core/mail/pop3/entries.h"
#include "base/text/unicode.h"

namespace kelv::app::helpers {

namespace text = base::text;

namespace {

// Calls fn on each line of text cut at "\n" (with "\r\n" and a lone "\r"
// read as line ends); stops when fn returns true.
template <class Fn>
void for_each_line(std::string_view t, Fn fn) {
  std::size_t start = 0;
  // The bound includes t.size(), so an empty text still gives fn one empty line, as does the end
  // of a text that closes with a line end.
  while (start <= t.size()) {
    std::size_t end = t.find_first_of("\r\n", start);
    const std::size_t stop = end == std::string_view::npos ? t.size() : end;
    if (fn(t.substr(start, stop - start))) return;
    if (end == std::string_view::npos) return;
    start = end + 1;
    // Steps over the "\n" of a "\r\n" pair, so that "a\r\nb" gives two lines and not an empty one
    // between them.
    if (t[end] == '\r' && start < t.size() && t[start] == '\n') ++start;
  }
}

}  // namespace

std::string draft_preview(std::string_view t) {
  std::string result;
  for_each_line(t, [&](std::string_view line) {
    const auto trimmed = trim_whitespace(line);
    if (trimmed.empty() || trimmed.front() == '>') return false;
    if (text::char_count(trimmed) <= 120) {
      result = std::string(trimmed);
    } else {
      // 119 characters and the ellipsis make 120, the same limit as for an uncut line.
      result = std::string(first_chars(trimmed, 119)) + "\u2026";
    }
    return true;
  });
  return result;
}

std::string first_line_cut(std::string_view t) {
  auto nl = t.find('\n');
  std::string_view line = nl == std::string_view::npos ? t : t.substr(0, nl);
  // A "\r" is dropped only directly before the "\n"; one that stands alone does not end the line
  // here, unlike in draft_preview.
  if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(first_chars(line, 120));
}

std::string natural_list_text(const std::vector<std::string>& items, std::string_view word) {
  if (items.empty()) return {};
  if (items.size() == 1) return items.front();
  std::string out;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  out += ' ';
  out.append(word);
  out += ' ';
  out += items.back();
  return out;
}

std::string pair_key(std::string_view a, std::string_view b) {
  std::string key(a);
  // The NUL keeps ("ab", "c") and ("a", "bc") apart, as long as the first part holds no NUL
  // itself. It must be appended as a character: as the literal "\0" it would count as an empty
  // string and add nothing.
  key += '\0';
  key.append(b);
  return key;
}

std::optional<std::pair<std::uint32_t, std::string>> parse_uidl_line(std::string_view line) {
  // The POP3 reader's own rule, so that the two can never read a listing
  // line differently.
  auto entry = core::mail::pop3::parse_uidl_line(line);
  if (!entry) return std::nullopt;
  return std::pair<std::uint32_t, std::string>(entry->number, std::move(entry->uidl));
}

bool says_something(std::string_view line) {
  // Length alone is enough, so six exclamation marks pass without a letter.
  if (text::char_count(line) > 5) return true;
  std::size_t pos = 0;
  int letters_or_digits = 0;
  while (pos < line.size()) {
    const char32_t c = text::next_code_point(line, pos);
    if (text::is_numeric(c)) return true;
    // A numeric character has already returned, so only letters are counted: "a-b" has 2 and
    // fails, "a-bc" has 3 and passes.
    if (text::is_alphabetic(c)) ++letters_or_digits;
  }
  return letters_or_digits > 2;
}

std::optional<std::string> first_meaningful_line(std::string_view t) {
  std::optional<std::string> found;
  std::size_t start = 0;
  while (start <= t.size()) {
    const auto nl = t.find('\n', start);
    std::string_view line = t.substr(start, nl == std::string_view::npos ? t.npos : nl - start);
    while (!line.empty() && line.front() == '>') line.remove_prefix(1);
    // Markers come off once, before the trim, so "> > text" becomes "> text"; strip_quote_markers
    // repeats both steps and would leave "text". The trim also removes the "\r" of a "\r\n".
    line = trim_whitespace(line);
    if (says_something(line)) return std::string(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return found;
}

std::string strip_quote_markers(std::string_view t) {
  for (;;) {
    const std::string_view rest = trim_start_whitespace(t);
    if (rest.empty() || rest.front() != '>') break;
    t = rest.substr(1);
  }
  // The loop leaves t untrimmed when no further marker follows, so the white space after the last
  // ">" goes here.
  return std::string(trim_whitespace(t));
}

std::optional<std::string> first_address_in_text(const std::optional<std::string>& t) {
  if (!t) return std::nullopt;
  const std::string_view s = *t;
  // Only the first "<" and the first ">" after it are tried. When they enclose no "@", the search
  // goes on word by word over the whole text.
  if (const auto open = s.find('<'); open != std::string_view::npos) {
    if (const auto close = s.find('>', open + 1); close != std::string_view::npos) {
      const auto inside = trim_whitespace(s.substr(open + 1, close - open - 1));
      if (inside.find('@') != std::string_view::npos) return std::string(inside);
    }
  }
  // Words are cut at white space of any script.
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    bool blank = false;
    while (pos < s.size()) {
      // Looks ahead with a copy of the position, so that the blank ending a word stays out of it.
      std::size_t next = pos;
      blank = text::is_white_space(text::next_code_point(s, next));
      if (blank) break;
      pos = next;
    }
    const std::string_view word = s.substr(start, pos - start);
    // Steps over the blank by its full length in bytes. Without this the next pass would stop at
    // the same blank and the outer loop would never end.
    if (blank) text::next_code_point(s, pos);
    if (word.find('@') != std::string_view::npos) return std::string(trim_either_char(word));
  }
  return std::nullopt;
}

std::string_view sent_copy_outcome_name(core::records::SentCopyOutcome outcome) {
  // Indexed by the enumerator's value, so the names must keep the order of SentCopyOutcome.
  static constexpr std::string_view kNames[] = {"Saved", "ProviderSaves", "AlreadyPresent", "NoSentFolder", "Failed",
                                                "Local"};
  const auto i = static_cast<std::size_t>(outcome);
  // A value outside the table, even a negative one made huge by the cast, reads as "Failed".
  return i < std::size(kNames) ? kNames[i] : std::string_view("Failed");
}

}  // namespace kelv::app::helpers
