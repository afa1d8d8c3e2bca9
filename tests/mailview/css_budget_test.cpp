// The bounds on what a page's style sheets cost the engine's selector
// matching: ordinary sheets pass whole, the selectors whose work the page
// would make explode go, the rest of their rules and sheets stays as
// written.
#include <string>

#include <gtest/gtest.h>

#include "mailview/page/css_budget.h"

namespace kelv::mailview::page {
namespace {

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The text of the page's first style element after the pass.
std::string sheet_after(const std::string& html, const CssBudgetLimits& limits = {},
                        CssBudgetOutcome* outcome = nullptr) {
  auto doc = dom::Document::parse(html);
  const CssBudgetOutcome o = bound_style_sheets(doc, limits);
  if (outcome) *outcome = o;
  for (auto id : doc.descendants_preorder(doc.root()))
    if (doc.is(id, "style")) return doc.serialize_children(id);
  return "";
}

// A newsletter's page: tables in tables, classes on the cells.
const std::string kNewsletter =
    repeated("<table class=body><tr><td class=container><div class=content>", 6) +
    repeated("<p class=text>Texte <a href='#'>lien</a></p><td class=cell>x</td>", 300) +
    repeated("</div></td></tr></table>", 6);

TEST(StyleSheetBudget, OrdinarySheetsPassWholeAndExplodingSelectorsGo) {
  const std::string ordinary =
      "body{margin:0} table.body .container .content p.text{color:#333} .ExternalClass p, .ExternalClass span"
      "{line-height:100%} td.cell > a:hover{color:red} @media only screen and (max-width:600px){table.body "
      ".content{padding:0 !important} u + .body .gmail{display:none}} @font-face{font-family:x;src:local(x)} "
      "a[href^=\"tel:\"]{color:inherit} p::before{content:\"{ }\"}";
  struct Case {
    const char* what;
    std::string css;
    std::string kept;
    std::size_t dropped;
  };
  const Case cases[] = {
      {"a newsletter's sheet", ordinary, ordinary, 0},
      {"a chain of descendant parts that all match on the path",
       "p{color:red} " + repeated("div ", 9) + "p{color:blue} td{x:y}", "p{color:red}  td{x:y}", 1},
      {"the costly selector of a list goes, the others stay",
       "p, " + repeated("div ", 12) + "a, .cell{color:red}", "p, .cell{color:red}", 1},
      {"inside a media block",
       "@media screen{" + repeated("div ", 12) + "p{color:red} p{color:blue}}", "@media screen{ p{color:blue}}", 1},
      {"past the part limit, even when cheap", repeated("x > ", 20) + "p{color:red} p{}", " p{}", 1},
      {"longer than the byte limit", ".a" + std::string(2000, 'b') + "{color:red}", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CssBudgetOutcome o;
    const std::string html = "<style>" + c.css + "</style>" + kNewsletter;
    EXPECT_EQ(sheet_after(html, {}, &o), c.kept);
    EXPECT_EQ(o.selectors_dropped, c.dropped);
  }
}

// A chain of parts is cheap where the page holds few matches of them: the
// same selector that explodes on thirty nested divs costs nothing on a page
// without them, and a page's sheets share one budget, kept in their order.
TEST(StyleSheetBudget, TheWorkIsThePagesAndSharedByItsSheets) {
  const std::string chain = repeated("div ", 7) + "p{color:red}";
  const std::string deep = repeated("<div>", 30) + repeated("<p>t</p>", 200) + repeated("</div>", 30);
  const std::string flat = repeated("<div><p>t</p></div>", 200);
  CssBudgetOutcome o;
  EXPECT_EQ(sheet_after("<style>" + chain + "</style>" + flat, {}, &o), chain);
  EXPECT_EQ(o.selectors_dropped, 0u);
  EXPECT_EQ(sheet_after("<style>" + chain + "</style>" + deep, {}, &o), "");
  EXPECT_EQ(o.selectors_dropped, 1u);

  // Each rule costs one try on each element: the budget of 50 tries on a
  // page of about 20 elements keeps the first two rules, whatever sheet
  // they are in.
  CssBudgetLimits small;
  small.max_work = 50;
  const std::string page = "<style>p{a:1} p{a:2}</style><style>p{a:3}</style>" + repeated("<p>t</p>", 16);
  auto doc = dom::Document::parse(page);
  o = bound_style_sheets(doc, small);
  EXPECT_EQ(o.selectors, 3u);
  EXPECT_EQ(o.selectors_dropped, 1u);
  EXPECT_EQ(o.rules_dropped, 1u);
  std::string sheets;
  for (auto id : doc.descendants_preorder(doc.root()))
    if (doc.is(id, "style")) sheets += "[" + doc.serialize_children(id) + "]";
  EXPECT_EQ(sheets, "[p{a:1} p{a:2}][]");
}

// Past the count limit, later selectors go however cheap.
TEST(StyleSheetBudget, SelectorsPastTheCountGo) {
  CssBudgetLimits few;
  few.max_selectors = 3;
  CssBudgetOutcome o;
  EXPECT_EQ(sheet_after("<style>a{} b{} i{} u{} s{}</style><p>t</p>", few, &o), "a{} b{} i{}  ");
  EXPECT_EQ(o.selectors_dropped, 2u);
}

}  // namespace
}  // namespace kelv::mailview::page
