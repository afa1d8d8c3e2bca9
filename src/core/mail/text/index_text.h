// Plain words for the full-text index from an HTML body: scripts, styles
// and tags dropped, common character references decoded, currency signs
// and codes written as words, white space folded. Also the accent folding
// of search texts. Linear, no length limit, never fails.
#pragma once

#include <string>
#include <string_view>

namespace kelv::core::mail::text {

std::string html_to_index_text(std::string_view html);
std::string fold_accents(std::string_view text);

}  // namespace kelv::core::mail::text
