#include "app/composer/recipient_input.h"

#include <utility>

#include "app/composer/recipient_texts.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace text = base::text;

namespace {

bool ends_with_white_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t b = s.size() - 1;
  while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  return text::is_white_space(text::next_code_point(s, b));
}

std::string_view without_brackets(std::string_view s) {
  while (!s.empty() && s.front() == '<') s.remove_prefix(1);
  while (!s.empty() && s.back() == '>') s.remove_suffix(1);
  return s;
}

// Positions of ",", ";" and line feeds outside double quotes: a quoted
// display name may hold a comma ("Lee, Ann" <ann@example.org>).
std::vector<std::size_t> separators_outside_quotes(std::string_view s) {
  std::vector<std::size_t> out;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    else if (s[i] == '\n' || (!quoted && (s[i] == ',' || s[i] == ';'))) out.push_back(i);
  }
  return out;
}

}  // namespace

TypedText interpret_typed_text(std::string_view typed) {
  TypedText out;
  if (const auto cuts = separators_outside_quotes(typed); !cuts.empty()) {
    std::size_t start = 0;
    // Each piece between separators is one recipient, kept as it was
    // typed: a piece that is no single address becomes a chip marked
    // invalid, which the user sees and corrects.
    for (const auto cut : cuts) {
      const auto piece = text::trim_unicode_space(typed.substr(start, cut - start));
      if (!piece.empty()) out.commits.emplace_back(piece);
      start = cut + 1;
    }
    out.remainder = std::string(text::trim_unicode_space(typed.substr(start)));
    out.committed = true;
    return out;
  }
  const auto parsed = parse_recipient(typed);
  if (parsed.valid && ends_with_white_space(typed)) {
    out.commits.push_back(parsed.text);
    out.committed = true;
    return out;
  }
  const auto trimmed = text::trim_unicode_space(typed);
  const bool bracketed = typed.find('<') != std::string_view::npos && !trimmed.empty() && trimmed.back() == '>' &&
                         parsed.valid;
  // One pasted "Name <address>" keeps its whole name.
  if (bracketed && parsed.text.find('<') == parsed.text.rfind('<')) {
    out.commits.push_back(recipient_display_text(parsed.address, parsed.name.value_or("")));
    out.committed = true;
    return out;
  }
  const auto words = split_at_blanks(typed);
  bool all_plausible = words.size() >= 2;
  for (const auto& w : words) all_plausible = all_plausible && is_plausible_address(without_brackets(w));
  if (all_plausible || bracketed) {
    out.commits = parse_recipient_list(typed);
    out.committed = true;
  }
  return out;
}

}  // namespace kelv::app::composer
