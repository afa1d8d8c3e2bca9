// A compiled PCRE2 pattern in UTF mode with Unicode classes (\d, \s, \w
// and \b of every script), matched with bounded work: for the patterns
// that RE2's ASCII-only classes cannot express.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::app::helpers {

class UnicodePattern {
 public:
  // None when the pattern does not compile.
  static std::optional<UnicodePattern> compile(std::string_view pattern, bool caseless = false);

  // The capture groups of the first match (group 0 first; an unset group is
  // none); none when there is no match, the subject is not valid UTF-8 or
  // the work limit is reached.
  std::optional<std::vector<std::optional<std::string_view>>> match(std::string_view subject) const;
  bool matches(std::string_view subject) const { return match(subject).has_value(); }

 private:
  struct Code;
  explicit UnicodePattern(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::shared_ptr<const Code> code_;
};

// `text` with every ASCII character that is not a letter or digit escaped,
// so that it matches itself inside a pattern.
std::string quote_pattern_literal(std::string_view text);

}  // namespace kelv::app::helpers
