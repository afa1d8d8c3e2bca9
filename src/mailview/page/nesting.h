// Bounds the work the layout engine is given. The engine lays every table
// out several times to find its column widths, once more for each table
// around it, so the cost of a text grows with a power of the number of
// tables around it. Every box laid out as a table counts, whether it is a
// <table> or an element styled `display: table-cell` and the like.
//
// Tables nested deeper than `max_table_depth` are flattened into plain
// blocks, and the depth allowed is lowered further while the estimated work
// (each character counted once per layout pass it takes: one for a table of
// one column and a width, two for one of a width and more columns, three
// for one without a width, multiplied through the tables around it) passes
// `max_work`. Any other block nested deeper than `max_block_depth` is
// replaced by its children.
#pragma once
#include <cstddef>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

struct NestingLimits {
  std::size_t max_table_depth = 8;
  std::size_t max_block_depth = 64;
  double max_work = 3.0e6;
};

struct NestingOutcome {
  std::size_t changed = 0;       // elements flattened or unwrapped
  std::size_t table_depth = 0;   // deepest table nesting found
  std::size_t allowed_depth = 0; // the table depth kept
};

NestingOutcome bound_nesting(dom::Document& doc, const NestingLimits& limits = {});

// Returns the number of elements flattened or unwrapped.
inline std::size_t cap_nesting(dom::Document& doc, const NestingLimits& limits = {}) {
  return bound_nesting(doc, limits).changed;
}

}  // namespace kelv::mailview::page
