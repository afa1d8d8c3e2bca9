// Text selection over a laid-out page. The text runs are recorded while the
// page is drawn (one run per word or space the engine draws, in drawing
// order); a selection is an anchor and a focus between characters of runs.
#pragma once
#include <QFont>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelv::mailview::render {

struct TextRun {
  QString text;
  QRectF rect;  // document coordinates, logical pixels
  QFont font;
};

struct TextPoint {
  std::size_t run = 0;
  int offset = 0;  // UTF-16 offset inside the run
  auto operator<=>(const TextPoint&) const = default;
};

class Selection {
 public:
  void set_runs(std::vector<TextRun> runs);
  const std::vector<TextRun>& runs() const { return runs_; }
  bool has_runs() const { return !runs_.empty(); }

  // The text position under or nearest after (x, y).
  std::optional<TextPoint> hit(double x, double y) const;
  // Whether (x, y) is over a text run.
  bool over_text(double x, double y) const;

  void start(TextPoint p) { anchor_ = focus_ = p; }
  void extend(TextPoint p) {
    if (!anchor_) anchor_ = p;
    focus_ = p;
  }
  void clear() { anchor_.reset(), focus_.reset(); }
  bool empty() const { return !anchor_ || !focus_ || *anchor_ == *focus_; }

  // (start, end) in document order, when not empty.
  std::optional<std::pair<TextPoint, TextPoint>> range() const;
  // One rectangle per selected part of a run, document coordinates.
  std::vector<QRectF> rects() const;
  // The selected text: runs on one line are joined as drawn, a new line
  // gives a space when the line wraps and a line break between blocks.
  std::string text() const;

 private:
  double x_at(const TextRun& run, int offset) const;
  std::vector<TextRun> runs_;
  std::optional<TextPoint> anchor_;
  std::optional<TextPoint> focus_;
};

}  // namespace kelv::mailview::render
