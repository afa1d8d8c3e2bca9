// The pre-blurred shadow: a soft edge fading outwards, the colour's alpha
// kept, and the nine-patch drawn by a QML item on the software renderer.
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

TEST(Shadow, DrawnBehindACard) {
  kelv::test::ui::QmlEngineFixture window;
  auto* view = qobject_cast<QQuickWindow*>(window.create(QStringLiteral(
      "import Kelvaran.Globals\nimport QtQuick\n"
      "Window { width: 200; height: 160; visible: true; color: Palette.colors.surface\n"
      "  Shadow { width: 200; height: 160; radius: 8; blur: 12; color: Palette.colors.shadow } }")));
  ASSERT_NE(view, nullptr);
  const QImage shot = view->grabWindow().convertToFormat(QImage::Format_ARGB32);
  // Darker in the middle than at the corner, where the shadow has faded.
  EXPECT_LT(qGray(shot.pixel(100, 80)), qGray(shot.pixel(1, 1)));
  EXPECT_EQ(qGray(shot.pixel(1, 1)), 255);
}

}  // namespace
}  // namespace kelv::app::ui
