#include "mailview/page/engine_values.h"

#include <array>
#include <utility>

#include "base/text/header_text.h"
#include "mailview/dom/give_up.h"

namespace kelv::mailview::page {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRewrites = {{
    {"xxx-large", "3em"},
    {"system-ui", "sans-serif"},
}};

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string rewrite_engine_css_values(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  std::size_t i = 0;
  while (i < css.size()) {
    bool replaced = false;
    if (i == 0 || !word_char(css[i - 1])) {
      for (const auto& [from, to] : kRewrites) {
        if (css.size() - i >= from.size() &&
            base::text::ascii_iequals(css.substr(i, from.size()), from) &&
            (i + from.size() == css.size() || !word_char(css[i + from.size()]))) {
          out.append(to);
          i += from.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(css[i++]);
  }
  return out;
}

std::size_t rewrite_engine_values(dom::Document& doc) {
  std::size_t changed = 0;
  for (dom::NodeId id : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (doc.is_element(id)) {
      if (auto style = doc.attr(id, "style")) {
        std::string next = rewrite_engine_css_values(*style);
        if (next != *style) {
          doc.set_element_attribute(id, "style", next);
          ++changed;
        }
      }
    } else if (doc.is_text(id) && doc.is_element(doc.parent(id)) && doc.is(doc.parent(id), "style")) {
      std::string next = rewrite_engine_css_values(doc.text(id));
      if (next != doc.text(id)) {
        doc.set_text(id, std::move(next));
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace kelv::mailview::page

namespace kelv::mailview::page {
namespace {

bool blank_text(const dom::Document& doc, dom::NodeId n) {
  return doc.is_text(n) && doc.text(n).find_first_not_of(" \t\r\n\f") == std::string::npos;
}

}  // namespace

std::size_t keep_empty_lines(dom::Document& doc) {
  // Each parent's children are read in order, the last one that shows
  // something kept on the way, and its marks go in with one pass over them:
  // a search for each break's place among a parent of many thousand
  // children took seconds.
  std::size_t marked = 0;
  std::vector<std::pair<dom::NodeId, dom::NodeId>> marks;
  for (dom::NodeId parent : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    marks.clear();
    dom::NodeId before = dom::kNoNode;
    for (dom::NodeId n : doc.children(parent)) {
      dom::poll_give_up();
      // A break right after another one, or first in its parent with nothing
      // shown before it: the line it ends is empty.
      if (doc.is(n, "br") && (before == dom::kNoNode || doc.is(before, "br"))) marks.emplace_back(n, dom::kNoNode);
      if (!blank_text(doc, n) && doc.kind(n) != dom::NodeKind::Comment) before = n;
    }
    if (marks.empty()) continue;
    for (auto& [br, mark] : marks) mark = doc.create_text("\u200B");
    doc.insert_before_each(parent, marks);
    marked += marks.size();
  }
  return marked;
}

}  // namespace kelv::mailview::page

namespace kelv::mailview::page {
namespace {

constexpr std::size_t kTabStop = 8;

// Whether white space is kept in the element: its own style, else what it
// inherits, else what its kind of element does.
bool keeps_white_space(const dom::Document& doc, dom::NodeId el, bool inherited) {
  if (auto style = doc.attr(el, "style")) {
    const std::string lower = base::text::ascii_lower(*style);
    // The last declaration counts, as it does for the engine.
    for (std::size_t at = lower.rfind("white-space"); at != std::string::npos;
         at = at == 0 ? std::string::npos : lower.rfind("white-space", at - 1)) {
      if (at > 0 && word_char(lower[at - 1])) continue;
      std::size_t i = at + 11;
      while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '\n')) ++i;
      if (i >= lower.size() || lower[i] != ':') continue;
      ++i;
      while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '\n')) ++i;
      const std::string_view value = std::string_view(lower).substr(i);
      return value.starts_with("pre") || value.starts_with("break-spaces");
    }
  }
  if (doc.is(el, "pre") || doc.is(el, "textarea") || doc.is(el, "listing") || doc.is(el, "xmp") ||
      doc.is(el, "plaintext"))
    return true;
  return inherited;
}

// The elements that start and end a line of their own.
bool starts_a_line(const dom::Document& doc, dom::NodeId el) {
  static constexpr std::string_view kBlocks[] = {
      "address", "article", "aside",  "blockquote", "body",    "br",      "center", "dd",       "details", "dialog",
      "dir",     "div",     "dl",     "dt",         "fieldset", "figcaption", "figure", "footer", "form",    "h1",
      "h2",      "h3",      "h4",     "h5",         "h6",      "header",  "hr",     "li",       "listing", "main",
      "menu",    "nav",     "ol",     "p",          "plaintext", "pre",   "section", "summary", "table",   "tbody",
      "td",      "tfoot",   "th",     "thead",      "tr",      "ul",      "xmp",    "caption",  "textarea"};
  for (auto name : kBlocks)
    if (doc.is(el, name)) return true;
  return false;
}

struct TabWalk {
  dom::Document& doc;
  std::size_t column = 0;
  std::size_t changed = 0;

  void text(dom::NodeId n) {
    const std::string& t = doc.text(n);
    if (t.find('\t') == std::string::npos) {
      advance(t);
      return;
    }
    std::string out;
    out.reserve(t.size() + 8);
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '\t') {
        const std::size_t spaces = kTabStop - column % kTabStop;
        out.append(spaces, ' ');
        column += spaces;
        continue;
      }
      out.push_back(c);
      step(c);
    }
    doc.set_text(n, std::move(out));
    ++changed;
  }

  void advance(std::string_view t) {
    for (char c : t) step(c);
  }

  // One column per character: a UTF-8 continuation byte adds none.
  void step(char c) {
    if (c == '\n' || c == '\r') column = 0;
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }

  void visit(dom::NodeId n, bool kept) {
    dom::poll_give_up();
    if (doc.is_text(n)) {
      if (kept) text(n);
      return;
    }
    if (!doc.is_element(n)) {
      for (dom::NodeId c : doc.children(n)) visit(c, kept);
      return;
    }
    if (doc.is(n, "style") || doc.is(n, "script") || doc.is(n, "head")) return;
    const bool inside = keeps_white_space(doc, n, kept);
    const bool line = starts_a_line(doc, n);
    if (line) column = 0;
    for (dom::NodeId c : doc.children(n)) visit(c, inside);
    if (line) column = 0;
  }
};

}  // namespace

std::size_t expand_tab_stops(dom::Document& doc) {
  TabWalk walk{doc};
  walk.visit(doc.root(), false);
  return walk.changed;
}

}  // namespace kelv::mailview::page
