// Embedded families load; fractional pixel sizes reach the text layout.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "app/ui/fonts.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::ui {
namespace {

TEST(Fonts, EmbeddedFamiliesAreRegistered) {
  kelv::test::ui::ensure_application();
  ASSERT_TRUE(register_embedded_fonts());
  const QStringList families = QFontDatabase::families();
  EXPECT_TRUE(families.contains(QStringLiteral("Nunito")));
  EXPECT_TRUE(families.contains(QStringLiteral("Newsreader")));
  EXPECT_EQ(QFontInfo(font_at_pixels(QStringLiteral("Nunito"), 14, 700, 96)).family(), QStringLiteral("Nunito"));
  EXPECT_TRUE(QFontInfo(font_at_pixels(QStringLiteral("Newsreader"), 14, 400, 96)).exactMatch());
}

TEST(Fonts, FractionalPixelSizesAreMeasured) {
  kelv::test::ui::ensure_application();
  register_embedded_fonts();
  const Fonts fonts(nullptr);
  const QString sample = QStringLiteral("Boîte de réception — Posteingang, Envoyés");
  auto width_at = [&](double px) {
    return QFontMetricsF(fonts.font(fonts.ui_family(), px)).horizontalAdvance(sample);
  };
  // Qt 6.4's font engine lays text out at a whole pixel size (13.5 px as
  // 14), so a fractional size must land on one of its neighbours, never
  // outside them or on the default size.
  const double w13 = width_at(13), w135 = width_at(13.5), w14 = width_at(14);
  EXPECT_LT(w13, w14);
  EXPECT_TRUE(w135 == w13 || w135 == w14 || (w13 < w135 && w135 < w14)) << w135;
  const double w75 = width_at(7.5), w7 = width_at(7), w8 = width_at(8);
  EXPECT_TRUE(w75 == w7 || w75 == w8 || (w7 < w75 && w75 < w8)) << w75;
  EXPECT_NE(w135, QFontMetricsF(QFont(fonts.ui_family())).horizontalAdvance(sample));
  // The point size follows the DPI it is given.
  EXPECT_DOUBLE_EQ(font_at_pixels(QStringLiteral("Nunito"), 7.5, 400, 96).pointSizeF(), 7.5 * 72 / 96);
  EXPECT_DOUBLE_EQ(font_at_pixels(QStringLiteral("Nunito"), 12, 400, 144).pointSizeF(), 6.0);
}

}  // namespace
}  // namespace kelv::app::ui
