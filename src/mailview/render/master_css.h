// The layout engine's default style sheet for mail pages.
#pragma once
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

}  // namespace kelv::mailview::render
