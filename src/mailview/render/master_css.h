// The layout engine's default style sheet for mail pages.
#pragma once
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelv::mailview::render {

extern const char* const kMasterCss;

// The default style sheet cut to the rules that can apply to a page: each
// selector is kept when the element it selects (its last tag) can stand in
// `html`, that is when the page has a start tag of that name or the parser
// makes one by itself (html, head, body, tbody, tr, colgroup, img). The
// engine matches every rule against every element, so a mail that uses a
// dozen tags is spared the rest; the rules kept stay in their order, and a
// rule left out selects nothing on the page, so what the page shows is the
// same as with the whole sheet.
std::string master_css_for(std::string_view html);

// The same cut as the set of the sheet's selected tags that stand in the
// page, one bit for each (in the order they first appear in the sheet):
// pages alike in it share one cut, found without building its text, and
// reading a page for it makes no allocation.
inline constexpr std::size_t kMaxMasterTags = 128;
using MasterCut = std::bitset<kMaxMasterTags>;
MasterCut master_cut_for(std::string_view html);
std::string master_css_of(const MasterCut& cut);

}  // namespace kelv::mailview::render
