// The browser's rules for tables in old mail, written into the tables'
// style attributes: placing by a <center> or an align attribute around, a
// text alignment that starts afresh (from such an alignment always, from
// any without a doctype), and width-less tables made full width around a
// table of a percentage width; and blocks of a width of their own placed by
// the same alignments.
#include <string>

#include <gtest/gtest.h>

#include "mailview/page/legacy.h"
#include "mailview/page/table_rules.h"

namespace kelv::mailview::page {
namespace {

// The style attribute of each table of `html`, in document order ("-" for none).
std::string table_styles(const std::string& html, std::size_t* count = nullptr) {
  auto doc = dom::Document::parse(html);
  const std::size_t n = apply_browser_table_rules(doc, lacks_doctype(html));
  if (count) *count = n;
  std::string out;
  for (auto id : doc.descendants_preorder(doc.root())) {
    if (!doc.is(id, "table")) continue;
    if (!out.empty()) out += " | ";
    out += std::string(doc.attr(id, "style").value_or("-"));
  }
  return out;
}

TEST(BrowserTableRules, CentringTextAlignmentAndWidening) {
  const std::string cell = "<tr><td>x</td></tr>";
  const std::string doctype = "<!DOCTYPE html>";
  struct Case {
    const char* what;
    std::string html;
    const char* styles;
  } cases[] = {
      {"center, no doctype", "<center><table>" + cell + "</table></center>",
       "margin-left:auto;margin-right:auto;text-align:left"},
      {"center, doctype: the table's text starts afresh too", doctype + "<center><table>" + cell + "</table></center>",
       "margin-left:auto;margin-right:auto;text-align:left"},
      {"align=middle inside dir=rtl", "<div dir=rtl><div align=middle><table>" + cell + "</table></div></div>",
       "margin-left:auto;margin-right:auto;text-align:right"},
      {"align=right places the table at the right", "<div align=right><table>" + cell + "</table></div>",
       "margin-left:auto;text-align:left"},
      {"align=left places nothing", doctype + "<div align=left><table>" + cell + "</table></div>", "text-align:left"},
      {"a table aligned itself", "<center><table align=left>" + cell + "</table></center>", "text-align:left"},
      {"a table with its own margin keeps it, after the rule",
       "<center><table style=' margin:0 '>" + cell + "</table></center>", "text-align:left;margin:0"},
      {"text-align:center ends the centring",
       "<center><div style='text-align:center'><table>" + cell + "</table></div></center>", "text-align:left"},
      {"no alignment around: nothing", "<table>" + cell + "</table>", "-"},
      {"without a doctype a table ends the centring for what it holds",
       "<center><table><tr><td><table>" + cell + "</table></td></tr></table></center>",
       "margin-left:auto;margin-right:auto;text-align:left | -"},
      {"with a doctype too",
       doctype + "<center><table><tr><td><table>" + cell + "</table></td></tr></table></center>",
       "margin-left:auto;margin-right:auto;text-align:left | -"},
      {"a cell's own align attribute places its tables again",
       doctype + "<center><table><tr><td align=center><table>" + cell + "</table></td></tr></table></center>",
       "margin-left:auto;margin-right:auto;text-align:left | margin-left:auto;margin-right:auto;text-align:left"},
      {"a text-align of a style places no table",
       doctype + "<div style='text-align:center'><table>" + cell + "</table></div>", "-"},
      {"a width-less table around a 100% one",
       doctype + "<table><tr><td><table width=100%>" + cell + "</table></td></tr></table>", "width:100% | -"},
      {"a percentage in the style counts too",
       doctype + "<table><tr><td><table style='width: 80%'>" + cell + "</table></td></tr></table>",
       "width:100% | width: 80%"},
      {"the outer table has a width",
       doctype + "<table width=300><tr><td><table width=100%>" + cell + "</table></td></tr></table>", "- | -"},
      {"a box with a width in between",
       doctype + "<table><tr><td><div style='width:200px'><table width=100%>" + cell +
           "</table></div></td></tr></table>",
       "- | -"},
      {"every width-less table up to the first with a width",
       doctype + "<table width=600><tr><td><table><tr><td><table><tr><td><table width=50%>" + cell +
           "</table></td></tr></table></td></tr></table></td></tr></table>",
       "- | width:100% | width:100% | -"},
  };
  for (const auto& c : cases) EXPECT_EQ(table_styles(c.html), c.styles) << c.what;
}

// A block given a width by its style stands where an align attribute or a
// <center> around it says; one that fills its container, sets its own
// margins, or sits in a text-align of a style stays where it is.
TEST(BrowserTableRules, AlignmentPlacesBlocksOfTheirOwnWidth) {
  const std::string doctype = "<!DOCTYPE html>";
  struct Case {
    const char* what;
    std::string html;
    const char* style;  // of the <p>, "-" for none
  } cases[] = {
      {"centred in a cell", doctype + "<table><tr><td align=center><p style='width:200px'>x</p></td></tr></table>",
       "margin-left:auto;margin-right:auto;width:200px"},
      {"through a block of no alignment of its own",
       doctype + "<center><div><p style='width:50%'>x</p></div></center>", "margin-left:auto;margin-right:auto;width:50%"},
      {"at the right", doctype + "<div align=right><p style='width:200px'>x</p></div>", "margin-left:auto;width:200px"},
      {"its own margins win", doctype + "<center><p style='width:200px;margin:0'>x</p></center>", "width:200px;margin:0"},
      {"no width: it fills the container", doctype + "<center><p>x</p></center>", "-"},
      {"a width attribute is none of a paragraph's", doctype + "<center><p width=200>x</p></center>", "-"},
      {"a block's own alignment ends it for its content",
       doctype + "<center><div align=left><p style='width:200px'>x</p></div></center>", "width:200px"},
      {"a text-align of a style places nothing", doctype + "<div style='text-align:center'><p style='width:200px'>x</p></div>",
       "width:200px"},
      {"a table between ends it", doctype + "<center><table><tr><td><p style='width:200px'>x</p></td></tr></table></center>",
       "width:200px"},
  };
  for (const auto& c : cases) {
    auto doc = dom::Document::parse(c.html);
    apply_browser_table_rules(doc, lacks_doctype(c.html));
    std::string style = "-";
    for (auto id : doc.descendants_preorder(doc.root()))
      if (doc.is(id, "p")) style = std::string(doc.attr(id, "style").value_or("-"));
    EXPECT_EQ(style, c.style) << c.what;
  }
}

// Only tables change, and the presentational attributes stay; the legacy
// conversion that follows keeps the table's declarations and its own style.
TEST(BrowserTableRules, OnlyTablesChangeAndTheLegacyConversionFollows) {
  std::size_t n = 0;
  const std::string html =
      "<body bgcolor=000><center><p align=center style='color:red'>t</p>"
      "<table width=400 cellspacing=2 style='color:blue'><tr><td>x</td></tr></table></center></body>";
  auto doc = dom::Document::parse(html);
  n = apply_browser_table_rules(doc, true);
  EXPECT_EQ(n, 1u);
  convert_legacy_attributes(doc, true);
  EXPECT_EQ(doc.serialize(),
            "<html><head></head><body bgcolor=\"000\" style=\"background-color:#000\"><center>"
            "<p align=\"center\" style=\"color:red\">t</p><table width=\"400\" cellspacing=\"2\" "
            "style=\"border-spacing:2px;margin-left:auto;margin-right:auto;text-align:left;color:blue\">"
            "<tbody><tr><td>x</td></tr></tbody></table></center></body></html>");
  EXPECT_EQ(table_styles("<p>no table</p>", &n), "");
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace kelv::mailview::page
