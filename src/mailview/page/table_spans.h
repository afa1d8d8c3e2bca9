// Bounds what a page's tables cost the layout engine's grid. The engine
// keeps one record for every slot of a table's grid, every row padded to
// the widest, and honours any span it is given: a few kilobytes of HTML
// with huge colspans ask it for billions of slots. Browsers cap the spans
// (colspan at 1000, rowspan at 65534), end a rowspan with its row group and
// read the spans of table cells only; the same is done here, and the grid
// slots of all the page's tables together are held under `max_grid_cells`:
// a table past what is left has its spans narrowed, and one still past it
// with every span at one (a grid of real cells that large) is laid out as
// plain blocks instead, and so is one whose rows are too many for the
// engine to place its cells in time (`max_placing`). Tables, row groups, rows and cells are known by
// their display, as the engine knows them: a grid built by style counts as
// one built of table elements, and rows whose parent is no table count in
// the table the engine makes around them.
#pragma once
#include <cstddef>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

struct TableGridLimits {
  std::size_t max_colspan = 1000;
  std::size_t max_rowspan = 65534;
  std::size_t max_grid_cells = 1'000'000;
  // The engine places each cell by looking through the rows above it, as it
  // parses the page (where it cannot be stopped): a table of 46,000 rows of
  // one cell took it 2 s. Its work, the cells of each row times the rows
  // above, for all the page's tables together; about 0.2 s. A table past
  // what is left is laid out as blocks.
  std::size_t max_placing = 100'000'000;
};

struct TableGridOutcome {
  std::size_t spans_changed = 0;      // colspan and rowspan attributes rewritten or removed
  std::size_t tables_flattened = 0;   // tables laid out as blocks
  std::size_t grid_cells = 0;         // slots the kept tables' grids hold
};

TableGridOutcome bound_table_grids(dom::Document& doc, const TableGridLimits& limits = {});

}  // namespace kelv::mailview::page
