// The end tag of a formatting element none of the open list names: the
// fast parse ignores it as the parser library does, also when an element of
// that name is still open because a fourth identical one pushed it out of the
// list of formatting elements (where a browser would close it). The inputs
// are the shapes the differential fuzzing of the two parses found, and hand
// cut variants around the list's limit of three.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dom_tree.h"
#include "mailview/dom/document.h"

namespace kelv::mailview::dom {
namespace {

// One input the fuzzing found (767 bytes): `<b>` brought back four times by
// the reconstruction of the formatting elements, then stray `</b>` tags.
constexpr std::string_view kFoundBoldRuns =
      "<html>\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r&a"
      "mp;\rtstyle=/o:p>l\"><b>;\rtstyle=/o:p>l\"><b>Point 1</b><i> uuuuuuuuuuuuuuuuuuuuuPoint 1</b><i> uuu"
      "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuutml>\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r"
      "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r&amp;\rtstyle=/o:p>l\"><b>;\rtstyle=/o:p>l\"><b>Point 1</b><i> uuu"
      "uuuuuuuuuuuuuuuuuuPoint 1</b><i> uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
      "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu 1</b><i> et u<2<>/u></i><o:p>&nbsp;</o:p>l\"><b>u>2%/u"
      "></i><><i> et u<2<>/q></i><o:p>&nbsp;</o:p>l\"><b>u>2%/u></i><o:p>&nuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
      "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu 1</b><i> et u<2<>/u></i><o:p>&nbsp;</o:p>l\"><b>u>2%/u></i>"
      "<><i> et u<2<>/q></i><o:p>&nbsp;</o:p>l\"><b>u>2%/u></i><o:p>&nb<\t\t\t\t\t\t\t";

TEST(CommonParseFormattingEnd, IgnoresAnEndTagTheListNoLongerNames) {
  struct Case {
    std::string_view html;
    bool answered;  // whether the fast parse must answer (else it may leave it to the library)
  };
  const Case cases[] = {
      // Four fonts around an unknown element: the first font is out of the
      // list, and the last `</font>` must not close it.
      {"<font><font><font><font><x></font></font></font><y></font>a", true},
      {"<font><font><font><font><o:p>a</font></font></font>b</font>c</o:p>d", true},
      {"<font color=red><font color=red><font color=red><font color=red><x-y>a</font></font></font><x-y>"
       "</font>b",
       true},
      // Different attributes keep every font in the list: the end tags close them all.
      {"<font size=1><font size=2><font size=3><font size=4><x></font></font></font><y></font>a", true},
      // Three stay listed: nothing is pushed out.
      {"<font><font><font><x></font></font><y></font>a", true},
      {"<b><b><b><b><span>a</b></b></b><i>b</b>c</i>d", true},
      {"<p><b><b><b><b>x</p>y</b></b></b>z</b>w", false},
      {kFoundBoldRuns, false},
  };
  for (const auto& c : cases) {
    const ParseLimits limits{.max_depth = 64, .max_nodes = 20000};
    const std::string library = tree_dump(Document::parse_with_library(c.html, limits));
    const auto common = Document::parse_common_markup(c.html, limits);
    if (c.answered) {
      EXPECT_TRUE(common) << c.html;
    }
    if (common) {
      EXPECT_EQ(tree_dump(*common), library) << c.html;
    }
  }
}

}  // namespace
}  // namespace kelv::mailview::dom
