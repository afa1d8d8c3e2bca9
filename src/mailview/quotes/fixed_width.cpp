/*
 * Cuts the head of a body into lines and puts them through three independent tests: patch, aligned
 * columns, drawing. The first that succeeds settles the answer. The tests share nothing but the
 * vector of lines, whose views point into the caller's text.
 */
#include "mailview/quotes/fixed_width.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kelv::mailview::quotes {
namespace {

// Only the first lines are read: the beginning of a body tells its kind.
constexpr std::size_t kLinesRead = 2000;

std::vector<std::string_view> first_lines(std::string_view text) {
  // "a\n" gives "a" and an empty line, and an empty text gives one empty line.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size() && out.size() < kLinesRead) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A carriage return left here would make is_diffstat_line refuse the histogram of a CRLF body.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

bool is_hunk_header(std::string_view l) { return l.starts_with("@@ -") && l.find(" @@", 4) != std::string_view::npos; }

// " src/file.c | 12 ++++----" or " 3 files changed, 10 insertions(+)".
bool is_diffstat_line(std::string_view l) {
  const auto bar = l.find(" | ");
  if (bar == std::string_view::npos || bar == 0) {
    return l.find(" changed, ") != std::string_view::npos &&
           (l.find("insertion") != std::string_view::npos || l.find("deletion") != std::string_view::npos);
  }
  std::string_view rest = l.substr(bar + 3);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // In " src/file.c | 12 ++++----" two digits are removed and " ++++----" passes; "a | 12 apples"
  // fails on its letters.
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return rest.starts_with("Bin ");
  rest.remove_prefix(digits);
  return rest.empty() || rest.find_first_not_of(" +-") == std::string_view::npos;
}

bool is_patch(const std::vector<std::string_view>& lines) {
  int hunks = 0, stats = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto l = lines[i];
    if (l.starts_with("diff --git ") || l.starts_with("Index: ")) return true;
    if (l.starts_with("--- ") && i + 1 < lines.size() && lines[i + 1].starts_with("+++ ")) return true;
    if (is_hunk_header(l)) ++hunks;
    if (is_diffstat_line(l)) ++stats;
  }
  // One diffstat line proves little, since "total | 12" in ordinary text reads as one, so two are
  // needed.
  return hunks > 0 || stats >= 2;
}

// Columns: the start positions of the words that follow a run of two spaces
// or more (or a tab) inside a line.
std::vector<std::size_t> column_starts(std::string_view l) {
  std::vector<std::size_t> out;
  const auto first = l.find_first_not_of(" \t");
  if (first == std::string_view::npos) return out;
  // Indentation is skipped by starting at `first`. In "ab  cd" the gap is met at 2 and 4 is
  // recorded. Positions are byte offsets, a tab counting as one.
  for (std::size_t i = first; i + 2 < l.size(); ++i) {
    if (l[i] == '\t' || (l[i] == ' ' && l[i + 1] == ' ')) {
      std::size_t j = i;
      while (j < l.size() && (l[j] == ' ' || l[j] == '\t')) ++j;
      if (j < l.size()) out.push_back(j);
      i = j;
    }
  }
  return out;
}

// Three lines in a row or more whose inner columns start at shared
// positions.
bool has_aligned_columns(const std::vector<std::string_view>& lines) {
  int run = 0;
  std::vector<std::size_t> previous;
  for (const auto l : lines) {
    const auto cols = column_starts(l);
    bool shares = false;
    for (std::size_t c : cols) shares = shares || std::find(previous.begin(), previous.end(), c) != previous.end();
    // Only the line just above is compared, so starts {10, 20}, {20, 30}, {30} make a run of three
    // with no position common to all. Columns that match nothing begin a new run at 1.
    run = cols.empty() ? 0 : (shares ? run + 1 : 1);
    if (run >= 3) return true;
    previous = cols;
  }
  return false;
}

// Box drawing: "+----+" rules, "|" column walls on several lines, or the
// Unicode box-drawing block.
bool has_drawing(const std::vector<std::string_view>& lines) {
  int rules = 0, walls = 0;
  for (const auto l : lines) {
    // In UTF-8, U+2500 to U+257F all begin with one of these two byte pairs, so a single such
    // character is enough.
    if (l.find("\xe2\x94") != std::string_view::npos || l.find("\xe2\x95") != std::string_view::npos) return true;
    if (l.find("+---") != std::string_view::npos || l.find("---+") != std::string_view::npos) ++rules;
    const auto first = l.find_first_not_of(' ');
    if (first != std::string_view::npos && l[first] == '|' && std::count(l.begin(), l.end(), '|') >= 2) ++walls;
  }
  // ASCII signs are weaker evidence and must add up: a lone rule or two walls without a rule are
  // not enough.
  return rules >= 2 || (rules >= 1 && walls >= 2) || walls >= 3;
}

}  // namespace

bool wants_fixed_width(std::string_view text) {
  const auto lines = first_lines(text);
  return is_patch(lines) || has_aligned_columns(lines) || has_drawing(lines);
}

}  // namespace kelv::mailview::quotes
