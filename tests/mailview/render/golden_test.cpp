// A small corpus of pages painted and compared with reviewed pictures.
// Text rasterising differs slightly between font versions, so a pixel
// counts as different only past a per-channel distance of 64, and a page
// passes with at most 1 % of its pixels different and the same size.
// KELV_UPDATE_GOLDEN=1 writes the pictures anew (review them before commit).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mailview/render/pipeline.h"
#include "render_helpers.h"

namespace kelv::mailview::render {
namespace {

std::string dir() { return std::string(std::getenv("KELV_TEST_DATA")) + "/mailview/render/"; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct GoldenCase {
  const char* name;
  bool quote_options;
  std::optional<bool> open_quotes;
};

constexpr int kChannelTolerance = 64;
constexpr double kPixelShare = 0.01;

TEST(GoldenPages, MatchTheReviewedPictures) {
  const GoldenCase cases[] = {
      {"tables", false, std::nullopt},     {"floats", false, std::nullopt}, {"legacy", false, std::nullopt},
      {"quotes", true, std::nullopt},      {"quotes", true, true},          {"dark", false, std::nullopt},
  };
  const bool update = std::getenv("KELV_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : cases) {
    const std::string html = read(dir() + c.name + ".html");
    ASSERT_FALSE(html.empty()) << c.name;
    std::optional<page::QuoteMarkOptions> options;
    if (c.quote_options) options = page::default_quote_mark_options();
    auto mail = test::build(html, 480, 1, options);
    std::string picture = std::string(c.name);
    if (c.open_quotes) {
      ASSERT_TRUE(apply_fold(*mail, *c.open_quotes, false));
      picture += "_open";
    }
    const QImage got = paint_mail_window(*mail, 0, 2000).pixels.convertToFormat(QImage::Format_RGBA8888);
    const std::string path = dir() + picture + ".png";
    if (update) {
      ASSERT_TRUE(got.save(QString::fromStdString(path)));
      continue;
    }
    QImage want(QString::fromStdString(path));
    ASSERT_FALSE(want.isNull()) << path;
    want = want.convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(got.size(), want.size()) << picture;
    std::size_t differing = 0;
    for (int y = 0; y < got.height(); ++y) {
      for (int x = 0; x < got.width(); ++x) {
        const QColor a = got.pixelColor(x, y), b = want.pixelColor(x, y);
        if (std::abs(a.red() - b.red()) > kChannelTolerance || std::abs(a.green() - b.green()) > kChannelTolerance ||
            std::abs(a.blue() - b.blue()) > kChannelTolerance || std::abs(a.alpha() - b.alpha()) > kChannelTolerance) {
          ++differing;
        }
      }
    }
    EXPECT_LE(static_cast<double>(differing), kPixelShare * got.width() * got.height()) << picture;
  }
}

}  // namespace
}  // namespace kelv::mailview::render
