/*
 * Reads a parsed page without changing it and answers what the marking passes need to know about
 * its nodes. Most answers rest on collect_text, which turns a subtree into raw text with a line
 * feed at each break and block edge; the line readers split and collapse that text, and the header
 * and attribution tests hand the lines to the quotes functions. The walk spends a node budget that
 * the whole recursion shares. Document positions come from a table built once, so it describes the
 * tree as it was at that moment.
 */
#include "mailview/page/inspect.h"

#include <algorithm>
#include <array>

#include "base/text/unicode.h"
#include "mailview/quotes/quote_text.h"

namespace kelv::mailview::page {

namespace {

// Decides both where collect_text starts a new line and where find_attribution stops reading
// backwards. Cells (td, th) are left out on purpose of the line rule: they end in a space, so a
// row stays on one line.
constexpr std::array<std::string_view, 36> BLOCK_ELEMENTS = {
    "address", "article", "aside", "blockquote", "center", "dd",      "details", "div",   "dl",
    "dt",      "fieldset", "figure", "footer",   "form",   "h1",      "h2",      "h3",    "h4",
    "h5",      "h6",      "header", "hr",       "li",     "main",    "nav",     "ol",    "p",
    "pre",     "section", "summary", "table",   "tbody",  "tfoot",   "thead",   "tr",    "ul"};
// What lies under these counts neither as text in collect_text nor as content in is_blank_node.
// The set is wider than kHiddenText, which has no head and no template.
constexpr std::array<std::string_view, 5> kSkipped = {"head", "style", "title", "script", "template"};
// A p stands here and in BLOCK_ELEMENTS too, so it starts a line of its own and still counts as
// formatting for whatever lies inside it.
constexpr std::array<std::string_view, 8> kInline = {"a", "b", "i", "p", "em", "span", "font", "strong"};
constexpr std::array<std::string_view, 3> kHiddenText = {"script", "style", "title"};

template <std::size_t N>
bool named_one_of(const Document& doc, NodeId n, const std::array<std::string_view, N>& names) {
  return doc.is_element(n) && std::find(names.begin(), names.end(), doc.local_name(n)) != names.end();
}

bool named(const Document& doc, NodeId n, std::string_view name) {
  return doc.is_element(n) && doc.local_name(n) == name;
}

bool collapsed_empty(std::string_view s) { return quotes::only_whitespace(s); }

std::vector<std::string> lines_from(const std::string& text) { return collapsed_pieces(text, "\n"); }

// A missing id gives an empty optional, which compares unequal to any string, so callers can
// compare without a test first.
std::optional<std::string_view> id_of(const Document& doc, NodeId n) {
  return doc.is_element(n) ? doc.attr(n, "id") : std::nullopt;
}

}  // namespace

// Indexed by node id and as long as the node count at the time of the call. The body itself has
// position 0. After nodes are added or moved the table is out of date and has to be built again.
DocumentOrder document_order(const Document& doc, NodeId body) {
  DocumentOrder order(doc.node_count(), std::string::npos);
  std::size_t i = 0;
  for (NodeId n : doc.descendants_preorder(body)) order[n] = i++;
  return order;
}

bool by_document_order(NodeId a, NodeId b, const DocumentOrder& order) {
  // An id past the end of the table, such as a node created after it was built, is treated like a
  // node outside the body instead of being read out of range.
  auto position = [&](NodeId n) { return n < order.size() ? order[n] : std::string::npos; };
  const std::size_t pb = position(b);
  if (pb == std::string::npos) return false;
  const std::size_t pa = position(a);
  return (pa == std::string::npos ? 0 : pa) < pb;
}

bool any_element_matches(const Document& doc, std::span<const NodeId> nodes,
                         const std::function<bool(NodeId)>& test) {
  return std::any_of(nodes.begin(), nodes.end(), [&](NodeId n) { return doc.is_element(n) && test(n); });
}

std::vector<std::string> collapsed_pieces(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    // An empty separator would be found at every start without moving on, so the whole text is
    // then taken as one piece. With a line feed, "a\n\n b " gives the pieces "a", "" and "b", and
    // two of them are kept.
    const auto at = separator.empty() ? std::string_view::npos : text.find(separator, start);
    std::string piece =
        quotes::collapse_whitespace(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    if (at == std::string_view::npos) break;
    start = at + separator.size();
  }
  return out;
}

std::vector<NodeId> element_children(const Document& doc, NodeId n) {
  std::vector<NodeId> out;
  for (NodeId c : doc.children(n))
    if (doc.is_element(c)) out.push_back(c);
  return out;
}

NodeId find_body(const Document& doc) {
  const NodeId html = doc.html_element();
  if (html == dom::kNoNode) return dom::kNoNode;
  // Looks at the direct children of the html element and takes the first body. Callers have to
  // check for kNoNode before they walk the result.
  for (NodeId c : doc.children(html))
    if (named(doc, c, "body")) return c;
  return dom::kNoNode;
}

// Compares whole words of the class attribute, case included: kv-fwd is not found in an element
// that has just kv-fwd-head. An empty name matches nothing, since a word has at least one
// character.
bool has_class(const Document& doc, NodeId n, std::string_view name) {
  if (!doc.is_element(n)) return false;
  const auto cls = doc.attr(n, "class");
  if (!cls) return false;
  std::string_view v = *cls;
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && std::string_view(" \t\n\f\r").find(v[i]) != std::string_view::npos) ++i;
    std::size_t e = i;
    while (e < v.size() && std::string_view(" \t\n\f\r").find(v[e]) == std::string_view::npos) ++e;
    if (e > i && v.substr(i, e - i) == name) return true;
    i = e;
  }
  return false;
}

bool is_block_element(const Document& doc, NodeId n) { return named_one_of(doc, n, BLOCK_ELEMENTS); }
bool is_image_element(const Document& doc, NodeId n) { return named(doc, n, "img"); }

// Appends to out and returns false as soon as the budget is spent, leaving the text read so far in
// out. Each visited node costs one, text and skipped elements included: with a budget of 400 the
// 401st node fails, and the failure passes up through all callers.
bool collect_text(const Document& doc, NodeId n, bool pre, std::size_t& budget, std::string& out) {
  if (budget == 0) return false;
  --budget;
  if (doc.is_text(n)) {
    if (pre) {
      out += doc.text(n);
    } else {
      // Outside preformatted text a line break in the source is just a space. Turning it into one
      // keeps line feeds for real line edges: a div holding "a\nb", a br and "c" gives "\na
      // b\nc\n", which is read as the lines "a b" and "c".
      for (char c : doc.text(n)) out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return true;
  }
  if (!doc.is_element(n)) return true;
  if (named_one_of(doc, n, kSkipped)) return true;
  if (named(doc, n, "br")) {
    out += '\n';
    return true;
  }
  const bool block = is_block_element(doc, n);
  // A line feed goes on both sides of a block, so neighbouring blocks give empty lines between
  // them; collapsed_pieces drops those.
  if (block) out += '\n';
  const bool child_pre = pre || named(doc, n, "pre");
  for (NodeId c : doc.children(n))
    if (!collect_text(doc, c, child_pre, budget, out)) return false;
  // Keeps the cells of a row apart on one line: a cell "From:" followed by a cell "Ann" reads
  // "From: Ann", which a header parser can take as one field.
  if (named(doc, n, "td") || named(doc, n, "th")) out += ' ';
  if (block) out += '\n';
  return true;
}

// Running out gives nothing rather than a part, so no caller judges a block by the beginning of
// its text. For is_header_block this means that a block of more than 400 nodes is no header.
std::optional<std::vector<std::string>> text_lines_limited(const Document& doc, NodeId n) {
  std::size_t budget = 400;
  std::string t;
  if (!collect_text(doc, n, false, budget, t)) return std::nullopt;
  return lines_from(t);
}

namespace {

// Whether the node's text (as text_lines_limited reads it) may hold more
// than two lines: a piece between line feeds made only of ASCII spaces is
// no line, so most paragraphs are answered without splitting their text.
bool may_have_three_lines(const Document& doc, NodeId n) {
  // The same budget as in text_lines_limited: a node refused here for its size would be refused
  // there as well.
  std::size_t budget = 400;
  std::string t;
  if (!collect_text(doc, n, false, budget, t)) return false;
  std::size_t lines = 0;
  bool filled = false;
  for (const char c : t) {
    if (c == '\n') {
      if (filled && ++lines > 2) return true;
      filled = false;
    } else if (c != ' ' && c != '\t' && c != '\f' && c != '\v' && c != '\r') {
      filled = true;
    }
  }
  // The last line has no line feed after it, so it is added here: "a\nb\nc" leaves the loop with
  // lines at 2 and filled set, and 2 + 1 > 2 is true. A line of non-ASCII spaces counts as filled,
  // so a true answer still needs the exact count afterwards.
  return filled && lines + 1 > 2;
}

}  // namespace

std::vector<std::string> all_text_lines(const Document& doc, NodeId n) {
  // A budget that no document can use up, so the result of collect_text needs no check.
  std::size_t budget = SIZE_MAX;
  std::string t;
  collect_text(doc, n, false, budget, t);
  return lines_from(t);
}

// Nodes that are neither text nor element, such as comments, are blank, and so is a br. An hr
// counts as something shown when it is the node itself, not when it lies below. An image at any
// depth makes the node not blank.
bool is_blank_node(const Document& doc, NodeId n) {
  if (doc.is_text(n)) return collapsed_empty(doc.text(n));
  if (!doc.is_element(n)) return true;
  if (named(doc, n, "img") || named(doc, n, "hr")) return false;
  for (NodeId d : doc.descendants_preorder(n))
    if (named(doc, d, "img")) return false;
  // Text below, not counting what skipped elements (below the node) hold.
  std::vector<NodeId> stack(doc.children(n).rbegin(), doc.children(n).rend());
  while (!stack.empty()) {
    const NodeId d = stack.back();
    stack.pop_back();
    if (doc.is_text(d) && !collapsed_empty(doc.text(d))) return false;
    if (doc.is_element(d) && !named_one_of(doc, d, kSkipped))
      for (auto it = doc.children(d).rbegin(); it != doc.children(d).rend(); ++it) stack.push_back(*it);
  }
  return true;
}

// Goes by marks that mail programs leave on the element itself: a class word, or an attribute
// value that must match in full.
bool is_signature_element(const Document& doc, NodeId n) {
  if (!doc.is_element(n)) return false;
  return has_class(doc, n, "gmail_signature") || doc.attr(n, "data-smartmail") == "gmail_signature" ||
         has_class(doc, n, "moz-signature") || id_of(doc, n) == "Signature" || id_of(doc, n) == "signature";
}

bool outside_marked_blocks(const Document& doc, NodeId n) {
  // A text node starts at its parent, an element at itself, so a blockquote is not outside. Of a
  // forward card just the head is listed, not kv-fwd: text in the card's body still counts as
  // outside, and a signature there can be marked.
  NodeId e = doc.is_element(n) ? n : doc.parent(n);
  for (; e != dom::kNoNode && doc.is_element(e); e = doc.parent(e)) {
    if (named(doc, e, "blockquote") || has_class(doc, e, "kv-quote") || has_class(doc, e, "kv-fwd-head") ||
        has_class(doc, e, "kv-sig"))
      return false;
  }
  return true;
}

bool contains_forward_card(const Document& doc, NodeId n) {
  const auto all = doc.descendants_preorder(n);
  // The first entry of the preorder list is the node itself; skipping it means a card is not said
  // to contain a card unless another lies inside it.
  return std::any_of(all.begin() + 1, all.end(), [&](NodeId d) { return has_class(doc, d, "kv-fwd"); });
}

// Gives the position where a subtree ends. Nodes without a position are passed over, and a subtree
// with none at all gives 0, the same as the body.
std::size_t max_order_index(const Document& doc, NodeId n, const DocumentOrder& order) {
  std::size_t best = 0;
  for (NodeId d : doc.descendants_preorder(n))
    if (d < order.size() && order[d] != std::string::npos) best = std::max(best, order[d]);
  return best;
}

int classify_marker_line(std::string_view line) {
  switch (quotes::line_marker(line)) {
    case quotes::LineMarker::Forwarded: return 0;
    case quotes::LineMarker::OriginalMessage: return 1;
    default: return 2;
  }
}

bool is_header_block(const Document& doc, NodeId n) {
  const auto lines = text_lines_limited(doc, n);
  if (!lines) return false;
  std::vector<std::string> kept;
  for (const auto& l : *lines)
    if (classify_marker_line(l) == 2) kept.push_back(l);
  // A block of marker lines alone counts as a header block, so that a marker in its own element
  // can be joined with the fields that follow it. A block without any line does not.
  if (kept.empty()) return !lines->empty();
  const auto b = quotes::parse_header_block(kept, 0);
  // The header has to reach the last kept line. A single line of message text after the fields
  // makes the block more than a header, and the answer is false.
  return b.count > 0 && b.end >= kept.size();
}

bool match_attribution_text(std::string_view text) { return quotes::match_attribution_line(text).matched; }

// Puts nothing between the nodes, so a line cut up by inline elements reads as one: "On Monday ",
// a b element with "Ann" and " wrote:" give "On Monday Ann wrote:".
std::string joined_node_text(const Document& doc, const std::vector<NodeId>& nodes) {
  std::string out;
  for (NodeId n : nodes) {
    std::size_t budget = SIZE_MAX;
    collect_text(doc, n, false, budget, out);
  }
  return out;
}

// Returns the attribution followed by the blank nodes between it and the quote, in document order,
// without the quote itself; empty when there is none. All of them are siblings standing directly
// before the quote, so a caller can move them together with it.
std::vector<NodeId> find_attribution(const Document& doc, NodeId quote) {
  std::vector<NodeId> blanks;
  NodeId p = doc.previous_sibling(quote);
  while (p != dom::kNoNode && is_blank_node(doc, p)) {
    blanks.insert(blanks.begin(), p);
    p = doc.previous_sibling(p);
  }
  if (p == dom::kNoNode) return {};
  std::vector<NodeId> result;
  // A block has to be an attribution with its whole text; otherwise the quote has none, and
  // nothing further back is tried.
  if (is_block_element(doc, p)) {
    std::size_t budget = SIZE_MAX;
    std::string t;
    collect_text(doc, p, false, budget, t);
    if (!match_attribution_text(t)) return {};
    result.push_back(p);
  } else {
    std::vector<NodeId> run;
    // Inline nodes are gathered backwards to the start of their line. In "Hi", br, "Ann wrote:",
    // br, quote, the second br is already among the blanks, the run stops at the first br, and the
    // result is the text and the second br.
    for (NodeId r = p; r != dom::kNoNode; r = doc.previous_sibling(r)) {
      if (named(doc, r, "br") || is_block_element(doc, r)) break;
      run.insert(run.begin(), r);
    }
    if (!match_attribution_text(joined_node_text(doc, run))) return {};
    result = std::move(run);
  }
  result.insert(result.end(), blanks.begin(), blanks.end());
  return result;
}

NodeId find_forward_header_block(const Document& doc, NodeId body) {
  const auto all = doc.descendants_preorder(body);
  for (NodeId n : all) {
    if (!doc.is_element(n)) continue;
    const auto id = doc.attr(n, "id");
    // An element with this id prefix wins over every block recognised by its text, even one that
    // stands earlier in the page.
    if (id && id->size() >= 13 && id->starts_with("divRplyFwdMsg")) return n;
  }
  NodeId candidate = dom::kNoNode;
  std::vector<std::string> candidate_lines;
  for (NodeId n : all) {
    if (!named(doc, n, "p") && !named(doc, n, "div")) continue;
    const std::vector<NodeId> kids = element_children(doc, n);
    bool text_blank = true;
    for (NodeId c : doc.children(n))
      if (doc.is_text(c) && !collapsed_empty(doc.text(c))) text_blank = false;
    // A wrapper around a single p or div, without text of its own, is passed over so that the
    // search ends at the inner block. The climb below takes the wrapper back in when it shows the
    // same lines.
    if (kids.size() == 1 && (named(doc, kids[0], "p") || named(doc, kids[0], "div")) && text_blank) continue;
    // The cheap count comes first, because splitting, collapsing and parsing the text of every p
    // and div would cost far more.
    if (!may_have_three_lines(doc, n)) continue;
    const auto lines = text_lines_limited(doc, n);
    if (!lines || lines->size() <= 2) continue;
    const std::vector<std::string_view> views(lines->begin(), lines->end());
    if (!quotes::is_header_block_start(views, 0) || !is_header_block(doc, n)) continue;
    candidate = n;
    candidate_lines = *lines;
    break;
  }
  if (candidate == dom::kNoNode) return candidate;
  // Climbs while the parent shows exactly the same lines, and stops below the body. The siblings
  // of the block returned are then what follows the header, which is what the callers gather.
  for (;;) {
    const NodeId parent = doc.parent(candidate);
    if (parent == dom::kNoNode || parent == body || !doc.is_element(parent)) break;
    const auto parent_lines = text_lines_limited(doc, parent);
    if (!parent_lines || *parent_lines != candidate_lines) break;
    candidate = parent;
  }
  return candidate;
}

// The lines of all nodes form one list before parsing, so a header spread over several siblings,
// one field in each, is read as one header.
ForwardHeader parse_forward_header_of_nodes(const Document& doc, const std::vector<NodeId>& nodes) {
  std::vector<std::string> lines;
  for (NodeId n : nodes)
    for (auto& l : all_text_lines(doc, n))
      if (classify_marker_line(l) == 2) lines.push_back(std::move(l));
  return quotes::parse_header_block(lines, 0);
}

std::optional<std::string> first_plain_line(const Document& doc, const std::vector<NodeId>& nodes) {
  for (NodeId n : nodes)
    for (auto& l : all_text_lines(doc, n))
      if (quotes::line_marker(l) == quotes::LineMarker::Plain) return std::move(l);
  return std::nullopt;
}

bool is_hidden_text_element(const Document& doc, NodeId n) { return named_one_of(doc, n, kHiddenText); }

bool is_text_formatting_element(const Document& doc, NodeId n) { return named_one_of(doc, n, kInline); }

namespace {

// An image, or a text that shows something and sits under no element whose
// text is never shown.
bool carries_content(const Document& doc, NodeId n) {
  if (is_image_element(doc, n)) return true;
  if (!doc.is_text(n) || collapsed_empty(doc.text(n))) return false;
  for (NodeId a = doc.parent(n); a != dom::kNoNode; a = doc.parent(a))
    if (is_hidden_text_element(doc, a)) return false;
  return true;
}

}  // namespace

// First in the order of the list given; with a preorder list that is the first thing the subtree
// shows.
NodeId first_content_node(const Document& doc, const std::vector<NodeId>& nodes) {
  for (NodeId n : nodes)
    if (carries_content(doc, n)) return n;
  return dom::kNoNode;
}

std::vector<NodeId> content_nodes(const Document& doc, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> out;
  for (NodeId n : nodes)
    if (carries_content(doc, n)) out.push_back(n);
  return out;
}

std::vector<NodeId> standalone_signatures(const Document& doc, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> out;
  for (NodeId n : nodes) {
    if (!has_class(doc, n, "kv-sig")) continue;
    bool inside = false;
    // The walk starts at the signature itself and goes up to the root, so one nested at any depth
    // in a card or a quote is left out.
    for (NodeId a = n; a != dom::kNoNode && !inside; a = doc.parent(a))
      inside = has_class(doc, a, "kv-fwd") || has_class(doc, a, "kv-quote");
    if (!inside) out.push_back(n);
  }
  return out;
}

std::vector<NodeId> outside_text_formatting(const Document& doc, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> out;
  for (NodeId n : nodes) {
    bool inline_above = false;
    // Starts at the parent: the tag of the node itself does not matter, just what surrounds it.
    for (NodeId a = doc.parent(n); a != dom::kNoNode && !inline_above; a = doc.parent(a))
      inline_above = is_text_formatting_element(doc, a);
    if (!inline_above) out.push_back(n);
  }
  return out;
}

bool contains_image(const Document& doc, const std::vector<NodeId>& nodes) {
  // Expects a preorder list, whose first entry is the container itself and is not looked at.
  for (std::size_t i = 1; i < nodes.size(); ++i)
    if (is_image_element(doc, nodes[i])) return true;
  return false;
}

}  // namespace kelv::mailview::page
