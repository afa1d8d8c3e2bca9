#include "mailview/page/engine_values.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/header_text.h"
#include "mailview/dom/give_up.h"
#include "mailview/page/computed_style.h"

namespace kelv::mailview::page {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRewrites = {{
    {"xxx-large", "3em"},
    {"system-ui", "sans-serif"},
}};

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The engine reads an ex as a pixel: a length in ex becomes one in em, at
// the x-height of the default sans-serif face, DejaVu Sans, as a browser
// measures it: its glyphs' height fitted to whole pixels at the text's
// size, 9 of 16 at the default size (the face's own 0.547 of an em left the
// quotes of a reply, 0.8 ex and 1 ex in at each level, a third of a pixel a
// level short of a browser's; Arial and its kin come near, at 0.52), 8 of
// 14 in a reply set at 14 pixels (where 9 of 16 left each level a quarter
// of a pixel short).
constexpr double kFaceXHeight = 1120.0 / 2048;
constexpr double kDefaultSize = 16;

double ex_per_em(double font_px) {
  if (!(font_px >= 4 && font_px <= 400)) font_px = kDefaultSize;
  return std::round(kFaceXHeight * font_px) / font_px;
}

// A length in ex at `css[i]` (a number right before "ex", not inside a
// word or a colour): its text in em and the length of what it replaces.
std::optional<std::pair<std::string, std::size_t>> ex_length(std::string_view css, std::size_t i,
                                                              double kExPerEm) {
  if (i > 0 && (word_char(css[i - 1]) || css[i - 1] == '#' || css[i - 1] == '.')) return std::nullopt;
  std::size_t e = i;
  while (e < css.size() && ((css[e] >= '0' && css[e] <= '9') || css[e] == '.')) ++e;
  if (e == i || css.size() - e < 2 || base::text::ascii_lower(css.substr(e, 2)) != "ex") return std::nullopt;
  if (e + 2 < css.size() && word_char(css[e + 2])) return std::nullopt;
  double n = 0;
  const auto [p, ec] = std::from_chars(css.data() + i, css.data() + e, n);
  if (ec != std::errc{} || p != css.data() + e) return std::nullopt;
  return std::pair{fmt::format("{:.4g}em", n * kExPerEm), e + 2 - i};
}

// The font size in pixels a style attribute sets, given the size around
// it: pixels, points, em and percentages; the size around it otherwise.
double font_size_in(std::string_view style, double around) {
  const std::string lower = base::text::ascii_lower(style);
  std::size_t at = lower.rfind("font-size");
  if (at == std::string::npos) return around;
  at = lower.find(':', at);
  if (at == std::string::npos) return around;
  ++at;
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
  std::size_t e = at;
  while (e < lower.size() && ((lower[e] >= '0' && lower[e] <= '9') || lower[e] == '.')) ++e;
  double n = 0;
  if (e == at || std::from_chars(lower.data() + at, lower.data() + e, n).ec != std::errc{}) return around;
  const std::string_view unit = std::string_view(lower).substr(e, 2);
  if (unit == "px") return n;
  if (unit == "pt") return n * 96.0 / 72.0;
  if (unit == "em") return n * around;
  if (unit.starts_with('%')) return n * around / 100;
  return around;
}

}  // namespace

std::string rewrite_engine_css_values(std::string_view css, double font_px) {
  const double kExPerEm = ex_per_em(font_px);
  std::string out;
  out.reserve(css.size());
  std::size_t i = 0;
  while (i < css.size()) {
    if (const char c = css[i]; (c >= '0' && c <= '9') || c == '.') {
      if (auto ex = ex_length(css, i, kExPerEm)) {
        out += ex->first;
        i += ex->second;
        continue;
      }
    }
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
  // The font size of the text a length in ex is in, from the style
  // attributes around it (the page's style rules are not read here): asked
  // only of the elements whose style has an ex in it.
  auto size_at = [&doc](dom::NodeId id) {
    std::vector<std::string_view> styles;
    for (dom::NodeId n = id; n != dom::kNoNode && styles.size() < 256; n = doc.parent(n))
      if (doc.is_element(n))
        if (auto style = doc.attr(n, "style")) styles.push_back(*style);
    double px = kDefaultSize;
    for (auto it = styles.rbegin(); it != styles.rend(); ++it) px = font_size_in(*it, px);
    return px;
  };
  for (dom::NodeId id : doc.descendants_preorder(doc.root())) {
    dom::poll_give_up();
    if (doc.is_element(id)) {
      if (auto style = doc.attr(id, "style")) {
        const bool has_ex = base::text::ascii_lower(*style).find("ex") != std::string::npos;
        std::string next = rewrite_engine_css_values(*style, has_ex ? size_at(id) : kDefaultSize);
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

// The elements a browser ends the line before and after.
bool block_before(const dom::Document& doc, dom::NodeId n) {
  static constexpr std::string_view kBlocks[] = {"div", "p", "table", "blockquote", "ul", "ol", "dl", "h1", "h2", "h3",
                                                 "h4", "h5", "h6", "pre", "hr", "center", "section", "article",
                                                 "header", "footer", "form", "address", "figure", "nav", "aside"};
  if (!doc.is_element(n)) return false;
  for (auto name : kBlocks)
    if (doc.is(n, name)) return true;
  return false;
}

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
      // A break right after another one or after a block, or first in its
      // parent with nothing shown before it: the line it ends is empty.
      if (doc.is(n, "br") && (before == dom::kNoNode || doc.is(before, "br") || block_before(doc, before)))
        marks.emplace_back(n, dom::kNoNode);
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

// The tab-size an element declares (a number of columns; a length counts
// in spaces of about half an em), or none.
std::optional<std::size_t> declared_tab_size(const dom::Document& doc, dom::NodeId el, const ComputedStyles* sheets) {
  std::optional<std::string> v;
  if (sheets) {
    v = sheets->declared(el, "tab-size");
    if (!v) v = sheets->declared(el, "-moz-tab-size");
  } else if (auto style = doc.attr(el, "style"); style && base::text::ascii_lower(*style).find("tab-size") != std::string::npos) {
    for (const Declaration& d : parse_declarations(*style))
      if (d.name == "tab-size" || d.name == "-moz-tab-size") v = d.value;
  }
  if (!v) return std::nullopt;
  double n = 0;
  const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc{} || n < 0) return std::nullopt;
  const std::string_view unit = std::string_view(*v).substr(static_cast<std::size_t>(p - v->data()));
  if (!unit.empty() && unit != "px" && unit != "em") return std::nullopt;
  // DejaVu Sans Mono and its kin advance 0.6 em a column.
  if (unit == "em") n /= 0.6;
  if (unit == "px") n /= 0.6 * 16;
  return static_cast<std::size_t>(std::clamp(n + 0.5, 0.0, 64.0));
}

struct TabWalk {
  dom::Document& doc;
  const ComputedStyles* sheets;
  std::size_t column = 0;
  std::size_t changed = 0;
  std::size_t tab_stop = kTabStop;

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
        if (tab_stop == 0) continue;
        const std::size_t spaces = tab_stop - column % tab_stop;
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
    const std::size_t outer_stop = tab_stop;
    if (auto t = declared_tab_size(doc, n, sheets)) tab_stop = *t;
    if (line) column = 0;
    for (dom::NodeId c : doc.children(n)) visit(c, inside);
    if (line) column = 0;
    tab_stop = outer_stop;
  }
};

}  // namespace

std::size_t expand_tab_stops(dom::Document& doc) {
  // The page's style sheets are read only when one of them sets a tab size.
  bool sheet_sets = false;
  for (dom::NodeId n : doc.descendants_preorder(doc.root())) {
    if (!doc.is_text(n) || !doc.is(doc.parent(n), "style")) continue;
    if (base::text::ascii_lower(doc.text(n)).find("tab-size") != std::string::npos) sheet_sets = true;
  }
  std::optional<ComputedStyles> sheets;
  if (sheet_sets) sheets.emplace(doc);
  TabWalk walk{doc, sheets ? &*sheets : nullptr};
  walk.visit(doc.root(), false);
  return walk.changed;
}

}  // namespace kelv::mailview::page

namespace kelv::mailview::page {
namespace {

std::optional<double> zoom_factor(std::string_view v) {
  double n = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc{} || !(n > 0)) return std::nullopt;
  const std::string_view unit = v.substr(static_cast<std::size_t>(p - v.data()));
  if (unit == "%") n /= 100;
  else if (!unit.empty()) return std::nullopt;
  n = std::clamp(n, 0.1, 10.0);
  return n == 1 ? std::nullopt : std::optional(n);
}

std::string number_text(double n) { return fmt::format("{:.4g}", n); }

// The text with each pixel or point length multiplied by `z`.
std::string scaled_lengths(std::string_view v, double z) {
  std::string out;
  std::size_t i = 0;
  while (i < v.size()) {
    const char c = v[i];
    const bool starts = (c >= '0' && c <= '9') || c == '.';
    if (starts && (i == 0 || !(word_char(v[i - 1]) || v[i - 1] == '#' || v[i - 1] == '.'))) {
      std::size_t e = i;
      while (e < v.size() && ((v[e] >= '0' && v[e] <= '9') || v[e] == '.')) ++e;
      double n = 0;
      const auto [p, ec] = std::from_chars(v.data() + i, v.data() + e, n);
      const std::string unit = e + 2 <= v.size() ? base::text::ascii_lower(v.substr(e, 2)) : std::string();
      if (ec == std::errc{} && p == v.data() + e && (unit == "px" || unit == "pt") &&
          (e + 2 == v.size() || !word_char(v[e + 2]))) {
        out += number_text(n * z) + unit;
        i = e + 2;
        continue;
      }
      out.append(v.substr(i, e - i));
      i = e;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

struct ZoomWalk {
  dom::Document& doc;
  std::size_t changed = 0;

  void visit(dom::NodeId n, double around) {
    dom::poll_give_up();
    if (!doc.is_element(n)) {
      for (dom::NodeId c : doc.children(n)) visit(c, around);
      return;
    }
    double z = around;
    std::optional<double> own;
    const auto style = doc.attr(n, "style");
    std::vector<Declaration> decls;
    if (style) {
      decls = parse_declarations(*style);
      for (const Declaration& d : decls)
        if (d.name == "zoom") own = zoom_factor(d.value);
    }
    if (own) z *= *own;
    if (z != 1) {
      std::string next;
      bool font = false;
      for (const Declaration& d : decls) {
        if (d.name == "zoom") continue;
        std::string value = scaled_lengths(d.value, z);
        if (d.name == "font-size") {
          font = true;
          // A relative size of the zoomed element grows with it.
          if (own && value == d.value) value = relative_scaled(d.value, *own);
        }
        next += d.name + ":" + value + (d.important ? " !important" : "") + ";";
      }
      if (own && !font) next = "font-size:" + number_text(*own * 100) + "%;" + next;
      doc.set_element_attribute(n, "style", next);
      for (const char* a : {"width", "height", "cellpadding", "cellspacing", "hspace", "vspace"}) {
        const auto v = doc.attr(n, a);
        if (!v || v->empty() || v->find('%') != std::string::npos) continue;
        double num = 0;
        const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), num);
        if (ec != std::errc{} || num < 0) continue;
        doc.set_element_attribute(n, a, number_text(std::round(num * z)));
      }
      ++changed;
    }
    for (dom::NodeId c : doc.children(n)) visit(c, z);
  }

  static std::string relative_scaled(const std::string& v, double z) {
    double n = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc{}) return v;
    return number_text(n * z) + std::string(v.substr(static_cast<std::size_t>(p - v.data())));
  }
};

}  // namespace

std::size_t apply_css_zoom(dom::Document& doc) {
  // Most pages set no zoom: a look for the word first.
  bool any = false;
  for (dom::NodeId n : doc.descendants_preorder(doc.root())) {
    if (!doc.is_element(n)) continue;
    if (auto style = doc.attr(n, "style"); style && base::text::ascii_lower(*style).find("zoom") != std::string::npos) {
      any = true;
      break;
    }
  }
  if (!any) return 0;
  ZoomWalk walk{doc};
  walk.visit(doc.root(), 1);
  return walk.changed;
}

}  // namespace kelv::mailview::page
