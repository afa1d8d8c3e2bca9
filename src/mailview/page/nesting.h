// Bounds the nesting the layout engine is given. Nested tables cost the
// engine time exponential in their depth, so tables nested deeper than
// `max_table_depth` are flattened into plain blocks, and any other block
// element nested deeper than `max_block_depth` is replaced by its children.
#pragma once
#include <cstddef>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

struct NestingLimits {
  std::size_t max_table_depth = 8;
  std::size_t max_block_depth = 64;
};

// Returns the number of elements flattened or unwrapped.
std::size_t cap_nesting(dom::Document& doc, const NestingLimits& limits = {});

}  // namespace kelv::mailview::page
