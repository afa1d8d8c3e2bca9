#include "mailview/page/nesting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "mailview/dom/give_up.h"
#include "mailview/page/computed_style.h"

namespace kelv::mailview::page {
namespace {

using dom::Document;
using dom::NodeId;

// Layout passes the engine makes over a table's content for each table level
// around it (measured: about three), and what one element weighs against one
// character of text.
constexpr double kPassesPerTable = 3.0;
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
  // Pass 1: the table depth of every element and the text at each depth.
  std::vector<Walked> walked;
  std::vector<double> text_at_depth;
  struct Item {
    NodeId id;
    std::size_t tables;
    std::size_t blocks;
    std::string parent_display;
  };
  std::vector<Item> stack{{doc.root(), 0, 0, {}}};
  while (!stack.empty()) {
    dom::poll_give_up();
    Item it = std::move(stack.back());
    stack.pop_back();
    std::size_t tables = it.tables;
    std::size_t blocks = it.blocks;
    std::string display;
    if (text_at_depth.size() <= tables) text_at_depth.resize(tables + 1, 0.0);
    if (doc.is_text(it.id)) {
      if (it.parent_display != "none") text_at_depth[tables] += static_cast<double>(doc.text(it.id).size());
      continue;
    }
    if (doc.is_element(it.id) && doc.node(it.id).ns == dom::Namespace::Html) {
      const std::string_view name = doc.local_name(it.id);
      display = styles.display(it.id);
      const bool table_box = display == "table" || display == "inline-table" || display.starts_with("table-");
      if (table_box && (display == "table" || display == "inline-table" || !continues_table(it.parent_display))) {
        ++tables;
      }
      if (is_block(name) || is_table_part(name) || table_box) ++blocks;
      walked.push_back({it.id, tables, blocks, table_box});
      if (text_at_depth.size() <= tables) text_at_depth.resize(tables + 1, 0.0);
      text_at_depth[tables] += kElementWeight;
      out.table_depth = std::max(out.table_depth, tables);
    }
    const auto& kids = doc.children(it.id);
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, tables, blocks, display});
  }

  // The deepest nesting whose estimated work stays within the bound.
  auto work_with = [&](std::size_t allowed) {
    double work = 0;
    for (std::size_t d = 0; d < text_at_depth.size(); ++d)
      work += text_at_depth[d] * std::pow(kPassesPerTable, static_cast<double>(std::min(d, allowed)));
    return work;
  };
  std::size_t allowed = std::min(limits.max_table_depth, out.table_depth);
  while (allowed > 1 && work_with(allowed) > limits.max_work) --allowed;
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
