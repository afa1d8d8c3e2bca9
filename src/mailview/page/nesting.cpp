#include "mailview/page/nesting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailview/dom/give_up.h"
#include "mailview/page/computed_style.h"

namespace kelv::mailview::page {
namespace {

using dom::Document;
using dom::NodeId;

// Layout passes the engine makes over a table's content, and what one
// element weighs against one character of text. A table of one column and
// a width of its own lays its cells out once, at that width (the usual
// wrapper and centred column of a newsletter); one of a width and more
// columns measures the cells of the columns without a width of their own
// and lays them out again at the width found; one without a width measures
// every cell at its narrowest and widest before laying it out (measured on
// nested newsletter tables and on tables of auto width: about 1, 2 and 3).
constexpr double kPassesSized = 1.0;
constexpr double kPassesSizedColumns = 2.0;
constexpr double kPassesAuto = 3.0;
constexpr double kElementWeight = 10.0;

bool is_table_part(std::string_view n) {
  return n == "table" || n == "tbody" || n == "thead" || n == "tfoot" || n == "tr" || n == "td" || n == "th" ||
         n == "caption" || n == "colgroup" || n == "col";
}

bool is_block(std::string_view n) {
  static constexpr std::array<std::string_view, 22> kBlocks = {
      "div",     "blockquote", "ul",      "ol",     "li",     "dl",   "dd",  "dt",
      "section", "article",    "aside",   "header", "footer", "nav",  "main", "figure",
      "center",  "form",       "fieldset", "details", "address", "pre"};
  return std::find(kBlocks.begin(), kBlocks.end(), n) != kBlocks.end();
}

// Displays inside which a table part continues the same table.
bool continues_table(std::string_view parent_display) {
  return parent_display == "table" || parent_display == "inline-table" || parent_display == "table-row-group" ||
         parent_display == "table-header-group" || parent_display == "table-footer-group" ||
         parent_display == "table-row";
}

// Replaces a table cell by a div holding its children, so that its content
// still stands as a block of its own.
void cell_to_div(Document& doc, NodeId cell) {
  const NodeId div = doc.create_element("div");
  doc.insert_before(cell, div);
  const std::vector<NodeId> kids(doc.children(cell).begin(), doc.children(cell).end());
  for (NodeId k : kids) doc.append_child(div, k);
  doc.detach_node(cell);
}

// An element laid out as a table part by its style only becomes a block; the
// mark wins over the page's own rules.
void style_as_block(Document& doc, NodeId id) {
  std::string style(doc.attr(id, "style").value_or(""));
  if (!style.empty() && style.back() != ';') style += ';';
  doc.set_element_attribute(id, "style", style + "display:block !important");
}

// The columns of a <table>'s first row (counting spans), at most 2.
std::size_t first_row_columns(const Document& doc, NodeId table) {
  for (NodeId n : doc.children(table)) {
    if (!doc.is_element(n)) continue;
    NodeId row = dom::kNoNode;
    if (doc.is(n, "tr")) row = n;
    else if (doc.is(n, "tbody") || doc.is(n, "thead") || doc.is(n, "tfoot")) {
      for (NodeId r : doc.children(n))
        if (doc.is(r, "tr")) {
          row = r;
          break;
        }
    }
    if (row == dom::kNoNode) continue;
    std::size_t cols = 0;
    for (NodeId c : doc.children(row)) {
      if (!doc.is(c, "td") && !doc.is(c, "th")) continue;
      const auto span = doc.attr(c, "colspan");
      cols += span && *span != "1" && !span->empty() ? 2 : 1;
      if (cols >= 2) return 2;
    }
    return cols;
  }
  return 0;
}

// The passes over a table box's content its own layout makes.
double passes_of(const Document& doc, const ComputedStyles& styles, NodeId id, std::string_view display) {
  if (display != "table" && display != "inline-table") return kPassesAuto;
  if (!doc.is(id, "table")) return kPassesAuto;
  const bool sized = doc.attr(id, "width").has_value() || styles.declared(id, "width").has_value();
  if (!sized) return kPassesAuto;
  return first_row_columns(doc, id) <= 1 ? kPassesSized : kPassesSizedColumns;
}

struct Walked {
  NodeId id;
  std::size_t tables;  // table nesting of the element itself
  std::size_t blocks;
  bool table_box;
};

}  // namespace

NestingOutcome bound_nesting(Document& doc, const NestingLimits& limits) {
  const ComputedStyles styles(doc);
  NestingOutcome out;
  // Pass 1: the table depth of every element, and the work of the page for
  // each depth that could be kept: each character (and element) counted
  // once for every pass the tables around it, up to that depth, make.
  std::vector<Walked> walked;
  const std::size_t kept_depths = limits.max_table_depth + 1;
  std::vector<double> work_kept(kept_depths, 0.0);
  // passes[d]: the passes of the first d tables around, multiplied.
  struct Item {
    NodeId id;
    std::size_t tables;
    std::size_t blocks;
    std::string parent_display;
    std::shared_ptr<std::vector<double>> passes;
  };
  auto add_work = [&](const std::vector<double>& passes, std::size_t tables, double amount) {
    for (std::size_t a = 0; a < kept_depths; ++a) work_kept[a] += amount * passes[std::min(a, tables)];
  };
  std::vector<Item> stack{{doc.root(), 0, 0, {}, std::make_shared<std::vector<double>>(1, 1.0)}};
  while (!stack.empty()) {
    dom::poll_give_up();
    Item it = std::move(stack.back());
    stack.pop_back();
    std::size_t tables = it.tables;
    std::size_t blocks = it.blocks;
    std::shared_ptr<std::vector<double>> passes = it.passes;
    std::string display;
    if (doc.is_text(it.id)) {
      if (it.parent_display != "none") add_work(*passes, tables, static_cast<double>(doc.text(it.id).size()));
      continue;
    }
    if (doc.is_element(it.id) && doc.node(it.id).ns == dom::Namespace::Html) {
      const std::string_view name = doc.local_name(it.id);
      display = styles.display(it.id);
      const bool table_box = display == "table" || display == "inline-table" || display.starts_with("table-");
      if (table_box && (display == "table" || display == "inline-table" || !continues_table(it.parent_display))) {
        ++tables;
        passes = std::make_shared<std::vector<double>>(*passes);
        passes->push_back(passes->back() * passes_of(doc, styles, it.id, display));
      }
      if (is_block(name) || is_table_part(name) || table_box) ++blocks;
      walked.push_back({it.id, tables, blocks, table_box});
      add_work(*passes, tables, kElementWeight);
      out.table_depth = std::max(out.table_depth, tables);
    }
    const auto& kids = doc.children(it.id);
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, tables, blocks, display, passes});
  }

  // The deepest nesting whose estimated work stays within the bound.
  std::size_t allowed = std::min(limits.max_table_depth, out.table_depth);
  while (allowed > 1 && work_kept[allowed] > limits.max_work) --allowed;
  out.allowed_depth = allowed;

  // Pass 2: flatten the table boxes past the depth kept, unwrap blocks past
  // theirs.
  std::vector<NodeId> flatten;
  std::vector<NodeId> unwrap;
  for (const Walked& w : walked) {
    if (w.table_box && w.tables > allowed) {
      flatten.push_back(w.id);
    } else if (w.blocks > limits.max_block_depth) {
      unwrap.push_back(w.id);
    }
  }
  for (NodeId id : flatten) {
    const std::string_view name = doc.local_name(id);
    if (name == "td" || name == "th" || name == "caption") {
      cell_to_div(doc, id);
    } else if (is_table_part(name)) {
      doc.unwrap(id);
    } else {
      style_as_block(doc, id);
    }
  }
  doc.unwrap_each(unwrap);
  out.changed = flatten.size() + unwrap.size();
  return out;
}

}  // namespace kelv::mailview::page
