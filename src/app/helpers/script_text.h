// Small text measures and list cleaners of the reply code: the share of
// Greek or Cyrillic characters used by the language guess, the distinct
// entries of a list, and the choice between a given text and the sender's
// domain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::app::helpers {

// Characters of U+0370..U+03FF or U+1F00..U+1FFF, divided by `total`.
double greek_share(std::string_view text, std::uint64_t total);
// Characters of U+0400..U+04FF, divided by `total`.
double cyrillic_share(std::string_view text, std::uint64_t total);

// The trimmed, non-empty entries in their first form, dropping those equal
// (after trimming and full lower-casing) to an earlier entry or to an
// excluded text.
std::vector<std::string> unique_trimmed_entries(const std::vector<std::string>& entries,
                                                const std::vector<std::string>& excluded);

// (text, derived): `text` unchanged when it is present and not blank, the
// second value is present and its length is 0; otherwise the domain of
// `address` used for Message-IDs, with derived set.
std::pair<std::string, bool> given_text_or_sender_domain(const std::optional<std::string_view>& text,
                                                         bool second_present, std::size_t second_len,
                                                         std::string_view address);

}  // namespace kelv::app::helpers
