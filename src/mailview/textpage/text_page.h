// A plain text of any size laid out for the screen, on a thread of its
// own: line by line (each source line a paragraph, a very long line cut
// into segments), the heights known exactly once each paragraph is laid out
// and estimated before, so that the part on screen can be painted at once
// while the rest is measured bit by bit. Painted into images of a band of
// the page; one selection runs over the whole text.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

class QTextLayout;

namespace kelv::mailview::textpage {

struct TextStyle {
  QFont font;
  QColor color = QColor(0x20, 0x21, 0x24);
  QColor selection = QColor(51, 115, 204, 96);
  // Lines wrap at the page's width; without, each line keeps its length
  // (text written for a fixed-width font) and the page is as wide as its
  // widest line, up to kWidestLine.
  bool wrap = true;
};

// The widest a line that does not wrap is laid out; a longer one wraps
// there.
inline constexpr float kWidestLine = 4000;
// A source line longer than this many characters is laid out in segments.
inline constexpr qsizetype kSegmentChars = 4096;

class TextPage {
 public:
  TextPage(QString text, TextStyle style, float width);
  ~TextPage();
  TextPage(const TextPage&) = delete;
  TextPage& operator=(const TextPage&) = delete;

  const QString& text() const { return text_; }
  std::size_t paragraph_count() const { return paras_.size(); }

  // The width lines wrap at (logical pixels). A new width makes every
  // wrapped height an estimate again.
  void set_width(float width);
  float width() const { return width_; }

  // Lays out paragraphs whose height is still an estimate, from the top,
  // until `deadline`; true once every height is exact.
  bool lay_out_until(std::chrono::steady_clock::time_point deadline);
  // Lays out every paragraph that starts above `y`, so that what is painted
  // down to there stands where it will stay.
  void lay_out_down_to(float y);
  bool complete() const { return next_ >= paras_.size(); }
  // Where paragraph `index` starts, as laid out or estimated until now.
  float top_of(std::size_t index);

  float height();
  // The widest line of a text that does not wrap (0 for wrapped text).
  float content_width();
  float line_pitch() const { return pitch_; }

  // The band [top, bottom) of the page, `scale` device pixels per logical
  // pixel, as wide as the page (the width, or the widest line).
  QImage paint(float top, float bottom, float scale);

  // The text position (a UTF-16 index of the text) nearest to (x, y).
  qsizetype position_at(float x, float y);
  // The selection, as text positions: anchor and focus.
  void select(qsizetype anchor, qsizetype focus);
  void extend_to(qsizetype focus) { select(anchor_, focus); }
  std::pair<qsizetype, qsizetype> selection() const { return std::minmax(anchor_, focus_); }
  bool has_selection() const { return anchor_ != focus_; }
  // The selected characters as they stand in the text, line breaks
  // included.
  QString selected_text() const;

 private:
  struct Paragraph {
    qsizetype start = 0;
    int length = 0;
    int lines = 1;
    float natural = 0;  // the widest line, for text that does not wrap
    bool exact = false;
  };
  void split();
  int estimate_lines(const Paragraph& p) const;
  float estimate_width(const Paragraph& p) const;
  // Lays the paragraph out in `layout`; its height becomes exact.
  void lay_out(std::size_t index, QTextLayout& layout);
  void measure(std::size_t index);
  void refresh_tops();
  std::size_t paragraph_at(float y);

  QString text_;
  TextStyle style_;
  float width_ = 100;
  float pitch_ = 20;
  float ascent_ = 15;
  float tab_ = 64;
  float average_ = 8;
  float latin_[256] = {};
  std::vector<Paragraph> paras_;
  // tops_[i]: where paragraph i starts; valid below `tops_valid_`.
  std::vector<double> tops_;
  std::size_t tops_valid_ = 0;
  std::size_t next_ = 0;  // every paragraph before it is exact
  float widest_ = 0;
  bool widest_valid_ = false;
  qsizetype anchor_ = 0;
  qsizetype focus_ = 0;
};

}  // namespace kelv::mailview::textpage
