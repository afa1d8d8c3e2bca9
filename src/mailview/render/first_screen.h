// The first screen of a long page, shown before the whole page is laid out.
//
// A long newsletter spends most of its time to pixels laying out parts far
// below the screen. Its beginning alone, cut after a block that nothing
// later on the page can move, lays out the same as in the whole page; the
// render thread paints it first and sends the whole page after.
#pragma once
#include <cstddef>
#include <functional>

#include "mailview/dom/document.h"

namespace kelv::mailview::render {

// Where the beginning of a page may end so that it still covers about
// `weight` bytes of markup: the last node to keep, or kNoNode when the whole
// page is that short, or when no cut is safe before that point. A cut is
// made only between the children of plain block containers (body, div,
// blockquote, …) with no style that sizes them from their content or lays
// their children out side by side (tables, flex and grid boxes, floats,
// positioned boxes, columns): the blocks above such a cut are placed the
// same whatever follows them. The elements `empty` answers true for count
// without their content (folded quotes, which the page leaves out).
dom::NodeId first_screen_cut(const dom::Document& doc, std::size_t weight,
                             const std::function<bool(dom::NodeId)>& empty = {});

// The markup weight a first screen of `visible_bottom` pixels needs: a
// generous share of text and tags per pixel of height.
std::size_t first_screen_weight(float visible_bottom);

}  // namespace kelv::mailview::render
