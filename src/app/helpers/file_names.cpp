#include "app/helpers/file_names.h"

#include "app/helpers/trim.h"
#include "base/text/unicode.h"

namespace kelv::app::helpers {

namespace text = base::text;

namespace {

std::string_view without_leading_dots(std::string_view s) {
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  return s;
}

enum class AfterCut { Trim, Keep };

// Trimmed, leading dots removed, trimmed, cut (and trimmed again unless
// kept); the fallback when nothing is left.
std::string finish_name(std::string_view cleaned, std::size_t max_chars, std::string_view fallback,
                        AfterCut after_cut = AfterCut::Trim) {
  std::string_view s = trim_whitespace(without_leading_dots(trim_whitespace(cleaned)));
  s = first_chars(s, max_chars);
  if (after_cut == AfterCut::Trim) s = trim_whitespace(s);
  return s.empty() ? std::string(fallback) : std::string(s);
}

}  // namespace

std::string_view path_file_name(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string invitation_name_chars(std::string_view t) {
  return text::replace_code_points(t, [](char32_t c) {
    constexpr std::u32string_view set = U"\\/:*?\"<>|\n\r";
    return set.find(c) != std::u32string_view::npos ? ' ' : '\0';
  });
}

std::string attachment_name_chars(std::string_view t) {
  return text::replace_code_points(t, [](char32_t c) {
    constexpr std::u32string_view set = U"<>:\"|?*";
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    return control || set.find(c) != std::u32string_view::npos ? '_' : '\0';
  });
}

std::string safe_attachment_file_name(std::string_view name) {
  // Reduced to its last piece here too, whatever the caller did: a name
  // from a stranger's mail must never name a path.
  const std::string cleaned = attachment_name_chars(path_file_name(name));
  // Trimmed once, before the dots go: what follows them, a blank included,
  // and what the cut leaves are kept as they stand.
  const std::string_view s = without_leading_dots(trim_whitespace(cleaned));
  return s.empty() ? std::string("piece-jointe") : std::string(first_chars(s, 120));
}

std::string invitation_file_name(const std::optional<std::string_view>& summary) {
  // The title's first 60 characters as they are, a blank at the cut included.
  return finish_name(invitation_name_chars(summary.value_or("invitation")), 60, "invitation", AfterCut::Keep) + ".ics";
}

std::string_view first_chars(std::string_view t, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < t.size(); ++i) text::next_code_point(t, pos);
  return t.substr(0, pos);
}

}  // namespace kelv::app::helpers
