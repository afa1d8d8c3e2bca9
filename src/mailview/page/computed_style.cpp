/*
 * Works out which CSS declarations reach an element, from the document's style elements and its
 * style attributes, without laying the page out. The constructor reads the sheets once into rules_
 * and indexes them by property name; declared_as_written then tests only the rules that set the
 * property asked for and ranks their values against the inline ones. display, pixels and the
 * hidden tests build on that lookup, with tag defaults or attributes to fall back on. Sheets
 * changed after construction are not seen, while style attributes are read at each lookup. The
 * const queries fill caches without a lock, so one object must not serve two threads at once.
 */
#include "mailview/page/computed_style.h"
#include "mailview/dom/give_up.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kelv::mailview::page {
namespace {

using dom::NodeId;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      const auto end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      out += ' ';
      continue;
    }
    out += css[i++];
  }
  return out;
}

// The index just past the block that opens at `open` (a '{'), braces nested.
std::size_t block_end(std::string_view css, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < css.size(); ++i) {
    if (css[i] == '{') ++depth;
    if (css[i] == '}' && --depth == 0) return i + 1;
  }
  // A block that is never closed runs to the end of the text.
  return css.size();
}

// Pseudo-classes that hold only after the reader does something, and
// pseudo-elements: rules using them are not what the page first shows.
bool is_state_or_element(std::string_view pseudo) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "hover",  "focus",       "active",        "visited",      "focus-within", "focus-visible",
      "target", "checked",     "before",        "after",        "first-line",   "first-letter",
      "marker", "placeholder", "selection",     "-webkit-any-link-hover"};
  return std::find(kNames.begin(), kNames.end(), pseudo) != kNames.end();
}

bool name_char(char c) {
  // Bytes from 0x80 up count as name characters, which keeps UTF-8 names whole.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The selectors of a list; a comma inside :not(...) or [...] does not split it.
std::vector<std::string_view> split_selector_list(std::string_view list) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    // A comma imagined past the end closes the last selector, so "td, a:not(.x,.y)" gives "td" and
    // "a:not(.x,.y)". At that point an unclosed bracket no longer holds it back.
    const char c = i < list.size() ? list[i] : ',';
    if (c == '(' || c == '[') ++depth;
    // A stray closing bracket must not take the depth below zero, or later commas would stop
    // splitting.
    if ((c == ')' || c == ']') && depth > 0) --depth;
    if (c == ',' && (depth == 0 || i == list.size())) {
      if (auto one = trim(list.substr(start, i - start)); !one.empty()) out.push_back(one);
      start = i + 1;
    }
  }
  return out;
}

const std::vector<std::string>& tokens_of(std::string_view list, std::vector<std::string>& into) {
  into.clear();
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_space(list[i])) ++i;
    const std::size_t start = i;
    while (i < list.size() && !is_space(list[i])) ++i;
    if (i > start) into.emplace_back(list.substr(start, i - start));
  }
  return into;
}

bool is_table_display(std::string_view d) {
  return d == "table" || d == "inline-table" || d.starts_with("table-");
}

std::string default_display(const dom::Document& doc, NodeId id) {
  const std::string_view n = doc.local_name(id);
  // The hidden attribute is tested before the tag, so a hidden td gives "none" and not
  // "table-cell".
  if (doc.has_attr(id, "hidden")) return "none";
  if (n == "table") return "table";
  if (n == "tr") return "table-row";
  if (n == "td" || n == "th") return "table-cell";
  if (n == "tbody") return "table-row-group";
  if (n == "thead") return "table-header-group";
  if (n == "tfoot") return "table-footer-group";
  if (n == "caption") return "table-caption";
  if (n == "col") return "table-column";
  if (n == "colgroup") return "table-column-group";
  if (n == "head" || n == "style" || n == "script" || n == "title" || n == "meta" || n == "link") return "none";
  // Block and inline elements share this one word; a caller cannot tell them apart by it.
  return "other";
}

// A CSS length: a number, then "px", nothing, or any unit when the number is
// zero (0em is as empty as 0px).
std::optional<double> length_value(std::string_view s) {
  s = trim(s);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
  // Without a digit or point there is no number: "auto" and a lone "-" give none.
  if (i == 0 || (i == 1 && (s[0] == '-' || s[0] == '+'))) return std::nullopt;
  const double v = std::strtod(std::string(s.substr(0, i)).c_str(), nullptr);
  // A run of digits too long for a double becomes infinite and is refused.
  if (!std::isfinite(v)) return std::nullopt;
  const std::string unit = lower_ascii(trim(s.substr(i)));
  if (unit.empty() || unit == "px") return v;
  if (v == 0) return 0.0;
  // A point is 1/72 inch and a CSS pixel 1/96 inch, so 12pt gives 16.
  if (unit == "pt") return v * 96.0 / 72.0;
  // Font sizes are not worked out: an em counts as 16 pixels whatever the element's font, so 2em
  // gives 32. Other units with a number other than zero, such as 50%, give none.
  if (unit == "em" || unit == "rem") return v * 16.0;
  return std::nullopt;
}

}  // namespace

// Keeps the declarations in the order written, repeated names included; the choice between them is
// left to declared_as_written. Names come out in lower case, values as written.
std::vector<Declaration> parse_declarations(std::string_view style) {
  std::vector<Declaration> out;
  const std::string text = without_comments(style);
  std::string_view rest = text;
  while (!rest.empty()) {
    // A semicolon inside parentheses or quotes (a data: URL) does not end it.
    std::size_t end = 0;
    int parens = 0;
    char quote = 0;
    for (; end < rest.size(); ++end) {
      const char c = rest[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++parens;
      } else if (c == ')') {
        // A stray ")" is ignored; a negative count would keep later semicolons from ending a
        // declaration.
        parens = std::max(0, parens - 1);
      } else if (c == ';' && parens == 0) {
        break;
      }
    }
    const std::string_view one = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    const auto colon = one.find(':');
    // A piece without a colon is dropped alone, and reading goes on after its semicolon.
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.name = lower_ascii(trim(one.substr(0, colon)));
    std::string_view value = trim(one.substr(colon + 1));
    // The last "!" is looked for and the word after it trimmed, so "red ! important" gives the
    // value "red" with the flag set.
    if (const auto bang = value.rfind('!'); bang != std::string_view::npos &&
                                             equal_ci(trim(value.substr(bang + 1)), "important")) {
      d.important = true;
      value = trim(value.substr(0, bang));
    }
    d.value = std::string(value);
    if (!d.name.empty()) out.push_back(std::move(d));
  }
  return out;
}

ComputedStyles::ComputedStyles(const dom::Document& doc, std::size_t max_rules) : doc_(doc) {
  for (NodeId id : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (!doc.is(id, "style") || rules_.size() >= max_rules) continue;
    // The text of a sheet may be spread over several text nodes; joining them first keeps a rule
    // that crosses two nodes whole.
    std::string css;
    for (NodeId k : doc.children(id))
      if (doc.is_text(k)) css += doc.text(k);
    // Comments are taken out of the whole sheet once, before any brace is counted, so a brace
    // inside a comment cannot upset block_end. The nested calls of read_sheet rely on this.
    read_sheet(without_comments(css), max_rules);
  }
}

void ComputedStyles::read_sheet(std::string_view css, std::size_t max_rules) {
  std::size_t i = 0;
  // The limit is tested between blocks, so a selector list that has been started is taken in full
  // and may pass it.
  while (i < css.size() && rules_.size() < max_rules) {
    dom::poll_give_up();
    while (i < css.size() && (is_space(css[i]) || css[i] == '}' || css[i] == ';')) ++i;
    if (i >= css.size()) break;
    const std::size_t open = css.find('{', i);
    // @import, @charset, @namespace end at a ';' before any block: looked
    // for there alone, so that a sheet of rules without one is read once.
    if (css[i] == '@') {
      const std::string_view head = css.substr(i, open == std::string_view::npos ? open : open - i);
      if (const std::size_t semi = head.find(';'); semi != std::string_view::npos) {
        i += semi + 1;
        continue;
      }
    }
    if (open == std::string_view::npos) break;
    const std::string_view prelude = trim(css.substr(i, open - i));
    const std::size_t end = block_end(css, open);
    // Cuts off both braces: in "a{b}" `open` is 1 and `end` is 4, which leaves one character. The
    // max keeps the length from wrapping below zero when the "{" is the last character.
    const std::string_view inner = css.substr(open + 1, std::max<std::size_t>(end, open + 2) - open - 2);
    if (!prelude.empty() && prelude.front() == '@') {
      const std::string at = lower_ascii(prelude);
      // "@media print" is left out, "@media screen, print" is read. Other conditions are not
      // evaluated, so rules for a narrow screen count as applying.
      const bool print_only = at.find("print") != std::string::npos && at.find("screen") == std::string::npos;
      // The nested rules are added during this call, so they take their place in sheet order.
      // Blocks of other at-rules, such as @font-face, are stepped over whole.
      if ((at.starts_with("@media") && !print_only) || at.starts_with("@supports")) read_sheet(inner, max_rules);
    } else {
      add_rules(prelude, inner);
    }
    i = end;
  }
}

void ComputedStyles::add_rules(std::string_view selectors, std::string_view block) {
  std::vector<std::pair<std::string, std::string>> decls;
  std::vector<bool> important;
  for (auto& d : parse_declarations(block)) {
    important.push_back(d.important);
    decls.emplace_back(std::move(d.name), std::move(d.value));
  }
  if (decls.empty()) return;
  // Each selector becomes a rule of its own with its own specificity. One that cannot be used is
  // dropped alone: "a, a:hover" still leaves the rule for "a".
  for (const std::string_view one : split_selector_list(selectors)) {
    if (one.empty()) continue;

    Rule r;
    bool usable = true;
    unsigned ids = 0, classes = 0, tags = 0;
    Compound cur;
    char pending = 0;
    bool have = false;
    // Closes the compound being read and stores how it relates to the one on its left. "table > td
    // a" gives table with 0, td with '>' and a with a space. Without a compound it does nothing,
    // so repeated spaces add no empty parts.
    auto finish = [&] {
      if (!have) return;
      cur.combinator = r.parts.empty() ? 0 : (pending ? pending : ' ');
      r.parts.push_back(std::move(cur));
      cur = Compound{};
      pending = 0;
      have = false;
    };
    for (std::size_t i = 0; i < one.size() && usable;) {
      const char c = one[i];
      if (is_space(c) || c == '>' || c == '+' || c == '~') {
        finish();
        // A space leaves `pending` alone: in "a > b" the space after '>' must not undo it. If
        // nothing is pending, finish() takes the gap as the descendant combinator.
        if (c != ' ' && !is_space(c)) pending = c;
        ++i;
        continue;
      }
      if (c == '*') {
        // "*" leaves the tag empty, which matches every element, and adds nothing to the
        // specificity.
        have = true;
        ++i;
        continue;
      }
      if (c == '.' || c == '#') {
        std::size_t j = i + 1;
        while (j < one.size() && name_char(one[j])) ++j;
        (c == '.' ? cur.classes : cur.ids).emplace_back(one.substr(i + 1, j - i - 1));
        ++(c == '.' ? classes : ids);
        have = true;
        i = j;
        continue;
      }
      if (c == '[') {
        const auto close = one.find(']', i);
        if (close == std::string_view::npos) {
          usable = false;
          break;
        }
        const std::string_view body = one.substr(i + 1, close - i - 1);
        const auto eq = body.find('=');
        if (eq == std::string_view::npos) {
          cur.attrs.emplace_back(lower_ascii(trim(body)), std::nullopt);
        } else if (eq > 0 && name_char(body[eq - 1])) {
          std::string v(trim(body.substr(eq + 1)));
          // Takes the quotes off, so that [width="600"] is compared as 600.
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
          cur.attrs.emplace_back(lower_ascii(trim(body.substr(0, eq))), std::move(v));
        } else {
          cur.attrs.emplace_back(lower_ascii(trim(body.substr(0, eq - 1))), std::nullopt);  // ^= $= *=: presence
        }
        // An attribute test weighs as much as a class, as in CSS.
        ++classes;
        have = true;
        i = close + 1;
        continue;
      }
      if (c == ':') {
        std::size_t j = i + 1;
        if (j < one.size() && one[j] == ':') ++j;
        const std::size_t name_start = j;
        while (j < one.size() && name_char(one[j])) ++j;
        const std::string name = lower_ascii(one.substr(name_start, j - name_start));
        if (j < one.size() && one[j] == '(') {
          // Skips the argument with its nested parentheses, as in :not(:nth-child(2)), so that
          // nothing inside is read as part of this compound.
          int depth = 0;
          for (; j < one.size(); ++j) {
            if (one[j] == '(') ++depth;
            if (one[j] == ')' && --depth == 0) {
              ++j;
              break;
            }
          }
        }
        // With a double colon the name starts two past `i`, which marks a pseudo-element whatever
        // its name. The name list catches the old single-colon forms such as :before.
        if (is_state_or_element(name) || name_start == i + 2) usable = false;
        // Other pseudo-classes (:first-child, :not(), ...) are read as
        // matching: the answer errs towards the rule applying.
        ++classes;
        have = true;
        i = j;
        continue;
      }
      if (name_char(c)) {
        std::size_t j = i;
        while (j < one.size() && name_char(one[j])) ++j;
        cur.tag = lower_ascii(one.substr(i, j - i));
        ++tags;
        have = true;
        i = j;
        continue;
      }
      // Any other character, a backslash for instance, makes the selector unusable instead of
      // letting half of it match too much.
      usable = false;
    }
    finish();
    // A selector made only of combinators has no parts. matches() subtracts one from the number of
    // parts, so such a rule must not be stored.
    if (!usable || r.parts.empty()) continue;
    // "#a td.b" gives 10000 + 100 + 1 = 10101. The ranking holds as long as a selector has fewer
    // than 100 classes and fewer than 100 tags.
    r.specificity = ids * 10000 + classes * 100 + tags;
    // The counter runs on through all sheets, so between equal specificities the rule read later
    // wins.
    r.order = order_++;
    r.declarations = decls;
    r.important = important;
    for (const auto& [name, value] : decls) {
      auto& list = by_property_[name];
      // rules_.size() is the index this rule is about to get, so the index must be filled before
      // the push below. Testing the last entry is enough to list a rule once even if its block
      // sets a property twice, because the indexes only rise.
      if (list.empty() || list.back() != rules_.size()) list.push_back(rules_.size());
    }
    rules_.push_back(std::move(r));
  }
}

// Every condition of the compound has to hold; an empty one, from "*", holds for each element.
bool ComputedStyles::matches_compound(const Compound& c, NodeId id) const {
  if (!doc_.is_element(id)) return false;
  if (!c.tag.empty() && c.tag != "*" && doc_.local_name(id) != c.tag) return false;
  std::vector<std::string> words;
  if (!c.classes.empty()) {
    const auto cls = doc_.attr(id, "class");
    if (!cls) return false;
    tokens_of(*cls, words);
    // Pages without a doctype match class names regardless of case, and
    // most mail has none; the wider match is the one kept.
    for (const auto& want : c.classes)
      if (std::none_of(words.begin(), words.end(), [&](const std::string& w) { return equal_ci(w, want); }))
        return false;
  }
  for (const auto& want : c.ids) {
    const auto v = doc_.attr(id, "id");
    if (!v || !equal_ci(trim(*v), want)) return false;
  }
  for (const auto& [name, value] : c.attrs) {
    const auto v = doc_.attr(id, name);
    // Without a wanted value the attribute need only be present; otherwise the values are compared
    // regardless of ASCII case.
    if (!v || (value && !equal_ci(*v, *value))) return false;
  }
  return true;
}

// Matches from right to left: the element itself must fit `part`, then the combinator says where
// to look for the part before it.
bool ComputedStyles::matches_from(const Rule& r, std::size_t part, NodeId id) const {
  if (!matches_compound(r.parts[part], id)) return false;
  if (part == 0) return true;
  const char comb = r.parts[part].combinator;
  if (comb == '>') return matches_from(r, part - 1, doc_.parent(id));
  if (comb == '+' || comb == '~') {
    for (NodeId s = doc_.previous_sibling(id); s != dom::kNoNode; s = doc_.previous_sibling(s)) {
      // Text and comments between two elements do not count as siblings here.
      if (!doc_.is_element(s)) continue;
      if (matches_from(r, part - 1, s)) return true;
      // '+' may look only at the nearest element before this one; '~' goes on to the earlier ones.
      if (comb == '+') return false;
    }
    return false;
  }
  // A failure further left goes on to the next ancestor: for "div > p a", when the nearest p is
  // not a child of a div, a p higher up may still fit.
  for (NodeId p = doc_.parent(id); p != dom::kNoNode && doc_.is_element(p); p = doc_.parent(p))
    if (matches_from(r, part - 1, p)) return true;
  return false;
}

bool ComputedStyles::matches(const Rule& r, NodeId id) const { return matches_from(r, r.parts.size() - 1, id); }

// Lower case suits comparison with keywords; where case matters, as in a URL, use
// declared_as_written.
std::optional<std::string> ComputedStyles::declared(NodeId id, std::string_view property) const {
  auto value = declared_as_written(id, property);
  if (value) value = lower_ascii(*value);
  return value;
}

// Gives only what is declared for this very element: nothing is inherited and shorthands are not
// expanded, so "margin:0" gives no answer for margin-top. `property` must be in lower case, since
// the names were lowered when read.
std::optional<std::string> ComputedStyles::declared_as_written(NodeId id, std::string_view property) const {
  if (!doc_.is_element(id)) return std::nullopt;
  // Rank: important over normal, then the style attribute over rules, then
  // specificity, then the later rule.
  struct Rank {
    bool important = false;
    bool inline_style = false;
    unsigned specificity = 0;
    std::size_t order = 0;
    // The default comparison goes through the fields in the order they are declared, so reordering
    // them would change the cascade. An important rule beats a plain style attribute because
    // `important` comes first.
    auto operator<=>(const Rank&) const = default;
  };
  std::optional<Rank> best;
  std::optional<std::string> value;
  auto offer = [&](const Rank& r, const std::string& v) {
    // An equal rank replaces the value, so in one block the later declaration wins:
    // "width:10px;width:20px" gives 20px.
    if (!best || !(r < *best)) {
      best = r;
      value = v;
    }
  };
  const auto listed = by_property_.find(std::string(property));
  // An empty list of the same type lets the loop below run over a reference in both cases, without
  // copying the stored list.
  static const std::vector<std::size_t> kNone;
  for (const std::size_t index : listed == by_property_.end() ? kNone : listed->second) {
    dom::poll_give_up();
    const Rule& r = rules_[index];
    if (!matches(r, id)) continue;
    for (std::size_t i = 0; i < r.declarations.size(); ++i)
      if (r.declarations[i].first == property)
        offer(Rank{r.important[i], false, r.specificity, r.order}, r.declarations[i].second);
  }
  if (const auto style = doc_.attr(id, "style")) {
    for (const auto& d : inline_declarations(id, *style))
      if (d.name == property) offer(Rank{d.important, true, 0, 0}, d.value);
  }
  if (value) value = std::string(trim(*value));
  return value;
}

// Keeps the parsed style attribute of the last element asked about, as callers tend to ask for
// several properties in a row. The text is compared too, so an edited attribute is parsed again.
// The returned reference holds only until the next call for another element or text.
const std::vector<Declaration>& ComputedStyles::inline_declarations(NodeId id, std::string_view style) const {
  if (id != inline_id_ || style != inline_text_) {
    inline_ = parse_declarations(style);
    inline_id_ = id;
    inline_text_.assign(style);
  }
  return inline_;
}

std::string ComputedStyles::display(NodeId id) const {
  if (auto d = declared(id, "display")) return *d;
  return default_display(doc_, id);
}

bool ComputedStyles::is_table_box(NodeId id) const {
  if (!doc_.is_element(id) || doc_.node(id).ns != dom::Namespace::Html) return false;
  return is_table_display(display(id));
}

std::optional<double> ComputedStyles::pixels(NodeId id, std::string_view property) const {
  // A declared value settles the matter even when it is no length: "width:50%" on an element with
  // width="600" gives none, not 600.
  if (auto v = declared(id, property)) return length_value(*v);
  if (property == "width" || property == "height") {
    if (auto a = doc_.attr(id, property)) return length_value(*a);
  }
  return std::nullopt;
}

// Judges the element by its own styles; hidden() adds the ancestors and visibility.
bool ComputedStyles::hidden_self(NodeId id) const {
  if (display(id) == "none") return true;
  if (auto o = declared(id, "opacity"); o && length_value(*o) == 0.0) return true;
  // Placed far outside the page.
  constexpr double kFarAway = -500;
  const auto position = declared(id, "position");
  // left and top move only a positioned box, so they are ignored for the others. "left:-9999px"
  // passes the bound, and so does -100em, counted as -1600.
  if (position == "absolute" || position == "fixed" || position == "relative") {
    for (const char* side : {"left", "top"})
      if (auto v = pixels(id, side); v && *v <= kFarAway) return true;
  }
  for (const char* side : {"margin-left", "margin-top", "text-indent"})
    if (auto v = pixels(id, side); v && *v <= kFarAway) return true;
  // A box of no size hides what it holds when it clips its content; an image
  // of no size shows nothing in any case.
  const bool image = doc_.is(id, "img");
  const auto overflow = declared(id, "overflow");
  const bool clips = overflow == "hidden" || overflow == "clip";
  // One side of zero is enough. An image of 1 by 1 pixel does not count as hidden here.
  if (image || clips) {
    for (const char* side : {"width", "height", "max-width", "max-height"})
      if (auto v = pixels(id, side); v && *v <= 0) return true;
  }
  return false;
}

bool ComputedStyles::hidden(NodeId id) const {
  // Visibility is inherited: the nearest element that sets it decides.
  bool visibility_decided = false;
  for (NodeId n = id; n != dom::kNoNode && doc_.is_element(n); n = doc_.parent(n)) {
    // The document may have gained nodes since the last call; new entries start at 0, not yet
    // judged.
    if (n >= hidden_self_.size()) hidden_self_.resize(std::max<std::size_t>(doc_.node_count(), n + 1), 0);
    // 1 stands for shown and 2 for hidden, so ancestors shared by many elements are judged once. A
    // later style change does not reset an entry here.
    if (hidden_self_[n] == 0) hidden_self_[n] = hidden_self(n) ? 2 : 1;
    if (hidden_self_[n] == 2) return true;
    if (!visibility_decided) {
      if (auto v = declared(n, "visibility")) {
        // The walk goes on after this: a visible child of a hidden parent shows, but an ancestor
        // with display none still hides it.
        visibility_decided = true;
        if (*v == "hidden" || *v == "collapse") return true;
      }
    }
  }
  return false;
}

}  // namespace kelv::mailview::page
