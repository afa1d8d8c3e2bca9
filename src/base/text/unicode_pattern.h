// A compiled PCRE2 pattern in UTF mode with Unicode classes (\d, \s, \w
// and \b of every script), matched with bounded work: for the patterns
// that RE2's ASCII-only classes cannot express.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::base::text {

class UnicodePattern {
 public:
  // None when the pattern does not compile.
  static std::optional<UnicodePattern> compile(std::string_view pattern, bool caseless = false);
  // A pattern that is fixed text of the program: the process dies with
  // "regex" when it does not compile.
  static UnicodePattern fixed(std::string_view pattern, bool caseless = false);

  // The capture groups of the first match (group 0 first; an unset group is
  // none); none when there is no match, the subject is not valid UTF-8 or
  // the work limit is reached.
  std::optional<std::vector<std::optional<std::string_view>>> match(std::string_view subject) const;
  bool matches(std::string_view subject) const { return match(subject).has_value(); }
  // Every match, left to right without overlap, replaced by what `replace`
  // makes of its groups; the text between matches is kept.
  template <class F>
  std::string replace_all(std::string_view subject, F replace) const;

 private:
  struct Code;
  explicit UnicodePattern(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  // The groups of the first match at or after `from`, with the offset of
  // the match; none when there is none.
  std::optional<std::pair<std::size_t, std::vector<std::optional<std::string_view>>>> match_from(
      std::string_view subject, std::size_t from) const;
  std::shared_ptr<const Code> code_;
};

template <class F>
std::string UnicodePattern::replace_all(std::string_view subject, F replace) const {
  std::string out;
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    auto m = match_from(subject, pos);
    if (!m) break;
    const auto& [at, groups] = *m;
    const std::optional<std::string_view>& whole = groups[0];
    if (!whole) break;  // group 0, the whole match, is set in every match
    const std::size_t end = at + whole->size();
    out.append(subject.substr(pos, at - pos));
    out += replace(groups);
    if (end == at) {
      // An empty match moves on by one character.
      if (at < subject.size()) out += subject[at];
      pos = at + 1;
    } else {
      pos = end;
    }
  }
  if (pos < subject.size()) out.append(subject.substr(pos));
  return out;
}

// `text` with every ASCII character that is not a letter or digit escaped,
// so that it matches itself inside a pattern.
std::string quote_pattern_literal(std::string_view text);

}  // namespace kelv::base::text
