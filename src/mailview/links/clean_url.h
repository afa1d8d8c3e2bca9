// Cleans the link the user is about to open: takes the destination out of
// known redirectors and link-protection wrappers (at most five of them, so
// nested or looping wrappers end), removes tracking parameters, and reports
// what it did. A pure function of the link and a rule set; no network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mailview/links/link_rules.h"

namespace kelv::mailview::links {

struct CleanedLink {
  std::string url;
  // Percent-decoded names of the removed parameters, in order.
  std::vector<std::string> removed;
  // One label per wrapper taken off ("Proofpoint", "Google", ...).
  std::vector<std::string> unwrapped;
};

// Links longer than this are returned trimmed and untouched.
inline constexpr std::size_t kMaxCleanedLinkBytes = 32 * 1024;

CleanedLink clean_link_url(std::string_view link, const LinkRules& rules);

// Up to three passes of %XX decoding; a pass that meets a malformed escape
// or gives invalid UTF-8 ends it with the text before that pass. "+" stays.
std::string percent_decode_repeated(std::string_view text);
// The query (or fragment) without the pieces whose decoded name a rule
// matches whole; empty pieces go too. Removed names are appended.
std::string filter_query_params(std::string_view text, const std::vector<std::string>& rules,
                                std::vector<std::string>& removed);
// The pattern with each "*" replaced by the next of the replacement
// characters; once they are used up, a "*" stays as it is.
std::string fill_wildcards(std::string_view pattern, const std::vector<char32_t>& replacements);
// Starts with "http://" or "https://", in any letter case.
bool is_web_link(std::string_view text);

}  // namespace kelv::mailview::links
