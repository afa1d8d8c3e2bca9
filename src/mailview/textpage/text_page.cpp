/*
 * Lays out, measures and paints a plain text split into paragraphs, so that a long text can be
 * shown before all of it is shaped. Each paragraph starts with an estimated line count, and
 * measure or lay_out replaces it with the exact one, either in order through next_ or when a
 * paragraph is painted or hit. Tops are running sums of line counts times one fixed pitch, and
 * tops_valid_ says how many of them still hold. Any change of a line count must lower it, or later
 * paragraphs land at stale heights.
 */
#include "mailview/textpage/text_page.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kelv::mailview::textpage {
namespace {

using Clock = std::chrono::steady_clock;

// Room left for kerning and rounding when a line is judged to fit from the
// advances of its characters.
constexpr float kFitMargin = 1.03f;

QTextOption option_for(float tab) {
  QTextOption o;
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  o.setTabStopDistance(tab);
  return o;
}

}  // namespace

TextPage::TextPage(QString text, TextStyle style, float width) : text_(std::move(text)), style_(std::move(style)) {
  width_ = std::max(width, 1.0f);
  const QFontMetricsF fm(style_.font);
  pitch_ = static_cast<float>(std::ceil(fm.lineSpacing()));
  ascent_ = static_cast<float>(fm.ascent());
  tab_ = static_cast<float>(8 * fm.horizontalAdvance(QLatin1Char(' ')));
  for (int c = 0x20; c < 0x100; ++c) latin_[c] = static_cast<float>(fm.horizontalAdvance(QChar(c)));
  average_ = static_cast<float>(fm.averageCharWidth());
  // Comes last, because the estimates it makes need the width and the average character width set
  // above.
  split();
}

TextPage::~TextPage() = default;

void TextPage::split() {
  const QChar* d = text_.constData();
  const qsizetype n = text_.size();
  qsizetype start = 0;
  auto add_line = [&](qsizetype from, qsizetype to) {
    // A line longer than a segment is cut, never inside a surrogate pair.
    while (to - from > kSegmentChars) {
      qsizetype cut = from + kSegmentChars;
      // A pair straddling the cut moves whole into the next segment.
      if (d[cut - 1].isHighSurrogate()) --cut;
      paras_.push_back({from, static_cast<int>(cut - from)});
      from = cut;
    }
    paras_.push_back({from, static_cast<int>(to - from)});
  };
  paras_.reserve(static_cast<std::size_t>(n / 32 + 1));
  const QStringView all(text_);
  for (qsizetype i = all.indexOf(QLatin1Char('\n')); i >= 0; i = all.indexOf(QLatin1Char('\n'), start)) {
    // The carriage return of a CRLF is left out of the paragraph but stays in text_, so offsets
    // still count it. The test on `start` keeps an empty line from looking at the character before
    // it.
    add_line(start, i > start && d[i - 1] == QLatin1Char('\r') ? i - 1 : i);
    start = i + 1;
  }
  // The rest after the last line break is a paragraph even when empty, so an empty text has one
  // paragraph and "a\n" has two.
  add_line(start, n);
  for (auto& p : paras_) {
    p.lines = estimate_lines(p);
    p.natural = estimate_width(p);
  }
  // One entry more than there are paragraphs: the last is the bottom of the page.
  tops_.assign(paras_.size() + 1, 0.0);
  tops_valid_ = 0;
}

// Estimates go by the number of characters alone: they are made for every
// line before anything is shown, and measuring corrects them.
float TextPage::estimate_width(const Paragraph& p) const {
  if (style_.wrap) return 0;
  return std::min(static_cast<float>(p.length) * average_, kWidestLine);
}

int TextPage::estimate_lines(const Paragraph& p) const {
  const float line = style_.wrap ? width_ : kWidestLine;
  // 200 characters averaging 7 pixels make 1442 with the margin, so a width of 600 gives 3 lines.
  const float w = static_cast<float>(p.length) * average_ * kFitMargin;
  return std::max(1, static_cast<int>(std::ceil(w / std::max(line, 1.0f))));
}

void TextPage::set_width(float width) {
  width = std::max(width, 1.0f);
  if (width == width_) return;
  width_ = width;
  // Unwrapped lines are laid out against kWidestLine, so their measurements survive a change of
  // width.
  if (!style_.wrap) return;
  for (auto& p : paras_) {
    p.exact = false;
    p.lines = estimate_lines(p);
  }
  next_ = 0;
  tops_valid_ = 0;
}

void TextPage::lay_out(std::size_t index, QTextLayout& layout) {
  Paragraph& p = paras_[index];
  layout.setText(text_.mid(p.start, p.length));
  layout.setFont(style_.font);
  layout.setTextOption(option_for(tab_));
  layout.setCacheEnabled(true);
  const float line_width = style_.wrap ? width_ : kWidestLine;
  int lines = 0;
  qreal natural = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(line_width);
    line.setPosition(QPointF(0, lines * static_cast<qreal>(pitch_) + (pitch_ - line.height()) / 2));
    natural = std::max(natural, line.naturalTextWidth());
    ++lines;
  }
  layout.endLayout();
  lines = std::max(lines, 1);
  // The paragraph's own top does not depend on its line count, so the entries up to and including
  // `index` stay valid.
  if (lines != p.lines) tops_valid_ = std::min(tops_valid_, index + 1);
  p.lines = lines;
  if (!style_.wrap && static_cast<float>(natural) != p.natural) {
    p.natural = static_cast<float>(natural);
    widest_valid_ = false;
  }
  p.exact = true;
}

void TextPage::measure(std::size_t index) {
  Paragraph& p = paras_[index];
  if (p.exact) return;
  // A short line of Latin characters that fits by the advances of its
  // characters is one line: no need to shape it.
  {
    const QChar* d = text_.constData() + p.start;
    float w = 0;
    bool simple = true;
    for (int i = 0; i < p.length && simple; ++i) {
      const char16_t c = d[i].unicode();
      // Tabs and other control characters fall outside the table and need the real layout, as does
      // anything from 0x100 up.
      simple = c >= 0x20 && c < 0x100;
      if (simple) w += latin_[c];
    }
    const float line = style_.wrap ? width_ : kWidestLine;
    if (simple && w * kFitMargin + 1 < line) {
      if (p.lines != 1) tops_valid_ = std::min(tops_valid_, index + 1);
      p.lines = 1;
      if (!style_.wrap && w * kFitMargin != p.natural) {
        // Without kerning tables a line of a fixed-width font is the sum of
        // its advances; the margin keeps the page wide enough otherwise.
        p.natural = w * kFitMargin;
        widest_valid_ = false;
      }
      p.exact = true;
      return;
    }
  }
  // The layout is thrown away; only the line count and natural width are kept, and painting shapes
  // the paragraph again.
  QTextLayout layout;
  lay_out(index, layout);
}

bool TextPage::lay_out_until(Clock::time_point deadline) {
  int since_check = 0;
  while (next_ < paras_.size()) {
    measure(next_);
    ++next_;
    // The clock is read once in 64 paragraphs. A call whose deadline has already passed therefore
    // still measures up to 64, so repeated calls always get to the end.
    if (++since_check >= 64) {
      since_check = 0;
      if (Clock::now() >= deadline) break;
    }
  }
  return complete();
}

void TextPage::lay_out_down_to(float y) {
  // Everything above `next_` is exact: its top stays while the paragraphs
  // after it are measured.
  double top = top_of(next_);
  while (next_ < paras_.size() && top < y) {
    measure(next_);
    // Summed here rather than asked of top_of, which would rebuild the table down to the end of
    // the page after every corrected estimate.
    top += static_cast<double>(paras_[next_].lines) * pitch_;
    ++next_;
  }
}

void TextPage::refresh_tops() {
  // All entries are valid, the page's bottom included.
  if (tops_valid_ > paras_.size()) return;
  if (tops_valid_ == 0) {
    tops_[0] = 0;
    tops_valid_ = 1;
  }
  // Line counts of 1, 3 and 1 with a pitch of 20 give tops of 0, 20, 80 and a bottom of 100.
  for (std::size_t i = tops_valid_; i <= paras_.size(); ++i)
    tops_[i] = tops_[i - 1] + static_cast<double>(paras_[i - 1].lines) * pitch_;
  tops_valid_ = paras_.size() + 1;
}

float TextPage::top_of(std::size_t index) {
  refresh_tops();
  return static_cast<float>(tops_[std::min(index, paras_.size())]);
}

// Exact only once every paragraph is measured; until then it includes estimates and may change
// between calls.
float TextPage::height() { return std::max(top_of(paras_.size()), pitch_); }

float TextPage::content_width() {
  // Zero stands for a wrapped page, which has no width of its own beyond the one it was given.
  if (style_.wrap) return 0;
  if (!widest_valid_) {
    widest_ = 0;
    for (const auto& p : paras_) widest_ = std::max(widest_, p.natural);
    widest_ = std::ceil(widest_ + 2);
    widest_valid_ = true;
  }
  return widest_;
}

std::size_t TextPage::paragraph_at(float y) {
  refresh_tops();
  // The last paragraph starting at or above y.
  auto it = std::upper_bound(tops_.begin(), tops_.begin() + static_cast<std::ptrdiff_t>(paras_.size()),
                             static_cast<double>(y));
  // With tops 0, 20 and 80, both y = 20 and y = 79 give paragraph 1. The page's bottom is left out
  // of the search, so any y below the text gives the last paragraph.
  return it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
}

QImage TextPage::paint(float top, float bottom, float scale) {
  top = std::max(top, 0.0f);
  bottom = std::max(bottom, top + 1);
  const float page_width = std::max(width_, content_width());
  const int w = std::clamp(static_cast<int>(std::ceil(page_width * scale)), 1, 65535);
  const int h = std::clamp(static_cast<int>(std::ceil((bottom - top) * scale)), 1, 65535);
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter painter(&img);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.scale(scale, scale);
  // Moves the page so that `top` falls on the image's first row; everything below is drawn in page
  // coordinates.
  painter.translate(0, -top);
  painter.setPen(style_.color);
  const auto [sel_from, sel_to] = selection();
  std::size_t i = paragraph_at(top);
  double y = top_of(i);
  for (; i < paras_.size() && y < bottom; ++i) {
    QTextLayout layout;
    // Shaping also makes this paragraph's line count exact, so the step at the end of the loop
    // places the next one correctly even where the table held an estimate.
    lay_out(i, layout);
    const Paragraph& p = paras_[i];
    QList<QTextLayout::FormatRange> marks;
    const qsizetype from = std::max(sel_from, p.start), to = std::min(sel_to, p.start + p.length);
    // The selection includes its start and excludes its end, so the break counts as selected only
    // when the selection goes past the paragraph's last character.
    const bool line_break_selected = sel_from <= p.start + p.length && sel_to > p.start + p.length;
    if (to > from) {
      QTextLayout::FormatRange r;
      r.start = static_cast<int>(from - p.start);
      r.length = static_cast<int>(to - from);
      r.format.setBackground(style_.selection);
      r.format.setForeground(style_.color);
      marks.push_back(r);
    }
    layout.draw(&painter, QPointF(0, y), marks);
    // A selected line break shows as a little room after the line.
    if (line_break_selected && layout.lineCount() > 0) {
      const QTextLine last = layout.lineAt(layout.lineCount() - 1);
      painter.fillRect(QRectF(last.naturalTextWidth(), y + (p.lines - 1) * pitch_, pitch_ / 3, pitch_),
                       style_.selection);
    }
    y += static_cast<double>(p.lines) * pitch_;
  }
  return img;
}

qsizetype TextPage::position_at(float x, float y) {
  if (paras_.empty() || y < 0) return 0;
  // Below the text means its end, so a drag past the bottom selects through the last character.
  if (y >= height()) return text_.size();
  const std::size_t i = paragraph_at(y);
  QTextLayout layout;
  lay_out(i, layout);
  const Paragraph& p = paras_[i];
  // The top is asked for after lay_out, which may have corrected line counts. The clamp keeps
  // rounding from choosing a line the layout does not have.
  const int line_index = std::clamp(static_cast<int>((y - top_of(i)) / pitch_), 0, std::max(layout.lineCount() - 1, 0));
  if (layout.lineCount() == 0) return p.start;
  const QTextLine line = layout.lineAt(line_index);
  // The layout holds this paragraph alone and counts from 0, hence the added start.
  return p.start + std::clamp(line.xToCursor(x), 0, p.length);
}

void TextPage::select(qsizetype anchor, qsizetype focus) {
  // Positions beyond the text are pulled to its ends; anchor and focus keep the order they were
  // given in.
  anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
  focus_ = std::clamp<qsizetype>(focus, 0, text_.size());
}

QString TextPage::selected_text() const {
  const auto [from, to] = selection();
  QString out = text_.mid(from, to - from);
  // CRLF breaks copy as plain line feeds; a carriage return standing alone is dropped too.
  out.remove(QLatin1Char('\r'));
  return out;
}

}  // namespace kelv::mailview::textpage
