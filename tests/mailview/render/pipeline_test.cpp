#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "mailview/links/deceptive_links.h"
#include "mailview/page/engine_values.h"
#include "mailview/page/sanitize.h"
#include "mailview/quotes/fixed_width.h"
#include "mailview/quotes/plain_page.h"
#include "mailview/render/pipeline.h"
#include "render_helpers.h"
#include "support/cpu_time.h"
#include "support/env_guard.h"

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

// Tables stand where a browser puts them, in the message's own mode: a
// <center> or an align="center" block centres a table, whose cells start
// their text alignment afresh without a doctype and inherit it with one; a
// table of 100% in a table without a width makes the outer one full width.
TEST(RenderPipeline, CentredAndFullWidthTablesStandAsInABrowser) {
  const std::string narrow = "<table width=400 border=1><tr><td>text</td></tr></table>";
  const std::string full = "<table width=100% border=1><tr><td>text</td></tr></table>";
  struct Case {
    const char* what;
    std::string html;
    int table_x;       // the first table's left edge, ±2
    int table_width;   // its width, ±2
    bool text_centred;  // the word stands in the middle of its cell
    int inner_x = -1;   // the innermost table's left edge, ±3, when asked
    bool sans_legacy = false;  // built with the legacy attribute conversion off
  };
  const Case cases[] = {
      {"center, no doctype", "<center>" + narrow + "</center>", 201, 398, false},
      // The table is centred; the text of its cells starts afresh, with a
      // doctype too, as a browser sets it.
      {"center, doctype", "<!doctype html><center>" + narrow + "</center>", 201, 398, false},
      {"a cell's own align=center in a center", "<!doctype html><center><table width=400 border=1><tr>"
       "<td align=center>text</td></tr></table></center>", 201, 398, true},
      {"div align=center", "<div align=center>" + narrow + "</div>", 201, 398, false},
      {"td align=center around a table",
       "<table width=100%><tr><td align=center>" + narrow + "</td></tr></table>", 9, 782, false, 201},
      {"text-align:center does not centre a table", "<div style='text-align:center'>" + narrow + "</div>", 9, 398,
       false},
      {"table aligned left in a center", "<center><table width=400 align=left border=1><tr><td>text</td></tr>"
       "</table></center>", 9, 398, false},
      {"100% inside a table without a width", "<table border=1><tr><td>" + full + "</td></tr></table>", 9, 782,
       false},
      {"100% inside a table of 300", "<table width=300 border=1><tr><td>" + full + "</td></tr></table>", 9, 298,
       false},
      // The table rules are the engine's, not the legacy conversion's.
      {"center, legacy conversion off", "<center>" + narrow + "</center>", 201, 398, false, -1, true},
      {"100% inside a table without a width, legacy conversion off",
       "<table border=1><tr><td>" + full + "</td></tr></table>", 9, 782, false, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kelv::test::EnvGuard env;
    env.set("KELV_SANS_LEGACY", c.sans_legacy ? std::optional<std::string>("") : std::nullopt);
    auto mail = build(c.html, 800);
    auto tables = mail->document->root()->select_all("table");
    ASSERT_FALSE(tables.empty());
    const auto table = tables.front()->get_placement();
    EXPECT_NEAR(table.x, c.table_x, 2);
    EXPECT_NEAR(table.width, c.table_width, 2);
    if (c.inner_x >= 0) {
      EXPECT_NEAR(tables.back()->get_placement().x, c.inner_x, 3);
    }
    if (std::string(c.what).starts_with("100% inside a table without a width")) {
      EXPECT_GT(tables.back()->get_placement().width, 700) << "the inner table takes its share";
    }
    // The word of the innermost cell: in the middle of it, or at its start.
    const auto cells = mail->document->root()->select_all("td");
    const auto cell = cells.back()->get_placement();
    const auto word = cells.back()->get_child(0)->get_placement();
    const int middle = cell.x + (cell.width - word.width) / 2;
    if (c.text_centred) {
      EXPECT_NEAR(word.x, middle, 3);
    } else if (cell.width > word.width + 40) {
      EXPECT_LT(word.x, cell.x + 6);
    }
  }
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
  const auto taken = links->take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].url, "https://example.org/a");
  dispatch_pointer_event(*mail, PointerKind::Move, false, false, 300, 300);
  EXPECT_EQ(cursor_kind(*mail), 0);
  // Positions that are not numbers or far outside change nothing.
  dispatch_pointer_event(*mail, PointerKind::Press, true, false, std::nanf(""), 5);
  dispatch_pointer_event(*mail, PointerKind::Release, false, false, 1e30f, -1e30f);
  EXPECT_TRUE(links->take().empty());
}

// A relative link resolves against the document's base address; one that
// names its scheme reaches the queue as written.
TEST(RenderPipeline, RelativeLinksResolveAgainstTheDocumentBase) {
  auto mail = test::build(
      "<body style='margin:0;font-size:16px'>"
      "<p style='margin:0;height:40px'><a href='next/page.html'>suite</a></p>"
      "<p style='margin:0;height:40px'><a href='https://example.org/a?b=1#c'>lien</a></p></body>",
      600, 1);
  const std::pair<float, const char*> cases[] = {{8, "kelv://localhost/next/page.html"},
                                                 {48, "https://example.org/a?b=1#c"}};
  for (const auto& [y, url] : cases) {
    dispatch_pointer_event(*mail, PointerKind::Press, true, false, 5, y);
    dispatch_pointer_event(*mail, PointerKind::Release, false, false, 5, y);
    const auto clicked = mail->links->take();
    ASSERT_EQ(clicked.size(), 1u) << url;
    EXPECT_EQ(clicked[0].url, url);
  }
}

TEST(RenderPipeline, ReferencesResolveAgainstTheDocumentBase) {
  const std::pair<const char*, const char*> cases[] = {
      {"logo.png", "kelv://localhost/logo.png"},
      {"/images/logo.png", "kelv://localhost/images/logo.png"},
      {"//cdn.example/logo.png", "kelv://cdn.example/logo.png"},
      {"#top", "kelv://localhost#top"},
      {" \tcid:part1@example", "cid:part1@example"},
      {"https://example.org/a b", "https://example.org/a b"},
      {"data:image/png;base64,iVBO", "data:image/png;base64,iVBO"},
      {"", ""},
  };
  for (const auto& [ref, resolved] : cases) EXPECT_EQ(resolve_reference(ref), resolved) << ref;
}

// The engine is told the view in physical pixels: the logical size times
// the scale, rounded up, held within 32 bits.
TEST(RenderPipeline, ViewportIsInPhysicalPixels) {
  struct Case {
    float logical, scale;
    std::uint32_t physical;
  };
  const Case cases[] = {{0, 2, 0},
                        {-3, 1, 0},
                        {std::nanf(""), 1, 0},
                        {100, std::nanf(""), 0},
                        {100.2f, 1, 101},
                        {100.1f, 2, 201},
                        {400, 1.25f, 500},
                        {1, 4294967040.0f, 4294967040u},
                        {2, 4294967040.0f, 4294967295u},
                        {std::numeric_limits<float>::infinity(), 1, 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(physical_pixels(c.logical, c.scale), c.physical) << c.logical << " " << c.scale;

  auto mail = render_mail_document("<p>texte</p>", std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                   std::nullopt, 400.5f, 2);
  EXPECT_EQ(mail->container->viewport(), (Viewport{801, 1200, 2, 1, ColorScheme::Light}));
  resize_view(*mail, 300, 1.5f);
  EXPECT_EQ(mail->container->viewport(), (Viewport{450, 900, 1.5f, 1, ColorScheme::Light}));
  EXPECT_FALSE(mail->window.valid);
  resize_view(*mail, 0, 1);
  EXPECT_EQ(mail->container->viewport().physical_width, 0u);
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
  const litehtml::document::ptr parsed = marked->document;
  EXPECT_TRUE(apply_fold(*marked, true, false));
  EXPECT_GT(document_height(*marked), folded);
  EXPECT_EQ(marked->document, parsed) << "the page is restyled, not parsed again";
  EXPECT_TRUE(apply_fold(*marked, false, false));
  EXPECT_FLOAT_EQ(document_height(*marked), folded);
  EXPECT_TRUE(apply_fold(*marked, true, false));
  EXPECT_TRUE(marked->quote_options->quotes_expanded);
  EXPECT_FALSE(apply_fold(*marked, true, false));  // same state: nothing changes
  EXPECT_EQ(marked->quote_options->signature_fold, 0);
}

// Opening and closing folds restyles the page the engine parsed at the
// build, and draws what a page built in that fold state draws: the same
// height and the same pixels. A page whose own style rules select on what a
// fold changes is built anew instead, and draws the same too.
TEST(RenderPipeline, FoldsRestyleTheParsedPageAndDrawAsABuildInThatState) {
  const std::string green_png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEElEQVR4nGNgWMCAHQ0tCQChqSgBLAuG2wAAAABJRU5E"
      "rkJggg==";
  const std::string intro =
      "<body style='margin:0;font-size:16px'><div>Merci, voici mes remarques.</div>"
      "<div>Le 3 mai, Alice a écrit :</div>";
  const std::string signature = "<div class=gmail_signature>Bob<br>+33 1 23 45 67 89</div>";
  struct Step {
    bool quotes, signatures;
  };
  struct Case {
    const char* what;
    std::string html;
    int signature_fold;  // as built: 0 none, 1 shown, 2 folded
    std::vector<Step> steps;
    bool in_place = true;
    bool sans_legacy = false;
  };
  const std::string rich_quote =
      "<blockquote type='cite'><p>Voici le <b>document</b> et <a href='https://example.org/d'>le lien</a>.</p>"
      "<table width=300 border=1><tr><td bgcolor='#0000ff'><font color='#ffffff'>cellule</font></td>"
      "<td><img src='" + green_png + "' width=40 height=20></td></tr></table>"
      "<ol><li>un</li><li>deux</li></ol>"
      "<blockquote><div style='color:#aa0000;font-size:20px'>Plus ancien</div></blockquote></blockquote>";
  const Case cases[] = {
      {"one quote", intro + "<blockquote type='cite'>Voici le document.<br>Alice</blockquote></body>", 0,
       {{true, false}, {false, false}, {true, false}}},
      {"tables, legacy attributes, an image, a list and a nested quote", intro + rich_quote + "</body>", 0,
       {{true, false}, {false, false}, {true, false}}},
      {"the same without the legacy attribute pass", intro + rich_quote + "</body>", 0,
       {{true, false}, {false, false}, {true, false}}, true, true},
      {"preformatted text and blocks laid out as table cells",
       intro + "<blockquote type='cite'><div style='white-space:pre-wrap'>a  b\t\tc\n   d  </div>"
       "<div style='display:table-cell;border:1px solid #000;padding:4px'>une</div>"
       "<div style='display:table-cell;background:#00cc00'>deux</div><pre>x    y\n\n  z</pre>"
       "<table><tr> <td>a</td> <td> b </td> </tr>\n<tr><td colspan=2>c</td></tr></table></blockquote></body>", 0,
       {{true, false}, {false, false}, {true, false}}},
      {"a quote and a folded signature", "<body style='margin:0'><div>Réponse</div>" + signature +
       "<div>Le 3 mai, Alice a écrit :</div><blockquote type='cite'>Texte cité</blockquote></body>", 2,
       {{false, true}, {true, true}, {true, false}, {false, false}}},
      {"the page's own rules style what lies inside",
       "<style>blockquote p { color: #cc0000 } .kv-quote + div { margin-top: 30px }</style>" + intro +
       "<blockquote type='cite'><p>Cité</p></blockquote></body>", 0,
       {{true, false}, {false, false}}},
      {"a rule on the open state", "<style>[open] { background: #ffcc00 }</style>" + intro +
       "<blockquote type='cite'>Cité</blockquote></body>", 0,
       {{true, false}, {false, false}, {true, false}}, false},
      {"a rule on the style attribute", "<style>div[style*='block'] { padding: 12px }</style>" + intro +
       "<blockquote type='cite'>Cité</blockquote></body>", 0,
       {{true, false}, {false, false}}, false},
  };
  auto options_for = [](bool quotes, int signature_fold) {
    auto o = page::default_quote_mark_options();
    o.quotes_expanded = quotes;
    o.signature_fold = signature_fold;
    return o;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kelv::test::EnvGuard env;
    env.set("KELV_SANS_LEGACY", c.sans_legacy ? std::optional<std::string>("") : std::nullopt);
    auto mail = build(c.html, 500, 1, options_for(false, c.signature_fold));
    EXPECT_EQ(mail->folds.empty(), !c.in_place);
    const litehtml::document::ptr parsed = mail->document;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::to_string(step.quotes) + " " + std::to_string(step.signatures));
      // The pointer over the page first, as the reader's is.
      dispatch_pointer_event(*mail, PointerKind::Move, false, false, 60, document_height(*mail) / 2);
      (void)paint_mail_window(*mail, 0, 4000);
      ASSERT_TRUE(apply_fold(*mail, step.quotes, step.signatures));
      EXPECT_EQ(mail->document == parsed, c.in_place);
      const int sig = c.signature_fold == 0 ? 0 : (step.signatures ? 1 : 2);
      auto fresh = build(c.html, 500, 1, options_for(step.quotes, sig));
      ASSERT_EQ(document_height(*mail), document_height(*fresh));
      EXPECT_EQ(paint_mail_window(*mail, 0, 4000).pixels, paint_mail_window(*fresh, 0, 4000).pixels);
    }
  }
}

// A resize, newly arrived images and pointer input lay out and answer from
// the page the engine parsed at the build.
TEST(RenderPipeline, ResizeResourcesAndPointerKeepTheParsedPage) {
  auto mail = build("<body style='margin:0'><p style='margin:0'><a href='https://example.org/'>lien</a> et du texte</p></body>",
                    400);
  const litehtml::document::ptr parsed = mail->document;
  resize_view(*mail, 250, 2);
  EXPECT_EQ(mail->document, parsed);
  ASSERT_TRUE(mail->resource_loader->fetch(
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEElEQVR4nGNgWMCAHQ0tCQChqSgBLAuG2wAAAABJRU5E"
      "rkJggg=="));
  EXPECT_TRUE(apply_loaded_resources(*mail));
  EXPECT_EQ(mail->document, parsed);
  for (const PointerKind kind : {PointerKind::Move, PointerKind::Press, PointerKind::Move, PointerKind::Release}) {
    dispatch_pointer_event(*mail, kind, kind != PointerKind::Release, false, 10, 8);
  }
  EXPECT_EQ(mail->links->take().size(), 1u);
  EXPECT_EQ(mail->document, parsed);
}

// Which style rules of a page make a fold build the page anew: those
// selecting on an attribute a fold changes, however the name is written.
TEST(RenderPipeline, OnlyRulesOnWhatAFoldChangesMakeItBuildAnew) {
  const std::pair<const char*, bool> cases[] = {
      {"p[title] { color: red }", true},
      {"a[href|='https'] { color: red }", true},
      {"[data-open] { color: red }", true},
      {"[open] { color: red }", false},
      {"[ STYLE *= 'x' ] { color: red }", false},
      {"[*|open] { color: red }", false},
      {"div[|style] { color: red }", false},
      {"[open|='x'] { color: red }", false},
      {"[st\\79le] { color: red }", false},
  };
  for (const auto& [css, in_place] : cases) {
    auto mail = build(std::string("<style>") + css + "</style><div>Réponse</div><div>Le 3 mai, Alice a écrit :</div>"
                      "<blockquote type='cite'>Cité</blockquote>",
                      400, 1, page::default_quote_mark_options());
    ASSERT_TRUE(mail->has_quotes) << css;
    EXPECT_EQ(!mail->folds.empty(), in_place) << css;
  }
}

// A folded quote that the page's own rules show all the same is drawn as
// the same page written without folds: its content styled.
TEST(RenderPipeline, AFoldedPartShownByThePagesRulesIsStyled) {
  auto mail = build("<style>div { display: block !important }</style><body style='margin:0'><div>Réponse</div>"
                    "<div>Le 3 mai, Alice a écrit :</div><blockquote type='cite'><p style='font-size:24px'>Texte "
                    "<b>cité</b></p><table border=1><tr><td>a</td><td>b</td></tr></table></blockquote></body>",
                    400, 1, page::default_quote_mark_options());
  ASSERT_TRUE(mail->has_quotes);
  ASSERT_FALSE(mail->folds.empty());
  auto written = build(mail->dom.serialize(), 400, 1);
  ASSERT_EQ(document_height(*mail), document_height(*written));
  EXPECT_EQ(paint_mail_window(*mail, 0, 600).pixels, paint_mail_window(*written, 0, 600).pixels);
}

// A style sheet the message carries inside a quote styles the page whether
// the quote is folded or open: opening it does not change the reply.
TEST(RenderPipeline, AStyleSheetInsideAFoldedQuoteStylesThePageAlike) {
  auto mail = build("<body style='margin:0'><div class=r style='font-size:30px'>Réponse</div>"
                    "<div>Le 3 mai, Alice a écrit :</div><blockquote type='cite'><style>.r { color: #ff0000 }</style>"
                    "Cité</blockquote></body>",
                    400, 1, page::default_quote_mark_options());
  ASSERT_TRUE(mail->has_quotes);
  const QRect reply(0, 0, 400, 36);
  EXPECT_TRUE(has_colour(paint_mail_window(*mail, 0, 400).pixels, reply, QColor(255, 0, 0), 60));
  ASSERT_TRUE(apply_fold(*mail, true, false));
  EXPECT_TRUE(has_colour(paint_mail_window(*mail, 0, 400).pixels, reply, QColor(255, 0, 0), 60));
}

// A wrapper of the message's own whose style a fold replaces: what its
// content inherited from the old style goes with it, as in a page written
// with the new style.
TEST(RenderPipeline, AFoldRestylesWhatTheWrapperPassesDown) {
  auto page = [](const char* wrapper) {
    return std::string("<body style='margin:0'><div>Réponse</div><div class=kv-quote ") + wrapper +
           "><p>Texte <b>cité</b></p><ul><li>point</li></ul></div></body>";
  };
  auto mail = build(page("style='color:#ff0000;font-size:30px;line-height:40px'"), 400, 1,
                    page::default_quote_mark_options());
  ASSERT_FALSE(mail->folds.empty());
  const litehtml::document::ptr parsed = mail->document;
  ASSERT_TRUE(apply_fold(*mail, true, false));
  EXPECT_EQ(mail->document, parsed);
  auto written = build(page("style='display:block;margin:10px 0' open"), 400, 1);
  ASSERT_EQ(document_height(*mail), document_height(*written));
  EXPECT_EQ(paint_mail_window(*mail, 0, 400).pixels, paint_mail_window(*written, 0, 400).pixels);
}

TEST(RenderPipeline, NestedTablesRenderWithinBudget) {
  std::string html;
  for (int i = 0; i < 200; ++i) html += "<table><tr><td>";
  html += "fond";
  for (int i = 0; i < 200; ++i) html += "</td></tr></table>";
  // The budget is processor time, as the watchdog counts it.
  const kelv::test::CpuStopwatch cpu;
  auto mail = build(html);
  (void)paint_mail_window(*mail, 0, 1500);
  EXPECT_LT(cpu.elapsed(), kLayoutBudget) << cpu.ms() << " ms of processor time";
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


namespace kelv::mailview::render {
namespace {

// Two anchors to the same address, one showing another host's address and
// one saying "Click here": a click is judged by the anchor clicked.
TEST(RenderPipeline, AClickCarriesTheTextOfItsOwnAnchor) {
  auto mail = test::build(
      "<body style='margin:0;font-size:16px'>"
      "<p style='margin:0;height:40px'><a href='https://evil.example/pay'>https://bank.example/login</a></p>"
      "<p style='margin:0;height:40px'><a href='https://evil.example/pay'>Click here</a></p>"
      "<p style='margin:0;height:40px'><a href='" + std::string(page::kDisabledLink) + "'>script</a></p></body>",
      600, 1);
  struct Case {
    float y;
    std::string text;
    bool deceptive;
  };
  const Case cases[] = {{8, "https://bank.example/login", true}, {48, "Click here", false}};
  for (const auto& c : cases) {
    dispatch_pointer_event(*mail, PointerKind::Press, true, false, 5, c.y);
    dispatch_pointer_event(*mail, PointerKind::Release, false, false, 5, c.y);
    const auto clicked = mail->links->take();
    ASSERT_EQ(clicked.size(), 1u) << c.text;
    EXPECT_EQ(clicked[0].url, "https://evil.example/pay");
    EXPECT_EQ(clicked[0].text, c.text);
    EXPECT_EQ(links::check_link_text(clicked[0].url, clicked[0].text).has_value(), c.deceptive) << c.text;
  }
  // A disabled script link still answers a click, with its mark.
  dispatch_pointer_event(*mail, PointerKind::Press, true, false, 5, 88);
  dispatch_pointer_event(*mail, PointerKind::Release, false, false, 5, 88);
  const auto disabled = mail->links->take();
  ASSERT_EQ(disabled.size(), 1u);
  EXPECT_EQ(disabled[0].url, page::kDisabledLink);
}

}  // namespace
}  // namespace kelv::mailview::render

namespace kelv::mailview::render {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(std::getenv("KELV_TEST_DATA")) + "/mailview/plain/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The painted lines of a page, top to bottom: the text runs of each line
// joined, and the line's top.
std::vector<std::pair<float, std::string>> painted_lines(RenderedMail& mail) {
  std::vector<TextRun> runs;
  DrawTarget target{nullptr, &runs};
  mail.document->draw(reinterpret_cast<litehtml::uint_ptr>(&target), 0, 0, nullptr);
  std::sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) {
    return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
  });
  std::vector<std::pair<float, std::string>> out;
  for (const auto& r : runs) {
    const float top = static_cast<float>(r.rect.top());
    if (out.empty() || std::abs(out.back().first - top) > 1) out.push_back({top, {}});
    out.back().second += r.text.toStdString();
  }
  return out;
}

// A plain-text body is painted line for line as written: the same lines,
// their leading spaces, and each blank line as the space of one line.
TEST(RenderPipeline, PlainTextKeepsItsLines) {
  for (const char* name : {"paragraphs.txt", "patch.txt"}) {
    const std::string text = read_fixture(name);
    const bool fixed = quotes::wants_fixed_width(text);
    EXPECT_EQ(fixed, std::string(name) == "patch.txt") << name;
    auto mail = test::build(quotes::plain_text_page({{quotes::QuotePart::Text, text}}, fixed), 900, 1);
    const auto painted = painted_lines(*mail);
    const auto source = quotes::split_lines(text);
    ASSERT_FALSE(painted.empty()) << name;
    const float line_height = fixed ? 14 * 1.5f : 15 * 1.6f;
    std::size_t p = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
      std::string line = source[i];
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
      if (line.empty()) continue;
      ASSERT_LT(p, painted.size()) << name << " line " << i;
      std::string shown = painted[p].second;
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      // A tab is laid out as white space up to a tab stop.
      std::string want = line;
      if (line.find('\t') != std::string::npos) {
        auto squeeze = [](std::string s) {
          std::replace(s.begin(), s.end(), '\t', ' ');
          s.erase(std::unique(s.begin(), s.end(), [](char a, char b) { return a == ' ' && b == ' '; }), s.end());
          return s;
        };
        want = squeeze(want);
        shown = squeeze(shown);
      }
      EXPECT_EQ(shown, want) << name << " line " << i;
      EXPECT_NEAR(painted[p].first - painted[0].first, static_cast<float>(i) * line_height, 2.0f)
          << name << " line " << i;
      ++p;
    }
    EXPECT_EQ(p, painted.size()) << name;
  }
}

}  // namespace
}  // namespace kelv::mailview::render

namespace kelv::mailview::render {
namespace {

// What the sender drew: the body's bgcolor, dashed and dotted borders (with
// gaps, unlike solid ones), a blocked image as a framed box with its alt
// text, a table's own width.
TEST(RenderPipeline, PaintsBgcolorBorderStylesAndBlockedImages) {
  {
    auto mail = test::build("<body bgcolor='#00ff00' style='margin:0'><div style='height:50px'>x</div></body>", 300);
    const auto w = paint_mail_window(*mail, 0, 200);
    EXPECT_TRUE(has_colour(w.pixels, QRect(250, 20, 20, 20), QColor(0, 255, 0)));
  }
  for (const char* style : {"dashed", "dotted", "solid"}) {
    auto mail = test::build(std::string("<body style='margin:0'><div style='margin:10px;width:200px;height:20px;"
                                        "border-top:4px ") + style + " #ff0000'></div></body>", 300);
    const auto w = paint_mail_window(*mail, 0, 200);
    int red = 0;
    // The top margin collapses through the body: the border is the page's top.
    for (int x = 10; x < 210; ++x) red += w.pixels.pixelColor(x, 2).red() > 150 ? 1 : 0;
    if (std::string(style) == "solid") {
      EXPECT_EQ(red, 200) << style;
    } else {
      EXPECT_GT(red, 20) << style;
      EXPECT_LT(red, 170) << style;
    }
  }
  {
    const std::string page = page::prepare_html(
        "<body style='margin:0'><img src='https://img.example/logo.png' width=120 height=40 alt='Logo'>"
        "<img src='https://img.example/p.gif' width=1 height=1></body>", {}).html;
    auto mail = test::build(page, 300);
    const auto w = paint_mail_window(*mail, 0, 200);
    EXPECT_TRUE(has_colour(w.pixels, QRect(0, 0, 2, 40), QColor(0xc4, 0xc9, 0xd2), 20)) << "the frame";
    EXPECT_TRUE(has_colour(w.pixels, QRect(2, 2, 60, 30), QColor(0x61, 0x69, 0x7a), 40)) << "the alt text";
  }
  {
    auto mail = test::build("<body style='margin:0'><table width='600' cellpadding=0 cellspacing=0><tr>"
                            "<td bgcolor='#0000ff'>x</td></tr></table></body>", 900);
    const auto w = paint_mail_window(*mail, 0, 200);
    EXPECT_TRUE(has_colour(w.pixels, QRect(590, 2, 8, 8), QColor(0, 0, 255)));
    EXPECT_FALSE(has_colour(w.pixels, QRect(610, 2, 200, 8), QColor(0, 0, 255)));
  }
}

}  // namespace
}  // namespace kelv::mailview::render

namespace kelv::mailview::render {
namespace {

// An empty line made of line breaks keeps its height.
TEST(RenderPipeline, EmptyLinesOfBreaksKeepTheirHeight) {
  auto height_of = [](const std::string& body) {
    return document_height(*test::build("<body style='margin:0;font:16px/20px sans-serif'>" + body + "</body>", 400));
  };
  const float one = height_of("<div>a</div>");
  EXPECT_NEAR(height_of("a<br>b"), 2 * one, 1);
  EXPECT_NEAR(height_of("a<br><br>b"), 3 * one, 1);
  EXPECT_NEAR(height_of("a<br>\n<br>\n<br>b"), 4 * one, 1);
  EXPECT_NEAR(height_of("<div>a</div><div><br></div><div>b</div>"), 3 * one, 1);
}

// The breaks that end an empty line are those first in their parent with
// nothing shown before them, and those right after another break, white
// space and comments between them left aside; each gets a zero-width space
// before it, in every parent of the page at once.
TEST(RenderPipeline, EmptyLinesAreMarkedBeforeTheirBreaks) {
  const std::string z = "\u200B";
  struct Case {
    const char* html;
    std::size_t marked;
    std::string body;
  };
  const Case cases[] = {
      {"a<br>b", 0, "a<br>b"},
      {"<br>a", 1, z + "<br>a"},
      {"a<br><br>b", 1, "a<br>" + z + "<br>b"},
      {"a<br> \n <!--x--> <br>b", 1, "a<br> \n <!--x--> " + z + "<br>b"},
      {" <br><br><br>", 3, " " + z + "<br>" + z + "<br>" + z + "<br>"},
      {"a<br><b>x</b><br>", 0, "a<br><b>x</b><br>"},
      {"<p><br></p><p>a<br><br></p>", 2, "<p>" + z + "<br></p><p>a<br>" + z + "<br></p>"},
      {"<div>a<br><span><br>b</span><br></div>", 1, "<div>a<br><span>" + z + "<br>b</span><br></div>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    auto doc = dom::Document::parse(std::string("<body>") + c.html + "</body>");
    EXPECT_EQ(page::keep_empty_lines(doc), c.marked);
    dom::NodeId body = dom::kNoNode;
    for (dom::NodeId n : doc.children(doc.html_element()))
      if (doc.is(n, "body")) body = n;
    EXPECT_EQ(doc.serialize_children(body), c.body);
  }
}

}  // namespace
}  // namespace kelv::mailview::render

namespace kelv::mailview::render {
namespace {

// A page wider than the view is painted whole, to be scrolled across; one
// that fits keeps the view's width.
TEST(RenderPipeline, AWidePageIsPaintedWhole) {
  auto wide = test::build("<body style='margin:0'><table width='600' cellpadding=0 cellspacing=0><tr>"
                          "<td bgcolor='#0000ff'>x</td></tr></table></body>", 400, 2);
  EXPECT_EQ(document_width(*wide), 600.0f);
  const auto w = paint_mail_window(*wide, 0, 200);
  EXPECT_EQ(w.image_width, 1200u);
  EXPECT_TRUE(has_colour(w.pixels, QRect(1170, 4, 20, 10), QColor(0, 0, 255)));
  auto narrow = test::build("<p>court</p>", 400, 1);
  EXPECT_EQ(document_width(*narrow), 400.0f);
  EXPECT_EQ(paint_mail_window(*narrow, 0, 200).image_width, 400u);
}

// Fonts and their measured words stay with the thread from page to page: a
// page's fonts are those a page before it made for the same face, size,
// weight, slant and lines, and only those.
TEST(RenderPipeline, FontsAreKeptFromPageToPageForTheSameFaceOnly) {
  auto resources = std::make_shared<ResourceProvider>();
  auto links = std::make_shared<LinkQueue>();
  MailContainer first(resources, links), second(resources, links);
  litehtml::font_metrics fm1{}, fm2{};
  const auto georgia = first.create_font("Georgia", 16, 400, litehtml::fontStyleNormal, 0, &fm1);
  EXPECT_EQ(second.create_font("Georgia", 16, 400, litehtml::fontStyleNormal, 0, &fm2), georgia);
  EXPECT_EQ(fm1.ascent, fm2.ascent);
  EXPECT_EQ(fm1.height, fm2.height);
  EXPECT_EQ(second.text_width("Bonjour", georgia), first.text_width("Bonjour", georgia));
  struct Case {
    const char* face;
    int size, weight;
    litehtml::font_style style;
    unsigned decoration;
  };
  for (const Case c : {Case{"Verdana", 16, 400, litehtml::fontStyleNormal, 0},
                       Case{"Georgia", 17, 400, litehtml::fontStyleNormal, 0},
                       Case{"Georgia", 16, 700, litehtml::fontStyleNormal, 0},
                       Case{"Georgia", 16, 400, litehtml::fontStyleItalic, 0},
                       Case{"Georgia", 16, 400, litehtml::fontStyleNormal, litehtml::font_decoration_underline},
                       Case{"Georgia", 16, 400, litehtml::fontStyleNormal, litehtml::font_decoration_linethrough}}) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.size) + " " + std::to_string(c.weight) + " " +
                 std::to_string(c.decoration));
    EXPECT_NE(second.create_font(c.face, c.size, c.weight, c.style, c.decoration, nullptr), georgia);
  }
  // A page that lets its fonts go leaves them usable by the pages holding them.
  first.delete_font(georgia);
  EXPECT_GT(second.text_width("Bonjour souligné", georgia), second.text_width("Bonjour", georgia));
}

// The same page paints the same pixels whatever pages the thread laid out
// before it with the same face in other weights, slants and lines: here the
// underlined size is made before the plain one.
TEST(RenderPipeline, APagePaintsAlikeAfterOtherPagesOfTheSameFace) {
  const std::string page =
      "<body style='margin:0;font-family:serif;font-size:10px'><p style='font-size:23px'>Texte simple</p>"
      "<p style='font-size:23px'>et <b>gras</b> <i>penché</i></p></body>";
  const std::string others =
      "<body style='margin:0;font-family:serif;font-size:10px'>"
      "<p style='font-size:23px;text-decoration:underline'>Texte simple</p>"
      "<p style='font-size:23px;text-decoration:line-through'>et <b>gras</b> <i>penché</i></p></body>";
  QImage fresh;  // on a thread that laid out nothing before
  std::thread([&] { fresh = paint_mail_window(*build(page, 300), 0, 400).pixels; }).join();
  (void)paint_mail_window(*build(others, 300), 0, 400);
  EXPECT_EQ(paint_mail_window(*build(page, 300), 0, 400).pixels, fresh);
}

// A paint into memory kept from paint to paint gives the pixels of a fresh
// image, for pages larger and smaller than the one before; and the
// thread's caches dropped, a page held meanwhile and a page built anew
// paint as before.
TEST(RenderPipeline, KeptMemoryAndDroppedCachesPaintAsBefore) {
  const std::string pages[] = {
      "<body style='margin:0'><div style='background:#ff0000;width:100px;height:900px'></div>"
      "<p style='color:#0000ff;font-size:20px'>Bonjour</p></body>",
      "<p style='font-family:serif;font-size:23px'>Texte <b>gras</b> <i>penché</i></p>",
      "<table width=700 border=1><tr><td style='font-family:monospace'>large</td></tr></table>",
      "<p style='font-size:12px;text-decoration:underline'>petit</p>",
  };
  PaintMemory memory;
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    auto mail = build(page, 300, 2);
    const PaintedWindow fresh = paint_mail_window(*mail, 0, 1500);
    const PaintedWindow kept = paint_mail_window(*mail, 0, 1500, &memory);
    EXPECT_EQ(kept.image_width, fresh.image_width);
    EXPECT_EQ(kept.image_height, fresh.image_height);
    EXPECT_EQ(kept.pixels, fresh.pixels);
    EXPECT_EQ(kept.pixels.constBits(), memory.bytes.data());
    drop_thread_caches();
    mail->window.valid = false;
    EXPECT_EQ(paint_mail_window(*mail, 0, 1500).pixels, fresh.pixels);
    mail.reset();
    drop_thread_caches();
    EXPECT_EQ(paint_mail_window(*build(page, 300, 2), 0, 1500, &memory).pixels, fresh.pixels);
  }
}

// The beginning of a long page is its first screens as the whole page
// paints them; a short page has none.
TEST(RenderPipeline, TheBeginningOfALongPageIsDrawnAsTheWholePageBegins) {
  std::string long_page = "<!DOCTYPE html><body style='margin:0;font-family:DejaVu Sans'><table width=100%>";
  for (int i = 0; i < 800; ++i)
    long_page += "<tr><td style='height:30px'>Article " + std::to_string(i) + "</td><td align=right>" +
                 std::to_string(i * 7) + " €</td></tr>";
  long_page += "</table></body>";
  auto page = prepare_mail_document(long_page, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                    std::nullopt, 600, 1);
  auto head = build_mail_head(*page, 16 * 1024);
  ASSERT_NE(head, nullptr);
  build_prepared_mail(*page);
  EXPECT_LT(document_height(*head), document_height(*page));
  EXPECT_GE(document_height(*head), 600.0f);
  EXPECT_EQ(paint_mail_band(*head, 0, 600).pixels, paint_mail_band(*page, 0, 600).pixels);

  auto short_page = prepare_mail_document("<p>Bonjour</p>", std::make_shared<ResourceProvider>(),
                                          std::make_shared<LinkQueue>(), std::nullopt, 600, 1);
  EXPECT_EQ(build_mail_head(*short_page, 16 * 1024), nullptr);
}

// A new width across a media query of the page gives the page that width
// gives when built: the rules of the old width go, and nothing else.
TEST(RenderPipeline, AWidthAcrossAMediaQueryLaysThePageOutAsBuiltAtThatWidth) {
  const std::string page =
      "<style>@media only screen and (max-width:599px){.c{width:100% !important}.k{display:block !important;"
      "width:100% !important}}</style><body style='margin:0;background:#f2f2f2'><table width=100% "
      "bgcolor=#f2f2f2><tr><td align=center><table class=c width=600 bgcolor=#ffffff style='width:600px'><tr>"
      "<td class=k width=50% height=80 bgcolor=#2e86ab>a</td><td class=k width=50% height=80 bgcolor=#e4572e>b"
      "</td></tr></table></td></tr></table></body>";
  for (auto [from, to] : {std::pair{560.0f, 640.0f}, std::pair{640.0f, 560.0f}, std::pair{700.0f, 800.0f}}) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    auto resized = build(page, from);
    resize_view(*resized, to, 1);
    auto fresh = build(page, to);
    EXPECT_EQ(document_height(*resized), document_height(*fresh));
    EXPECT_EQ(paint_mail_window(*resized, 0, 400).pixels, paint_mail_window(*fresh, 0, 400).pixels);
  }
}

}  // namespace
}  // namespace kelv::mailview::render
