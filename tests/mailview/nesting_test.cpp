#include <gtest/gtest.h>

#include "mailview/dom/document.h"
#include "mailview/page/engine_values.h"
#include "mailview/page/nesting.h"
#include "render/bombs.h"

namespace kelv::mailview::page {
namespace {

std::size_t max_depth_of(const dom::Document& doc, std::string_view name) {
  std::size_t best = 0;
  for (dom::NodeId id : doc.descendants_preorder(doc.root())) {
    if (!doc.is(id, name)) continue;
    std::size_t d = 0;
    for (dom::NodeId p = id; p != dom::kNoNode; p = doc.parent(p)) d += doc.is(p, name) ? 1 : 0;
    best = std::max(best, d);
  }
  return best;
}

std::string nested(std::string_view open, std::string_view close, int depth, std::string_view inner) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(Nesting, DeepTablesAreFlattenedKeepingTheirText) {
  struct Case {
    int depth;
    std::size_t tables_after;
  };
  const Case cases[] = {{1, 1}, {8, 8}, {9, 8}, {20, 8}, {200, 8}};
  for (const auto& c : cases) {
    auto doc = dom::Document::parse(nested("<table><tr><td>", "</td></tr></table>", c.depth, "au fond"));
    cap_nesting(doc, {8, 64, 1e30});
    EXPECT_EQ(max_depth_of(doc, "table"), c.tables_after) << c.depth;
    EXPECT_NE(doc.serialize().find("au fond"), std::string::npos) << c.depth;
    // Cells past the limit become blocks, not loose text.
    if (c.depth > 8) {
      EXPECT_GE(max_depth_of(doc, "div"), 1u) << c.depth;
    }
  }
}

// Boxes laid out as tables by their style count like <table>: a style
// attribute, a class of the page's style sheet in another case, on blocks
// and on inline elements.
TEST(Nesting, StyledTableBoxesCountAsTables) {
  using mailview::render::test::css_table_bomb;
  const std::string pages[] = {
      css_table_bomb("div", 20, false), css_table_bomb("div", 20, true),  css_table_bomb("span", 20, true),
      css_table_bomb("font", 20, false), css_table_bomb("font", 20, true),
      "<div style='DISPLAY:TABLE'>" + mailview::render::test::repeated("<div style='display:table-row'><div "
                                                                        "style='display:table-cell'><table><tr><td>",
                                                                        10) +
          "x</div>",
  };
  for (const auto& html : pages) {
    auto doc = dom::Document::parse(html);
    const NestingOutcome first = bound_nesting(doc);
    EXPECT_GE(first.table_depth, 10u) << html;
    EXPECT_LE(first.allowed_depth, 8u) << html;
    EXPECT_GT(first.changed, 0u) << html;
    // What is left is within the bound, and the text is still there.
    const NestingOutcome again = bound_nesting(doc);
    EXPECT_LE(again.table_depth, first.allowed_depth) << doc.serialize();
    EXPECT_EQ(again.changed, 0u);
    EXPECT_NE(doc.serialize().find(html.find("fond du puits") != std::string::npos ? "fond du puits" : ">x<"),
              std::string::npos);
  }
  // Cells of one table, rows in rows: one level only.
  auto flat = dom::Document::parse(
      "<div style='display:table'><div style='display:table-row'><span style='display:table-cell'>a</span>"
      "<span style='display:table-cell'>b</span></div></div>");
  EXPECT_EQ(bound_nesting(flat).table_depth, 1u);
}

// The more text lies inside deep tables, the fewer levels are kept: every
// level multiplies the engine's passes over that text.
TEST(Nesting, DepthKeptShrinksWithTheTextInside) {
  using mailview::render::test::nested_table_bomb;
  struct Case {
    int depth;
    std::size_t text;
    std::size_t kept_at_most, kept_at_least;
  };
  const Case cases[] = {{8, 50, 8, 8}, {5, 2000, 5, 5}, {8, 100000, 3, 1}, {20, 100000, 3, 1}, {3, 100000, 3, 3}};
  for (const auto& c : cases) {
    auto doc = dom::Document::parse(nested_table_bomb(c.depth, c.text));
    const NestingOutcome o = bound_nesting(doc);
    EXPECT_EQ(o.table_depth, static_cast<std::size_t>(c.depth));
    EXPECT_LE(o.allowed_depth, c.kept_at_most) << c.depth << " " << c.text;
    EXPECT_GE(o.allowed_depth, c.kept_at_least) << c.depth << " " << c.text;
    EXPECT_EQ(max_depth_of(doc, "table"), o.allowed_depth);
  }
}

TEST(Nesting, OtherBlocksAreCapped) {
  auto doc = dom::Document::parse(nested("<div>", "</div>", 150, "texte") + nested("<blockquote>", "</blockquote>", 5, "x"));
  const std::size_t changed = cap_nesting(doc, {8, 64});
  EXPECT_EQ(changed, 150u - 64u);
  EXPECT_EQ(max_depth_of(doc, "div"), 64u);
  EXPECT_EQ(max_depth_of(doc, "blockquote"), 5u);
  EXPECT_NE(doc.serialize().find("texte"), std::string::npos);
}

TEST(EngineValues, RewritesUnknownValuesOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"font-size: xxx-large", "font-size: 3em"},
      {"font-size:XXX-LARGE;color:red", "font-size:3em;color:red"},
      {"font-family: system-ui, Arial", "font-family: sans-serif, Arial"},
      {"font-family: my-system-ui-font", "font-family: my-system-ui-font"},
      {"font-size: xx-large", "font-size: xx-large"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_engine_css_values(c.in), c.out) << c.in;

  auto doc = dom::Document::parse(
      "<style>h1{font-size:xxx-large}</style><p style='font-family:system-ui'>system-ui et xxx-large en texte</p>");
  EXPECT_EQ(rewrite_engine_values(doc), 2u);
  const std::string out = doc.serialize();
  EXPECT_NE(out.find("h1{font-size:3em}"), std::string::npos);
  EXPECT_NE(out.find("font-family:sans-serif"), std::string::npos);
  EXPECT_NE(out.find("system-ui et xxx-large en texte"), std::string::npos);
}

// A length in ex is a share of the x-height a browser measures at the
// text's size, fitted to whole pixels: 9 pixels at 16, 8 at 14 (a reply's
// quotes, 0.8 ex and 1 ex in at each level, stood a quarter of a pixel a
// level off a browser's at 14 pixels with the 16-pixel share), the size
// read from the style attributes around the length.
TEST(EngineValues, LengthsInExFollowTheTextsSize) {
  struct Case {
    std::string in;
    double font_px;
    std::string out;
  };
  const Case cases[] = {
      {"margin:0 0 0 .8ex", 16, "margin:0 0 0 0.45em"},
      {"margin:0 0 0 .8ex", 14, "margin:0 0 0 0.4571em"},
      {"padding-left:1ex", 14, "padding-left:0.5714em"},
      {"padding-left:1ex", 13, "padding-left:0.5385em"},
      {"padding-left:1ex", 0, "padding-left:0.5625em"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_engine_css_values(c.in, c.font_px), c.out) << c.in << " " << c.font_px;

  auto doc = dom::Document::parse(
      "<body style='font-family:Arial;font-size:14px'><div><blockquote style='margin:0 0 0 .8ex;padding-left:1ex'>a"
      "</blockquote><p style='font-size:2em;padding-left:1ex'>b</p></div><style>q{padding:1ex}</style></body>");
  EXPECT_EQ(rewrite_engine_values(doc), 3u);
  const std::string out = doc.serialize();
  EXPECT_NE(out.find("margin:0 0 0 0.4571em;padding-left:0.5714em"), std::string::npos) << out;
  EXPECT_NE(out.find("font-size:2em;padding-left:0.5357em"), std::string::npos) << out;  // 15 of 28
  EXPECT_NE(out.find("q{padding:0.5625em}"), std::string::npos) << out;
}

// Tabs of preformatted text go to the next stop of eight columns, counted
// from the start of the line across the inline elements of the line; text
// whose white space is not kept keeps its tabs (they fold into a space).
TEST(EngineValues, TabsOfPreformattedTextGoToStopsOfEightColumns) {
  struct Case {
    const char* what;
    std::string html;
    std::string text;  // the body's serialised content
  };
  const Case cases[] = {
      {"stops after 0, 1, 7 and 8 characters", "<pre>\ta\nb\tc\nabcdefg\th\nabcdefgh\ti</pre>",
       "<pre>        a\nb       c\nabcdefg h\nabcdefgh        i</pre>"},
      {"two tabs", "<pre>\t\tx</pre>", "<pre>                x</pre>"},
      {"across inline elements", "<pre><b>abc</b>\td</pre>", "<pre><b>abc</b>     d</pre>"},
      {"a break starts the line again", "<pre>abc<br>\td</pre>", "<pre>abc<br>        d</pre>"},
      {"a block starts the line again", "<div style='white-space:pre-wrap'><div>abc</div><div>\td</div></div>",
       "<div style=\"white-space:pre-wrap\"><div>abc</div><div>        d</div></div>"},
      {"a character of two bytes is one column", "<pre>\u00e9\tx</pre>", "<pre>\u00e9       x</pre>"},
      {"white-space: pre in a style", "<p style='color:red; white-space : pre'>a\tb</p>",
       "<p style=\"color:red; white-space : pre\">a       b</p>"},
      {"normal white space keeps its tab", "<p>a\tb</p>", "<p>a\tb</p>"},
      {"a later declaration wins", "<p style='white-space:pre;white-space:normal'>a\tb</p>",
       "<p style=\"white-space:pre;white-space:normal\">a\tb</p>"},
      {"normal inside pre", "<pre>a<span style='white-space:normal'>\tb</span></pre>",
       "<pre>a<span style=\"white-space:normal\">\tb</span></pre>"},
  };
  for (const auto& c : cases) {
    auto doc = dom::Document::parse("<body>" + c.html + "</body>");
    expand_tab_stops(doc);
    const std::string out = doc.serialize();
    const auto b = out.find("<body>") + 6;
    EXPECT_EQ(out.substr(b, out.find("</body>") - b), c.text) << c.what;
  }
}

}  // namespace
}  // namespace kelv::mailview::page
