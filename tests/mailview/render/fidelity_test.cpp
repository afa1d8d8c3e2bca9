// Pages drawn as a browser draws them: each page of tests/data/mailview/
// fidelity is painted at 480 logical pixels and compared with the picture
// a headless Chromium took of the same file at the same width, once (see
// the README there). Text is rasterised a little differently by the two,
// so the comparison is the structural similarity of the grey levels (the
// mean over 7 × 7 windows), which a misplaced line or block brings far
// below its threshold while anti-aliasing moves it little.
// KELV_FIDELITY_OUT=DIR writes the painted pages there, for a look.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "mailview/render/pipeline.h"
#include "render_helpers.h"

namespace kelv::mailview::render {
namespace {

std::string dir() { return std::string(std::getenv("KELV_TEST_DATA")) + "/mailview/fidelity/"; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The page over white, cut or extended (white) to the size of the picture.
std::vector<double> grey_levels(const QImage& source, int width, int height) {
  QImage flat(width, height, QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, source);
  }
  std::vector<double> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
    for (int x = 0; x < width; ++x)
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
  }
  return out;
}

// Mean structural similarity of two grey images of the same size, over
// every 7 × 7 window (the constants of the usual definition, for 8-bit
// levels).
double ssim(const std::vector<double>& a, const std::vector<double>& b, int width, int height) {
  constexpr int kWin = 7;
  constexpr double kC1 = (0.01 * 255) * (0.01 * 255), kC2 = (0.03 * 255) * (0.03 * 255);
  const auto w1 = static_cast<std::size_t>(width) + 1;
  std::vector<double> sa(w1 * (static_cast<std::size_t>(height) + 1)), sb(sa.size()), saa(sa.size()),
      sbb(sa.size()), sab(sa.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const std::size_t o = (static_cast<std::size_t>(y) + 1) * w1 + static_cast<std::size_t>(x) + 1;
      const std::size_t up = o - w1, left = o - 1, diag = o - w1 - 1;
      sa[o] = a[i] + sa[up] + sa[left] - sa[diag];
      sb[o] = b[i] + sb[up] + sb[left] - sb[diag];
      saa[o] = a[i] * a[i] + saa[up] + saa[left] - saa[diag];
      sbb[o] = b[i] * b[i] + sbb[up] + sbb[left] - sbb[diag];
      sab[o] = a[i] * b[i] + sab[up] + sab[left] - sab[diag];
    }
  }
  auto box = [&](const std::vector<double>& s, int x, int y) {
    const auto x0 = static_cast<std::size_t>(x), y0 = static_cast<std::size_t>(y);
    const std::size_t x1 = x0 + kWin, y1 = y0 + kWin;
    return s[y1 * w1 + x1] - s[y0 * w1 + x1] - s[y1 * w1 + x0] + s[y0 * w1 + x0];
  };
  constexpr double n = kWin * kWin;
  double total = 0;
  std::size_t windows = 0;
  for (int y = 0; y + kWin <= height; ++y) {
    for (int x = 0; x + kWin <= width; ++x) {
      const double ma = box(sa, x, y) / n, mb = box(sb, x, y) / n;
      const double va = box(saa, x, y) / n - ma * ma, vb = box(sbb, x, y) / n - mb * mb;
      const double cov = box(sab, x, y) / n - ma * mb;
      total += ((2 * ma * mb + kC1) * (2 * cov + kC2)) / ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
      ++windows;
    }
  }
  return windows == 0 ? 0 : total / static_cast<double>(windows);
}

constexpr double kSimilar = 0.95;

TEST(Fidelity, PagesAreDrawnAsTheBrowserDrawsThem) {
  // Each page holds one way a message's layout could part from the
  // browser's; `wrong` is what the page shows when it does, painted the
  // same way, and must stay below the threshold: the comparison tells the
  // difference apart.
  struct Case {
    const char* page;
    const char* wrong;
  };
  const Case cases[] = {
      {"align", "align_cell_centres_all"},
      {"tabs", "tabs_four_columns"},
  };
  const char* out = std::getenv("KELV_FIDELITY_OUT");
  auto painted = [&](const std::string& name) {
    const std::string html = read(dir() + name + ".html");
    EXPECT_FALSE(html.empty()) << name;
    auto mail = test::build(html, 480, 1);
    QImage got = paint_mail_window(*mail, 0, 2000).pixels;
    if (out) got.save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
    return got;
  };
  for (const auto& c : cases) {
    const QImage want(QString::fromStdString(dir() + c.page + "_chromium.png"));
    ASSERT_FALSE(want.isNull()) << c.page;
    const int w = want.width(), h = want.height();
    const auto reference = grey_levels(want, w, h);
    const double same = ssim(grey_levels(painted(c.page), w, h), reference, w, h);
    EXPECT_GE(same, kSimilar) << c.page;
    RecordProperty(std::string(c.page) + "_ssim", std::to_string(same));
    const double other = ssim(grey_levels(painted(c.wrong), w, h), reference, w, h);
    EXPECT_LT(other, kSimilar) << c.wrong;
    RecordProperty(std::string(c.wrong) + "_ssim", std::to_string(other));
  }
}

}  // namespace
}  // namespace kelv::mailview::render
