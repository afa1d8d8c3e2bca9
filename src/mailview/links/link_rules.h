// The rule set of the link cleaner: the built-in set compiled into the
// program, its merge with the set downloaded from the maker's web API (which
// can add but never remove), and the opaque-host test (links on shorteners
// and click trackers hide their destination).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records/link_rules.h"

namespace kelv::mailview::links {

using core::records::LinkRules;
using core::records::Provider;

// Bounds on what a downloaded set may add; entries past them are dropped.
inline constexpr std::size_t kMaxFetchedProviders = 1000;
inline constexpr std::size_t kMaxFetchedListEntries = 500;

LinkRules default_clean_url_rules();
// The first list, then each item of the second not yet present.
std::vector<std::string> merge_unique(const std::vector<std::string>& first, const std::vector<std::string>& second);
LinkRules merge_link_rules(const LinkRules& builtin, const LinkRules& fetched);
bool is_opaque_link_host(std::string_view link, const LinkRules& rules);

}  // namespace kelv::mailview::links
