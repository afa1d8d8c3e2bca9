// The bounds on what a page's tables ask of the layout engine's grid:
// spans capped and ended as a browser does, and the grid slots of all the
// page's tables held under one budget.
#include <string>

#include <gtest/gtest.h>

#include "mailview/page/table_spans.h"

namespace kelv::mailview::page {
namespace {

// The body of `html` after the pass, serialised.
std::string bounded_body(const std::string& html, const TableGridLimits& limits, TableGridOutcome* outcome = nullptr) {
  // Parsing completes the fragment: the expected strings below carry a tbody and quoted attributes
  // that the input leaves out. They come from the parser and serialiser, not from the pass.
  auto doc = dom::Document::parse(html);
  // The pass edits doc in place, so the serialising below must come after it. The return value
  // holds only the tallies.
  const TableGridOutcome o = bound_table_grids(doc, limits);
  // Callers that compare only the markup leave outcome null. The others get the tallies through it
  // before the string is returned.
  if (outcome) *outcome = o;
  // Preorder reaches the page's body element first, and its children alone are serialised, so the
  // expected strings need no html or head around them.
  for (auto id : doc.descendants_preorder(doc.root()))
    if (doc.is(id, "body")) return doc.serialize_children(id);
  // Without a body the result is empty, which equals none of the expected strings, so such a case
  // fails instead of passing unnoticed.
  return "";
}

// Each case is a small page with few rows, so what is tested here is how a single span is read and
// limited, not the sharing of slots between tables. A corrected span is written back as a plain
// number, while one already within bounds keeps its attribute.
TEST(TableGrids, SpansAreReadAndCappedAsInABrowser) {
  struct Case {
    const char* what;
    // Rowspans count rows of their own group. In the thead case 9 becomes 2 because the head has
    // two rows and the body's row does not count; 0 becomes 2 as well, reaching the group's end.
    // An empty tr counts as a row too: a rowspan of 2 over it stays as it is.
    const char* html;
    // The exact markup is compared, so a replaced span has to stay in its place among the
    // attributes. An unreadable colspan is expected as an explicit 1, not as a missing attribute;
    // only on the div, which is no table cell, do both spans disappear.
    const char* body;
  } cases[] = {
      {"a colspan past the cap", "<table><tr><td colspan=1000000>a</td></tr></table>",
       "<table><tbody><tr><td colspan=\"1000\">a</td></tr></tbody></table>"},
      {"a colspan too large for any counter", "<table><tr><td colspan=99999999999999999999999>a</td></tr></table>",
       "<table><tbody><tr><td colspan=\"1000\">a</td></tr></tbody></table>"},
      {"white space, a plus sign and a tail", "<table><tr><td colspan=' +3px'>a</td></tr></table>",
       "<table><tbody><tr><td colspan=\"3\">a</td></tr></tbody></table>"},
      {"no digits, or zero: one", "<table><tr><td colspan=abc>a</td><td colspan=0>b</td></tr></table>",
       "<table><tbody><tr><td colspan=\"1\">a</td><td colspan=\"1\">b</td></tr></tbody></table>"},
      {"a rowspan ends with the rows left", "<table><tr><td rowspan=65534>a</td></tr><tr><td>b</td></tr></table>",
       "<table><tbody><tr><td rowspan=\"2\">a</td></tr><tr><td>b</td></tr></tbody></table>"},
      {"a rowspan ends with its row group, zero spans to its end",
       "<table><thead><tr><td rowspan=9>h</td><td rowspan=0>i</td></tr><tr><td>j</td></tr></thead>"
       "<tbody><tr><td>b</td></tr></tbody></table>",
       "<table><thead><tr><td rowspan=\"2\">h</td><td rowspan=\"2\">i</td></tr><tr><td>j</td></tr></thead>"
       "<tbody><tr><td>b</td></tr></tbody></table>"},
      {"spans within the bounds stay as written",
       "<table><tr><td colspan=2 rowspan=2>a</td></tr><tr></tr><tr><td>b</td></tr></table>",
       "<table><tbody><tr><td colspan=\"2\" rowspan=\"2\">a</td></tr><tr></tr><tr><td>b</td></tr></tbody></table>"},
      {"spans on what is not a table cell are dropped",
       "<div style='display:table-cell' colspan=1000000 rowspan=5>a</div>",
       "<div style=\"display:table-cell\">a</div>"},
  };
  for (const Case& c : cases) {
    // The expectations do not stop the test, so every case runs, and the trace names the one that
    // failed.
    SCOPED_TRACE(c.what);
    // The empty braces mean the default limits. The first case relies on them leaving a one-row
    // table its full 1000 columns; a much smaller default budget would narrow that span further.
    EXPECT_EQ(bounded_body(c.html, {}), c.body);
  }
}

// A grid is charged for rows times columns, not for the cells it holds. Twelve cells with seven in
// the first row and one in each of five more make 6 x 7 = 42 slots, over the budget of 40, so that
// table loses its grid. Narrowing comes first where a span causes the width: two rows may have 40
// / 2 = 20 columns, so a colspan of 50 becomes 20.
TEST(TableGrids, TheGridsOfAPageShareOneBudget) {
  TableGridLimits small;
  // The cases are tuned to this number, so changing it means reworking them. In the two-table case
  // the first grid takes 6 x 6 = 36 slots and leaves 4; the second has two rows, hence 4 / 2 = 2
  // columns, and its colspan of 9 becomes 2.
  small.max_grid_cells = 40;
  struct Case {
    const char* what;
    const char* html;
    // Flattening shows in two forms. A real table turns into a div holding its caption and cells
    // as divs, with the row and group elements gone. Boxes laid out by style keep their elements
    // and get display:block !important appended, which wins over the display declared before it.
    // The table already styled as a block keeps its style untouched, and its tbody, rows and cells
    // are overridden instead.
    const char* body;
    // Counts grids given up, not tables touched: a narrowed span leaves it at 0. With nested
    // tables it is 1, since only the outer grid of 42 slots goes and the inner one keeps its
    // single slot.
    std::size_t flattened;
  } cases[] = {
      {"a wide span is narrowed to the table's share",
       "<table><tr><td colspan=50>a</td></tr><tr><td>b</td><td>c</td></tr></table>",
       "<table><tbody><tr><td colspan=\"20\">a</td></tr><tr><td>b</td><td>c</td></tr></tbody></table>", 0},
      {"a grid of real cells past the budget becomes blocks, in the grid's order",
       "<p>x</p><table><caption>t</caption><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td><td>6</td><td>7</td>"
       "</tr><tr><td><b>8</b></td></tr><tr><td>9</td></tr><tr><td>10</td></tr><tr><td>11</td></tr><tr><td>12</td></tr>"
       "</table><p>y</p>",
       "<p>x</p><div><div>t</div><div>1</div><div>2</div><div>3</div><div>4</div><div>5</div><div>6</div><div>7</div>"
       "<div><b>8</b></div><div>9</div><div>10</div><div>11</div><div>12</div></div><p>y</p>",
       1},
      {"a second table gets what the first left",
       "<table><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td></tr>"
       "<tr><td>g</td></tr><tr><td>h</td></tr><tr><td>i</td></tr><tr><td>j</td></tr><tr><td>k</td></tr></table>"
       "<table><tr><td colspan=9>l</td></tr><tr><td>m</td></tr></table>",
       "<table><tbody><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td></tr>"
       "<tr><td>g</td></tr><tr><td>h</td></tr><tr><td>i</td></tr><tr><td>j</td></tr><tr><td>k</td></tr></tbody></table>"
       "<table><tbody><tr><td colspan=\"2\">l</td></tr><tr><td>m</td></tr></tbody></table>",
       0},
      {"a grid laid out by style past the budget has its boxes styled as blocks",
       "<div style='display:table'><div style='display:table-row'><b style='display:table-cell'>1</b>"
       "<b style='display:table-cell'>2</b><b style='display:table-cell'>3</b><b style='display:table-cell'>4</b>"
       "<b style='display:table-cell'>5</b><b style='display:table-cell'>6</b><b style='display:table-cell'>7</b></div>"
       "<div style='display:table-row'><b style='display:table-cell'>8</b></div>"
       "<div style='display:table-row'><b style='display:table-cell'>9</b></div>"
       "<div style='display:table-row'><b style='display:table-cell'>10</b></div>"
       "<div style='display:table-row'><b style='display:table-cell'>11</b></div>"
       "<div style='display:table-row'><b style='display:table-cell'>12</b></div></div>",
       "<div style=\"display:table;display:block !important\"><div style=\"display:table-row;display:block !important\">"
       "<b style=\"display:table-cell;display:block !important\">1</b><b style=\"display:table-cell;display:block "
       "!important\">2</b><b style=\"display:table-cell;display:block !important\">3</b><b style=\"display:table-cell;"
       "display:block !important\">4</b><b style=\"display:table-cell;display:block !important\">5</b><b style=\""
       "display:table-cell;display:block !important\">6</b><b style=\"display:table-cell;display:block !important\">7"
       "</b></div><div style=\"display:table-row;display:block !important\"><b style=\"display:table-cell;display:block "
       "!important\">8</b></div><div style=\"display:table-row;display:block !important\"><b style=\"display:table-cell;"
       "display:block !important\">9</b></div><div style=\"display:table-row;display:block !important\"><b style=\""
       "display:table-cell;display:block !important\">10</b></div><div style=\"display:table-row;display:block "
       "!important\"><b style=\"display:table-cell;display:block !important\">11</b></div><div style=\"display:table-row;"
       "display:block !important\"><b style=\"display:table-cell;display:block !important\">12</b></div></div>",
       1},
      {"rows in a table styled as a block still make a grid",
       "<table style='display:block'><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td><td>6</td><td>7</td></tr>"
       "<tr><td>8</td></tr><tr><td>9</td></tr><tr><td>10</td></tr><tr><td>11</td></tr><tr><td>12</td></tr></table>",
       "<table style=\"display:block\"><tbody style=\"display:block !important\"><tr style=\"display:block !important\">"
       "<td style=\"display:block !important\">1</td><td style=\"display:block !important\">2</td>"
       "<td style=\"display:block !important\">3</td><td style=\"display:block !important\">4</td>"
       "<td style=\"display:block !important\">5</td><td style=\"display:block !important\">6</td>"
       "<td style=\"display:block !important\">7</td></tr><tr style=\"display:block !important\">"
       "<td style=\"display:block !important\">8</td></tr><tr style=\"display:block !important\">"
       "<td style=\"display:block !important\">9</td></tr><tr style=\"display:block !important\">"
       "<td style=\"display:block !important\">10</td></tr><tr style=\"display:block !important\">"
       "<td style=\"display:block !important\">11</td></tr><tr style=\"display:block !important\">"
       "<td style=\"display:block !important\">12</td></tr></tbody></table>",
       1},
      {"a nested table keeps its own grid when the outer one becomes blocks",
       "<table><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td><td>g</td></tr>"
       "<tr><td><table><tr><td>in</td></tr></table></td></tr>"
       "<tr><td>h</td></tr><tr><td>i</td></tr><tr><td>j</td></tr><tr><td>k</td></tr></table>",
       "<div><div>a</div><div>b</div><div>c</div><div>d</div><div>e</div><div>f</div><div>g</div>"
       "<div><table><tbody><tr><td>in</td></tr></tbody></table></div>"
       "<div>h</div><div>i</div><div>j</div><div>k</div></div>",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableGridOutcome o;
    // This call fills o, so it has to run before the two checks on the tallies.
    EXPECT_EQ(bounded_body(c.html, small, &o), c.body);
    EXPECT_EQ(o.tables_flattened, c.flattened);
    // Holds for flattened pages too, so a grid that was given up must not be charged: its 42 slots
    // alone would exceed the 40.
    EXPECT_LE(o.grid_cells, small.max_grid_cells);
  }
}

}  // namespace
}  // namespace kelv::mailview::page
