// Pages drawn by the page renderer program under a budget of processor
// time: the same pixels as a render in place, a page over its budget cut
// and marked, a render given up at once, pages drawn whole however busy
// the other threads of the process are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "pdfview/bounded_render.h"

namespace kelv::pdfview {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KELV_TEST_DATA")) + "/pdfview/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

PdfDocument opened(const std::string& name) {
  auto doc = open_pdf_document(fixture(name), std::nullopt);
  EXPECT_TRUE(doc.has_value()) << name;
  return doc ? std::move(*doc) : PdfDocument{};
}

TEST(PdfBoundedRender, AWholePageIsTheRenderersOwnPicture) {
  struct Case {
    const char* file;
    std::uint64_t page;
    float width, scale;
  } cases[] = {{"a4.pdf", 0, 720, 1}, {"three.pdf", 2, 300, 2}, {"square.pdf", 0, 64, 1}};
  for (const Case& c : cases) {
    const PdfDocument doc = opened(c.file);
    auto direct = render_pdf_page(doc, c.page, c.width, c.scale);
    auto bounded = render_pdf_page_bounded(doc, c.page, c.width, c.scale);
    ASSERT_TRUE(direct.has_value() && bounded.has_value()) << c.file;
    EXPECT_FALSE(bounded->cut) << c.file;
    EXPECT_EQ(bounded->image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(bounded->image, direct->image) << c.file;
  }
  // The password the document was opened with goes to the renderer too.
  auto locked = open_pdf_document(fixture("a4_encrypted.pdf"), "secret");
  ASSERT_TRUE(locked.has_value());
  auto direct = render_pdf_page(*locked, 0, 300, 1);
  auto bounded = render_pdf_page_bounded(*locked, 0, 300, 1);
  ASSERT_TRUE(direct.has_value() && bounded.has_value()) << (bounded ? "" : bounded.error().text);
  EXPECT_EQ(bounded->image, direct->image);
  auto missing = render_pdf_page_bounded(opened("three.pdf"), 3, 720, 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, PdfErrorKind::PageMissing);
}

// One 30000 x 30000 image in a file of 2 KB: the renderer decodes it whole
// for any page size, seconds of work that no hook of the renderer stops.
TEST(PdfBoundedRender, APageOverItsBudgetComesBackCutOnWhitePaper) {
  const PdfDocument doc = opened("huge_image.pdf");
  RenderBudget budget;
  budget.cpu = 200ms;
  auto page = render_pdf_page_bounded(doc, 0, 400, 1, budget);
  ASSERT_TRUE(page.has_value()) << page.error().text;
  EXPECT_TRUE(page->cut);
  const PagePixels px = page_pixel_size(doc.page_sizes[0], 400, 1);
  EXPECT_EQ(page->image.width(), static_cast<int>(px.width));
  EXPECT_EQ(page->image.height(), static_cast<int>(px.height));
  for (QPoint at : {QPoint(0, 0), QPoint(200, 300), QPoint(399, 516)})
    EXPECT_EQ(page->image.pixelColor(at), QColor(Qt::white)) << at.x() << "," << at.y();
}

// A page is drawn whole while other threads draw theirs and while the
// font library is busy in another thread: a renderer copied from this
// process at such a moment kept the locks those threads held (the
// allocator's under the sanitizers, the font library's, the renderer's
// own) and waited on them until its budget cut a page it had not begun.
TEST(PdfBoundedRender, PagesComeWholeWhileOtherThreadsAreBusy) {
  const PdfDocument doc = opened("three.pdf");
  const auto reference = render_pdf_page(doc, 1, 240, 1);
  ASSERT_TRUE(reference.has_value());
  std::atomic<bool> stop{false};
  std::thread fonts([&] {
    while (!stop.load()) {
      FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>("sans"));
      FcConfigSubstitute(nullptr, p, FcMatchPattern);
      FcDefaultSubstitute(p);
      FcResult r;
      if (FcPattern* m = FcFontMatch(nullptr, p, &r)) FcPatternDestroy(m);
      FcPatternDestroy(p);
    }
  });
  std::vector<std::thread> drawers;
  std::atomic<int> whole{0}, cut{0}, wrong{0};
  for (int t = 0; t < 4; ++t) {
    drawers.emplace_back([&] {
      for (int i = 0; i < 6; ++i) {
        RenderBudget budget;
        budget.cpu = 2000ms;
        auto page = render_pdf_page_bounded(doc, 1, 240, 1, budget);
        if (!page || page->image != reference->image) ++(page && page->cut ? cut : wrong);
        else ++whole;
      }
    });
  }
  for (auto& d : drawers) d.join();
  stop = true;
  fonts.join();
  EXPECT_EQ(whole.load(), 24);
  EXPECT_EQ(cut.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

TEST(PdfBoundedRender, ARenderNoLongerWantedEndsAtOnce) {
  const PdfDocument doc = opened("huge_image.pdf");
  RenderBudget budget;
  int asked = 0;
  budget.give_up = [&] { return ++asked >= 2; };
  auto page = render_pdf_page_bounded(doc, 0, 400, 1, budget);
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().kind, PdfErrorKind::RendererFault);
  EXPECT_EQ(page.error().text, "abandonné");
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace kelv::pdfview
