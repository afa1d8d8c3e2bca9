#include "mailview/page/cell_rules.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "mailview/dom/give_up.h"
#include "mailview/page/computed_style.h"
#include "mailview/page/legacy.h"
#include "mailview/page/style_edits.h"

namespace kelv::mailview::page {

namespace text = base::text;
using dom::Document;
using dom::NodeId;

namespace {

enum class Mode { standards, limited_quirks, quirks };

// The mode a browser lays the page out in, from its doctype.
Mode document_mode(std::string_view html) {
  if (lacks_doctype(html)) return Mode::quirks;
  const std::string_view rest = after_leading_space(html);
  const std::size_t end = rest.find('>');
  const std::string doctype = text::ascii_lower(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
  const std::size_t pub = doctype.find("public");
  if (pub == std::string::npos) return Mode::standards;
  const std::size_t open = doctype.find_first_of("\"'", pub);
  if (open == std::string::npos) return Mode::standards;
  const std::size_t close = doctype.find(doctype[open], open + 1);
  const std::string id = doctype.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  const bool system_id = close != std::string::npos && doctype.find_first_of("\"'", close + 1) != std::string::npos;
  static constexpr std::string_view kQuirky[] = {"-//w3c//dtd html 4.0 transitional//", "-//w3c//dtd html 4.0 frameset//",
                                                 "-//w3c//dtd html 3.2", "-//ietf//dtd html", "-//w3o//dtd w3 html strict 3.0//",
                                                 "-//w3c//dtd html experimental"};
  for (auto q : kQuirky)
    if (id.starts_with(q)) return Mode::quirks;
  const bool html4_loose =
      id.starts_with("-//w3c//dtd html 4.01 transitional//") || id.starts_with("-//w3c//dtd html 4.01 frameset//");
  if (html4_loose) return system_id ? Mode::limited_quirks : Mode::quirks;
  if (id.starts_with("-//w3c//dtd xhtml 1.0 transitional//") || id.starts_with("-//w3c//dtd xhtml 1.0 frameset//"))
    return Mode::limited_quirks;
  return Mode::standards;
}

}  // namespace

bool quirks_mode(std::string_view html) { return document_mode(html) == Mode::quirks; }

bool line_height_quirk(std::string_view html) { return document_mode(html) != Mode::standards; }

namespace {

// A height attribute as pixels: digits, optionally "px"; none otherwise
// (a percentage of a cell follows the table's height, which is not kept).
std::optional<int> height_pixels(std::string_view v) {
  if (v.ends_with("px")) v.remove_suffix(2);
  int n = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc{} || p == v.data() || n < 0) return std::nullopt;
  // "60.5" counts as 60, as browsers read the attribute.
  if (p != v.data() + v.size() && *p != '.') return std::nullopt;
  return std::min(n, 100000);
}

bool declares(const ComputedStyles& styles, NodeId n, std::string_view side) {
  return styles.declared(n, side).has_value() || styles.declared(n, std::string(side.substr(0, side.find('-')))).has_value();
}

bool has_default_margins(const Document& doc, NodeId n) {
  static constexpr std::string_view kNames[] = {"p",  "h1", "h2",         "h3",  "h4",   "h5",  "h6",
                                                "ul", "ol", "blockquote", "pre", "menu", "dir", "dl"};
  return std::find(std::begin(kNames), std::end(kNames), doc.local_name(n)) != std::end(kNames);
}

// A block the margins of its first and last child pass through.
bool passes_margins(const Document& doc, const ComputedStyles& styles, NodeId n) {
  static constexpr std::string_view kNames[] = {"div", "center", "section", "article", "header", "footer", "main"};
  if (std::find(std::begin(kNames), std::end(kNames), doc.local_name(n)) == std::end(kNames)) return false;
  // The view's folds change their wrappers' margins: what stands inside
  // one keeps its own whether it is open or closed.
  if (const auto cls = doc.attr(n, "class");
      cls && (cls->find("kv-quote") != std::string::npos || cls->find("kv-sigfold") != std::string::npos))
    return false;
  for (std::string_view p : {"margin", "padding", "border", "margin-top", "margin-bottom", "padding-top",
                             "padding-bottom", "border-top", "border-bottom", "display"})
    if (styles.declared(n, p)) return false;
  return true;
}

bool blank(const Document& doc, NodeId n) {
  if (doc.kind(n) == dom::NodeKind::Comment) return true;
  return doc.is_text(n) && doc.text(n).find_first_not_of(" \t\r\n\f") == std::string::npos;
}

// The first (or last) child that shows something, when it is an element.
NodeId end_child(const Document& doc, NodeId n, bool first) {
  const auto& kids = doc.children(n);
  const auto pick = [&](auto begin, auto end) -> NodeId {
    for (auto it = begin; it != end; ++it) {
      if (blank(doc, *it)) continue;
      return doc.is_element(*it) ? *it : dom::kNoNode;
    }
    return dom::kNoNode;
  };
  return first ? pick(kids.begin(), kids.end()) : pick(kids.rbegin(), kids.rend());
}

// The images of a line that holds nothing else: the cell's children are
// images, links holding only images, and blank text. None when something
// else shows.
std::vector<NodeId> lone_images(const Document& doc, NodeId cell) {
  std::vector<NodeId> out;
  for (NodeId kid : doc.children(cell)) {
    if (blank(doc, kid)) continue;
    if (!doc.is_element(kid)) return {};
    const std::string& name = doc.local_name(kid);
    if (name == "img") {
      out.push_back(kid);
      continue;
    }
    if (name != "a") return {};
    for (NodeId inner : doc.children(kid)) {
      if (blank(doc, inner)) continue;
      if (!doc.is_element(inner) || doc.local_name(inner) != "img") return {};
      out.push_back(inner);
    }
  }
  return out;
}

}  // namespace

std::size_t apply_browser_cell_rules(Document& doc, bool quirks) {
  const NodeId root = doc.html_element();
  if (root == dom::kNoNode) return 0;
  std::map<NodeId, std::vector<std::string>> found;
  auto add = [&](NodeId n, std::string decl) { found[n].push_back(std::move(decl)); };
  std::vector<NodeId> containers;
  std::optional<ComputedStyles> styles;
  if (quirks) styles.emplace(doc);
  for (NodeId n : doc.descendants_preorder(root)) {
    dom::poll_give_up();
    if (!doc.is_element(n)) continue;
    const std::string& name = doc.local_name(n);
    const bool cell = name == "td" || name == "th";
    bool height = false;
    if (cell || name == "tr") {
      if (auto h = local_attribute(doc, n, "height")) {
        if (auto px = height_pixels(text::ascii_lower(*h))) {
          add(n, "height:" + std::to_string(*px) + "px");
          height = true;
        }
      }
    }
    if (!styles || !(cell || name == "body")) continue;
    containers.push_back(n);
    if (cell && (height || styles->declared(n, "height")) && !styles->declared(n, "box-sizing"))
      add(n, "box-sizing:border-box");
  }
  for (NodeId c : containers) {
    if (!styles) break;
    // A line of images alone is as high as they are: quirks mode gives it
    // no room under the baseline for the letters it lacks. Set at the
    // bottom of their line, the images leave none either.
    for (NodeId img : lone_images(doc, c))
      if (!styles->declared(img, "vertical-align") && !styles->declared(img, "display"))
        add(img, "vertical-align:bottom");
    for (const bool first : {true, false}) {
      NodeId at = end_child(doc, c, first);
      for (int depth = 0; at != dom::kNoNode && depth < 16; ++depth) {
        if (has_default_margins(doc, at)) {
          const std::string side = first ? "margin-top" : "margin-bottom";
          if (!declares(*styles, at, side)) add(at, side + ":0");
          break;
        }
        if (!passes_margins(doc, *styles, at)) break;
        at = end_child(doc, at, first);
      }
    }
  }
  for (auto& [n, decls] : found) doc.set_element_attribute(n, "style", declarations_before_own_style(doc, n, decls));
  return found.size();
}

}  // namespace kelv::mailview::page
