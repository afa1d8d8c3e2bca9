/*
 * Runs the conversion of legacy presentational HTML attributes into inline CSS and compares the
 * result as text. The value helpers for font size, colour and length, and the doctype check, are
 * tested alone first. The conversion is then run over whole documents through one helper, which
 * parses, converts and serialises the body's content. The last test looks at what that
 * serialisation cannot show, the body's own style and the number of elements changed, and at the
 * environment switch.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "mailview/page/legacy.h"

namespace kelv::mailview::page {
namespace {

// The body of `html` after the conversion, serialised.
std::string converted(const std::string& html, std::size_t* count = nullptr) {
  auto doc = dom::Document::parse(html);
  // The flag comes from the source text, not from the parsed tree, so a case chooses its mode just
  // by starting with a doctype or not.
  const std::size_t n = convert_legacy_attributes(doc, lacks_doctype(html));
  if (count) *count = n;
  // Only the body's children are serialised, so a style put on the body element itself never shows
  // in the result.
  for (auto c : doc.children(doc.html_element()))
    if (doc.is(c, "body")) return doc.serialize_children(c);
  return {};
}

TEST(LegacyAttributes, ValueNormalisations) {
  struct Size {
    const char* in;
    // Null means the value must be refused, not clamped.
    const char* out;
  } sizes[] = {{"1", "x-small"}, {"3", "medium"},      {"+2", "x-large"}, {"-1", "small"},
               {"0", "x-small"}, {"-5", "x-small"},    {"9", "xxx-large"}, {"+-2", "x-small"},
               {"word", nullptr}, {"+", nullptr},     {"99999999999", nullptr}, {"+2147483647", "xxx-large"},
               {"--2147483647", "xxx-large"}, {"-2147483647", "x-small"}};
  // Signed values count from 3 and the sum is clamped to 1 through 7: "+2" gives 5, x-large, and
  // "-5" gives -2, raised to 1, x-small. A second sign belongs to the number, so "+-2" is 3 - 2 =
  // 1. The values near 2147483647 check that adding 3 clamps instead of overflowing; "99999999999"
  // does not fit an int and is refused.
  for (const auto& s : sizes) {
    const auto got = legacy_font_size(s.in);
    if (s.out) EXPECT_EQ(got, s.out) << s.in;
    else EXPECT_FALSE(got) << s.in;
  }
  // Three or six hex digits gain a "#", even when they spell a word, as "bad" does. Four digits,
  // names and functions pass unchanged.
  for (auto [in, out] : {std::pair{"abc", "#abc"}, {"bad", "#bad"}, {"ff0000", "#ff0000"}, {"red", "red"},
                         {"#ff0000", "#ff0000"}, {"abcd", "abcd"}, {"rgb(0,0,0)", "rgb(0,0,0)"}}) {
    EXPECT_EQ(normalize_legacy_color(in), out);
  }
  EXPECT_EQ(normalize_legacy_length("5"), "5px");
  EXPECT_EQ(normalize_legacy_length("5.5"), "5.5px");
  EXPECT_EQ(normalize_legacy_length("5%"), "5%");
  EXPECT_TRUE(lacks_doctype("<html>"));
  // A doctype cut short counts as lacking.
  EXPECT_TRUE(lacks_doctype("<!doc"));
  // A byte order mark, a space and a no-break space before the doctype are skipped, and its letter
  // case does not matter.
  EXPECT_FALSE(lacks_doctype("\xEF\xBB\xBF \xC2\xA0<!DocType html><p>"));
}

TEST(LegacyAttributes, ConversionTable) {
  struct Case {
    const char* in;
    // The parser's own changes show here too, such as the added tbody and the quoted values. The
    // old attributes stay, and new declarations go in front of an existing style, so the message's
    // own declaration wins a conflict: nowrap with "color:red" gives
    // "white-space:nowrap;color:red".
    const char* out;
  } cases[] = {
      {"<font color=abc face=Arial size=+2>x</font>",
       "<font color=\"abc\" face=\"Arial\" size=\"+2\" style=\"color:#abc;font-family:Arial;font-size:x-large\">x</font>"},
      {"<table cellspacing=0><tr><td>x</td></tr></table>",
       "<table cellspacing=\"0\" style=\"border-spacing:0px\"><tbody><tr><td>x</td></tr></tbody></table>"},
      {"<table cellspacing=0px></table>",
       "<table cellspacing=\"0px\" style=\"border-spacing:0px\"></table>"},
      {"<table cellspacing=2></table>", "<table cellspacing=\"2\" style=\"border-spacing:2px\"></table>"},
      {"<table border=2><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>",
       "<table border=\"2\" style=\"border:2px outset gray\"><tbody><tr><td style=\"border:1px inset gray\">a"
       "<table><tbody><tr><td>b</td></tr></tbody></table></td></tr></tbody></table>"},
      {"<table border=1 bordercolor=00ff00><tr><td>a</td></tr></table>",
       "<table border=\"1\" bordercolor=\"00ff00\" style=\"border:1px outset #00ff00\"><tbody><tr>"
       "<td style=\"border:1px inset #00ff00\">a</td></tr></tbody></table>"},
      {"<table border=1px><tr><td>a</td></tr></table><table border><tr><td>b</td></tr></table>",
       "<table border=\"1px\"><tbody><tr><td>a</td></tr></tbody></table><table border=\"\"><tbody><tr><td>b</td></tr></tbody></table>"},
      {"<table cellpadding=5%><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>",
       "<table cellpadding=\"5%\"><tbody><tr><td style=\"padding:5%\">a<table><tbody><tr><td>b</td></tr></tbody></table>"
       "</td></tr></tbody></table>"},
      {"<table><tr valign=TOP><td>a</td><td valign=Bottom>b</td></tr></table>",
       "<table><tbody><tr valign=\"TOP\"><td style=\"vertical-align:top\">a</td><td valign=\"Bottom\" "
       "style=\"vertical-align:bottom\">b</td></tr></tbody></table>"},
      {"<table><tr><td nowrap style='color:red'>a</td><td nowrap style='  '>b</td></tr></table>",
       "<table><tbody><tr><td nowrap=\"\" style=\"white-space:nowrap;color:red\">a</td><td nowrap=\"\" "
       "style=\"white-space:nowrap\">b</td></tr></tbody></table>"},
      {"<div background=\"it's.png\" style=\"color:red\">x</div>",
       "<div background=\"it's.png\" style=\"background-image:url('it%27s.png');color:red\">x</div>"},
      {"<table><tr><td><a href=x><img src=a.png></a></td><td><img src=b.png> word</td></tr></table>",
       "<table><tbody><tr><td style=\"line-height:0;font-size:0\"><a href=\"x\"><img src=\"a.png\"></a></td>"
       "<td><img src=\"b.png\"> word</td></tr></tbody></table>"},
      {"<p bgcolor=red align=center>left alone</p>", "<p bgcolor=\"red\" align=\"center\">left alone</p>"},
      // Alignment and sizes stay as they are, around tables too.
      {"<center><div align=center><table width=400 height=20 align=center><tr><td width=50% bgcolor=red>x</td>"
       "</tr></table></div></center>",
       "<center><div align=\"center\"><table width=\"400\" height=\"20\" align=\"center\"><tbody><tr>"
       "<td width=\"50%\" bgcolor=\"red\">x</td></tr></tbody></table></div></center>"},
      {"<table><tr><td><table width=100%><tr><td>x</td></tr></table></td></tr></table>",
       "<table><tbody><tr><td><table width=\"100%\"><tbody><tr><td>x</td></tr></tbody></table></td></tr></tbody>"
       "</table>"},
  };
  for (const auto& c : cases) EXPECT_EQ(converted(c.in), c.out) << c.in;
  // With a doctype, a cell holding only an image does not get the zero line height and font size
  // it gets in the table above.
  EXPECT_EQ(converted("<!DOCTYPE html><table><tr><td><img src=a.png></td></tr></table>"),
            "<table><tbody><tr><td><img src=\"a.png\"></td></tr></tbody></table>");
}

TEST(LegacyAttributes, BodyColoursAndCount) {
  std::size_t n = 0;
  // The body's bgcolor goes with its text colour: a light text meant for a
  // dark background must not stand on white.
  {
    auto doc = dom::Document::parse("<body text=ffffff bgcolor=000033 style=' margin:0 '>x</body>");
    // The count is of elements, not attributes: two attributes on the body give 1.
    EXPECT_EQ(convert_legacy_attributes(doc, true), 1u);
    const auto body = doc.children(doc.html_element()).back();
    EXPECT_EQ(doc.attr(body, "style"), "color:#ffffff;background-color:#000033;margin:0");
  }
  // The link colour is written on each anchor, while the text colour goes to the body, which only
  // the count reveals here.
  EXPECT_EQ(converted("<body text=333 link=00f><a href=x>l</a></body>", &n), "<a href=\"x\" style=\"color:#00f\">l</a>");
  EXPECT_EQ(n, 2u);  // body and a
  EXPECT_EQ(converted("<a href=x>no colour</a>", &n), "<a href=\"x\">no colour</a>");
  EXPECT_EQ(n, 0u);
  setenv("KELV_SANS_LEGACY", "", 1);
  // Both checks run in one process, so the variable has to be read at each call, not remembered
  // from the first.
  EXPECT_TRUE(legacy_conversion_disabled());
  unsetenv("KELV_SANS_LEGACY");
  EXPECT_FALSE(legacy_conversion_disabled());
}

}  // namespace
}  // namespace kelv::mailview::page
