// The pre-blurred shadow: a soft edge fading outwards, the colour's alpha
// kept, and the nine-patch drawn by a QML item on the software renderer.
#include <algorithm>

#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "app/ui/shadow_item.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::ui {
namespace {

TEST(Shadow, PatchFadesOutwardsAndKeepsTheColour) {
  kelv::test::ui::ensure_application();
  const QImage patch = shadow_patch(8, 12, QColor(0, 0, 0, 0x40)).convertToFormat(QImage::Format_ARGB32);
  const int c = patch.width() / 2;
  ASSERT_EQ(patch.width(), patch.height());
  // Along the middle row, alpha grows from the outer edge to the inside.
  int previous = -1;
  for (int x = 0; x <= c; ++x) {
    const int a = qAlpha(patch.pixel(x, c));
    EXPECT_GE(a, previous) << x;
    previous = a;
  }
  EXPECT_EQ(qAlpha(patch.pixel(0, 0)), 0);
  EXPECT_NEAR(qAlpha(patch.pixel(c, c)), 0x40, 2);  // the inside: the colour's own alpha
  const QImage red = shadow_patch(8, 12, QColor(255, 0, 0, 255)).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qRed(red.pixel(c, c)), 255);
  EXPECT_EQ(qGreen(red.pixel(c, c)), 0);
}

TEST(Shadow, ExtremeValuesAreBounded) {
  kelv::test::ui::ensure_application();
  EXPECT_LE(shadow_patch(1e9, 1e9, Qt::black).width(), 2 * (64 + 256) + 1);
  EXPECT_EQ(shadow_patch(-5, -5, Qt::black).width(), 1);
}

// The item has the card's own geometry and its soft edge falls outside it,
// on every side, for a card large enough for the stretched patch and for a
// bar lower than the patch's corners (drawn whole, not squeezed).
TEST(Shadow, FallsOutsideTheCardOnEverySide) {
  struct Case {
    const char* name;
    int w, h;
    qreal blur;
  };
  const Case cases[] = {{"card", 160, 120, 12}, {"low bar", 160, 40, 24}, {"small knob", 20, 20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelv::test::ui::QmlEngineFixture window;
    const int pad = 80;
    auto* view = qobject_cast<QQuickWindow*>(window.create(
        QStringLiteral("import Kelvaran.Globals\nimport QtQuick\n"
                       "Window { width: %1; height: %2; visible: true; color: \"#ffffff\"\n"
                       "  Shadow { x: %3; y: %3; width: %4; height: %5; radius: 6; blur: %6; color: \"#80000000\" } }")
            .arg(c.w + 2 * pad)
            .arg(c.h + 2 * pad)
            .arg(pad)
            .arg(c.w)
            .arg(c.h)
            .arg(c.blur)));
    ASSERT_NE(view, nullptr);
    const QImage shot = view->grabWindow().convertToFormat(QImage::Format_ARGB32);
    const int cx = pad + c.w / 2, cy = pad + c.h / 2;
    const int out = std::max(1, static_cast<int>(c.blur / 4));  // just past the card's edge
    const int centre = qGray(shot.pixel(cx, cy));
    EXPECT_LT(centre, 200);  // the shape itself is shaded
    const QPoint beside[] = {{pad - out, cy}, {pad + c.w - 1 + out, cy}, {cx, pad - out}, {cx, pad + c.h - 1 + out}};
    for (const QPoint& at : beside) {
      const int g = qGray(shot.pixel(at));
      EXPECT_LT(g, 255) << at.x() << "," << at.y();  // the shade reaches past the edge
      EXPECT_GT(g, centre) << at.x() << "," << at.y();  // and is lighter than inside
    }
    // Left and right, top and bottom fall alike: the picture is not squeezed.
    EXPECT_NEAR(qGray(shot.pixel(beside[0])), qGray(shot.pixel(beside[1])), 3);
    EXPECT_NEAR(qGray(shot.pixel(beside[2])), qGray(shot.pixel(beside[3])), 3);
    EXPECT_EQ(qGray(shot.pixel(2, 2)), 255);  // far away the shade is gone
  }
}

}  // namespace
}  // namespace kelv::app::ui
