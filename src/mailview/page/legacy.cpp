/*
 * Turns old presentational attributes into style declarations in two steps. One walk down the tree
 * reads attributes and gathers a finished style value for each element that needs one; after it,
 * convert_legacy_attributes writes them all. What a table, row or body says about the cells and
 * links below it travels down in a LegacyContext, copied at each element, so siblings do not
 * affect one another. The small value readers turn bare numbers and colours into CSS, and the
 * doctype test works on the raw text, before there is a tree.
 */
#include "mailview/page/legacy.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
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

// What the elements above hand down to cells and links. An unset value means that none of them
// gave it, and then no declaration is made, except that a missing border colour becomes gray.
struct LegacyContext {
  std::optional<std::string> cell_padding;
  std::optional<std::string> border_color;
  std::optional<std::string> vertical_align;
  std::optional<std::string> link_color;
  bool table_has_border = false;
};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether the element carries the attribute of that local name (any
// namespace), with or without a value.
bool has_attribute(const Document& doc, NodeId el, std::string_view name) {
  for (const auto& a : doc.node(el).attrs) {
    // The part after the first colon is compared, so x:nowrap counts as nowrap.
    const auto colon = a.name.find(':');
    if ((colon == std::string::npos ? std::string_view(a.name) : std::string_view(a.name).substr(colon + 1)) == name)
      return true;
  }
  return false;
}

std::string text_content(const Document& doc, NodeId n) {
  if (!doc.is_element(n) && doc.kind(n) != dom::NodeKind::Document) return doc.text(n);
  std::string out;
  for (NodeId d : doc.descendants_preorder(n))
    if (doc.is_text(d)) out += doc.text(d);
  return out;
}

// At least one image is required, so an empty cell gives false. Links are looked into with the
// same rule: a cell holding a link around an image, a space and a second image gives true. Any
// other element, a br included, gives false.
bool cell_holds_only_images(const Document& doc, NodeId cell) {
  bool counted = false;
  for (NodeId c : doc.children(cell)) {
    if (!doc.is_element(c)) {
      if (!text::trim_unicode_space(text_content(doc, c)).empty()) return false;
      continue;
    }
    const std::string& name = doc.local_name(c);
    if (name == "img") {
      counted = true;
    } else if (name == "a" && cell_holds_only_images(doc, c)) {
      counted = true;
    } else {
      return false;
    }
  }
  return counted;
}

// An unsigned 32-bit decimal, with an optional leading "+"; unreadable is 0.
std::uint32_t border_width(const std::optional<std::string>& v) {
  if (!v) return 0;
  std::string_view s = *v;
  if (s.starts_with('+')) s.remove_prefix(1);
  std::uint32_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text has to be a number: "+2" gives 2, while "2px", an empty text and a number too
  // large for 32 bits give 0, which means no border.
  if (ec != std::errc{} || p != s.data() + s.size() || s.empty() || s.front() == '-') return 0;
  return n;
}

void collect_legacy_styles(const Document& doc, NodeId n, const LegacyContext& ctx, bool no_doctype,
                           std::vector<StyleEdit>& edits) {
  dom::poll_give_up();
  if (!doc.is_element(n)) {
    for (NodeId c : doc.children(n)) collect_legacy_styles(doc, c, ctx, no_doctype, edits);
    return;
  }
  std::vector<std::string> decl;
  // ctx holds what applies to this element and child what it hands on. Keeping them apart is what
  // stops a table's cellpadding from styling the table itself.
  LegacyContext child = ctx;
  auto attr = [&](std::string_view name) { return local_attribute(doc, n, name); };
  if (auto bg = attr("background")) {
    std::string v;
    // A single quote would end the quoted address early, so it is written in its percent form:
    // a'b.png becomes url('a%27b.png').
    for (char c : *bg) v += c == '\'' ? std::string("%27") : std::string(1, c);
    decl.push_back("background-image:url('" + v + "')");
  }
  const std::string& name = doc.local_name(n);
  if (name == "a") {
    if (ctx.link_color) decl.push_back("color:" + *ctx.link_color);
  } else if (name == "td" || name == "th") {
    if (ctx.cell_padding) decl.push_back("padding:" + *ctx.cell_padding);
    // The cell's own valign wins over the inherited one. A row overrides its row group in the same
    // way, since it is visited later and replaces the value for its cells.
    if (auto va = attr("valign").or_else([&] { return ctx.vertical_align; }))
      decl.push_back("vertical-align:" + text::ascii_lower(*va));
    if (has_attribute(doc, n, "nowrap")) decl.push_back("white-space:nowrap");
    // Cells get one pixel however wide the table's border is: border=5 gives the table 5px outset
    // and each cell 1px inset.
    if (ctx.table_has_border) decl.push_back("border:1px inset " + ctx.border_color.value_or("gray"));
    // Takes away the height of the text line the images stand on, which would otherwise leave a
    // gap below them and break up pictures cut into table cells. Done just for pages without a
    // doctype.
    if (no_doctype && cell_holds_only_images(doc, n)) decl.push_back("line-height:0;font-size:0");
    // The padding has reached the cell it is for and goes no deeper. The other table values stay
    // in the context until a nested table replaces them.
    child.cell_padding.reset();
  } else if (name == "tr" || name == "thead" || name == "tbody" || name == "tfoot") {
    if (auto va = attr("valign")) child.vertical_align = *va;
  } else if (name == "body") {
    if (auto t = attr("text")) decl.push_back("color:" + normalize_legacy_color(*t));
    // The layout engine paints no bgcolor of a body, and the text colour
    // converted above is often meant for that background: a light text
    // would stand unreadable on white. The two go together.
    if (auto bg = attr("bgcolor")) decl.push_back("background-color:" + normalize_legacy_color(*bg));
    // A body without a link colour clears the value, and links then get no colour from here.
    const auto link = attr("link");
    child.link_color = link ? std::optional(normalize_legacy_color(*link)) : std::nullopt;
  } else if (name == "font") {
    if (auto c = attr("color")) decl.push_back("color:" + normalize_legacy_color(*c));
    if (auto f = attr("face")) decl.push_back("font-family:" + *f);
    if (auto s = attr("size"))
      if (auto kw = legacy_font_size(*s)) decl.push_back("font-size:" + *kw);
  } else if (name == "table") {
    // Only the spacing: a page's rule that collapses the table's borders
    // still does, as in a browser.
    if (auto sp = attr("cellspacing")) decl.push_back("border-spacing:" + normalize_legacy_length(*sp));
    // A zero width switches off the borders of table and cells alike; a bordercolor alone draws
    // nothing.
    const std::uint32_t width = border_width(attr("border"));
    const auto color = attr("bordercolor");
    if (width != 0)
      decl.push_back("border:" + std::to_string(width) + "px outset " +
                     (color ? normalize_legacy_color(*color) : std::string("gray")));
    // A table replaces all four table values, also with nothing, so a nested table without
    // cellpadding does not take over the padding of the one around it.
    const auto pad = attr("cellpadding");
    child.cell_padding = pad ? std::optional(normalize_legacy_length(*pad)) : std::nullopt;
    child.border_color = color ? std::optional(normalize_legacy_color(*color)) : std::nullopt;
    child.vertical_align.reset();
    child.table_has_border = width != 0;
  }
  // The document stays unchanged during the walk, so each element is read as it was written, and
  // an element without declarations adds no edit.
  if (!decl.empty()) edits.push_back({n, declarations_before_own_style(doc, n, decl)});
  for (NodeId c : doc.children(n)) collect_legacy_styles(doc, c, child, no_doctype, edits);
}

}  // namespace

std::string_view after_leading_space(std::string_view html) {
  std::size_t i = 0;
  while (i < html.size()) {
    std::size_t next = i;
    // The byte order mark is tested by itself, next to the white space. i moves on after a
    // character has been accepted, so the first other character stays in the result.
    const char32_t cp = text::next_code_point(html, next);
    if (cp != 0xFEFF && !text::is_white_space(cp)) break;
    i = next;
  }
  return html.substr(i);
}

bool lacks_doctype(std::string_view html) {
  const std::string_view rest = after_leading_space(html);
  // "<!doctype" has nine characters, so a shorter rest cannot hold it.
  if (rest.size() < 9) return true;
  return text::ascii_lower(rest.substr(0, 9)) != "<!doctype";
}

// Three or six hex digits get the missing sign: fff becomes #fff. Everything else, such as red or
// #fff, passes through as it is.
std::string normalize_legacy_color(std::string_view v) {
  if ((v.size() == 3 || v.size() == 6) && std::all_of(v.begin(), v.end(), is_hex)) return "#" + std::string(v);
  return std::string(v);
}

// A bare number becomes pixels, 10 giving 10px; 50% and the empty text stay as they are.
std::string normalize_legacy_length(std::string_view v) {
  if (!v.empty() && v.find_first_not_of("0123456789.") == std::string_view::npos) return std::string(v) + "px";
  return std::string(v);
}

// A plain number is a level from 1 to 7, and a signed one is counted from level 3: "+1" gives 4,
// which is large, and "-1" gives 2, which is small. Anything that is not a whole number gives
// nothing.
std::optional<std::string> legacy_font_size(std::string_view v) {
  auto read = [](std::string_view s) -> std::optional<std::int64_t> {
    // Read as 32 bits but returned as 64, so adding to or subtracting from 3 cannot overflow, not
    // even with the smallest value.
    std::int32_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return n;
  };
  std::optional<std::int64_t> level;
  if (v.starts_with('+') || v.starts_with('-')) {
    std::string_view rest = v.substr(1);
    // The rest may carry its own sign; from_chars takes only "-".
    bool plus = rest.starts_with('+');
    if (plus) rest.remove_prefix(1);
    if (plus && rest.starts_with('-')) return std::nullopt;
    auto n = read(rest);
    if (!n) return std::nullopt;
    level = v.front() == '+' ? 3 + *n : 3 - *n;
  } else {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    level = read(v);
    if (!level) return std::nullopt;
  }
  static constexpr const char* kKeywords[] = {"x-small", "small", "medium", "large", "x-large", "xx-large",
                                              "xxx-large"};
  // Levels outside the range are pulled to its ends: "9" becomes 7, index 6, xxx-large, and "0"
  // becomes 1, index 0, x-small.
  const std::int64_t i = std::clamp<std::int64_t>(*level, 1, 7) - 1;
  return std::string(kKeywords[i]);
}

std::size_t convert_legacy_attributes(Document& doc, bool no_doctype) {
  std::vector<StyleEdit> edits;
  const NodeId root = doc.html_element();
  if (root == dom::kNoNode) return 0;
  collect_legacy_styles(doc, root, LegacyContext{}, no_doctype, edits);
  for (auto& e : edits) {
    dom::poll_give_up();
    doc.set_element_attribute(e.node, "style", e.style);
  }
  // The walk visits each element once and adds at most one edit for it, so the number of edits is
  // the number of elements changed.
  return edits.size();
}

bool legacy_conversion_disabled() { return std::getenv("KELV_SANS_LEGACY") != nullptr; }

}  // namespace kelv::mailview::page
