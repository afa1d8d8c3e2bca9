// CSS values the layout engine does not know are rewritten to ones it does,
// in style attributes and style elements: `xxx-large` becomes 3em, the
// `system-ui` family becomes sans-serif and lengths in ex become lengths in
// em.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// `font_px`: the size of the text the declarations are for, which a
// length in ex is a share of (the default size when unknown).
std::string rewrite_engine_css_values(std::string_view css, double font_px = 16);

// Returns the number of attributes and style elements changed.
std::size_t rewrite_engine_values(dom::Document& doc);

// The layout engine gives a line holding only a line break no height, so
// "a<br><br>b", "<div><br></div>" and "<div>a</div><br>b" would lose their
// empty line: such a break gets a zero-width space in front of it. Returns
// the breaks changed.
std::size_t keep_empty_lines(dom::Document& doc);

// The layout engine gives a tab four spaces wherever it stands, where a
// browser moves on to the next stop of eight columns (or of the tab-size the
// element or an ancestor sets): in preformatted text
// (pre and its kin, or a white-space of pre, pre-wrap or break-spaces in a
// style attribute) each tab becomes the spaces up to that stop, the columns
// counted from the start of the line (a line feed, a break, a block).
// Returns the texts changed.
std::size_t expand_tab_stops(dom::Document& doc);

// The layout engine knows no CSS zoom: an element zoomed by its style (a
// number or a percentage) has its content drawn larger by the product of
// the zooms around it, the way a browser scales it: pixel and point lengths
// of the style attributes in it and its width, height, cellpadding and
// cellspacing attributes are multiplied, and its own font size (a
// percentage of the inherited one when it sets none). Lengths that style
// sheets give and the intrinsic size of images are left as they are.
// Returns the elements changed.
std::size_t apply_css_zoom(dom::Document& doc);

}  // namespace kelv::mailview::page
