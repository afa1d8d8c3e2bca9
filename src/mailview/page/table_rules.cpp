#include "mailview/page/table_rules.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "mailview/dom/give_up.h"
#include "mailview/page/style_edits.h"

namespace kelv::mailview::page {

namespace text = base::text;
using dom::Document;
using dom::NodeId;

namespace {

// The alignment an align attribute or <center> hands down. Unlike the
// text-align of a style, it places block children too: a table, or a block
// of a width of its own, stands in the middle (or at the right) of its
// container; a table starts its own text alignment afresh.
enum class LegacyAlign : std::uint8_t { None, Left, Center, Right };

// What an element hands down to its descendants.
struct Alignment {
  LegacyAlign legacy = LegacyAlign::None;
  // Some element around, since the last table, aligns its text.
  bool aligned_text = false;
  bool right_to_left = false;
};

// The value a declaration of the style attribute gives, lower case, or
// none. Good enough for the few properties read here.
std::optional<std::string> style_value(const Document& doc, NodeId el, std::string_view property) {
  const auto style = doc.attr(el, "style");
  if (!style) return std::nullopt;
  const std::string lower = text::ascii_lower(*style);
  std::optional<std::string> found;
  std::size_t at = 0;
  while ((at = lower.find(property, at)) != std::string::npos) {
    const bool starts = at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '{';
    std::size_t colon = at + property.size();
    while (colon < lower.size() && lower[colon] == ' ') ++colon;
    if (starts && colon < lower.size() && lower[colon] == ':') {
      const std::size_t end = std::min(lower.find(';', colon), lower.size());
      found = std::string(text::trim_unicode_space(std::string_view(lower).substr(colon + 1, end - colon - 1)));
    }
    at += property.size();
  }
  return found;
}

bool percent_width(const Document& doc, NodeId el) {
  if (auto w = local_attribute(doc, el, "width"); w && w->ends_with('%')) return true;
  auto w = style_value(doc, el, "width");
  return w && w->find('%') != std::string::npos;
}

bool has_width(const Document& doc, NodeId el) {
  return local_attribute(doc, el, "width").has_value() || style_value(doc, el, "width").has_value();
}

// The tables without a width of their own around a table of a percentage
// width, up to the first box that has one, in node order.
std::vector<NodeId> tables_widened_by_their_content(const Document& doc) {
  std::vector<NodeId> out;
  for (NodeId n : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (!doc.is(n, "table") || !percent_width(doc, n)) continue;
    for (NodeId p = doc.parent(n); p != dom::kNoNode && doc.is_element(p); p = doc.parent(p)) {
      if (doc.is(p, "table")) {
        if (has_width(doc, p)) break;
        out.push_back(p);
      } else if (style_value(doc, p, "width")) {
        break;
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

struct Walk {
  const Document& doc;
  bool no_doctype;
  std::vector<NodeId> widened;
  std::vector<StyleEdit> edits;

  void visit(NodeId n, const Alignment& around) {
    dom::poll_give_up();
    if (!doc.is_element(n)) {
      for (NodeId c : doc.children(n)) visit(c, around);
      return;
    }
    Alignment inside = around;
    const std::string& name = doc.local_name(n);
    if (auto dir = local_attribute(doc, n, "dir")) inside.right_to_left = text::ascii_lower(*dir) == "rtl";
    // What places block children: <center>, an align attribute of a block
    // or a cell, and what ends it: a text-align of the element's own.
    if (name == "center") {
      inside.legacy = LegacyAlign::Center;
      inside.aligned_text = true;
    } else if (auto align = local_attribute(doc, n, "align"); align && takes_align(name)) {
      const std::string a = text::ascii_lower(text::trim_unicode_space(*align));
      if (a == "center" || a == "middle") inside.legacy = LegacyAlign::Center;
      else if (a == "right") inside.legacy = LegacyAlign::Right;
      else if (a == "left") inside.legacy = LegacyAlign::Left;
      inside.aligned_text = true;
    }
    if (name != "center" && style_value(doc, n, "text-align")) {
      inside.legacy = LegacyAlign::None;
      inside.aligned_text = true;
    }
    if (name == "table") {
      table(n, around, inside);
    } else if (around.legacy != LegacyAlign::None && sized_block(n)) {
      if (auto m = margins_for(around.legacy, n)) edits.push_back({n, declarations_before_own_style(doc, n, {*m})});
    }
    for (NodeId c : doc.children(n)) visit(c, inside);
  }

  // The elements whose align attribute aligns their content (an image's or
  // a table's floats or places the element itself).
  static bool takes_align(std::string_view name) {
    static constexpr std::string_view kNames[] = {"div", "p",  "h1", "h2", "h3",    "h4",    "h5",    "h6",
                                                  "td",  "th", "tr", "thead", "tbody", "tfoot", "caption"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
  }

  // A block given a width by its style (the width attribute is not one of
  // these elements'): narrower than its container, an alignment around it
  // places it.
  bool sized_block(NodeId n) const {
    static constexpr std::string_view kBlocks[] = {"div",     "p",       "blockquote", "h1",     "h2",   "h3",
                                                   "h4",      "h5",      "h6",         "ul",     "ol",   "dl",
                                                   "section", "article", "header",     "footer", "form", "center",
                                                   "aside",   "nav",     "main",       "figure", "address"};
    if (std::find(std::begin(kBlocks), std::end(kBlocks), doc.local_name(n)) == std::end(kBlocks)) return false;
    const auto w = style_value(doc, n, "width");
    return w && *w != "auto" && *w != "100%";
  }

  // The margins that place an element as the alignment around it says,
  // unless the element sets its own.
  std::optional<std::string> margins_for(LegacyAlign a, NodeId n) const {
    if (style_value(doc, n, "margin") || style_value(doc, n, "margin-left") || style_value(doc, n, "margin-right"))
      return std::nullopt;
    switch (a) {
      case LegacyAlign::Center: return "margin-left:auto;margin-right:auto";
      case LegacyAlign::Right: return "margin-left:auto";
      case LegacyAlign::Left:
      case LegacyAlign::None: break;
    }
    return std::nullopt;
  }

  void table(NodeId n, const Alignment& around, Alignment& inside) {
    std::vector<std::string> decl;
    // A table in an aligning block is placed by it, unless it is aligned
    // itself.
    if (around.legacy != LegacyAlign::None && !local_attribute(doc, n, "align")) {
      if (auto m = margins_for(around.legacy, n)) decl.push_back(*m);
    }
    // A table starts its text alignment afresh from an align attribute or
    // a <center> around it (these place the table, not the text of its
    // cells); without a doctype, from any alignment around it.
    if ((around.legacy != LegacyAlign::None || (no_doctype && around.aligned_text)) &&
        !style_value(doc, n, "text-align")) {
      decl.push_back(around.right_to_left ? "text-align:right" : "text-align:left");
      inside.legacy = LegacyAlign::None;
      inside.aligned_text = false;
    }
    if (std::binary_search(widened.begin(), widened.end(), n)) decl.push_back("width:100%");
    if (decl.empty()) return;
    edits.push_back({n, declarations_before_own_style(doc, n, decl)});
  }
};

}  // namespace

std::size_t apply_browser_table_rules(Document& doc, bool no_doctype) {
  const NodeId root = doc.html_element();
  if (root == dom::kNoNode) return 0;
  // Everything is read from the page as it came; the styles are written
  // once the walk is over.
  Walk walk{doc, no_doctype, tables_widened_by_their_content(doc), {}};
  walk.visit(root, Alignment{});
  for (auto& e : walk.edits) doc.set_element_attribute(e.node, "style", e.style);
  return walk.edits.size();
}

}  // namespace kelv::mailview::page
