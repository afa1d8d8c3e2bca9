// Pages drawn in a child process under a budget of processor time: the
// same pixels as a render in place, a page over its budget cut and marked,
// a render given up at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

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
