// Patterns of the downloaded link-cleaning rules, on a backtracking engine
// (PCRE2: the rules use look-around and backreferences). The patterns are
// unsigned data from the network and run on every link the user opens, so
// each run is bounded: a match limit, a depth limit and a heap limit, a cap
// on pattern length and on the text searched. A run that hits a limit
// counts as no match.
//
// Compiled patterns live in one process-wide cache keyed by their text,
// compiled case-insensitively once; a text that does not compile is
// remembered as unusable and never compiled again.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::mailview::links {

inline constexpr std::size_t kMaxPatternBytes = 4096;
inline constexpr std::size_t kMaxSubjectBytes = 64 * 1024;
// The cache only grows; past this many texts a new one is compiled for the
// call and not kept.
inline constexpr std::size_t kMaxCachedPatterns = 20'000;

class RuleRegex {
 public:
  ~RuleRegex();
  RuleRegex(const RuleRegex&) = delete;
  RuleRegex& operator=(const RuleRegex&) = delete;

  // True when the pattern matches somewhere; false on no match or a limit.
  bool search(std::string_view text) const;
  // True when the pattern matches the whole text.
  bool full_match(std::string_view text) const;
  // Group 1 of the first match when the match has it; none otherwise.
  std::optional<std::string> first_group(std::string_view text) const;
  // Groups 1 and 2 of the first match, when both took part.
  std::optional<std::pair<std::string, std::string>> first_two_groups(std::string_view text) const;
  // Every match removed; none when a run hit a limit (the caller keeps
  // the text as it was).
  std::optional<std::string> remove_all(std::string_view text) const;

  struct Impl;
  explicit RuleRegex(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The compiled pattern for a rule text, or nothing when it cannot be used.
std::shared_ptr<const RuleRegex> cached_rule_regex(std::string_view pattern);

// How many compilations the cache has run (for tests of the caching).
std::size_t rule_regex_compilations();

}  // namespace kelv::mailview::links
