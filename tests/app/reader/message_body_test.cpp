// The painted body of a message on its own in a scrolled view: the band of
// the page it tells the reader is on screen, and the paper the page lies on.
#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reader_fixture.h"

namespace {

using namespace kelv;

using test::reader::find_in;

// Bands of a size given by their address, "image://test-band/<w>x<h>".
class SizedBands final : public QQuickImageProvider {
 public:
  SizedBands() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize&) override {
    QImage image(id.section(QLatin1Char('x'), 0, 0).toInt(), id.section(QLatin1Char('x'), 1, 1).toInt(),
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    if (size != nullptr) *size = image.size();
    return image;
  }
};

struct Region {
  int index;
  float top;
  float bottom;
};

class MessageBodyTest : public test::reader::ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    if (HasFatalFailure()) return;
    fixture_.globals().reader().on_body_visible_range([this](int index, float top, float bottom) {
      regions_.push_back({index, top, bottom});
    });
    fixture_.engine().addImageProvider(QStringLiteral("test-band"), new SizedBands);
    // A fixed grey around the body, so that the body's own paper shows.
    QObject* object = fixture_.create(QStringLiteral(
        "import QtQuick\nimport Kelvaran.Main\n"
        "Window { id: w; property var entry; property real above: 0; width: 600; height: 900; visible: true\n"
        "color: \"#808080\"\n"
        "Flickable { id: flick; objectName: \"flick\"; anchors.fill: parent; contentHeight: column.height\n"
        "Column { id: column; width: 600\n"
        "Item { width: 600; height: w.above }\n"
        "Loader { active: w.entry !== undefined; width: 600\n"
        "sourceComponent: MessageBody { objectName: \"probe\"; width: 600; entry: w.entry; view: flick } } } } }"));
    window_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(window_, nullptr);
  }
  // A painted page: a band of nothing but transparent pixels (an unknown
  // image) over the whole page, as the render thread leaves a page's
  // background to what lies under it.
  static app::ui::ReaderEntry painted(float page_height) {
    app::ui::ReaderEntry e;
    e.index = 3;
    e.signature_kind = -1;
    e.encryption_level = -1;
    e.load_state = app::ui::MessageLoadState::Requested;
    e.body_source = QStringLiteral("image://reader-body/987654/1");
    e.page_height = page_height;
    e.band_top = 0;
    e.band_height = page_height;
    return e;
  }
  void show(const app::ui::ReaderEntry& e) {
    window_->setProperty("entry", QVariant::fromValue(e));
    settle_view();
  }
  void settle_view() {
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::ui::wait_for_layout(window_));
    QCoreApplication::processEvents();
  }
  QQuickItem* flick() { return find_in(window_->contentItem(), QStringLiteral("flick")); }

  std::vector<Region> regions_;
};

// The reader paints only the band of a page that is on screen, so the body
// says which band that is (the page coordinates of the scrolled area's top
// and bottom edges, the top held at 0 while the page's own top is on
// screen) as soon as it exists and again whenever it moves under the view:
// by a scroll, by the view's height, or by a part above it that grows or
// shrinks without any scroll. A page wholly below the scrolled area asks
// for a band whose bottom lies above its top: none of it is on screen.
TEST_F(MessageBodyTest, TellsWhichBandOfThePageIsOnScreenWheneverItMoves) {
  struct Step {
    const char* what;
    std::function<void()> act;
    float top;
    float bottom;
  };
  const std::vector<Step> steps = {
      {"created 200 px down the view", [this] {
         window_->setProperty("above", 200);
         show(painted(3000));
       }, 0, 700},
      {"scrolled 500 px", [this] { flick()->setProperty("contentY", 500); }, 300, 1200},
      {"the part above grows by 250 px", [this] { window_->setProperty("above", 450); }, 50, 950},
      {"the part above pushes the page below the view", [this] { window_->setProperty("above", 1600); }, 0, -200},
      {"the part above shrinks to nothing", [this] { window_->setProperty("above", 0); }, 500, 1400},
      {"the window grows", [this] { window_->setHeight(1200); }, 500, 1700},
      {"scrolled back, the page 400 px down", [this] {
         window_->setProperty("above", 400);
         flick()->setProperty("contentY", 0);
       }, 0, 800},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    regions_.clear();
    s.act();
    ASSERT_NO_FATAL_FAILURE(settle_view());
    ASSERT_FALSE(regions_.empty());
    EXPECT_EQ(regions_.back().index, 3);
    EXPECT_FLOAT_EQ(regions_.back().top, s.top);
    EXPECT_FLOAT_EQ(regions_.back().bottom, s.bottom);
  }
}

// A page is drawn for white paper unless it was adapted to the dark theme:
// it lies on a white rounded surface that reaches under its fold row, and
// on the card's dark colour only while adapted in the dark theme. A page
// shown as text has no such surface.
TEST_F(MessageBodyTest, ThePageLiesOnWhitePaperUnlessAdaptedToTheDarkTheme) {
  struct Case {
    const char* what;
    bool dark;
    bool adapted;
    bool folds;
    bool as_text;
    std::optional<QColor> paper;
  };
  const QColor white(QStringLiteral("#ffffff"));
  const std::vector<Case> cases = {
      {"light theme", false, false, false, false, white},
      {"dark theme, original colours", true, false, true, false, white},
      {"dark theme, adapted", true, true, true, false, QColor(QStringLiteral("#131c2e"))},
      {"light theme, adapted flag without the dark theme", false, true, false, false, white},
      {"shown as text", true, false, false, true, std::nullopt},
  };
  const QColor around(QStringLiteral("#808080"));
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture_.globals().theme().set_dark(c.dark);
    auto e = painted(100);
    e.dark_applied = c.adapted;
    e.has_signature = c.folds;
    if (c.as_text) {
      e.body_source.clear();
      e.text_shown = true;
      e.text_whole = QStringLiteral("Room four at ten.");
    }
    ASSERT_NO_FATAL_FAILURE(show(e));
    const QImage shot = window_->grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](int x, int y) { return shot.pixelColor(QPoint(x * dpr, y * dpr)); };
    const int bottom = 100 + (c.folds ? 26 : 0);
    if (!c.paper) {
      EXPECT_TRUE(near(at(590, 5), around)) << at(590, 5).name().toStdString();
      continue;
    }
    // Inside the page, at the far end of the fold row, and just under it.
    EXPECT_TRUE(near(at(300, 50), *c.paper)) << at(300, 50).name().toStdString();
    EXPECT_TRUE(near(at(590, bottom - 3), *c.paper)) << at(590, bottom - 3).name().toStdString();
    EXPECT_TRUE(near(at(300, bottom + 2), around)) << at(300, bottom + 2).name().toStdString();
    // The corners are rounded.
    EXPECT_FALSE(near(at(0, 0), *c.paper)) << at(0, 0).name().toStdString();
  }
}


// Presses, moves and releases over a painted page go to the render thread
// in page coordinates, also when fold pills sit under the page: the point
// reported is the point of the page under the pointer.
TEST_F(MessageBodyTest, PointerEventsArePageCoordinatesAboveTheFolds) {
  struct Event {
    int phase;
    float x;
    float y;
  };
  std::vector<Event> events;
  fixture_.globals().reader().on_body_pointer(
      [&](int, int phase, float x, float y, bool, bool) { events.push_back({phase, x, y}); });
  auto e = painted(300);
  e.has_quoted_text = true;
  e.has_signature = true;
  ASSERT_NO_FATAL_FAILURE(show(e));
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(40, 20));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(40, 20));
  // The pointer's arrival is a move; then the press and the release.
  std::vector<int> phases;
  for (const Event& ev : events) phases.push_back(ev.phase);
  ASSERT_GE(phases.size(), 2u);
  EXPECT_EQ(phases[phases.size() - 2], 0);
  EXPECT_EQ(phases.back(), 2);
  for (const Event& ev : events) {
    EXPECT_FLOAT_EQ(ev.x, 40);
    EXPECT_FLOAT_EQ(ev.y, 20);
  }
}

// The body's height: until a page is painted (or when its load failed) it
// keeps 60 px for the loading row or the failed load; a painted page takes
// its own height, 26 px more with a fold row and 28 px more with the dark
// link under it.
TEST_F(MessageBodyTest, TakesThePageHeightOnceAPageIsPainted) {
  struct Case {
    const char* what;
    bool painted;
    int load_state;
    bool quotes;
    bool signature;
    bool dark_link;
    qreal height;
  };
  const std::vector<Case> cases = {
      {"not fetched yet: the column's loading row stands for it", false, 0, false, false, false, 0},
      {"load failed: the column's Try again row stands for it", false, 2, false, false, false, 0},
      {"fetched, not painted yet", false, 3, false, false, false, 60},
      {"fetched, not painted yet, folds announced", false, 3, true, true, true, 60},
      {"painted", true, 1, false, false, false, 400},
      {"painted with quoted text", true, 1, true, false, false, 426},
      {"painted with a signature", true, 1, false, true, false, 426},
      {"painted with both folds and the dark link", true, 1, true, true, true, 454},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = painted(400);
    if (!c.painted) {
      e.body_source.clear();
      e.page_height = 0;
      e.band_height = 0;
    }
    e.load_state = static_cast<app::ui::MessageLoadState>(c.load_state);
    e.has_quoted_text = c.quotes;
    e.has_signature = c.signature;
    e.dark_adaptable = c.dark_link;
    ASSERT_NO_FATAL_FAILURE(show(e));
    QQuickItem* probe = find_in(window_->contentItem(), QStringLiteral("probe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->height(), c.height);
  }
}

// The parts of a painted page: the band at its own pixels over the device
// scale (no band, no width), the area that takes the pointer over the
// page's height with the pointer shape the page reports, and the fold row
// 3 px under the page.
TEST_F(MessageBodyTest, ThePagesPartsTakeTheirPlaces) {
  struct Case {
    const char* what;
    const char* source;
    float scale;
    bool signature;
    int cursor;
    double image_width, image_height;
    Qt::CursorShape shape;
  };
  const std::vector<Case> cases = {
      {"a band at scale 1", "image://test-band/600x300", 1, false, 0, 600, 300, Qt::ArrowCursor},
      {"a band at scale 2", "image://test-band/1200x400", 2, true, 1, 600, 200, Qt::PointingHandCursor},
      {"a band at scale 1.5", "image://test-band/900x150", 1.5F, false, 2, 600, 100, Qt::IBeamCursor},
      {"no band yet", "", 1, false, 3, 0, 0, Qt::ArrowCursor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture_.globals().reader().set_scale_factor(c.scale);
    auto e = painted(300);
    e.body_source = QString::fromLatin1(c.source);
    e.band_top = 40;
    e.has_signature = c.signature;
    e.body_cursor = c.cursor;
    ASSERT_NO_FATAL_FAILURE(show(e));
    QQuickItem* probe = find_in(window_->contentItem(), QStringLiteral("probe"));
    QQuickItem* image = find_in(probe, QStringLiteral("reader_body_image"));
    QQuickItem* pointer = find_in(probe, QStringLiteral("reader_body_pointer"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(pointer, nullptr);
    EXPECT_DOUBLE_EQ(image->width(), c.image_width);
    EXPECT_DOUBLE_EQ(image->height(), c.image_height);
    EXPECT_DOUBLE_EQ(image->y(), 40);
    EXPECT_DOUBLE_EQ(pointer->mapToItem(probe, QPointF(0, 0)).y(), 0);
    EXPECT_DOUBLE_EQ(pointer->width(), 600);
    EXPECT_DOUBLE_EQ(pointer->height(), 300);
    EXPECT_EQ(pointer->cursor().shape(), c.shape);
    QQuickItem* folds = find_in(probe, QStringLiteral("reader_fold_row"));
    ASSERT_EQ(folds != nullptr, c.signature);
    if (folds != nullptr) {
      EXPECT_DOUBLE_EQ(folds->mapToItem(probe, QPointF(0, 0)).y(), 303);
      EXPECT_DOUBLE_EQ(folds->mapToItem(probe, QPointF(0, 0)).x(), 8);
      // The row is cut at the surface's edges, not drawn past them.
      QQuickItem* clipping = folds->parentItem();
      while (clipping != nullptr && clipping != probe && !clipping->clip()) clipping = clipping->parentItem();
      ASSERT_NE(clipping, nullptr);
      EXPECT_TRUE(clipping->clip());
      EXPECT_DOUBLE_EQ(clipping->width(), probe->width());
    }
  }
  fixture_.globals().reader().set_scale_factor(1);
}

// Ctrl+C (with or without Shift) asks the page's render thread for its
// selection, selected or not; other keys pass on. Only the left button
// takes the keyboard focus and reaches the page.
TEST_F(MessageBodyTest, CtrlCCopiesAndOnlyTheLeftButtonReachesThePage) {
  int copies = 0;
  int presses = 0;
  fixture_.globals().reader().on_body_copy([&](int index) {
    EXPECT_EQ(index, 3);
    ++copies;
  });
  fixture_.globals().reader().on_body_pointer([&](int, int phase, float, float, bool, bool) {
    if (phase == 0) ++presses;
  });
  ASSERT_NO_FATAL_FAILURE(show(painted(300)));
  QQuickItem* pointer = find_in(window_->contentItem(), QStringLiteral("reader_body_pointer"));
  ASSERT_NE(pointer, nullptr);
  window_->contentItem()->forceActiveFocus();
  ASSERT_FALSE(pointer->hasActiveFocus());
  for (const auto button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(window_, button, {}, QPoint(40, 20));
    QTest::mouseRelease(window_, button, {}, QPoint(40, 20));
  }
  EXPECT_EQ(presses, 0);
  EXPECT_FALSE(pointer->hasActiveFocus());
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(40, 20));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(presses, 1);
  ASSERT_TRUE(pointer->hasActiveFocus());
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int copies;
  } keys[] = {
      {Qt::Key_A, Qt::ControlModifier, 0},
      {Qt::Key_V, Qt::ControlModifier, 0},
      {Qt::Key_C, Qt::NoModifier, 0},
      {Qt::Key_C, Qt::ControlModifier, 1},
      {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 1},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
    copies = 0;
    QTest::keyClick(window_, k.key, k.modifiers);
    EXPECT_EQ(copies, k.copies);
  }
}

// The body view of a message in a conversation: its page, digest and
// reactions, and the quick reactions over it while the pointer is there.
class MessageBodyViewTest : public MessageBodyTest {
 protected:
  void SetUp() override {
    MessageBodyTest::SetUp();
    if (HasFatalFailure()) return;
    fixture_.globals().reader().on_message_react([this](int index, const QString& emoji) {
      picks_.push_back({index, emoji});
    });
    QObject* object = fixture_.create(QStringLiteral(
        "import QtQuick\nimport Kelvaran.Main\n"
        "Window { id: w; property var first; property var second; width: 600; height: 900; visible: true\n"
        "Flickable { id: flick; objectName: \"views_flick\"; anchors.fill: parent; contentHeight: column.height\n"
        "Column { id: column; y: 40; width: 600; spacing: 30\n"
        "Loader { active: w.first !== undefined; width: 600\n"
        "sourceComponent: MessageBodyView { objectName: \"first_view\"; width: 600; message: w.first; view: flick } }\n"
        "Loader { active: w.second !== undefined; width: 600\n"
        "sourceComponent: MessageBodyView { objectName: \"second_view\"; width: 600; message: w.second; view: flick } }"
        " } } }"));
    views_ = qobject_cast<QQuickWindow*>(object);
    ASSERT_NE(views_, nullptr);
  }
  void show_views(const app::ui::ReaderEntry& first, const std::optional<app::ui::ReaderEntry>& second = {}) {
    views_->setProperty("first", QVariant::fromValue(first));
    if (second) views_->setProperty("second", QVariant::fromValue(*second));
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::ui::wait_for_layout(views_));
    QCoreApplication::processEvents();
  }
  QQuickItem* in_views(const char* name) { return find_in(views_->contentItem(), QString::fromLatin1(name)); }
  void move_to(QQuickItem* item, QPointF at) {
    QTest::mouseMove(views_, item->mapToScene(at).toPoint());
    QCoreApplication::processEvents();
  }
  void move_away() {
    QTest::mouseMove(views_, QPoint(300, 890));
    QCoreApplication::processEvents();
  }
  static app::ui::ReaderEntry reacting(int index, float page_height) {
    auto e = painted(page_height);
    e.index = index;
    e.can_react = true;
    return e;
  }

  QQuickWindow* views_ = nullptr;
  std::vector<std::pair<int, QString>> picks_;
};

// While the pointer is over the body of a message that takes reactions,
// the six quick reactions show 20 px above its top, ending 8 px before its
// right edge, a pick goes out for that message, and the reader knows the
// message the pointer is over; leaving the body takes them away and gives
// that place back. A message that takes no reactions shows none and
// leaves the reader's hovered message alone.
TEST_F(MessageBodyViewTest, QuickReactionsShowOverABodyThatTakesThem) {
  struct Case {
    const char* what;
    bool can_react;
  };
  for (const Case& c : {Case{"takes reactions", true}, Case{"takes none", false}}) {
    SCOPED_TRACE(c.what);
    picks_.clear();
    move_away();
    auto& reader = fixture_.globals().reader();
    reader.set_hovered_message(c.can_react ? -1 : 9);
    auto e = reacting(5, 300);
    e.can_react = c.can_react;
    ASSERT_NO_FATAL_FAILURE(show_views(e));
    QQuickItem* view = in_views("first_view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(in_views("quick_reaction_bar"), nullptr) << "not before the pointer comes";
    move_to(view, {100, 150});
    QQuickItem* bar = in_views("quick_reaction_bar");
    if (!c.can_react) {
      EXPECT_EQ(bar, nullptr);
      EXPECT_EQ(reader.get_hovered_message(), 9);
      continue;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(reader.get_hovered_message(), 5);
    EXPECT_EQ(bar->mapToItem(view, {0, 0}), QPointF(600 - 244, -20));
    EXPECT_EQ(bar->size(), QSizeF(236, 44));
    // Over the part of the bar above the body the pointer is still over
    // the message: the bar stays, and its first cell there takes the pick.
    QQuickItem* first = find_in(bar, QStringLiteral("reaction_0"));
    ASSERT_NE(first, nullptr);
    move_to(first, {18, 4});
    ASSERT_NE(in_views("quick_reaction_bar"), nullptr);
    QTest::mouseClick(views_, Qt::LeftButton, {}, first->mapToScene({18, 4}).toPoint());
    QCoreApplication::processEvents();
    ASSERT_EQ(picks_.size(), 1u);
    EXPECT_EQ(picks_[0], (std::pair<int, QString>{5, QStringLiteral("\U0001F44D")}));
    move_away();
    EXPECT_EQ(in_views("quick_reaction_bar"), nullptr);
    EXPECT_EQ(reader.get_hovered_message(), -1);
  }
}

// Moving straight from one message to the next: when the next one has
// already claimed the hovered message, the one left does not take it back
// to none.
TEST_F(MessageBodyViewTest, LeavingAMessageKeepsTheOneThatClaimedTheHover) {
  ASSERT_NO_FATAL_FAILURE(show_views(reacting(3, 200), reacting(4, 200)));
  QQuickItem* first = in_views("first_view");
  QQuickItem* second = in_views("second_view");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto& reader = fixture_.globals().reader();
  move_to(first, {100, 100});
  EXPECT_EQ(reader.get_hovered_message(), 3);
  reader.set_hovered_message(4);
  move_to(second, {100, 100});
  EXPECT_EQ(reader.get_hovered_message(), 4);
  move_to(first, {100, 100});
  EXPECT_EQ(reader.get_hovered_message(), 3);
  move_away();
  EXPECT_EQ(reader.get_hovered_message(), -1);
}

// A digest shows its messages in its own view: with a page painted for it,
// the page and the digest 4 px under it; without, the digest alone at the
// top. Never the plain text or the stand-in of a page still to come, and
// the reactions row stays 12 px under the whole.
TEST_F(MessageBodyViewTest, ADigestShowsItsViewUnderAnyPaintedPage) {
  struct Case {
    const char* what;
    bool painted;
    qreal digest_y;
  };
  const QVariantMap digest{{QStringLiteral("is_digest"), true},
                           {QStringLiteral("entries"), QVariantList{}},
                           {QStringLiteral("list_info"), QString()},
                           {QStringLiteral("end_text"), QString()}};
  for (const Case& c : {Case{"with a painted page", true, 204}, Case{"without", false, 0}}) {
    SCOPED_TRACE(c.what);
    auto e = reacting(2, 200);
    e.load_state = app::ui::MessageLoadState::Loaded;
    e.digest = digest;
    e.plain_text = QStringLiteral("Topics of today");
    if (!c.painted) {
      e.body_source.clear();
      e.page_height = 0;
      e.text_shown = true;
    }
    ASSERT_NO_FATAL_FAILURE(show_views(e));
    QQuickItem* view = in_views("first_view");
    QQuickItem* digest_view = in_views("digest_view");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(digest_view, nullptr);
    EXPECT_EQ(in_views("reader_body_surface") != nullptr, c.painted);
    EXPECT_EQ(in_views("reader_plain_text"), nullptr);
    EXPECT_DOUBLE_EQ(digest_view->mapToItem(view, {0, 0}).y(), c.digest_y);
    QQuickItem* reactions = in_views("reactions_row");
    ASSERT_NE(reactions, nullptr);
    EXPECT_DOUBLE_EQ(reactions->y(), c.digest_y + digest_view->height() + 12);
  }
}

}  // namespace
