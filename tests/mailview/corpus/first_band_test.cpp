// The first frame of a long newsletter comes from its beginning, built as a
// page of its own before the whole: on the generated newsletters of the
// common families, that beginning fills the view and paints the first
// screen pixel for pixel as the whole page does once it is laid out, at the
// reader's narrow, usual and wide widths.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mailview/corpus/mail_corpus.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/pipeline.h"

namespace kelv::mailview::corpus {
namespace {

namespace render = mailview::render;

// The beginning the render thread builds first (its kHeadBytes).
constexpr std::size_t kHeadBytes = 16 * 1024;
constexpr float kVisible = 800;

TEST(FirstBand, TheBeginningOfANewsletterPaintsItsFirstScreenAsTheWholePage) {
  struct Case {
    Family family;
    std::size_t size;
    std::uint64_t seed;
  };
  // Pages whose first screen is laid out by what it holds. A table is as
  // wide as its widest row: a receipt's columns, or a product grid further
  // down whose buttons are wider than its cells (which widens the 600-pixel
  // column, as in a browser), change the first screen once the whole page
  // is laid out, as they would in a browser showing the page while it
  // reads it; those pages are left out.
  const Case cases[] = {
      {Family::CentredNewsletter, 300 * 1024, 7},
      {Family::NestedTables, 300 * 1024, 5},
      {Family::HybridColumns, 300 * 1024, 11},
  };
  for (const Case& c : cases) {
    const GeneratedPage generated = generate_page(c.family, c.size, c.seed);
    const std::string html = page::prepare_html(generated.html, {}).html;
    for (const float width : {620.0f, 1000.0f, 1400.0f}) {
      SCOPED_TRACE(generated.name + " at " + std::to_string(static_cast<int>(width)));
      auto whole = render::prepare_mail_document(html, std::make_shared<render::ResourceProvider>(),
                                                 std::make_shared<render::LinkQueue>(), std::nullopt, width, 1);
      auto head = render::build_mail_head(*whole, kHeadBytes, std::chrono::hours(1));
      ASSERT_NE(head, nullptr);
      render::build_prepared_mail(*whole, std::chrono::hours(1));
      EXPECT_GE(render::document_height(*head), kVisible);
      EXPECT_LT(render::document_height(*head), render::document_height(*whole));
      EXPECT_EQ(render::document_width(*head), render::document_width(*whole));
      const auto first = render::paint_mail_band(*head, 0, kVisible);
      const auto complete = render::paint_mail_band(*whole, 0, kVisible);
      EXPECT_EQ(first.image_width, complete.image_width);
      EXPECT_EQ(first.image_height, complete.image_height);
      EXPECT_TRUE(first.pixels == complete.pixels);
    }
  }
}

}  // namespace
}  // namespace kelv::mailview::corpus
