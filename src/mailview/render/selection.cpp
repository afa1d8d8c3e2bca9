/*
 * Turns pointer positions into characters of the recorded runs, and a pair of such positions into
 * highlight rectangles and copied text. A point goes through hit to a run index and an offset,
 * which start and extend keep as anchor and focus. From there range puts the two in order, and
 * rects and text both walk the runs between them. The points are indexes into the current runs, so
 * replacing the runs checks them again.
 */
#include "mailview/render/selection.h"

#include <QFontMetricsF>

#include <algorithm>

namespace kelv::mailview::render {

void Selection::set_runs(std::vector<TextRun> runs) {
  runs_ = std::move(runs);
  // Positions from an older layout may point past the new runs.
  auto fits = [&](const std::optional<TextPoint>& p) {
    return p && p->run < runs_.size() && p->offset <= runs_[p->run].text.size();
  };
  // One point that no longer fits drops both. Points that still fit are kept by index alone, even
  // if the text under them has changed.
  if (!fits(anchor_) || !fits(focus_)) clear();
}

double Selection::x_at(const TextRun& run, int offset) const {
  if (offset <= 0) return run.rect.left();
  if (offset >= run.text.size()) return run.rect.right();
  return run.rect.left() + QFontMetricsF(run.font).horizontalAdvance(run.text.left(offset));
}

std::optional<TextPoint> Selection::hit(double x, double y) const {
  if (runs_.empty()) return std::nullopt;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const TextRun& r = runs_[i];
    if (y < r.rect.top()) return TextPoint{i, 0};
    if (y >= r.rect.bottom()) continue;
    if (x < r.rect.left()) return TextPoint{i, 0};
    // Right of this run, a later run on the same line may still hold x. Past the last run of a
    // line, the next run that starts below y answers with its offset 0.
    if (x >= r.rect.right()) continue;
    // Inside the run: the nearest character boundary.
    int best = 0;
    double best_d = 1e300;
    for (int k = 0; k <= r.text.size(); ++k) {
      const double d = std::abs(x_at(r, k) - x);
      if (d < best_d) {
        best_d = d;
        best = k;
      }
    }
    return TextPoint{i, best};
  }
  return TextPoint{runs_.size() - 1, static_cast<int>(runs_.back().text.size())};
}

bool Selection::over_text(double x, double y) const {
  return std::any_of(runs_.begin(), runs_.end(), [&](const TextRun& r) {
    return r.rect.contains(x, y) && !r.text.trimmed().isEmpty();
  });
}

std::optional<std::pair<TextPoint, TextPoint>> Selection::range() const {
  if (!anchor_ || !focus_ || empty()) return std::nullopt;
  // Points compare by run first, then by offset, so a drag backwards from run 5 to run 2 starts at
  // run 2.
  return std::minmax(*anchor_, *focus_);
}

std::vector<QRectF> Selection::rects() const {
  std::vector<QRectF> out;
  auto r = range();
  if (!r) return out;
  for (std::size_t i = r->first.run; i <= r->second.run && i < runs_.size(); ++i) {
    const TextRun& run = runs_[i];
    const int from = i == r->first.run ? r->first.offset : 0;
    const int to = i == r->second.run ? r->second.offset : static_cast<int>(run.text.size());
    if (to <= from) continue;
    const double l = x_at(run, from);
    const double rr = x_at(run, to);
    out.emplace_back(l, run.rect.top(), rr - l, run.rect.height());
  }
  return out;
}

std::string Selection::text() const {
  auto r = range();
  if (!r) return {};
  QString out;
  const TextRun* prev = nullptr;
  for (std::size_t i = r->first.run; i <= r->second.run && i < runs_.size(); ++i) {
    const TextRun& run = runs_[i];
    const int from = i == r->first.run ? r->first.offset : 0;
    const int to = i == r->second.run ? r->second.offset : static_cast<int>(run.text.size());
    if (to <= from) continue;
    if (prev && run.rect.top() >= prev->rect.bottom() - 1) {
      // A new line: a gap between the lines means a new block.
      while (out.endsWith(' ')) out.chop(1);
      // With the previous line's bottom at 20, a run starting at 21 counts as wrapped text and
      // gives a space; one starting at 22 gives a line break.
      out += run.rect.top() > prev->rect.bottom() + 1 ? QStringLiteral("\n") : QStringLiteral(" ");
    }
    QString piece = run.text.mid(from, to - from);
    if (out.isEmpty() || out.endsWith('\n') || out.endsWith(' ')) {
      while (piece.startsWith(' ')) piece.remove(0, 1);
    }
    out += piece;
    prev = &run;
  }
  while (out.endsWith(' ')) out.chop(1);
  // Non-breaking spaces copy as plain spaces.
  out.replace(QChar(0x00A0), QChar(' '));
  return out.toStdString();
}

}  // namespace kelv::mailview::render
