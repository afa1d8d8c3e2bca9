// The painted band of a page with the page's rounded corners cut out where
// the band holds them.
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <utility>

#include "app/reader/body_images.h"

namespace {

using kelv::app::reader::round_page_corners;

TEST(PageCorners, OnlyTheCornersTheBandHoldsAreCut) {
  struct Case {
    const char* what;
    double band_top;
    double page_height;
    double scale;
    bool bottom_corners;
    bool top_cut;
    bool bottom_cut;
  };
  // A band 40 logical px high and 100 wide.
  const Case cases[] = {
      {"the whole page", 0, 40, 1, true, true, true},
      {"the whole page at scale 2", 0, 40, 2, true, true, true},
      {"the whole page over a fold row", 0, 40, 1, false, true, false},
      {"the page's top of a longer page", 0, 500, 1, true, true, false},
      {"the page's foot", 460, 500, 1, true, false, true},
      {"the middle of the page", 200, 500, 1, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int w = static_cast<int>(100 * c.scale);
    const int h = static_cast<int>(40 * c.scale);
    QImage band(w, h, QImage::Format_RGBA8888_Premultiplied);
    band.fill(QColor(QStringLiteral("#204080")));
    round_page_corners(band, c.band_top, c.page_height, c.scale, 4, c.bottom_corners);
    const auto alpha = [&](int x, int y) { return band.pixelColor(x, y).alpha(); };
    for (const int x : {0, w - 1}) {
      EXPECT_EQ(alpha(x, 0), c.top_cut ? 0 : 255) << x;
      EXPECT_EQ(alpha(x, h - 1), c.bottom_cut ? 0 : 255) << x;
    }
    // The edges between the corners and the corners' inner side stay.
    const int r = static_cast<int>(4 * c.scale);
    for (const auto& [x, y] : {std::pair{w / 2, 0}, std::pair{w / 2, h - 1}, std::pair{0, h / 2},
                               std::pair{w - 1, h / 2}, std::pair{r, r}, std::pair{w - 1 - r, h - 1 - r}}) {
      EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    }
  }
}

}  // namespace
