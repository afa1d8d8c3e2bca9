// The windows' icon stored in the program: the application icon as a
// 256 × 256 PNG whose corners stay transparent around the rounded tile.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include "app/desktop/app_icon.h"

namespace kelv::app::desktop {
namespace {

TEST(ApplicationIcon, IsAStoredSquarePngWithTransparentCorners) {
  const QString path = QString::fromLatin1(kApplicationIconPath);
  ASSERT_TRUE(QFile::exists(path)) << "not stored in the program";
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), QByteArray("png"));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.size(), QSize(256, 256));
  EXPECT_TRUE(image.hasAlphaChannel());
  struct Point {
    int x;
    int y;
    bool opaque;
  };
  const Point points[] = {{0, 0, false}, {255, 0, false}, {0, 255, false}, {255, 255, false},
                          {128, 128, true}, {30, 128, true}};
  for (const auto& p : points) {
    EXPECT_EQ(qAlpha(image.pixel(p.x, p.y)) == 255, p.opaque) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace kelv::app::desktop
