#include "app/helpers/whole_word.h"

#include "base/text/unicode_pattern.h"

namespace kelv::app::helpers {

namespace text = base::text;

bool contains_whole_word(std::string_view haystack, std::string_view word) {
  if (word.empty()) return false;
  // Compiled on each call: it runs only on the short texts of a failed sign-in.
  const auto pattern = text::UnicodePattern::compile("\\b" + text::quote_pattern_literal(word) + "\\b");
  return pattern && pattern->matches(haystack);
}

}  // namespace kelv::app::helpers
