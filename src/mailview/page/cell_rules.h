// More of a browser's rules for table cells that the layout engine
// lacks, written into style attributes (before the element's own style,
// which wins):
//   - the height attribute of a cell or a row is its least height; in a
//     page laid out in quirks mode a cell's height counts its padding and
//     border (box-sizing border-box), in the others it does not;
//   - in quirks mode the default margins of the first block at the top of
//     a cell or of the body, and of the last at its bottom, are dropped
//     (a <p> in a cell stands at the cell's top); margins the page sets
//     itself stay. A block without margins, padding or border of its own
//     passes the rule on to its first or last child;
//   - in quirks mode a cell's line of images alone (a logo, a row of social
//     icons, each perhaps in a link) is as high as its images: they are set
//     at the bottom of their line, where the engine left the room under
//     the baseline a line of text has.
#pragma once

#include <cstddef>
#include <string_view>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// Whether a browser lays the page out in quirks mode: no doctype, or one of
// the old public identifiers that select it (HTML 4.01 Transitional or
// Frameset without a system identifier, HTML 4.0, 3.2, 2.0). XHTML 1.0
// Transitional and the HTML5 doctype do not.
bool quirks_mode(std::string_view html);
// Whether a browser sets the heights of the page's lines as in quirks mode
// (a line without text of its block is as high as what it holds): in
// quirks mode, and in the limited-quirks mode of the XHTML 1.0 and
// HTML 4.01 Transitional and Frameset doctypes with a system identifier.
bool line_height_quirk(std::string_view html);

// Returns the number of elements whose style attribute changed.
std::size_t apply_browser_cell_rules(dom::Document& doc, bool quirks);

}  // namespace kelv::mailview::page
