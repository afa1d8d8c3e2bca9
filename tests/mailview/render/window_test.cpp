/*
 * Checks the arithmetic that decides which vertical slice of a page is painted, when a scroll
 * calls for a new slice, and how sizes become whole pixel counts. The first two tests walk tables
 * through choose_window and window_needs_repaint and share one example window, 7680 to 11264, so
 * that both are seen to draw the line at the same places.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mailview/render/window.h"

namespace kelv::mailview::render {
namespace {

struct WindowCase {
  const char* what;
  PaintWindow current;
  float height, scale, top, bottom;
  float want_top, want_bottom;
};

// The expected edges are the visible range widened by 1024 and rounded outwards to multiples of
// 512: 9000 to 9800 gives 7976 to 10824, then 7680 to 11264. The result is cut to the page and to
// 16384 physical pixels, which is 8192 at scale 2.
TEST(PaintWindow, ChoosesTheWindow) {
  const WindowCase cases[] = {
      {"fits whole at scale 2", {}, 4096, 2, 0, 800, 0, 4096},
      {"first paint at the top", {}, 20000, 1, 0, 800, 0, 2048},
      {"middle of a long page", {}, 20000, 1, 9000, 9800, 7680, 11264},
      {"past the end", {}, 20000, 1, 19500, 20300, 18432, 20000},
      {"wider than the span", {}, 20000, 1, 100, 17000, 0, 16384},
      {"span at scale 2", {}, 30000, 2, 0, 20000, 0, 8192},
      {"kept while inside", {true, 7680, 11264}, 20000, 1, 8000, 8800, 7680, 11264},
      {"moved near the top edge", {true, 7680, 11264}, 20000, 1, 7900, 8700, 6656, 9728},
      {"moved near the bottom edge", {true, 7680, 11264}, 20000, 1, 10000, 11100, 8704, 12288},
  };
  for (const auto& c : cases) {
    const PaintWindow w = choose_window(c.current, c.height, c.scale, c.top, c.bottom);
    EXPECT_TRUE(w.valid) << c.what;
    EXPECT_EQ(w.top, c.want_top) << c.what;
    EXPECT_EQ(w.bottom, c.want_bottom) << c.what;
  }
}

TEST(PaintWindow, ScrollNeedsRepaint) {
  struct Case {
    const char* what;
    PaintWindow current;
    float height, scale, top, bottom;
    bool want;
  };
  // A view 320 below the window's top edge (8000) is left alone, one 220 below it (7900) is not.
  // An edge that is also the page's end does not count as near.
  const Case cases[] = {
      {"no paint yet", {}, 20000, 1, 9000, 9800, false},
      {"inside the margins", {true, 7680, 11264}, 20000, 1, 8000, 8800, false},
      {"near the top edge", {true, 7680, 11264}, 20000, 1, 7900, 8700, true},
      {"near the bottom edge", {true, 7680, 11264}, 20000, 1, 10000, 11100, true},
      {"window at the page end", {true, 18432, 20000}, 20000, 1, 19500, 20000, false},
      {"whole page unchanged", {true, 0, 900}, 900, 1, 0, 500, false},
      {"whole page grew", {true, 0, 900}, 950, 1, 0, 500, true},
      {"whole page after a window", {true, 512, 2048}, 4000, 2, 0, 500, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_needs_repaint(c.current, c.height, c.scale, c.top, c.bottom), c.want) << c.what;
  }
  // Whatever the scroll accepts leads to a new window.
  const PaintWindow w{true, 7680, 11264};
  ASSERT_TRUE(window_needs_repaint(w, 20000, 1, 7900, 8700));
  EXPECT_NE(choose_window(w, 20000, 1, 7900, 8700).top, w.top);
}

// Fractions round up; zero, negative and NaN sizes give 0.
TEST(PaintWindow, PhysicalSizesSaturate) {
  EXPECT_EQ(physical_px(100.2f, 1), 101u);
  EXPECT_EQ(physical_px(0, 2), 0u);
  EXPECT_EQ(physical_px(-5, 1), 0u);
  EXPECT_EQ(physical_px(std::numeric_limits<float>::quiet_NaN(), 1), 0u);
  EXPECT_EQ(physical_px(1e10f, 1), 4294967295u);
  EXPECT_EQ(image_side(0, 1), 1u);
  EXPECT_EQ(image_side(1e6f, 1), 65535u);
}

}  // namespace
}  // namespace kelv::mailview::render
