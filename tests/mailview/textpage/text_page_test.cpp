// The plain-text page: heights measured bit by bit end where one pass ends,
// lines written for a fixed-width font keep their length, a selection runs
// over any number of lines, and the thread answers with the band on screen
// before it has measured the rest.
#include <gtest/gtest.h>

#include <QFontDatabase>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mailview/textpage/text_page.h"
#include "mailview/textpage/text_page_worker.h"

namespace kelv::mailview::textpage {
namespace {

using Clock = std::chrono::steady_clock;

TextStyle style(bool wrap) {
  TextStyle s;
  s.font = QFontDatabase::systemFont(wrap ? QFontDatabase::GeneralFont : QFontDatabase::FixedFont);
  s.font.setPixelSize(15);
  s.wrap = wrap;
  return s;
}

QString long_text(int lines) {
  QString t;
  for (int i = 0; i < lines; ++i) {
    t += QStringLiteral("Ligne %1 : ").arg(i);
    // Every fifth line is long enough to wrap at 300 px, every seventh is
    // blank, some carry a tab and letters outside Latin-1.
    if (i % 5 == 0) t += QString(QStringLiteral("mot ")).repeated(40);
    if (i % 11 == 0) t += QStringLiteral("\tcolonne \u03b1\u03b2\u03b3 \u4e2d\u6587");
    t += QLatin1Char('\n');
    if (i % 7 == 0) t += QLatin1Char('\n');
  }
  return t;
}

// Heights estimated, then measured in small slices from the top, end where
// measuring everything at once ends; so does the same text after a change
// of width.
TEST(TextPage, SlicedMeasuringEndsAtTheHeightOfOnePass) {
  const QString text = long_text(3000);
  for (float width : {300.0f, 900.0f}) {
    SCOPED_TRACE(width);
    TextPage whole(text, style(true), width);
    whole.lay_out_until(Clock::time_point::max());
    ASSERT_TRUE(whole.complete());
    TextPage sliced(text, style(true), width == 300 ? 900.0f : 300.0f);
    sliced.lay_out_down_to(500);
    sliced.set_width(width);
    int rounds = 0;
    while (!sliced.lay_out_until(Clock::now()) && rounds < 100000) ++rounds;
    EXPECT_GT(rounds, 0) << "the slices were not short";
    EXPECT_FLOAT_EQ(sliced.height(), whole.height());
    // Every line of the source is a paragraph at least; wrapped ones more.
    EXPECT_GT(whole.height(), whole.line_pitch() * (3000 + 3000 / 7));
  }
  TextPage narrow(text, style(true), 300), wide(text, style(true), 900);
  narrow.lay_out_until(Clock::time_point::max());
  wide.lay_out_until(Clock::time_point::max());
  EXPECT_GT(narrow.height(), wide.height());
}

// Text that does not wrap keeps one line per source line whatever the
// width, and is as wide as its widest line; a line past the widest a page
// may be wraps there.
TEST(TextPage, FixedWidthLinesKeepTheirLength) {
  const QString diff = QStringLiteral(
      "diff --git a/x.c b/x.c\n@@ -1,3 +1,3 @@\n-int a = 1;\n+int a = 2;   /* a comment that runs on and on "
      "past the width of a narrow pane */\n context\n");
  TextPage page(diff, style(false), 200);
  page.lay_out_until(Clock::time_point::max());
  EXPECT_FLOAT_EQ(page.height(), 6 * page.line_pitch());
  EXPECT_GT(page.content_width(), 600);
  EXPECT_LT(page.content_width(), kWidestLine);
  page.set_width(900);
  EXPECT_FLOAT_EQ(page.height(), 6 * page.line_pitch());

  const QString huge = QString(QLatin1Char('x')).repeated(3000);
  TextPage wide(huge, style(false), 200);
  wide.lay_out_until(Clock::time_point::max());
  EXPECT_LE(wide.content_width(), kWidestLine + 2);
  EXPECT_GT(wide.height(), page.line_pitch());

  TextPage wrapped(diff, style(true), 200);
  wrapped.lay_out_until(Clock::time_point::max());
  EXPECT_GT(wrapped.height(), 6 * wrapped.line_pitch());
  EXPECT_EQ(wrapped.content_width(), 0);
}

// A selection from one place to another, however many lines apart, copies
// the characters between them as they stand, line breaks and blank lines
// included; positions past either end clamp.
TEST(TextPage, SelectionRunsOverEveryLineBetweenItsEnds) {
  const QString text = QStringLiteral("first line\r\n\n  indented second\nthird\n") + long_text(2000) +
                       QStringLiteral("last words");
  TextPage page(text, style(true), 500);
  page.lay_out_until(Clock::time_point::max());
  const float pitch = page.line_pitch();
  struct Case {
    const char* what;
    QPointF from, to;
    QString starts, ends;
  };
  const Case cases[] = {
      {"within a line", {0, pitch / 2}, {1000, pitch / 2}, QStringLiteral("first line"), QStringLiteral("first line")},
      {"over a blank line", {0, pitch / 2}, {0, 2.5f * pitch}, QStringLiteral("first line\n\n"),
       QStringLiteral("\n\n")},
      {"backwards", {1000, 2.5f * pitch}, {0, 1.5f * pitch}, QStringLiteral("\n  indented second"),
       QStringLiteral("indented second")},
      {"from the top to past the end", {-50, -50}, {10, page.height() + 100}, QStringLiteral("first line\n\n  "),
       QStringLiteral("last words")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype a = page.position_at(static_cast<float>(c.from.x()), static_cast<float>(c.from.y()));
    const qsizetype b = page.position_at(static_cast<float>(c.to.x()), static_cast<float>(c.to.y()));
    page.select(a, b);
    const QString got = page.selected_text();
    EXPECT_TRUE(got.startsWith(c.starts)) << got.left(60).toStdString();
    EXPECT_TRUE(got.endsWith(c.ends)) << got.right(60).toStdString();
    EXPECT_FALSE(got.contains(QLatin1Char('\r')));
  }
  page.select(0, text.size());
  EXPECT_EQ(page.selected_text().size(), text.size() - 1);  // without the carriage return
}

// The painted band shows ink where the lines are and the selection's colour
// where the selection is, at the scale asked for.
TEST(TextPage, PaintsTheBandAskedForWithItsSelection) {
  TextStyle s = style(true);
  s.color = Qt::black;
  s.selection = QColor(0, 0, 255);
  TextPage page(long_text(200), s, 400);
  page.lay_out_until(Clock::time_point::max());
  const float pitch = page.line_pitch();
  page.select(page.position_at(0, 10 * pitch + 1), page.position_at(400, 12 * pitch + 1));
  const QImage band = page.paint(8 * pitch, 16 * pitch, 2);
  ASSERT_EQ(band.height(), static_cast<int>(std::ceil(8 * pitch * 2)));
  ASSERT_EQ(band.width(), 800);
  auto blue_in_row = [&](float y) {
    const int row = static_cast<int>((y - 8 * pitch) * 2);
    for (int x = 0; x < band.width(); ++x)
      if (qBlue(band.pixel(x, row)) > 200 && qRed(band.pixel(x, row)) < 60) return true;
    return false;
  };
  EXPECT_FALSE(blue_in_row(8.5f * pitch));
  EXPECT_TRUE(blue_in_row(11.5f * pitch));
  EXPECT_FALSE(blue_in_row(14.5f * pitch));
  int ink = 0;
  for (int x = 0; x < band.width(); ++x) ink += qAlpha(band.pixel(x, static_cast<int>(pitch))) > 0;
  EXPECT_GT(ink, 10) << "the first line of the band is painted";
}

struct Posted {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TextResult> results;
  template <class T>
  std::vector<T> of() {
    std::lock_guard lock(mutex);
    std::vector<T> out;
    for (const auto& r : results)
      if (const auto* v = std::get_if<T>(&r)) out.push_back(*v);
    return out;
  }
  template <class F>
  bool wait(F&& ready, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return ready(results); });
  }
};

// The thread answers a 10 MB text with the band on screen first, then the
// size once it measured the rest; a drag over a screen and
// more selects across what was painted, and Copy gives it back.
TEST(TextPageWorker, ShowsTheScreenFirstThenMeasuresTheRest) {
  QString text;
  for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) text += QStringLiteral("Ligne %1 du journal : rien a signaler.\n").arg(i);
  Posted posted;
  auto [tx, rx] = shim::make_channel<TextRequest>();
  std::thread thread([rx = std::move(rx), &posted]() mutable {
    run_text_page_worker(std::move(rx), [&posted](TextResult r) {
      std::lock_guard lock(posted.mutex);
      posted.results.push_back(std::move(r));
      posted.changed.notify_all();
    });
  });
  tx.send(request::Viewport{0, 600});
  tx.send(request::SetText{text, style(true), 7, 500, 1});
  ASSERT_TRUE(posted.wait([](auto& r) { return !r.empty(); }));
  const auto first = posted.of<result::Frame>();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].generation, 7u);
  EXPECT_FALSE(first[0].complete) << "the first band came after measuring everything";
  EXPECT_GE(first[0].band_height, 600);
  EXPECT_EQ(first[0].band_top, 0);

  ASSERT_TRUE(posted.wait([](auto& r) {
    const auto* s = std::get_if<result::Size>(&r.back());
    return s && s->complete;
  }));
  const float pitch = TextPage(QStringLiteral("x"), style(true), 500).line_pitch();
  EXPECT_FLOAT_EQ(posted.of<result::Size>().back().page_height,
                  pitch * static_cast<float>(text.count(QLatin1Char('\n')) + 1));

  tx.send(request::Pointer{request::PointerKind::Press, 0, pitch / 2});
  tx.send(request::Pointer{request::PointerKind::Move, 100, 40 * pitch + 1});
  tx.send(request::Pointer{request::PointerKind::Release, 10000, 80 * pitch + 1});
  tx.send(request::Copy{});
  ASSERT_TRUE(posted.wait([](auto& r) { return std::holds_alternative<result::Copied>(r.back()); }));
  const QString copied = posted.of<result::Copied>().back().text;
  EXPECT_TRUE(copied.startsWith(QStringLiteral("Ligne 0 du journal")));
  EXPECT_TRUE(copied.endsWith(QStringLiteral("Ligne 80 du journal : rien a signaler."))) << copied.right(50).toStdString();
  EXPECT_EQ(copied.count(QLatin1Char('\n')), 80);
  const auto frames = posted.of<result::Frame>();
  EXPECT_TRUE(frames.back().has_selection);

  // Scrolling far down paints the band there.
  tx.send(request::Viewport{100000 * pitch, 100000 * pitch + 600});
  ASSERT_TRUE(posted.wait([&](auto& r) {
    const auto* f = std::get_if<result::Frame>(&r.back());
    return f && f->band_top > 99000 * pitch;
  }));
  { auto drop = std::move(tx); }
  thread.join();
}

}  // namespace
}  // namespace kelv::mailview::textpage
