#include <gtest/gtest.h>

#include <cmath>

#include "mailview/render/pipeline.h"
#include "render_helpers.h"

namespace kelv::mailview::render {
namespace {

using test::build;
using test::has_colour;

TEST(RenderPipeline, PaintsTextAndBackgrounds) {
  auto mail = build(
      "<body style='margin:0'><div style='background:#ff0000;width:100px;height:40px'></div>"
      "<p style='color:#0000ff;font-size:20px'>Bonjour</p></body>",
      300, 2);
  const PaintedWindow w = paint_mail_window(*mail, 0, 1500);
  EXPECT_EQ(w.image_width, 600u);
  EXPECT_EQ(w.window_top, 0.0f);
  EXPECT_EQ(w.image_height, static_cast<std::uint32_t>(std::ceil(document_height(*mail) * 2)));
  EXPECT_TRUE(has_colour(w.pixels, QRect(10, 10, 20, 20), QColor(255, 0, 0)));
  EXPECT_TRUE(has_colour(w.pixels, QRect(0, 80, 300, 120), QColor(0, 0, 255), 60));
  // Outside the page's boxes the image stays transparent.
  EXPECT_EQ(w.pixels.pixelColor(500, 10).alpha(), 0);
}

TEST(RenderPipeline, ZeroWidthGivesOnePixelWideImage) {
  auto mail = build("<p>x</p>", 0, 1);
  EXPECT_EQ(paint_mail_window(*mail, 0, 100).image_width, 1u);
}

TEST(RenderPipeline, SelectionOverTwoParagraphs) {
  auto mail = build("<body style='margin:0;font-size:16px'><p style='margin:0 0 20px 0'>Premier paragraphe ici</p>"
                    "<p style='margin:0'>Second texte</p></body>",
                    600, 1);
  dispatch_pointer_event(*mail, PointerKind::Press, true, false, 1, 5);
  EXPECT_EQ(cursor_kind(*mail), 2);
  dispatch_pointer_event(*mail, PointerKind::Move, true, false, 300, 45);
  dispatch_pointer_event(*mail, PointerKind::Release, false, false, 300, 45);
  EXPECT_EQ(selected_text(*mail).value_or(""), "Premier paragraphe ici\nSecond texte");
  EXPECT_FALSE(selection_ranges(*mail).empty());
  // A plain press elsewhere clears it; shift-press extends from the anchor.
  dispatch_pointer_event(*mail, PointerKind::Press, true, false, 1, 45);
  dispatch_pointer_event(*mail, PointerKind::Release, false, false, 1, 45);
  EXPECT_FALSE(selected_text(*mail).has_value());
  dispatch_pointer_event(*mail, PointerKind::Press, true, true, 300, 45);
  EXPECT_EQ(selected_text(*mail).value_or(""), "Second texte");
}

TEST(RenderPipeline, LinkClickIsQueuedAndShowsTheHand) {
  auto links = std::make_shared<LinkQueue>();
  auto mail = render_mail_document("<body style='margin:0'><a href='https://example.org/a'>lien</a></body>",
                                   std::make_shared<ResourceProvider>(), links, std::nullopt, 400, 1);
  dispatch_pointer_event(*mail, PointerKind::Move, false, false, 5, 8);
  EXPECT_EQ(cursor_kind(*mail), 1);
  dispatch_pointer_event(*mail, PointerKind::Press, true, false, 5, 8);
  dispatch_pointer_event(*mail, PointerKind::Release, false, false, 5, 8);
  EXPECT_EQ(links->take(), std::vector<std::string>{"https://example.org/a"});
  dispatch_pointer_event(*mail, PointerKind::Move, false, false, 300, 300);
  EXPECT_EQ(cursor_kind(*mail), 0);
  // Positions that are not numbers or far outside change nothing.
  dispatch_pointer_event(*mail, PointerKind::Press, true, false, std::nanf(""), 5);
  dispatch_pointer_event(*mail, PointerKind::Release, false, false, 1e30f, -1e30f);
  EXPECT_TRUE(links->take().empty());
}

TEST(RenderPipeline, FoldsOnlyWithOptions) {
  const std::string reply =
      "<div>Merci pour le document.</div><div>Le 3 mai, Alice a écrit :</div>"
      "<blockquote type='cite'>Voici le document.<br>Alice</blockquote>";
  auto plain = build(reply);
  EXPECT_FALSE(plain->has_quotes);
  EXPECT_FALSE(apply_fold(*plain, true, true));

  auto marked = build(reply, 600, 1, page::default_quote_mark_options());
  EXPECT_TRUE(marked->has_quotes);
  const float folded = document_height(*marked);
  EXPECT_TRUE(apply_fold(*marked, true, false));
  EXPECT_GT(document_height(*marked), folded);
  EXPECT_TRUE(marked->quote_options->quotes_expanded);
  EXPECT_FALSE(apply_fold(*marked, true, false));  // same state: nothing changes
  EXPECT_EQ(marked->quote_options->signature_fold, 0);
}

TEST(RenderPipeline, NestedTablesRenderWithinBudget) {
  std::string html;
  for (int i = 0; i < 200; ++i) html += "<table><tr><td>";
  html += "fond";
  for (int i = 0; i < 200; ++i) html += "</td></tr></table>";
  const auto t0 = std::chrono::steady_clock::now();
  auto mail = build(html);
  (void)paint_mail_window(*mail, 0, 1500);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, kLayoutBudget);
}

TEST(RenderPipeline, LayoutPastItsBudgetIsAbandoned) {
  std::string html;
  for (int i = 0; i < 2000; ++i) html += "<p>ligne " + std::to_string(i) + "</p>";
  EXPECT_THROW(render_mail_document(html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                    std::nullopt, 600, 1, std::chrono::milliseconds(0)),
               RenderBudgetExceeded);
}

}  // namespace
}  // namespace kelv::mailview::render
