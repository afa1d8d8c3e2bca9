#include "mailview/page/css_budget.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mailview/dom/give_up.h"

namespace kelv::mailview::page {
namespace {

// A step for a part left of the right-most one costs the engine about four
// tries of a right-most part (an ancestor's whole compound, found by a walk).
constexpr double kWalkWeight = 4;
// Estimates are capped here, far past any budget, so that they never overflow.
constexpr double kCap = 1e18;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// How often each tag, id and class occurs on the page: in all, and at most
// on one path from the root; how deep the page goes and how many children
// an element has at most.
struct KeyCount {
  std::size_t total = 0;
  std::size_t on_path = 0;
  std::size_t most_on_path = 0;
};
struct PageShape {
  std::unordered_map<std::string, KeyCount> keys;
  std::size_t elements = 0;
  std::size_t depth = 0;
  std::size_t siblings = 0;
};

template <typename F>
void each_key(const dom::Document& doc, dom::NodeId element, F&& f) {
  std::string tag = "t";
  for (char c : doc.local_name(element)) tag += lower_ascii(c);
  f(tag);
  if (auto id = doc.attr(element, "id"); id && !id->empty()) f("#" + std::string(*id));
  if (auto cls = doc.attr(element, "class")) {
    std::size_t at = 0;
    while (at < cls->size()) {
      while (at < cls->size() && css_space((*cls)[at])) ++at;
      std::size_t end = at;
      while (end < cls->size() && !css_space((*cls)[end])) ++end;
      if (end > at) f("." + std::string(cls->substr(at, end - at)));
      at = end;
    }
  }
}

PageShape shape_of(const dom::Document& doc) {
  PageShape shape;
  struct Open {
    dom::NodeId node;
    std::size_t next = 0;
  };
  std::vector<Open> path{{doc.root()}};
  while (!path.empty()) {
    Open& top = path.back();
    const auto& children = doc.children(top.node);
    if (top.next == 0) {
      std::size_t element_children = 0;
      for (dom::NodeId c : children) element_children += doc.is_element(c) ? 1 : 0;
      shape.siblings = std::max(shape.siblings, element_children);
    }
    if (top.next >= children.size()) {
      if (doc.is_element(top.node)) {
        each_key(doc, top.node, [&](const std::string& k) { --shape.keys[k].on_path; });
      }
      path.pop_back();
      continue;
    }
    const dom::NodeId child = children[top.next++];
    if (!doc.is_element(child)) continue;
    dom::poll_give_up();
    ++shape.elements;
    shape.depth = std::max(shape.depth, path.size());
    each_key(doc, child, [&](const std::string& k) {
      KeyCount& count = shape.keys[k];
      ++count.total;
      count.most_on_path = std::max(count.most_on_path, ++count.on_path);
    });
    path.push_back({child});
  }
  return shape;
}

// One compound of a selector: the tags, ids and classes it asks for (none
// for a universal one, or one of attributes and pseudo-classes alone), and
// the combinator on its right.
struct Part {
  std::vector<std::string> keys;
  char combinator = 0;  // ' ', '>', '+', '~'; 0 for the right-most part
};

// Skips a bracketed or parenthesised run from `at` (on its opening
// character), quotes inside included; returns the position after it.
std::size_t skip_group(std::string_view s, std::size_t at) {
  const char open = s[at];
  const char close = open == '[' ? ']' : ')';
  int depth = 0;
  char quote = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

std::size_t skip_ident(std::string_view s, std::size_t at) {
  while (at < s.size() && ident_char(s[at])) at += s[at] == '\\' ? 2 : 1;
  return std::min(at, s.size());
}

std::vector<Part> parts_of(std::string_view selector) {
  std::vector<Part> parts;
  std::size_t i = 0;
  while (i < selector.size() && css_space(selector[i])) ++i;
  while (i < selector.size()) {
    Part part;
    while (i < selector.size() && !css_space(selector[i]) && selector[i] != '>' && selector[i] != '+' &&
           selector[i] != '~') {
      const char c = selector[i];
      if (c == '#' || c == '.') {
        const std::size_t end = skip_ident(selector, i + 1);
        if (end > i + 1) part.keys.push_back(c + std::string(selector.substr(i + 1, end - i - 1)));
        i = std::max(end, i + 1);
      } else if (c == '[' || c == '(') {
        i = skip_group(selector, i);
      } else if (c == ':') {
        while (i < selector.size() && selector[i] == ':') ++i;
        i = skip_ident(selector, i);
        if (i < selector.size() && selector[i] == '(') i = skip_group(selector, i);
      } else if (ident_char(c)) {
        const std::size_t end = skip_ident(selector, i);
        std::string tag = "t";
        for (char t : selector.substr(i, end - i)) tag += lower_ascii(t);
        part.keys.push_back(std::move(tag));
        i = end;
      } else {
        ++i;  // '*', a namespace bar, anything the engine would not read
      }
    }
    while (i < selector.size() && css_space(selector[i])) ++i;
    char combinator = ' ';
    if (i < selector.size() && (selector[i] == '>' || selector[i] == '+' || selector[i] == '~')) {
      combinator = selector[i++];
      while (i < selector.size() && css_space(selector[i])) ++i;
    }
    if (i < selector.size()) part.combinator = combinator;
    parts.push_back(std::move(part));
  }
  return parts;
}

// What the engine spends on one selector over the whole page, at most: a
// try of the right-most part on every element, then for each element it
// may match, a walk through the ancestors (or siblings) for each part
// further left, from every match of the part before it.
double selector_work(const std::vector<Part>& parts, const PageShape& page) {
  const auto count = [&](const Part& p) {
    std::size_t n = page.elements;
    for (const auto& k : p.keys) {
      auto it = page.keys.find(k);
      n = std::min(n, it == page.keys.end() ? std::size_t{0} : it->second.total);
    }
    return static_cast<double>(n);
  };
  const auto on_a_path = [&](const Part& p) {
    std::size_t n = page.depth;
    for (const auto& k : p.keys) {
      auto it = page.keys.find(k);
      n = std::min(n, it == page.keys.end() ? std::size_t{0} : it->second.most_on_path);
    }
    return static_cast<double>(n);
  };
  const double elements = static_cast<double>(page.elements);
  if (parts.empty()) return elements;
  double chains = 1;
  double walks = 0;
  for (std::size_t j = parts.size() - 1; j > 0; --j) {
    const Part& left = parts[j - 1];
    double walk = 1;
    double matches = 1;
    switch (left.combinator) {
      case ' ':
        walk = static_cast<double>(page.depth);
        matches = on_a_path(left);
        break;
      case '~':
        walk = static_cast<double>(page.siblings);
        matches = std::min(count(left), walk);
        break;
      default:
        matches = std::min(count(left), 1.0);
        break;
    }
    walks = std::min(kCap, walks + chains * walk);
    chains = std::min(kCap, chains * matches);
    if (chains == 0) break;
  }
  return std::min(kCap, elements + kWalkWeight * count(parts.back()) * walks);
}

struct Budget {
  const CssBudgetLimits& limits;
  const PageShape& page;
  CssBudgetOutcome outcome;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && css_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && css_space(s.back())) s.remove_suffix(1);
  return s;
}

bool keep_selector(std::string_view selector, Budget& b) {
  dom::poll_give_up();
  ++b.outcome.selectors;
  if (b.outcome.selectors > b.limits.max_selectors || selector.size() > b.limits.max_selector_bytes) return false;
  const auto parts = parts_of(selector);
  if (parts.size() > b.limits.max_parts) return false;
  const double work = selector_work(parts, b.page);
  if (b.outcome.work + work > b.limits.max_work) return false;
  b.outcome.work += work;
  return true;
}

// The selectors of a rule's prelude the budget keeps, joined again; empty
// when none is.
std::string kept_selectors(std::string_view prelude, Budget& b) {
  std::string kept;
  std::size_t start = 0;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i <= prelude.size(); ++i) {
    const char c = i < prelude.size() ? prelude[i] : ',';
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == ',' && (depth == 0 || i == prelude.size())) {
      const std::string_view selector = trimmed(prelude.substr(start, i - start));
      start = i + 1;
      if (selector.empty()) continue;
      if (keep_selector(selector, b)) {
        if (!kept.empty()) kept += ", ";
        kept += selector;
      } else {
        ++b.outcome.selectors_dropped;
      }
    }
  }
  return kept;
}

// The position just past the block opened at `open` ('{'), nested blocks
// and quotes inside included.
std::size_t block_end(std::string_view css, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < css.size(); ++i) {
    const char c = css[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return css.size();
}

// Where a rule's prelude ends: at its block's '{', a ';' or a '}' outside
// quotes and brackets, or at the end.
std::size_t prelude_end(std::string_view css, std::size_t at) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = at; i < css.size(); ++i) {
    const char c = css[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (depth == 0 && (c == '{' || c == ';' || c == '}')) {
      return i;
    }
  }
  return css.size();
}

bool holds_rules(std::string_view at_rule) {
  std::string name;
  for (std::size_t i = 1; i < at_rule.size() && ident_char(at_rule[i]); ++i) name += lower_ascii(at_rule[i]);
  return name == "media" || name == "supports" || name == "document" || name == "-moz-document" ||
         name == "layer" || name == "container";
}

// The rules of `css` from `at` up to the '}' that closes their block (or the
// end), with the budget applied; `at` ends on that '}'.
std::string rules_within(std::string_view css, std::size_t& at, Budget& b) {
  std::string out;
  while (at < css.size()) {
    while (at < css.size() && css_space(css[at])) out += css[at++];
    if (at >= css.size() || css[at] == '}') break;
    const std::size_t end = prelude_end(css, at);
    const std::string_view prelude = css.substr(at, end - at);
    if (end >= css.size() || css[end] != '{') {
      // A statement (an at-rule ending in ';') or a fragment: as it is.
      const std::size_t past = end < css.size() && css[end] == ';' ? end + 1 : end;
      out += css.substr(at, past - at);
      at = past;
      continue;
    }
    const std::size_t past = block_end(css, end);
    if (trimmed(prelude).empty()) {
      out += css.substr(at, past - at);  // a block without a rule: the engine skips it
      at = past;
      continue;
    }
    if (prelude.front() == '@') {
      if (holds_rules(prelude)) {
        out += prelude;
        out += '{';
        std::size_t inner = end + 1;
        out += rules_within(css, inner, b);
        out += '}';
        at = std::min(css.size(), inner + 1);
      } else {
        out += css.substr(at, past - at);
        at = past;
      }
      continue;
    }
    const std::string kept = kept_selectors(prelude, b);
    if (kept.empty()) {
      ++b.outcome.rules_dropped;
    } else {
      out += kept;
      out += css.substr(end, past - end);
    }
    at = past;
  }
  return out;
}

}  // namespace

CssBudgetOutcome bound_style_sheets(dom::Document& doc, const CssBudgetLimits& limits) {
  std::vector<dom::NodeId> sheets;
  for (dom::NodeId n : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (doc.is_element(n) && doc.is(n, "style")) sheets.push_back(n);
  }
  if (sheets.empty()) return {};
  const PageShape page = shape_of(doc);
  Budget b{limits, page, {}};
  for (dom::NodeId sheet : sheets) {
    std::string css;
    std::vector<dom::NodeId> texts;
    for (dom::NodeId c : doc.children(sheet)) {
      if (!doc.is_text(c)) continue;
      css += doc.text(c);
      texts.push_back(c);
    }
    if (texts.empty()) continue;
    const std::size_t dropped_before = b.outcome.selectors_dropped + b.outcome.rules_dropped;
    std::size_t at = 0;
    std::string kept = rules_within(css, at, b);
    // A stray '}' ends nothing at the top: the rest is read on.
    while (at < css.size()) {
      kept += css[at++];
      kept += rules_within(css, at, b);
    }
    if (b.outcome.selectors_dropped + b.outcome.rules_dropped == dropped_before) continue;
    doc.set_text(texts.front(), std::move(kept));
    for (std::size_t i = 1; i < texts.size(); ++i) doc.set_text(texts[i], std::string());
  }
  return b.outcome;
}

}  // namespace kelv::mailview::page
