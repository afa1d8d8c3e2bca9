#include "mailview/render/browser_layout.h"

#include <el_text.h>
#include <table.h>
#include <unicode/ubidi.h>

#include "mailview/render/container.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::mailview::render {
namespace {

// A pointer to a member the engine keeps to itself, named in an explicit
// instantiation, the one place where the language does not check access
// to it (see engine_elements.cpp); `member(Tag{})` gives it.
template <class Tag, typename Tag::type M>
struct EngineMember {
  friend typename Tag::type member(Tag) { return M; }
};

struct Boxes {
  using type = litehtml::box::vector litehtml::html_tag::*;
  friend type member(Boxes);
};
template struct EngineMember<Boxes, &litehtml::html_tag::m_boxes>;

struct BoxLeft {
  using type = int litehtml::box::*;
  friend type member(BoxLeft);
};
template struct EngineMember<BoxLeft, &litehtml::box::m_box_left>;

struct BoxRight {
  using type = int litehtml::box::*;
  friend type member(BoxRight);
};
template struct EngineMember<BoxRight, &litehtml::box::m_box_right>;

struct LineWidth {
  using type = int litehtml::line_box::*;
  friend type member(LineWidth);
};
template struct EngineMember<LineWidth, &litehtml::line_box::m_width>;

struct LineTextAlign {
  using type = litehtml::text_align litehtml::line_box::*;
  friend type member(LineTextAlign);
};
template struct EngineMember<LineTextAlign, &litehtml::line_box::m_text_align>;

struct LineItems {
  using type = litehtml::elements_vector litehtml::line_box::*;
  friend type member(LineItems);
};
template struct EngineMember<LineItems, &litehtml::line_box::m_items>;

struct LineHeight {
  using type = int litehtml::line_box::*;
  friend type member(LineHeight);
};
template struct EngineMember<LineHeight, &litehtml::line_box::m_line_height>;

struct LineFont {
  using type = litehtml::font_metrics litehtml::line_box::*;
  friend type member(LineFont);
};
template struct EngineMember<LineFont, &litehtml::line_box::m_font_metrics>;

struct Margins {
  using type = litehtml::margins litehtml::element::*;
  friend type member(Margins);
};
template struct EngineMember<Margins, &litehtml::element::m_margins>;

struct CssWidth {
  using type = litehtml::css_length litehtml::html_tag::*;
  friend type member(CssWidth);
};
template struct EngineMember<CssWidth, &litehtml::html_tag::m_css_width>;

struct CssMaxWidth {
  using type = litehtml::css_length litehtml::html_tag::*;
  friend type member(CssMaxWidth);
};
template struct EngineMember<CssMaxWidth, &litehtml::html_tag::m_css_max_width>;

struct CssMinWidth {
  using type = litehtml::css_length litehtml::html_tag::*;
  friend type member(CssMinWidth);
};
template struct EngineMember<CssMinWidth, &litehtml::html_tag::m_css_min_width>;

struct CssMargins {
  using type = litehtml::css_margins litehtml::html_tag::*;
  friend type member(CssMargins);
};
template struct EngineMember<CssMargins, &litehtml::html_tag::m_css_margins>;

struct BoxSizing {
  using type = litehtml::box_sizing litehtml::html_tag::*;
  friend type member(BoxSizing);
};
template struct EngineMember<BoxSizing, &litehtml::html_tag::m_box_sizing>;

struct CssHeight {
  using type = litehtml::css_length litehtml::html_tag::*;
  friend type member(CssHeight);
};
template struct EngineMember<CssHeight, &litehtml::html_tag::m_css_height>;

struct TextSize {
  using type = litehtml::size litehtml::el_text::*;
  friend type member(TextSize);
};
template struct EngineMember<TextSize, &litehtml::el_text::m_size>;

struct Grid {
  using type = std::unique_ptr<litehtml::table_grid> litehtml::html_tag::*;
  friend type member(Grid);
};
template struct EngineMember<Grid, &litehtml::html_tag::m_grid>;

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(const char* s) {
  std::string_view v = s ? s : "";
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// ---------------------------------------------------------------------------
// Tables

// The width the table takes in its container: its border box and the
// margins that are not automatic (an automatic margin takes what is left,
// which is the container's, not the table's).
// The parts are added up wide: a page's style can give each of them
// nearly the whole range of an int (a border of ten billion pixels).
int taken_width(litehtml::html_tag& table) {
  const litehtml::css_margins& m = table.*member(CssMargins{});
  long long w = static_cast<long long>(table.get_position().width) + table.padding_left() + table.padding_right() +
                table.border_left() + table.border_right();
  if (!m.left.is_predefined()) w += table.margin_left();
  if (!m.right.is_predefined()) w += table.margin_right();
  return static_cast<int>(std::clamp<long long>(w, 0, std::numeric_limits<int>::max()));
}

// A right-to-left table sets its first column at the right: each cell
// mirrored within the table's box.
void mirror_columns(litehtml::html_tag& table) {
  const std::unique_ptr<litehtml::table_grid>& grid = table.*member(Grid{});
  if (!grid) return;
  const int width = table.get_position().width;
  for (int row = 0; row < grid->rows_count(); ++row) {
    for (int col = 0; col < grid->cols_count(); ++col) {
      litehtml::table_cell* cell = grid->cell(col, row);
      if (!cell || !cell->el) continue;
      litehtml::position& p = cell->el->get_position();
      const int outer_left = p.x - cell->el->content_margins_left();
      const int outer_width = p.width + cell->el->content_margins_left() + cell->el->content_margins_right();
      p.x = width - (outer_left + outer_width) + cell->el->content_margins_left();
    }
  }
}

// A browser's share of a table's width among columns none of which sets a
// width: each spanning cell's widths beyond its columns' given to them in
// proportion to their widest content; then the table's width given out
// between the columns' least and widest widths in proportion to the gap
// between the two (or past the widest in proportion to it). The engine
// shares out differently (a receipt's first column took 369 of its 558
// pixels where a browser gives it 318, and its text broke at other words).
// The widths, summing to the engine's, when some column stands more than a
// pixel off the engine's; none otherwise.
// The width a cell's content takes unbroken. The engine measures a cell
// in the table's width at most, so a spanning cell of a long text counts as
// no wider than the table: a cell holding only text and inlines is measured
// again without that bound (one holding blocks keeps the engine's width).
int widest_content(litehtml::element& cell, int measured) {
  for (std::size_t i = 0; i < cell.get_children_count(); ++i) {
    const litehtml::element::ptr child = cell.get_child(static_cast<int>(i));
    const litehtml::style_display d = child->get_display();
    if (d != litehtml::display_inline && d != litehtml::display_inline_text) return measured;
    for (std::size_t k = 0; k < child->get_children_count(); ++k) {
      const litehtml::style_display dk = child->get_child(static_cast<int>(k))->get_display();
      if (dk != litehtml::display_inline && dk != litehtml::display_inline_text) return measured;
    }
  }
  constexpr int kUnbounded = 1 << 20;
  return std::max(measured, cell.render(0, 0, kUnbounded));
}

std::optional<std::vector<int>> browser_column_widths(const litehtml::table_grid& grid_in) {
  auto& grid = const_cast<litehtml::table_grid&>(grid_in);
  const int cols = grid.cols_count();
  if (cols < 2 || cols > 256 || grid.rows_count() < 1) return std::nullopt;
  for (int c = 0; c < cols; ++c)
    if (!grid.column(c).css_width.is_predefined()) return std::nullopt;
  std::vector<double> least(static_cast<std::size_t>(cols)), widest(static_cast<std::size_t>(cols));
  struct Span {
    int col, span, least, widest;
  };
  std::vector<Span> spans;
  for (int row = 0; row < grid.rows_count(); ++row) {
    for (int col = 0; col < cols; ++col) {
      const litehtml::table_cell* cell = grid.cell(col, row);
      if (!cell || !cell->el) continue;
      if (cell->colspan <= 1) {
        const auto c = static_cast<std::size_t>(col);
        least[c] = std::max(least[c], static_cast<double>(cell->min_width));
        widest[c] = std::max(widest[c], static_cast<double>(cell->max_width));
      } else {
        spans.push_back({col, std::min(cell->colspan, cols - col), cell->min_width,
                         widest_content(*cell->el, cell->max_width)});
      }
    }
  }
  for (int c = 0; c < cols; ++c) widest[static_cast<std::size_t>(c)] = std::max(widest[static_cast<std::size_t>(c)], least[static_cast<std::size_t>(c)]);
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.span < b.span; });
  for (const Span& s : spans) {
    const auto from = static_cast<std::size_t>(s.col), to = from + static_cast<std::size_t>(s.span);
    auto share = [&](std::vector<double>& v, double wanted) {
      double sum = 0, weights = 0;
      for (std::size_t c = from; c < to; ++c) {
        sum += v[c];
        weights += widest[c];
      }
      if (wanted <= sum) return;
      for (std::size_t c = from; c < to; ++c)
        v[c] += (wanted - sum) * (weights > 0 ? widest[c] / weights : 1.0 / static_cast<double>(s.span));
    };
    share(least, s.least);
    share(widest, s.widest);
    for (std::size_t c = from; c < to; ++c) widest[c] = std::max(widest[c], least[c]);
  }
  double sum_least = 0, sum_widest = 0, width = 0;

  for (int c = 0; c < cols; ++c) {
    sum_least += least[static_cast<std::size_t>(c)];
    sum_widest += widest[static_cast<std::size_t>(c)];
    width += grid.column(c).width;
  }
  if (width <= sum_least || sum_widest <= 0) return std::nullopt;
  std::vector<int> out(static_cast<std::size_t>(cols));
  double carry = 0;
  bool differs = false;
  for (int c = 0; c < cols; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const double w = width >= sum_widest ? widest[i] + (width - sum_widest) * widest[i] / sum_widest
                                         : least[i] + (width - sum_least) * (widest[i] - least[i]) /
                                                          std::max(sum_widest - sum_least, 1e-9);
    out[i] = static_cast<int>(std::floor(w + carry + 0.5));
    carry += w - out[i];
    differs = differs || std::abs(out[i] - grid.column(c).width) > 1;
  }
  if (!differs) return std::nullopt;
  return out;
}

int render_table(litehtml::html_tag& table, int x, int y, int max_width, bool second_pass,
                 const std::function<int(int, int, int, bool)>& base) {
  litehtml::css_length& width = table.*member(CssWidth{});
  const litehtml::css_length& max = table.*member(CssMaxWidth{});
  const litehtml::css_length& min = table.*member(CssMinWidth{});
  // The engine takes a table's width alone: its bounds are applied to the
  // width it resolves, for this layout only.
  const litehtml::css_length own = width;
  if (!width.is_predefined() && (!max.is_predefined() || !min.is_predefined())) {
    const std::shared_ptr<litehtml::document> doc = table.get_document();
    const int font = table.get_font_size();
    int w = doc->cvt_units(width, font, max_width);
    if (!max.is_predefined()) w = std::min(w, doc->cvt_units(const_cast<litehtml::css_length&>(max), font, max_width));
    if (!min.is_predefined()) w = std::max(w, doc->cvt_units(const_cast<litehtml::css_length&>(min), font, max_width));
    litehtml::css_length bounded;
    bounded.set_value(static_cast<float>(std::max(w, 0)), litehtml::css_units_px);
    width = bounded;
  }
  base(x, y, max_width, second_pass);
  // The columns at a browser's widths: the table laid out again with each
  // column that wide, then given back its own width for the next layout.
  if (const std::unique_ptr<litehtml::table_grid>& grid = table.*member(Grid{})) {
    if (const auto widths = browser_column_widths(*grid)) {
      for (int c = 0; c < grid->cols_count(); ++c)
        grid->column(c).css_width.set_value(static_cast<float>((*widths)[static_cast<std::size_t>(c)]),
                                            litehtml::css_units_px);
      base(x, y, max_width, second_pass);
      for (int c = 0; c < grid->cols_count(); ++c) grid->column(c).css_width.predef(0);
    }
  }
  width = own;
  if (right_to_left(table)) mirror_columns(table);
  return taken_width(table);
}

// A cell's height is its least height: the engine sets the cell to it even
// when its content is taller, and takes it as the content's height whatever
// the cell's box-sizing.
void fit_cell_height(litehtml::html_tag& cell) {
  const litehtml::css_length& h = cell.*member(CssHeight{});
  if (h.is_predefined() || h.units() == litehtml::css_units_percentage) return;
  int least = cell.get_document()->cvt_units(const_cast<litehtml::css_length&>(h), cell.get_font_size(), 0);
  if (cell.*member(BoxSizing{}) == litehtml::box_sizing_border_box)
    least -= cell.padding_top() + cell.padding_bottom() + cell.border_top() + cell.border_bottom();
  const litehtml::box::vector& boxes = cell.*member(Boxes{});
  int content = boxes.empty() ? 0 : boxes.back()->bottom();
  content = std::max(content, cell.get_floats_height());
  cell.get_position().height = std::max({least, content, 0});
}

// In a right-to-left block, a child block narrower than it stands at its
// right, unless an automatic margin places it (a centred table).
void place_blocks_right(litehtml::html_tag& block) {
  const litehtml::box::vector& boxes = block.*member(Boxes{});
  const int width = block.get_position().width;
  std::vector<litehtml::element::ptr> els;
  for (const auto& b : boxes) {
    if (b->get_type() != litehtml::box_block) continue;
    els.clear();
    b->get_elements(els);
    for (const auto& el : els) {
      if (!el->in_normal_flow() || el->get_float() != litehtml::float_none) continue;
      auto* tag = dynamic_cast<litehtml::html_tag*>(el.get());
      if (!tag) continue;
      const litehtml::css_margins& m = tag->*member(CssMargins{});
      if (m.left.is_predefined() || m.right.is_predefined()) continue;
      const int room = width - el->right();
      if (room > 0) el->get_position().x += room;
    }
  }
}

// ---------------------------------------------------------------------------
// Lines

enum class Align : std::uint8_t { Left, Right, Center, Justify };

struct LineAlign {
  Align align = Align::Left;
  // The last line of a justified paragraph is set at its start.
  Align last = Align::Left;
};

// text-align as a browser reads it: start and end follow the direction, and
// a block that sets none starts its lines at its start.
LineAlign line_align(const litehtml::html_tag& block, bool rtl) {
  const Align start = rtl ? Align::Right : Align::Left;
  const Align end = rtl ? Align::Left : Align::Right;
  const std::string_view v = trimmed(block.get_style_property("text-align", true, nullptr));
  if (v.empty() || ascii_iequals(v, "start") || ascii_iequals(v, "initial") || ascii_iequals(v, "auto"))
    return {start, start};
  if (ascii_iequals(v, "end")) return {end, end};
  if (ascii_iequals(v, "left") || ascii_iequals(v, "-webkit-left")) return {Align::Left, Align::Left};
  if (ascii_iequals(v, "right") || ascii_iequals(v, "-webkit-right")) return {Align::Right, Align::Right};
  if (ascii_iequals(v, "center") || ascii_iequals(v, "-webkit-center") || ascii_iequals(v, "-moz-center"))
    return {Align::Center, Align::Center};
  if (ascii_iequals(v, "justify")) return {Align::Justify, start};
  return {start, start};
}

// Positions and widths past this stand beyond any page a screen shows:
// a style of billions of pixels (a border of ten billion) leaves the
// engine's boxes near the ends of an int, where the sums of the passes
// below would overflow. Such a line is left as the engine laid it out.
constexpr int kFarBeyondAnyPage = 1 << 28;

bool beyond_any_page(long long v) { return v < -kFarBeyondAnyPage || v > kFarBeyondAnyPage; }

struct Item {
  litehtml::element* el;
  int outer_left;   // the margin edge where the engine placed it
  int outer_width;  // margins included
  bool space;
  bool is_break;
  std::string word;     // a word's text
  std::u16string text;  // for the bidirectional order
  int gap;              // room the engine left before it (an inline's padding)
  double exact;         // its width unrounded
};

void append_utf8_as_utf16(std::string_view s, std::u16string& out) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
      cp = (char32_t{c} & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      n = 2;
    } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
      cp = (char32_t{c} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(s[i + 1])} & 0x3F) << 6 |
           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      n = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
      cp = (char32_t{c} & 0x07) << 18 | (char32_t{static_cast<unsigned char>(s[i + 1])} & 0x3F) << 12 |
           (char32_t{static_cast<unsigned char>(s[i + 2])} & 0x3F) << 6 |
           (static_cast<unsigned char>(s[i + 3]) & 0x3F);
      n = 4;
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
    i += n;
  }
}

bool has_strong_right_to_left(std::u16string_view s) {
  // Hebrew, Arabic, Syriac, Thaana, NKo and the presentation forms: a line
  // without any keeps the engine's order whatever its direction.
  for (char16_t c : s) {
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
  }
  return false;
}

// The same test on UTF-8: the lead bytes of U+0590 to U+08FF and of the
// presentation forms from U+FB1D on.
bool utf8_has_right_to_left(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0xD6) continue;
    if (c <= 0xDF) return true;
    if (i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xE0 && d >= 0xA0 && d <= 0xA3) return true;
      if (c == 0xEF && d >= 0xAC && d <= 0xBB) return true;
    }
  }
  return false;
}

// The order in which the items of a line stand from left to right: the
// bidirectional algorithm's levels over the line's text, each item at the
// highest level of its characters, reordered by levels (rule L2). None
// when the line keeps its logical order.
std::vector<int> visual_order(const std::vector<Item>& items, bool rtl) {
  std::u16string text;
  std::vector<std::int32_t> starts;
  for (const Item& it : items) {
    starts.push_back(static_cast<std::int32_t>(text.size()));
    text += it.text.empty() ? std::u16string(1, u'\uFFFC') : it.text;
  }
  if (!rtl && !has_strong_right_to_left(text)) return {};
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<std::int32_t>(text.size()), 0, &status);
  if (U_FAILURE(status) || !bidi) return {};
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                rtl ? 1 : 0, nullptr, &status);
  std::vector<UBiDiLevel> levels(items.size(), rtl ? 1 : 0);
  if (U_SUCCESS(status)) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::int32_t from = starts[i];
      const std::int32_t to = i + 1 < items.size() ? starts[i + 1] : static_cast<std::int32_t>(text.size());
      UBiDiLevel level = 0;
      for (std::int32_t k = from; k < to; ++k) level = std::max(level, ubidi_getLevelAt(bidi, k));
      levels[i] = level;
    }
  }
  ubidi_close(bidi);
  if (U_FAILURE(status)) return {};
  std::vector<std::int32_t> map(items.size());
  ubidi_reorderVisual(levels.data(), static_cast<std::int32_t>(levels.size()), map.data());
  return std::vector<int>(map.begin(), map.end());
}

// Places the items of each line box of a block as a browser would: in
// bidirectional order, aligned as the block's text-align and direction
// say, a justified line stretched at its spaces. The engine adds up the
// widths of words rounded to whole pixels, so that a line drifts from a
// browser's by a pixel every few words; the words stand here where their
// exact widths put them, each at the nearest pixel.
void place_lines(litehtml::html_tag& block) {
  litehtml::box::vector& boxes = block.*member(Boxes{});
  if (boxes.empty()) return;
  const bool rtl = right_to_left(block);
  const LineAlign align = line_align(block, rtl);
  std::vector<litehtml::element::ptr> els;
  std::vector<Item> items;
  std::string word;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    litehtml::box& box = *boxes[b];
    if (box.get_type() != litehtml::box_line) continue;
    els.clear();
    box.get_elements(els);
    items.clear();
    bool needs_bidi = rtl;
    const int line_left = box.*member(BoxLeft{});
    const int line_right = box.*member(BoxRight{});
    // The engine's own alignment of the line, taken back: the room before
    // the first item is then only what an inline around it adds.
    auto& line = static_cast<litehtml::line_box&>(box);
    const int engine_width = line.*member(LineWidth{});
    if (beyond_any_page(line_left) || beyond_any_page(line_right) || beyond_any_page(engine_width) ||
        std::any_of(els.begin(), els.end(),
                    [](const auto& el) { return beyond_any_page(el->left()) || beyond_any_page(el->width()); }))
      continue;
    int engine_shift = 0;
    if (engine_width < line_right - line_left) {
      if (line.*member(LineTextAlign{}) == litehtml::text_align_right) engine_shift = line_right - line_left - engine_width;
      if (line.*member(LineTextAlign{}) == litehtml::text_align_center)
        engine_shift = (line_right - line_left - engine_width) / 2;
    }
    int end = line_left + engine_shift;  // where the item before ends, as the engine set it
    for (const auto& el : els) {
      if (el->skip() || !el->in_normal_flow()) continue;
      Item it{el.get(), el->left(), el->width(), el->is_white_space(), el->is_break(), {}, {}, 0, 0};
      it.gap = it.outer_left - end;
      end = it.outer_left + it.outer_width;
      it.exact = it.outer_width;
      if (el->get_children_count() == 0 && !it.is_break) {
        word.clear();
        el->get_text(word);
        if (!it.space) {
          it.word = word;
          needs_bidi = needs_bidi || utf8_has_right_to_left(word);
        }
        // A word drawn otherwise than its text reads (upper case) keeps the
        // engine's width.
        const double exact = MailContainer::exact_text_width(el->get_font(), word);
        if (exact > 0 && std::abs(exact - it.outer_width) <= 1.0) it.exact = exact;
      }
      items.push_back(std::move(it));
    }
    if (items.empty()) continue;
    // Spaces at the end of a line take no room (a break after them too).
    std::size_t shown = items.size();
    while (shown > 0 && (items[shown - 1].space || items[shown - 1].is_break)) --shown;
    const bool ends_paragraph = b + 1 == boxes.size() || boxes[b + 1]->get_type() != litehtml::box_line ||
                                (shown < items.size() && items.back().is_break);
    const Align a = ends_paragraph ? align.last : align.align;

    const double room = line_right - line_left;
    double used = 0;
    int spaces = 0;
    for (std::size_t i = 0; i < shown; ++i) {
      used += items[i].gap + items[i].exact;
      if (items[i].space) ++spaces;
    }
    const double extra = std::max(room - used, 0.0);
    std::vector<int> order;
    if (needs_bidi) {
      for (Item& it : items) {
        if (it.space) it.text.push_back(u' ');
        else append_utf8_as_utf16(it.word, it.text);
      }
      const std::vector<Item> line(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(shown));
      order = visual_order(line, rtl);
    }
    if (order.empty()) {
      order.resize(shown);
      for (std::size_t i = 0; i < shown; ++i) order[i] = static_cast<int>(i);
    }
    double x = line_left;
    if (a == Align::Right) x += extra;
    if (a == Align::Center) x += extra / 2;
    const bool stretch = a == Align::Justify && spaces > 0 && extra > 0;
    const double share = stretch ? extra / spaces : 0;
    for (int i : order) {
      Item& it = items[static_cast<std::size_t>(i)];
      litehtml::position& p = it.el->get_position();
      x += it.gap;
      const int left = static_cast<int>(std::lround(x));
      double w = it.exact;
      if (stretch && it.space) w += share;
      p.x += left - it.outer_left;
      // A stretched space covers its stretch (a link's underline goes on);
      // a word measured exactly covers its exact width (the engine was told
      // the pixels its end takes the line to, which may be one more).
      if ((stretch && it.space) || it.exact != it.outer_width)
        p.width = std::max(0, static_cast<int>(std::lround(x + w)) - left - (it.outer_width - p.width));
      x += w;
    }
    // The trailing spaces and break stay after the last item shown.
    for (std::size_t i = shown; i < items.size(); ++i) {
      Item& it = items[i];
      x += it.gap;
      it.el->get_position().x += static_cast<int>(std::lround(x)) - it.outer_left;
      x += it.exact;
    }
  }
}

thread_local bool t_draw_rtl = false;

// Where the text of the line being filled ends, unrounded: the line box
// that holds it (by its place) and the whole-pixel width the engine holds
// for it, which tells whether anything else was put on the line since.
struct LineEnd {
  const litehtml::box* line = nullptr;
  int top = 0;
  int left = 0;
  int width = 0;
  double x = 0;
};
thread_local LineEnd t_line_end;

// What is left of a width's last pixel below this counts as nothing: a
// browser keeps widths in 64ths of a pixel.
constexpr double kWidthSlack = 1.0 / 128;

int whole_pixels_up(double w) { return static_cast<int>(std::ceil(w - kWidthSlack)); }

}  // namespace

namespace {

// A line laid out as in quirks mode: its height starts from the block's
// line height and font only when text of the block itself (not of an
// inline element in it) shows on the line; else from a break's, when the
// line holds nothing else; else from nothing, so that a line of a smaller
// span's text, of images or of inline blocks is as high as they are. The
// spaces the line does not show count for nothing. The engine's line
// starts from the block's in every mode, and counts the line height of
// every space it holds, shown or not.
class QuirksModeLine final : public litehtml::line_box {
 public:
  QuirksModeLine(const litehtml::line_box& line, litehtml::html_tag& block) : litehtml::line_box(line), block_(block) {}

  void finish(bool last_box) override {
    litehtml::elements_vector& items = this->*member(LineItems{});
    // Spaces after the last item shown: the engine drops them as it
    // finishes the line.
    std::size_t shown_end = 0;
    for (std::size_t i = items.size(); i > 0; --i) {
      const litehtml::element& item = *items[i - 1];
      if (!item.is_break() && !item.is_white_space() && !item.skip()) {
        shown_end = i;
        break;
      }
    }
    const litehtml::element* own_text = nullptr;
    const litehtml::element* line_break = nullptr;
    litehtml::elements_vector counted;
    counted.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const litehtml::element::ptr& item = items[i];
      if (item->is_break()) {
        if (!line_break) line_break = item.get();
        counted.push_back(item);
        continue;
      }
      if (item->is_white_space() && (item->skip() || i >= shown_end)) {
        if (!item->skip()) {
          item->skip(true);
          this->*member(LineWidth{}) -= item->width();
        }
        continue;
      }
      if (!own_text && item->get_display() == litehtml::display_inline_text && item->parent().get() == &block_)
        own_text = item.get();
      counted.push_back(item);
    }
    litehtml::font_metrics fm;
    int height = 0;
    if (own_text || (line_break && shown_end == 0)) {
      auto& source = own_text ? static_cast<litehtml::element&>(block_) : const_cast<litehtml::element&>(*line_break);
      source.get_font(&fm);
      height = source.line_height();
    } else {
      // The baseline takes no room under it; aligning to the middle or the
      // text's top still reads the block's font.
      block_.get_font(&fm);
      fm.descent = 0;
      fm.height = fm.ascent;
    }
    this->*member(LineHeight{}) = height;
    this->*member(LineFont{}) = fm;
    litehtml::elements_vector all;
    all.swap(items);
    items = std::move(counted);
    litehtml::line_box::finish(last_box);
    items.swap(all);
  }

 private:
  litehtml::html_tag& block_;
};

struct ElementBox {
  using type = litehtml::box* litehtml::element::*;
  friend type member(ElementBox);
};
template struct EngineMember<ElementBox, &litehtml::element::m_box>;

int place_word(litehtml::html_tag& block, const litehtml::element::ptr& el, int max_width, double room_lack,
               const std::function<int(const litehtml::element::ptr&, int)>& base) {
  auto* text = dynamic_cast<litehtml::el_text*>(el.get());
  const litehtml::white_space ws = block.get_white_space();
  if (!text || el->is_break() || ws == litehtml::white_space_nowrap || ws == litehtml::white_space_pre)
    return base(el, max_width);
  litehtml::size& size = text->*member(TextSize{});
  std::string word;
  el->get_text(word);
  const double exact = MailContainer::exact_text_width(el->get_font(), word);
  // A text drawn otherwise than it reads (upper case) keeps the engine's
  // width.
  if (exact <= 0 || std::abs(exact - size.width) > 1.0) return base(el, max_width);

  litehtml::box::vector& boxes = block.*member(Boxes{});
  auto current_line = [&]() -> litehtml::line_box* {
    if (boxes.empty() || boxes.back()->get_type() != litehtml::box_line) return nullptr;
    return static_cast<litehtml::line_box*>(boxes.back().get());
  };
  auto same = [](const LineEnd& end, const litehtml::line_box* line) {
    return end.line == line && end.top == line->top() && end.left == line->left() &&
           end.width == line->*member(LineWidth{});
  };
  litehtml::line_box* before = current_line();
  const int width_before = before ? before->*member(LineWidth{}) : 0;
  if (beyond_any_page(width_before) || beyond_any_page(size.width) || beyond_any_page(max_width)) {
    t_line_end = {};
    return base(el, max_width);
  }
  // A line's text starts where the line's room, narrower than its whole
  // pixels by `room_lack`, leaves it as much room as a browser's.
  const double lack = std::clamp(room_lack, -1.0, 1.0);
  const double x = before && same(t_line_end, before) ? t_line_end.x : width_before + lack;
  // The engine breaks the line where its whole pixels pass the line's
  // room: the word is given the pixels that take the line's end from the
  // pixel the text before reached up to the one its exact end reaches, so
  // that the line holds it exactly when a browser's line would.
  const int own = size.width;
  const int given = std::max(0, whole_pixels_up(x + exact) - width_before);
  size.width = given;
  const int ret = base(el, max_width);
  size.width = own;

  litehtml::line_box* after = current_line();
  if (!after) return ret;
  int width_after = after->*member(LineWidth{});
  if (beyond_any_page(width_after)) {
    t_line_end = {};
    return ret;
  }
  double end = x;
  if (after != before) {
    // On a line of its own: the word starts the line. A space that went
    // to the new line is dropped there: the line's text still starts where
    // the room's fraction leaves it.
    if (el->skip()) {
      end = width_after + lack;
    } else {
      const int first = whole_pixels_up(lack + exact);
      const int delta = first - given;
      el->get_position().width = std::max(0, el->get_position().width + delta);
      width_after += delta;
      after->*member(LineWidth{}) = width_after;
      end = width_after - (first - lack - exact);
    }
  } else if (!el->skip()) {
    // Whatever the line gained beside the word (an inline's padding) is of
    // whole pixels.
    end = x + (static_cast<double>(width_after) - width_before - given) + exact;
  }
  t_line_end = {after, after->top(), after->left(), width_after, end};
  return ret;
}

}  // namespace

int place_as_browser(litehtml::html_tag& block, const litehtml::element::ptr& el, int max_width, double room_lack,
                     bool quirks, const std::function<int(const litehtml::element::ptr&, int)>& base) {
  const int ret = place_word(block, el, max_width, room_lack, base);
  // The engine makes a line when an item does not fit on the one before:
  // the new line is made one that finishes as in quirks mode.
  litehtml::box::vector& boxes = block.*member(Boxes{});
  if (quirks && !boxes.empty() && boxes.back()->get_type() == litehtml::box_line &&
      !dynamic_cast<QuirksModeLine*>(boxes.back().get())) {
    auto& line = static_cast<litehtml::line_box&>(*boxes.back());
    auto replaced = std::make_unique<QuirksModeLine>(line, block);
    for (const auto& item : line.*member(LineItems{}))
      if ((*item).*member(ElementBox{}) == &line) (*item).*member(ElementBox{}) = replaced.get();
    if (t_line_end.line == &line) t_line_end.line = replaced.get();
    boxes.back() = std::move(replaced);
  }
  return ret;
}

void collapse_first_child_margin(litehtml::html_tag& block, int parent_width) {
  if (block.get_display() != litehtml::display_block || block.is_floats_holder() || !block.collapse_top_margin()) return;
  for (std::size_t i = 0; i < block.get_children_count(); ++i) {
    const litehtml::element::ptr child = block.get_child(static_cast<int>(i));
    if (child->is_white_space() || child->get_display() == litehtml::display_none) continue;
    const litehtml::style_display d = child->get_display();
    if ((d != litehtml::display_block && d != litehtml::display_table && d != litehtml::display_list_item) ||
        !child->in_normal_flow() || child->get_float() != litehtml::float_none)
      return;
    child->calc_outlines(std::max(parent_width - block.content_margins_left() - block.content_margins_right(), 0));
    litehtml::margins& m = block.*member(Margins{});
    if (child->margin_top() > m.top) m.top = child->margin_top();
    return;
  }
}

bool right_to_left(const litehtml::element& el) {
  const std::string_view v = trimmed(el.get_style_property("direction", true, nullptr));
  return ascii_iequals(v, "rtl");
}

int render_as_browser(litehtml::html_tag& el, int x, int y, int max_width, bool second_pass,
                      const std::function<int(int, int, int, bool)>& base) {
  const litehtml::style_display display = el.get_display();
  if (display == litehtml::display_table || display == litehtml::display_inline_table) {
    return render_table(el, x, y, max_width, second_pass, base);
  }
  const int width = base(x, y, max_width, second_pass);
  place_lines(el);
  if (right_to_left(el)) place_blocks_right(el);
  if (display == litehtml::display_table_cell) fit_cell_height(el);
  return width;
}

namespace {

constexpr char kSpacingMark = '\x1f';
constexpr char kSizeMark = '\x1e';

// A CSS length as a number and its unit; none when it is not one.
std::optional<std::pair<double, std::string>> css_length_of(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.')) ++i;
  if (i == digits) return std::nullopt;
  // Read without the locale's decimal mark (a French locale's comma).
  double n = 0;
  const char* first = v.data() + (v[0] == '+' ? 1 : 0);
  if (std::from_chars(first, v.data() + i, n).ec != std::errc{}) return std::nullopt;
  std::string unit;
  for (char c : v.substr(i)) unit += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return std::pair{n, unit};
}

}  // namespace

std::string spaced_font_face(std::string_view family, std::string_view spacing) {
  while (!spacing.empty() && (spacing.front() == ' ' || spacing.front() == '\t')) spacing.remove_prefix(1);
  while (!spacing.empty() && (spacing.back() == ' ' || spacing.back() == '\t')) spacing.remove_suffix(1);
  const auto length = css_length_of(spacing);
  if (!length || length->first == 0) return {};
  const std::string& unit = length->second;
  if (unit != "px" && unit != "em" && unit != "pt" && unit != "rem") return {};
  std::string face(family);
  face += kSpacingMark;
  face += spacing;
  return face;
}

std::string sized_font_face(std::string_view face, double pixel_size) {
  char size[40];
  const auto end = std::to_chars(size, size + sizeof size, pixel_size, std::chars_format::fixed, 4).ptr;
  std::string out(face);
  out += kSizeMark;
  out.append(size, end);
  return out + "px";
}

SpacedFace read_spaced_face(std::string_view face, int pixel_size) {
  double exact = 0;
  if (const std::size_t sized = face.rfind(kSizeMark); sized != std::string_view::npos) {
    if (const auto length = css_length_of(face.substr(sized + 1)); length && length->second == "px" &&
                                                                    std::abs(length->first - pixel_size) < 1.0)
      exact = length->first;
    face = face.substr(0, sized);
  }
  const std::size_t mark = face.find(kSpacingMark);
  if (mark == std::string_view::npos) return {std::string(face), 0, exact};
  SpacedFace out{std::string(face.substr(0, mark)), 0, exact};
  if (const auto length = css_length_of(face.substr(mark + 1))) {
    const auto& [n, unit] = *length;
    double px = n;
    if (unit == "em") px = n * (exact > 0 ? exact : pixel_size);
    else if (unit == "rem") px = n * 16;
    else if (unit == "pt") px = n * 96.0 / 72.0;
    out.spacing_px = std::clamp(px, -100.0, 100.0);
  }
  return out;
}

DrawDirection::DrawDirection(bool rtl) : before_(t_draw_rtl) { t_draw_rtl = rtl; }
DrawDirection::~DrawDirection() { t_draw_rtl = before_; }
bool DrawDirection::current_right_to_left() { return t_draw_rtl; }

}  // namespace kelv::mailview::render
