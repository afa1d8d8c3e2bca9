// Three of a browser's built-in rules for tables in old mail, which the
// layout engine lacks, written into the tables' style attributes:
//   - a table inside <center> or an align="center" (or "middle") block is
//     centred (margin-left and margin-right auto), unless the table is
//     aligned itself or sets its own margin; a text-align of a block in
//     between, or another alignment, ends the centring;
//   - without a doctype a table starts its text alignment afresh
//     (text-align left, or right inside dir="rtl") when something around it
//     aligns its text, and centres no tables within it;
//   - a table without a width of its own around a table of a percentage
//     width is made 100% wide, up to the first box that has a width, so the
//     inner table has a width to take its share of.
// The declarations go before the table's own style, which wins where both
// set a property. The presentational attributes themselves stay as they
// are; this is the engine's part of the page and runs whether or not the
// legacy attributes are converted.
#pragma once

#include <cstddef>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// Returns the number of tables whose style attribute changed.
std::size_t apply_browser_table_rules(dom::Document& doc, bool no_doctype);

}  // namespace kelv::mailview::page
