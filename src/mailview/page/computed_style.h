// The styles a renderer would compute for the elements of a message: the
// rules of the page's <style> elements, matched with their selectors, and
// each element's style attribute, in cascade order. The questions asked of
// a page (is this element laid out as a table, is it hidden, how large is
// its box) are answered from these values, not from the page's text, so
// that upper case, classes and inheritance count as the renderer counts them.
//
// Rules that hold only in a state the page does not start in (:hover,
// :focus, :active, :visited, ...) or for a pseudo-element are left out, as
// are @media print blocks: they do not apply when the page is first shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// Declarations of a style text in order, names in lower case, values
// trimmed, with their "!important" mark.
struct Declaration {
  std::string name;
  std::string value;
  bool important = false;
};
std::vector<Declaration> parse_declarations(std::string_view style);

class ComputedStyles {
 public:
  // Reads every <style> element of the document; at most `max_rules` rules
  // are kept (a page with more keeps the first ones).
  explicit ComputedStyles(const dom::Document& doc, std::size_t max_rules = 20000);

  // The value of a property declared for the element itself (lower case for
  // keywords, trimmed, without "!important"); nothing when none is.
  std::optional<std::string> declared(dom::NodeId id, std::string_view property) const;
  // The same value as the page wrote it (addresses keep their case).
  std::optional<std::string> declared_as_written(dom::NodeId id, std::string_view property) const;

  // The element's display: declared, else the default of its element.
  std::string display(dom::NodeId id) const;
  // Laid out as a table box of any kind (table, inline-table, row, cell, ...).
  bool is_table_box(dom::NodeId id) const;

  // The element or one of its ancestors is not shown: display:none,
  // visibility hidden/collapse (inherited, unless an element below sets it
  // visible again), opacity 0, or a box of no size or placed far off the page.
  // What it finds of each element is kept for the next question (the
  // images of a page share their ancestors): ask it of a document that no
  // longer changes.
  bool hidden(dom::NodeId id) const;

  // A length in CSS pixels of the property (style first, then the element's
  // attribute of the same name for width and height); nothing when it is not
  // a plain length.
  std::optional<double> pixels(dom::NodeId id, std::string_view property) const;

 private:
  struct Compound {
    std::string tag;  // empty or "*": any
    std::vector<std::string> classes;
    std::vector<std::string> ids;
    std::vector<std::pair<std::string, std::optional<std::string>>> attrs;
    char combinator = 0;  // how it joins the compound on its left: ' ', '>', '+', '~'
  };
  struct Rule {
    std::vector<Compound> parts;  // left to right
    unsigned specificity = 0;
    std::size_t order = 0;
    std::vector<std::pair<std::string, std::string>> declarations;
    std::vector<bool> important;
  };
  void read_sheet(std::string_view css, std::size_t max_rules);
  void add_rules(std::string_view selectors, std::string_view block);
  bool matches(const Rule& r, dom::NodeId id) const;
  bool matches_from(const Rule& r, std::size_t part, dom::NodeId id) const;
  bool matches_compound(const Compound& c, dom::NodeId id) const;
  bool hidden_self(dom::NodeId id) const;

  // The declarations of the element's style attribute, parsed once for the
  // questions asked of one element in a row (kept with the text they were
  // read from, so that a changed attribute is read again).
  const std::vector<Declaration>& inline_declarations(dom::NodeId id, std::string_view style) const;

  const dom::Document& doc_;
  std::vector<Rule> rules_;
  // For each property, the rules that declare it, in order.
  std::unordered_map<std::string, std::vector<std::size_t>> by_property_;
  std::size_t order_ = 0;
  mutable dom::NodeId inline_id_ = dom::kNoNode;
  mutable std::string inline_text_;
  mutable std::vector<Declaration> inline_;
  // hidden_self per element: 0 not asked yet, 1 shown, 2 hidden.
  mutable std::vector<std::uint8_t> hidden_self_;
};

}  // namespace kelv::mailview::page
