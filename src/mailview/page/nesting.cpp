#include "mailview/page/nesting.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace kelv::mailview::page {
namespace {

using dom::Document;
using dom::NodeId;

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

// Replaces a table cell by a div holding its children, so that its content
// still stands as a block of its own.
void cell_to_div(Document& doc, NodeId cell) {
  const NodeId div = doc.create_element("div");
  doc.insert_before(cell, div);
  const std::vector<NodeId> kids = doc.children(cell);
  for (NodeId k : kids) doc.append_child(div, k);
  doc.detach(cell);
}

}  // namespace

std::size_t cap_nesting(Document& doc, const NestingLimits& limits) {
  // Iterative walk: (node, table depth, block depth) of the parent chain.
  struct Item {
    NodeId id;
    std::size_t tables;
    std::size_t blocks;
  };
  std::vector<NodeId> flatten;
  std::vector<NodeId> unwrap;
  std::vector<Item> stack{{doc.root(), 0, 0}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    std::size_t tables = it.tables;
    std::size_t blocks = it.blocks;
    if (doc.is_element(it.id) && doc.node(it.id).ns == dom::Namespace::Html) {
      const std::string_view name = doc.local_name(it.id);
      if (name == "table") {
        ++tables;
      }
      if (tables > limits.max_table_depth && is_table_part(name)) {
        flatten.push_back(it.id);
      } else if (is_block(name) || is_table_part(name)) {
        ++blocks;
        if (blocks > limits.max_block_depth) unwrap.push_back(it.id);
      }
    }
    const auto& kids = doc.children(it.id);
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, tables, blocks});
  }
  for (NodeId id : flatten) {
    const std::string_view name = doc.local_name(id);
    if (name == "td" || name == "th" || name == "caption") {
      cell_to_div(doc, id);
    } else {
      doc.unwrap(id);
    }
  }
  for (NodeId id : unwrap) doc.unwrap(id);
  return flatten.size() + unwrap.size();
}

}  // namespace kelv::mailview::page
