// Embedded families load; fractional pixel sizes reach the text layout.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

// Every face the views ask for is the program's own, so that no weight is
// drawn as the nearest other one: Nunito from Regular to ExtraBold with its
// two italics, Newsreader from Regular to SemiBold with its italic.
TEST(Fonts, EveryEmbeddedFaceIsRegistered) {
  kelv::test::ui::ensure_application();
  ASSERT_TRUE(register_embedded_fonts());
  const struct {
    const char* family;
    const char* style;
    int weight;
    bool italic;
  } faces[] = {
      {"Newsreader", "Italic", 400, true},      {"Newsreader", "Medium", 500, false},
      {"Newsreader", "Regular", 400, false},    {"Newsreader", "SemiBold", 600, false},
      {"Nunito", "Bold", 700, false},           {"Nunito", "Bold Italic", 700, true},
      {"Nunito", "ExtraBold", 800, false},      {"Nunito", "Italic", 400, true},
      {"Nunito", "Medium", 500, false},         {"Nunito", "Regular", 400, false},
      {"Nunito", "SemiBold", 600, false},
  };
  for (const auto& f : faces) {
    SCOPED_TRACE(std::string(f.family) + " " + f.style);
    const QString family = QString::fromLatin1(f.family);
    EXPECT_TRUE(QFontDatabase::styles(family).contains(QString::fromLatin1(f.style)))
        << QFontDatabase::styles(family).join(QStringLiteral(", ")).toStdString();
    QFont font = font_at_pixels(family, 14, f.weight, 96);
    font.setItalic(f.italic);
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), family);
    EXPECT_EQ(info.weight(), f.weight);
    EXPECT_EQ(info.italic(), f.italic);
  }
}

// The faces are registered family by family and style by style, whatever
// order the folder lists them in; the monospace files come last.
TEST(Fonts, FacesAreRegisteredInTheirOrder) {
  const QStringList listed = {
      QStringLiteral("DejaVuSansMono-Bold.ttf"),         QStringLiteral("DejaVuSansMono.ttf"),
      QStringLiteral("newsreader-latin-400-italic.ttf"), QStringLiteral("newsreader-latin-400-normal.ttf"),
      QStringLiteral("newsreader-latin-500-normal.ttf"), QStringLiteral("newsreader-latin-600-normal.ttf"),
      QStringLiteral("nunito-latin-400-italic.ttf"),     QStringLiteral("nunito-latin-400-normal.ttf"),
      QStringLiteral("nunito-latin-500-normal.ttf"),     QStringLiteral("nunito-latin-600-normal.ttf"),
      QStringLiteral("nunito-latin-700-italic.ttf"),     QStringLiteral("nunito-latin-700-normal.ttf"),
      QStringLiteral("nunito-latin-800-normal.ttf"),
  };
  const QStringList expected = {
      QStringLiteral("newsreader-latin-400-italic.ttf"), QStringLiteral("newsreader-latin-500-normal.ttf"),
      QStringLiteral("newsreader-latin-400-normal.ttf"), QStringLiteral("newsreader-latin-600-normal.ttf"),
      QStringLiteral("nunito-latin-700-normal.ttf"),     QStringLiteral("nunito-latin-700-italic.ttf"),
      QStringLiteral("nunito-latin-800-normal.ttf"),     QStringLiteral("nunito-latin-400-italic.ttf"),
      QStringLiteral("nunito-latin-500-normal.ttf"),     QStringLiteral("nunito-latin-400-normal.ttf"),
      QStringLiteral("nunito-latin-600-normal.ttf"),     QStringLiteral("DejaVuSansMono-Bold.ttf"),
      QStringLiteral("DejaVuSansMono.ttf"),
  };
  EXPECT_EQ(font_registration_order(listed), expected);
  QStringList reversed(listed.rbegin(), listed.rend());
  EXPECT_EQ(font_registration_order(reversed).mid(0, 11), expected.mid(0, 11));
}

// The faces are built into the program: one the font database refuses is a
// fault of the build, and the program stops instead of drawing its texts in
// another weight.
TEST(FontsDeathTest, ARefusedFaceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kelv::test::ui::ensure_application();
  const QString folder = QDir::temp().filePath(QStringLiteral("kelv-fonts-%1").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile broken(folder + QStringLiteral("/broken.ttf"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a font");
  broken.close();
  EXPECT_DEATH(register_font_files(folder), "police non chargée : broken.ttf");
  QDir(folder).removeRecursively();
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
