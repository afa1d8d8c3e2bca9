/*
 * Measures the share of a text that lies in given code point ranges, and cleans or chooses texts
 * by their trimmed form. Both shares hand a range test to the same counting loop and differ in
 * nothing else.
 */
#include "app/helpers/script_text.h"

#include <unordered_set>

#include "app/helpers/trim.h"
#include "core/mail/mime/encode.h"
#include "base/text/unicode.h"

namespace kelv::app::helpers {

namespace text = base::text;

namespace {
// Counts code points, not bytes, while the total comes from the caller: 3 hits with a total of 12
// give 0.25. The division is done in double, so a total of 0 gives NaN or infinity and does not
// trap.
template <class InRange>
double share(std::string_view t, std::uint64_t total, InRange in_range) {
  std::uint64_t n = 0;
  std::size_t pos = 0;
  while (pos < t.size()) {
    if (in_range(text::next_code_point(t, pos))) ++n;
  }
  return static_cast<double>(n) / static_cast<double>(total);
}
}  // namespace

double greek_share(std::string_view t, std::uint64_t total) {
  return share(t, total, [](char32_t c) { return (c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF); });
}

double cyrillic_share(std::string_view t, std::uint64_t total) {
  return share(t, total, [](char32_t c) { return c >= 0x400 && c <= 0x4FF; });
}

std::vector<std::string> unique_trimmed_entries(const std::vector<std::string>& entries,
                                                const std::vector<std::string>& excluded) {
  std::unordered_set<std::string> seen;
  // Excluded texts go into the same set as the entries, so one insert below tests against both.
  for (const auto& e : excluded) seen.insert(text::lower_full(trim_whitespace(e)));
  std::vector<std::string> out;
  for (const auto& e : entries) {
    const std::string_view t = trim_whitespace(e);
    if (t.empty()) continue;
    // The lower-cased form is only the key; the output keeps the spelling of the first entry, so "
    // Ann " and "ANN" give just "Ann".
    if (seen.insert(text::lower_full(t)).second) out.emplace_back(t);
  }
  return out;
}

std::pair<std::string, bool> given_text_or_sender_domain(const std::optional<std::string_view>& t,
                                                         bool second_present, std::size_t second_len,
                                                         std::string_view address) {
  if (t && second_present && !trim_whitespace(*t).empty() && second_len == 0) return {std::string(*t), false};
  return {core::mail::mime::message_id_domain_of(address), true};
}

}  // namespace kelv::app::helpers
