/*
 * Pins the dark theme rewriting of HTML mail with tables of input and expected output. The colour
 * helpers are checked on their own first, then dark_mail_css, which builds a whole page and
 * reports two things apart: adaptable, whether the mail qualifies, and applied, whether the
 * returned html was changed. A change means declared text colours are rewritten and one marked
 * style block is inserted.
 */
#include "app/reader/dark_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelv::app::reader::adjust_text_color;
using kelv::app::reader::css_property_values;
using kelv::app::reader::dark_mail_css;
using kelv::app::reader::DarkInputs;
using kelv::app::reader::is_light_background;
using kelv::app::reader::normalize_color;
using kelv::app::reader::recolor_css_text;

// The flags are positional. The first must be on and the second off for a mail to be adaptable;
// the third leaves it adaptable but returns it untouched.
constexpr DarkInputs kDark{true, false, false};
constexpr std::string_view kStyleOpen = "<style data-kelvaran-dark>";

TEST(DarkMail, TextColoursReachContrastOnTheDarkPage) {
  // Dark colours are lifted until readable while the hue stays, so blue becomes #7a7aff; #999 is
  // readable already and comes back as written. Input that is no known colour also returns
  // unchanged: a keyword, four-digit hex, or the rgb() holding a full-width digit, which must not
  // be read as a number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#333", "#f4f1ea"},    {"#777777", "#b7becd"}, {"#999", "#999"},         {"red", "#ff2929"},
      {"#0000ff", "#7a7aff"}, {"blue", "#7a7aff"},    {"navy", "#7676ff"},      {"#008000", "#009f00"},
      {"#800080", "#f000f0"}, {"#1a73e8", "#3684eb"}, {"inherit", "inherit"},   {"#abcd", "#abcd"},
      {"rgb(0,0,0)", "#f4f1ea"}, {"rgb(１,0,0)", "rgb(１,0,0)"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(adjust_text_color(in), want) << in;
}

TEST(DarkMail, ColourNormalisation) {
  EXPECT_EQ(normalize_color("black"), "#000000");
  EXPECT_EQ(normalize_color(" #000 !important"), "#000000");
  // Channels are clamped, so 300 counts as 255 and gives ff.
  EXPECT_EQ(normalize_color("rgb(300, 0, 0)"), "#ff0000");
  // Eight-digit hex loses its alpha pair and comes out in lower case.
  EXPECT_EQ(normalize_color("#ABCDEF80"), "#abcdef");
  // A false result means no colour was read. That covers valid CSS too, such as hsl() and
  // chartreuse.
  for (const char* not_colour : {"inherit", "currentColor", "hsl(0,0%,0%)", "#abcd", "chartreuse", ""})
    EXPECT_FALSE(normalize_color(not_colour)) << not_colour;
}

TEST(DarkMail, LightBackgrounds) {
  // Light means white or see-through: alpha 0 passes whatever the other channels say, but alpha
  // 0.5 does not. Near-white #eeeeee already fails, and an image or gradient fails even with white
  // stops.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"#fff", true},
      {"white", true},
      {"transparent !important", true},
      {"", true},
      {"#ffffffff", true},
      {"rgb(255,255,255)", true},
      {"rgba(255,255,255,1)", true},
      {"rgba(10,20,30,0)", true},
      {"#fff none", true},
      {"rgb(255, 255, 255)", false},
      // An opaque colour is never transparent, whatever its last channel.
      {"rgb(200,0,0)", false},
      {"rgba(200,0,0,0.5)", false},
      {"#eeeeee", false},
      {"url(a.png)", false},
      {"linear-gradient(#fff,#fff)", false},
  };
  for (const auto& [value, light] : cases) EXPECT_EQ(is_light_background(value), light) << value;
}

TEST(DarkMail, WhichMessagesAreAdapted) {
  // One background that is not light rules a mail out, and so does a fifth distinct text colour:
  // #111 to #444 pass, adding #555 fails. The font attribute counts along with the styles. Colours
  // are compared by value, so the three spellings of black do not count as three. Raw strings
  // containing a parenthesis followed by a quote need the x delimiter, or they would end early.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<p>plain</p>", true},
      {R"(<table><td bgcolor="#ffffff">x</td></table>)", true},
      {R"(<td bgcolor="">x</td>)", true},
      {R"(<div style="background:transparent">x</div>)", true},
      {R"(<table bgcolor="#eeeeee"><td>x</td></table>)", false},
      {R"(<div style="background-color:#f5f5f5">x</div>)", false},
      {R"(<style>body{background:url(x.png)}</style>)", false},
      {R"x(<div style="background-image:linear-gradient(red,blue)">x</div>)x", false},
      {R"(<body background="paper.jpg">x</body>)", false},
      {R"x(<div style="background:rgb(200,0,0)">x</div>)x", false},
      {R"(<p style="color:#111">a</p><p style="color:#222">b</p><p style="color:#333">c</p><font color="#444">d</font>)",
       true},
      {R"(<p style="color:#111">a</p><p style="color:#222">b</p><p style="color:#333">c</p><font color="#444">d</font>)"
       R"(<p style="color:#555">e</p>)",
       false},
      {R"(<p style="color:black">a</p><p style="color:#000">b</p><p style="color:#000000!important">c</p>)"
       R"(<p style="color:inherit">d</p><p style="color:#111">e</p><p style="color:#222">f</p><p style="color:#333">g</p>)",
       true},
  };
  for (const auto& [html, adapted] : cases) {
    auto r = dark_mail_css(html, kDark);
    EXPECT_EQ(r.adaptable, adapted) << html;
    EXPECT_EQ(r.applied, adapted) << html;
    // Even a mail that declares no colour must differ, because the style block is inserted anyway.
    EXPECT_EQ(r.html != html, adapted) << html;
  }
}

TEST(DarkMail, NothingChangesWhenAdaptationIsOff) {
  const std::string html = "<p style=\"color:#333\">x</p>";
  struct Case {
    std::optional<std::string> html;
    DarkInputs in;
  };
  // In order: the first flag off, the second flag on, no html at all, and html of whitespace only.
  for (const auto& c : std::vector<Case>{{html, {false, false, false}},
                                         {html, {true, true, false}},
                                         {std::nullopt, kDark},
                                         {std::string(" \n\t "), kDark}}) {
    auto r = dark_mail_css(c.html, c.in);
    EXPECT_FALSE(r.adaptable);
    EXPECT_FALSE(r.applied);
    // A missing body becomes an empty string, while whitespace is handed back exactly as it came.
    EXPECT_EQ(r.html, c.html.value_or(""));
  }
  auto original = dark_mail_css(html, {true, false, true});
  EXPECT_TRUE(original.adaptable);
  EXPECT_FALSE(original.applied);
  EXPECT_EQ(original.html, html);
}

TEST(DarkMail, RewritesDeclaredColours) {
  // The priority survives the rewrite, but the space before it is dropped.
  EXPECT_EQ(recolor_css_text("p{color:#333 !important}"), "p{color:#f4f1ea!important}");
  EXPECT_EQ(recolor_css_text("a{color:#999}"), "a{color:#999}");
  // Names that merely end in "color" must stay untouched.
  EXPECT_EQ(recolor_css_text("a{background-color:#333;border-color:#333}"), "a{background-color:#333;border-color:#333}");

  // Quoting, or the lack of it, is kept, as is a value that needs no change. The property name
  // comes out in lower case, and the link attribute is left alone where text is rewritten.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(<p style="COLOR: red">x</p>)", R"(<p style="color: #ff2929">x</p>)"},
      {R"(<p style='color:#999'>x</p>)", R"(<p style='color:#999'>x</p>)"},
      {R"(<font color=red>x</font>)", R"(<font color=#ff2929>x</font>)"},
      {R"(<font color='#0000ff'>x</font>)", R"(<font color='#7a7aff'>x</font>)"},
      {R"(<body text="#000000" link="#0000ee">x</body>)", R"(<body text="#f4f1ea" link="#0000ee">x</body>)"},
      {R"(<style>p { color:#333 }</style>)", R"(<style>p { color:#f4f1ea}</style>)"},
  };
  for (const auto& [in, want] : cases) {
    auto r = dark_mail_css(in, kDark);
    ASSERT_TRUE(r.applied) << in;
    const auto at = r.html.find(kStyleOpen);
    ASSERT_EQ(at, 0U) << r.html;
    // The first closing tag belongs to the inserted block, as that was just found at 0; the last
    // case has a style block of its own further on. 8 is the length of the closing tag.
    const auto end = r.html.find("</style>") + 8;
    EXPECT_EQ(r.html.substr(end), want);
  }
}

TEST(DarkMail, DarkStyleGoesAfterHeadHtmlOrDoctype) {
  // The second string is all that must precede the inserted block: for the first case 12
  // characters, so the block starts at 12. Empty means the very start.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html><head><title>t</title></head><body>x</body></html>", "<html><head>"},
      {"<html lang=fr><body>x</body></html>", "<html lang=fr>"},
      {"  <!DOCTYPE html><p>x</p>", "  <!DOCTYPE html>"},
      {"<p>x</p>", ""},
  };
  for (const auto& [html, before] : cases) {
    auto r = dark_mail_css(html, kDark);
    EXPECT_EQ(r.html.find(kStyleOpen), before.size()) << html;
    EXPECT_EQ(r.html.substr(0, before.size()), before);
  }
  auto r = dark_mail_css("<p>x</p>", kDark);
  EXPECT_NE(r.html.find("html,body{background:#131c2e!important;color:#f4f1ea!important}"), std::string::npos);
  EXPECT_NE(r.html.find(".kv-fwd-k{color:#b7becd!important}</style>"), std::string::npos);
}

TEST(DarkMail, PropertyValuesAreFoundOnlyAsWholeNames) {
  // "color" is also the tail of "background-color", so a plain substring search would return #fff
  // for it too. Values keep their priority text.
  const std::string html = R"(<style>a{color:red;background-color:#fff}</style><p style="color: blue !important">x</p>)";
  EXPECT_EQ(css_property_values(html, "color"), (std::vector<std::string>{"red", "blue !important"}));
  EXPECT_EQ(css_property_values(html, "background-color"), (std::vector<std::string>{"#fff"}));
}

}  // namespace
