#include "mailview/page/table_spans.h"

#include "mailview/dom/give_up.h"
#include "mailview/page/computed_style.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::mailview::page {
namespace {

using dom::Document;
using dom::NodeId;

bool is_cell(const Document& doc, NodeId n) { return doc.is(n, "td") || doc.is(n, "th"); }

// A browser's reading of a span attribute: leading white space, an optional
// plus sign and digits, whatever follows them ignored. None when there are
// no digits; a value too large for the counter reads as `cap`.
std::optional<std::size_t> parse_span(std::string_view v, std::size_t cap) {
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\f' || v[i] == '\r')) ++i;
  if (i < v.size() && v[i] == '+') ++i;
  if (i == v.size() || v[i] < '0' || v[i] > '9') return std::nullopt;
  std::size_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + static_cast<std::size_t>(v[i] - '0');
    if (n > cap) return cap;
  }
  return n;
}

struct Cell {
  NodeId id;
  std::size_t colspan;
  std::size_t rowspan;
};

struct Row {
  NodeId id;
  std::vector<Cell> cells;
  std::size_t group_end;  // index past the last row of its row group
};

struct Grid {
  std::vector<NodeId> groups;
  std::vector<Row> rows;
};

bool is_row_group(std::string_view display) {
  return display == "table-row-group" || display == "table-header-group" || display == "table-footer-group";
}

// The rows of one table box as the engine's grid reads them, by their
// display: the table's own rows and those of its row groups, in order, and
// in each the cells; nested tables are their own.
Grid table_grid(const Document& doc, const ComputedStyles& styles, NodeId table) {
  Grid grid;
  auto add_group = [&](const std::vector<NodeId>& trs) {
    const std::size_t end = grid.rows.size() + trs.size();
    for (NodeId tr : trs) {
      dom::poll_give_up();
      Row r{tr, {}, end};
      for (NodeId c : doc.children(tr))
        if (doc.is_element(c) && styles.display(c) == "table-cell") r.cells.push_back({c, 1, 1});
      grid.rows.push_back(std::move(r));
    }
  };
  std::vector<NodeId> loose;
  for (NodeId c : doc.children(table)) {
    if (!doc.is_element(c)) continue;
    const std::string display = styles.display(c);
    if (display == "table-row") {
      loose.push_back(c);
      continue;
    }
    if (!is_row_group(display)) continue;
    add_group(loose);
    loose.clear();
    grid.groups.push_back(c);
    std::vector<NodeId> trs;
    for (NodeId r : doc.children(c))
      if (doc.is_element(r) && styles.display(r) == "table-row") trs.push_back(r);
    add_group(trs);
  }
  add_group(loose);
  return grid;
}

// The widest row of the grid: each row's own spans and those of the cells
// spanning down into it from the rows above.
std::size_t grid_columns(const std::vector<Row>& rows) {
  using Span = std::pair<std::size_t, std::size_t>;  // last row + 1, columns
  std::priority_queue<Span, std::vector<Span>, std::greater<>> down;
  std::size_t spanning = 0;
  std::size_t widest = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    while (!down.empty() && down.top().first <= r) {
      spanning -= down.top().second;
      down.pop();
    }
    std::size_t own = 0;
    for (const Cell& c : rows[r].cells) {
      own += c.colspan;
      if (c.rowspan > 1) down.emplace(r + c.rowspan, c.colspan);
    }
    widest = std::max(widest, own + spanning);
    for (const Cell& c : rows[r].cells)
      if (c.rowspan > 1) spanning += c.colspan;
  }
  return widest;
}

// A table laid out as blocks. An HTML table becomes a div holding a div
// for each caption and cell, in the grid's order, with what it held; a box
// laid out as a table by its style, or one holding rows without being a
// table, and its rows and cells are styled as blocks where they stand.
void flatten(Document& doc, const ComputedStyles& styles, NodeId table, const Grid& grid) {
  const std::string display = styles.display(table);
  const bool table_box = display == "table" || display == "inline-table";
  if (!table_box || !doc.is(table, "table")) {
    auto as_block = [&](NodeId id) {
      std::string style(doc.attr(id, "style").value_or(""));
      if (!style.empty() && style.back() != ';') style += ';';
      doc.set_element_attribute(id, "style", style + "display:block !important");
    };
    if (table_box) as_block(table);
    for (NodeId g : grid.groups) as_block(g);
    for (const Row& row : grid.rows) {
      as_block(row.id);
      for (const Cell& c : row.cells) as_block(c.id);
    }
    return;
  }
  const NodeId block = doc.create_element("div");
  auto as_block = [&](NodeId from) {
    const NodeId div = doc.create_element("div");
    doc.append_child(block, div);
    doc.move_children(from, div);
  };
  for (NodeId c : doc.children(table))
    if (doc.is(c, "caption")) as_block(c);
  for (const Row& row : grid.rows) {
    dom::poll_give_up();
    for (const Cell& c : row.cells) as_block(c.id);
  }
  doc.insert_before(table, block);
  doc.detach_node(table);
}

void write_span(Document& doc, NodeId id, std::string_view name, std::size_t value, std::size_t& changed) {
  const std::string text = std::to_string(value);
  if (doc.attr(id, name) == std::optional<std::string_view>(text)) return;
  doc.set_element_attribute(id, name, text);
  ++changed;
}

}  // namespace

TableGridOutcome bound_table_grids(Document& doc, const TableGridLimits& limits) {
  TableGridOutcome out;
  const ComputedStyles styles(doc);
  std::vector<NodeId> tables;
  for (NodeId n : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (!doc.is_element(n)) continue;
    const std::string display = styles.display(n);
    if (display == "table" || display == "inline-table") {
      tables.push_back(n);
    } else if (display != "table-row" && !is_row_group(display)) {
      // Rows whose parent is no table stand in a table the engine makes
      // around them (as CSS has it): their parent holds that grid.
      const auto& kids = doc.children(n);
      if (std::any_of(kids.begin(), kids.end(), [&](NodeId k) {
            if (!doc.is_element(k)) return false;
            const std::string d = styles.display(k);
            return d == "table-row" || is_row_group(d);
          })) {
        tables.push_back(n);
      }
    }
    // The engine would read spans from any element laid out as a cell; a
    // browser reads them from table cells only.
    if (!is_cell(doc, n)) {
      for (std::string_view name : {"colspan", "rowspan"}) {
        if (doc.has_attr(n, name)) {
          doc.remove_attr(n, name);
          ++out.spans_changed;
        }
      }
    }
  }
  std::size_t left = limits.max_grid_cells;
  std::size_t placing_left = limits.max_placing;
  for (NodeId table : tables) {
    Grid grid = table_grid(doc, styles, table);
    std::vector<Row>& rows = grid.rows;
    if (rows.empty()) continue;
    std::size_t placing = 0;
    for (std::size_t r = 0; r < rows.size() && placing <= placing_left; ++r) placing += r * rows[r].cells.size();
    if (placing > placing_left) {
      flatten(doc, styles, table, grid);
      ++out.tables_flattened;
      continue;
    }
    placing_left -= placing;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (Cell& c : rows[r].cells) {
        if (!is_cell(doc, c.id)) continue;
        const auto colspan = doc.attr(c.id, "colspan");
        const auto rowspan = doc.attr(c.id, "rowspan");
        c.colspan = colspan ? parse_span(*colspan, limits.max_colspan).value_or(1) : 1;
        if (c.colspan == 0) c.colspan = 1;
        // A rowspan ends with its row group; zero spans to its end.
        const std::size_t rows_left = rows[r].group_end - r;
        c.rowspan = rowspan ? parse_span(*rowspan, limits.max_rowspan).value_or(1) : 1;
        if (c.rowspan == 0 || c.rowspan > rows_left) c.rowspan = rows_left;
      }
    }
    std::size_t cells = rows.size() * grid_columns(rows);
    if (cells > left) {
      // Each row is narrowed to its share of what is left, its spans in
      // proportion.
      const std::size_t fit = std::max<std::size_t>(1, left / rows.size());
      for (Row& row : rows) {
        std::size_t width = 0;
        for (const Cell& c : row.cells) width += c.colspan;
        if (width <= fit) continue;
        for (Cell& c : row.cells) c.colspan = std::max<std::size_t>(1, c.colspan * fit / width);
      }
      cells = rows.size() * grid_columns(rows);
    }
    if (cells > left) {
      flatten(doc, styles, table, grid);
      ++out.tables_flattened;
      continue;
    }
    left -= cells;
    out.grid_cells += cells;
    for (const Row& row : rows) {
      for (const Cell& c : row.cells) {
        if (!is_cell(doc, c.id)) continue;
        if (c.colspan != 1 || doc.has_attr(c.id, "colspan")) write_span(doc, c.id, "colspan", c.colspan, out.spans_changed);
        if (c.rowspan != 1 || doc.has_attr(c.id, "rowspan")) write_span(doc, c.id, "rowspan", c.rowspan, out.spans_changed);
      }
    }
  }
  return out;
}

}  // namespace kelv::mailview::page
