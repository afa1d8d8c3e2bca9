// The gallery of shared widgets against its reference pictures, light and
// dark. The same test runs on the software renderer (the default), on
// llvmpipe through OpenGL and at scale 2 (a picture of twice the size).
#include <QImage>

#include <gtest/gtest.h>

#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"
#include "widget_kit_fixture.h"

namespace kelv::test::ui {
namespace {

// At most 0.5 % of the pixels may be off by more than 16 levels.
constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

// Text is drawn differently through OpenGL and at another scale, so each
// run (KELV_GALLERY_VARIANT: empty, "llvmpipe" or "scale2") has its own pictures.
QString reference(const char* name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/widgets/%1%2.png")
                                                      .arg(QString::fromLatin1(name),
                                                           variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

QImage logical_grab(QQuickWindow& window) { return window.grabWindow().convertToFormat(QImage::Format_RGB32); }

struct GalleryCase {
  const char* reference;
  bool dark;
};

class WidgetGallery : public ::testing::TestWithParam<GalleryCase> {};

TEST_P(WidgetGallery, MatchesTheReference) {
  WidgetKitWindow kit(QString(), GetParam().dark);
  ASSERT_TRUE(kit.loaded());
  kit.settle(500);
  const QImage shot = logical_grab(kit.window());
  // KELV_SHOTS_DIR keeps the pictures taken, to look at a difference.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(GetParam().reference)));
  const ScreenshotComparison result =
      compare_with_reference(shot, reference(GetParam().reference), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, WidgetGallery,
                         ::testing::Values(GalleryCase{"gallery_light", false}, GalleryCase{"gallery_dark", true}),
                         [](const auto& info) { return std::string(info.param.dark ? "Dark" : "Light"); });

TEST(WidgetGalleryTexts, NoWidgetRendersMarkup) {
  WidgetKitWindow kit;
  ASSERT_TRUE(kit.loaded());
  EXPECT_EQ(non_plain_texts(*kit.window().contentItem()), QStringList());
}

}  // namespace
}  // namespace kelv::test::ui
