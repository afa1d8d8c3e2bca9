// A fixed regular expression with Unicode semantics (\s, \d and \b over all
// of Unicode, case-insensitive matching by Unicode simple folding, "$" only
// at the very end), compiled once and safe to use from any thread. Matching
// is bounded by a match limit; a search that hits it counts as no match.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace kelv::mailview::quotes {

class Pattern {
 public:
  // Dies with "regex" when the pattern does not compile: patterns here are
  // fixed text of the program.
  explicit Pattern(std::string_view pattern);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool search(std::string_view text) const;
  // The capture groups of the first match (group 0 first); an absent group
  // is nullopt.
  std::optional<std::vector<std::optional<std::string_view>>> captures(std::string_view text) const;
  // Every match replaced by what `replace` makes of its groups.
  template <class F>
  std::string replace_all(std::string_view text, F replace) const;

 private:
  // Offsets of the groups of the first match at or after `from`; empty when none.
  std::vector<std::size_t> match_at(std::string_view text, std::size_t from) const;
  pcre2_real_code_8* code_ = nullptr;
};

template <class F>
std::string Pattern::replace_all(std::string_view text, F replace) const {
  std::string out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto m = match_at(text, pos);
    if (m.empty()) break;
    std::vector<std::optional<std::string_view>> groups;
    for (std::size_t g = 0; g + 1 < m.size(); g += 2)
      groups.push_back(m[g] == std::string::npos ? std::nullopt
                                                 : std::optional(text.substr(m[g], m[g + 1] - m[g])));
    out.append(text.substr(pos, m[0] - pos));
    out += replace(groups);
    pos = m[1] > m[0] ? m[1] : m[1] + 1;
    if (m[1] == m[0] && m[0] < text.size()) out += text[m[0]];
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace kelv::mailview::quotes
