// Icons: requests parsed strictly, drawings tinted at ratio 1 and 2, the
// cache reused, an unknown name reported.
#include <QImage>
#include <QQuickImageProvider>

#include <gtest/gtest.h>

#include "app/ui/icon_provider.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::ui {
namespace {

using kelv::test::ui::QmlEngineFixture;

TEST(Icons, RequestsParseStrictly) {
  struct Case {
    const char* id;
    bool ok;
  };
  const Case cases[] = {
      {"check?c=1668c9&s=18", true},  {"check?c=1668C9&s=18&r=2", true}, {"check?s=18", false},
      {"check?c=1668c9", false},      {"check?c=#1668c9&s=18", false},   {"check?c=1668c9&s=0", false},
      {"check?c=1668c9&s=513", false}, {"../x?c=1668c9&s=18", false},    {"Check?c=1668c9&s=18", false},
      {"check?c=1668c9&s=18&r=9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_icon_request(QString::fromLatin1(c.id)).has_value(), c.ok) << c.id;
  const auto r = parse_icon_request(QStringLiteral("check?c=ff0000&s=14&r=1.5"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->name, QStringLiteral("check"));
  EXPECT_EQ(r->size, 14);
  EXPECT_DOUBLE_EQ(r->ratio, 1.5);
}

TEST(Icons, TintedAtTheDevicePixelRatio) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  const QColor tint(0x16, 0x68, 0xc9);
  for (int ratio : {1, 2}) {
    QSize size;
    const QImage image = provider.requestImage(
        QStringLiteral("check?c=1668c9&s=24&r=%1").arg(ratio), &size, QSize());
    ASSERT_EQ(image.size(), QSize(24 * ratio, 24 * ratio));
    EXPECT_EQ(size, image.size());
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
    // The check mark "M20 6 9 17l-5-5": the middle of its long stroke is
    // painted in the tint; a corner far from it stays transparent.
    const QColor on = image.pixelColor(QPoint(14.5 * ratio, 11.5 * ratio));
    EXPECT_GT(on.alpha(), 200) << ratio;
    EXPECT_EQ(on.rgb() & 0xffffff, tint.rgb() & 0xffffff) << ratio;
    EXPECT_EQ(image.pixelColor(QPoint(1, 22 * ratio)).alpha(), 0) << ratio;
  }
}

TEST(Icons, CachedByNameColourAndPixels) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  QSize size;
  provider.requestImage(QStringLiteral("search?c=000000&s=18&r=1"), &size, QSize());
  provider.requestImage(QStringLiteral("search?c=000000&s=18&r=1"), &size, QSize());
  EXPECT_EQ(provider.renders(), 1);
  provider.requestImage(QStringLiteral("search?c=ffffff&s=18&r=1"), &size, QSize());
  provider.requestImage(QStringLiteral("search?c=000000&s=18&r=2"), &size, QSize());
  EXPECT_EQ(provider.renders(), 3);
}

TEST(Icons, EveryDrawingRendersSomething) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  for (const char* name : {"search", "close", "alert_triangle", "gear", "key", "palette", "mail", "storage",
                           "caret_down", "caret_up", "caret_left", "caret_right"}) {
    QSize size;
    const QImage image =
        provider.requestImage(QStringLiteral("%1?c=ff0000&s=24&r=1").arg(QLatin1String(name)), &size, QSize());
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) painted += image.pixelColor(x, y).alpha() > 0;
    }
    EXPECT_GT(painted, 4) << name;
  }
}

// The calendar-plus glyph is a page whose lower right corner stays open
// for the plus drawn there, outside the page: a plus inside a closed page
// reads as a different icon beside the other calendar glyphs.
TEST(Icons, TheCalendarPlusLeavesItsCornerToThePlus) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  QSize size;
  const QImage image = provider.requestImage(QStringLiteral("calendar_plus?c=000000&s=24&r=4"), &size, QSize());
  ASSERT_EQ(image.size(), QSize(96, 96));
  struct Point {
    double x, y;  // on the 24-unit grid
    bool inked;
    const char* what;
  };
  const Point points[] = {
      {21, 9, true, "the right side above the corner"},
      {9, 22, true, "the bottom left of the page"},
      {19, 16.5, true, "the plus' upright, above its crossing"},
      {21.5, 19, true, "the plus' bar, past the page's edge"},
      {21, 17.5, false, "the open right side"},
      {17, 22, false, "the open bottom"},
      {16, 15, false, "inside the page"},
  };
  for (const Point& p : points) {
    const int alpha = image.pixelColor(QPoint(static_cast<int>(p.x * 4), static_cast<int>(p.y * 4))).alpha();
    if (p.inked) EXPECT_GT(alpha, 200) << p.what;
    else EXPECT_EQ(alpha, 0) << p.what;
  }
}

// The document page: its top edge runs to x 15 and folds down to (20, 7), a
// corner cut 5 units wide. Probed at 10 px a unit beside that fold edge,
// and beside where a 6-unit cut from (14, 2) to (20, 8) would run instead.
TEST(Icons, TheFoldedPageCutsItsCornerFromTheTopEdgeAt15) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  QSize size;
  const QImage image = provider.requestImage(QStringLiteral("file_text_folded?c=000000&s=240&r=1"), &size, QSize());
  ASSERT_EQ(image.size(), QSize(240, 240));
  const auto alpha = [&](double x, double y) { return image.pixelColor(QPoint(x * 10, y * 10)).alpha(); };
  EXPECT_GT(alpha(18.07, 3.93), 200);
  EXPECT_LT(alpha(16.43, 5.57), 30);
  // The fold's inner corner is rounded (a quarter circle about (16, 6)):
  // painted inside where a square corner at (14, 8) would leave a gap.
  EXPECT_GT(alpha(15.15, 6.85), 200);
}

// The crossed-out bell: its rim runs straight out to x 3 and meets the
// bell's side in a sharp corner, which the round join fills past the
// corner (a rim ending at x 4 in a rounded corner leaves that spot clear);
// the diagonal strikes through from (2, 2) to (22, 22).
TEST(Icons, TheCrossedOutBellsRimEndsInASharpCornerAtX3) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  QSize size;
  const QImage image = provider.requestImage(QStringLiteral("bell_off?c=000000&s=240&r=1"), &size, QSize());
  ASSERT_EQ(image.size(), QSize(240, 240));
  const auto alpha = [&](double x, double y) { return image.pixelColor(QPoint(x * 10, y * 10)).alpha(); };
  EXPECT_GT(alpha(2.4, 17.6), 128) << "the corner where the rim meets the side";
  EXPECT_GT(alpha(3.3, 17), 200) << "the rim at x 3.3";
  EXPECT_GT(alpha(12, 12), 200) << "the diagonal";
  EXPECT_EQ(alpha(12, 14), 0) << "inside the bell";
}

TEST(Icons, UnknownNameIsReported) {
  kelv::test::ui::ensure_application();
  IconProvider provider;
  kelv::test::ui::ToleratedWarnings expected;
  kelv::test::ui::take_qml_warnings();
  QSize size;
  const QImage image = provider.requestImage(QStringLiteral("no_such_icon?c=000000&s=18&r=1"), &size, QSize());
  EXPECT_EQ(image.size(), QSize(18, 18));
  const QStringList warnings = kelv::test::ui::take_qml_warnings();
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings.front().contains(QStringLiteral("no_such_icon")));
}

TEST(Icons, QmlImageLoadsThroughTheProvider) {
  QmlEngineFixture window;
  QObject* view = window.create(QStringLiteral(
      "import QtQuick\n"
      "Image { source: 'image://icon/check?c=1668c9&s=18'; sourceSize: Qt.size(18, 18) }"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("status").toInt(), 1);  // Image.Ready
  // The size QML asks for (the source size at the screen's ratio) decides
  // the pixels, so the picture keeps its logical size.
  EXPECT_EQ(view->property("implicitWidth").toReal(), 18.0);
}

}  // namespace
}  // namespace kelv::app::ui
