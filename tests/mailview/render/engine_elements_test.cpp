// The page's elements remember the inherited properties they were asked
// for: a page built with them must lay out, style and restyle exactly as one
// built from the engine's own elements.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "mailview/render/container.h"
#include "mailview/render/engine_elements.h"
#include "mailview/render/master_css.h"

namespace kelv::mailview::render {
namespace {

// Inheritance at every depth: properties set far up and overridden below,
// the `inherit` keyword, transformed text, numbered and nested lists, legacy
// tags the engine has classes for, tables, and rules that apply on hover.
const char* const kPage = R"html(<!DOCTYPE html><html><head><style>
.up { text-transform: uppercase } .cap span { text-transform: capitalize }
a:hover { color: #c00 } a:hover span { text-transform: lowercase; white-space: pre }
li:first-child { color: green } ul li + li { font-weight: bold }
.vis { visibility: hidden } .vis span { visibility: visible }
.lh { line-height: 2 } .lh p { line-height: 12px } .ws { white-space: pre }
</style></head><body style="font: italic 15px/1.4 Georgia, serif; color: #223; text-align: right">
<div class="up">upper <span>inside <b>bold <i>deep</i></b></span> text</div>
<div class="cap"><span>capital words</span> and not</div>
<div style="text-align: center">centred <div>inner <table><tr><td>cell <font color=red size=5>font</font></td></tr></table></div></div>
<ul style="list-style-type: square"><li>one<li>two<ul><li>sub<ol start=3><li>deep<li>deeper</ol></ul></ul>
<p>a <a href="https://example.org/">link <span>Span Inside</span> here</a> after</p>
<div class="vis">hidden <span>shown</span></div>
<div class="lh">tall<p>fixed<br>lines</p></div>
<div class="ws">  kept   spaces <span style="white-space: inherit; color: inherit">  inherited  </span></div>
<table border=1 style="border-collapse: collapse; cursor: pointer"><tr><th>head<td align=left>cell<img width=20 height=10 alt=x></table>
<pre>pre <b>bold</b></pre><h2>heading <small>small</small></h2><blockquote>quote <em>em</em></blockquote>
<div style="padding-left: 7px; border-top: 2px solid red; width: 300px; --gap: 9px"><p style="padding-left: inherit;
 border-top-width: INHERIT; width: inherit; margin-left: var(--gap)">inherit <span style="color: var(--gap)">own</span></p></div>
<table width=300 cellpadding=4 bgcolor=#eef><tr><td valign=top width=40%><font face=Georgia size=2>legacy</font></td></tr></table>
</body></html>)html";

const char* const kInherited[] = {"color", "font-family", "font-size", "font-style", "font-weight", "text-transform",
                                  "white-space", "visibility", "line-height", "text-align", "list-style-type",
                                  "cursor", "border-collapse", "vertical-align", "text-indent"};

// Properties that are not inherited, asked of the element alone (the
// engine climbs only for `inherit`), and a custom property.
const char* const kOwn[] = {"display", "width", "height", "padding-left", "padding-top", "margin-left", "margin-top",
                            "border-top-width", "border-top-style", "border-top-color", "background-color", "float",
                            "position", "text-decoration", "--gap"};

struct Built {
  std::shared_ptr<litehtml::context> context;
  std::unique_ptr<MailContainer> container;
  litehtml::document::ptr document;
};

Built build(bool remember, const char* page = kPage, const char* css = kMasterCss) {
  Built b;
  b.context = std::make_shared<litehtml::context>();
  b.context->load_master_stylesheet(css);
  b.container = std::make_unique<MailContainer>(std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>());
  b.container->remember_inherited_styles(remember);
  // The styles are compared: the engine's own elements lay out without
  // what a browser adds to it.
  b.container->lay_out_as_browser(false);
  b.container->set_viewport(view_viewport(600, 1));
  b.container->begin_page();
  b.document = litehtml::document::createFromUTF8(page, b.container.get(), b.context.get());
  b.document->render(600);
  return b;
}

void collect(const litehtml::element::ptr& el, std::vector<litehtml::element::ptr>& out) {
  out.push_back(el);
  for (std::size_t i = 0; i < el->get_children_count(); ++i) collect(el->get_child(static_cast<int>(i)), out);
}

std::vector<litehtml::element::ptr> elements(const Built& b) {
  std::vector<litehtml::element::ptr> out;
  collect(b.document->root(), out);
  return out;
}

// What an element shows: its box and the inherited values it answers.
std::string describe(const litehtml::element::ptr& el) {
  const litehtml::position& p = el->get_position();
  std::string s = std::string(el->get_tagName() ? el->get_tagName() : "") + " " + std::to_string(p.x) + "," +
                  std::to_string(p.y) + " " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                  " font " + std::to_string(el->get_font_size());
  for (const char* name : kInherited) {
    const char* v = el->get_style_property(name, true, "(none)");
    s += std::string(" ") + name + "=" + (v ? v : "(null)");
  }
  for (const char* name : kOwn) {
    const char* v = el->get_style_property(name, false, "(none)");
    s += std::string(" ") + name + "=" + (v ? v : "(null)");
    // Asked again, with another default: the answer is the element's, not
    // what was remembered of the first default.
    const char* again = el->get_style_property(name, false, nullptr);
    s += std::string("/") + (again ? again : "(null)");
  }
  litehtml::tstring text;
  el->get_text(text);
  return s + " text=" + text;
}

void expect_same_pages(const Built& plain, const Built& remembered, const std::string& when) {
  const auto a = elements(plain), b = elements(remembered);
  ASSERT_EQ(a.size(), b.size()) << when;
  ASSERT_EQ(plain.document->height(), remembered.document->height()) << when;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(describe(a[i]), describe(b[i])) << when << ", element " << i;
  }
}

TEST(EngineElements, PagesStyleAndRestyleAsWithTheEnginesOwnElements) {
  const Built plain = build(false);
  const Built remembered = build(true);
  expect_same_pages(plain, remembered, "built");

  // Each element made here extends the class the engine makes for its tag.
  const auto a = elements(plain), b = elements(remembered);
  std::size_t ours = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (const std::type_info* cls = engine_class_of(*b[i])) {
      ++ours;
      const auto& element = *a[i];
      EXPECT_TRUE(*cls == typeid(element)) << a[i]->get_tagName() << ": " << cls->name() << " vs "
                                           << typeid(element).name();
    }
  }
  EXPECT_GT(ours, a.size() / 4);

  // A pointer over the link restyles it and its span; then it leaves.
  for (const auto* built : {&plain, &remembered}) {
    litehtml::position::vector redraw;
    const auto link = built->document->root()->select_one("a");
    ASSERT_TRUE(link);
    const litehtml::position p = link->get_child(0)->get_placement();
    built->document->on_mouse_over(p.x + 2, p.y + 2, p.x + 2, p.y + 2, redraw);
    built->document->render(600);
  }
  expect_same_pages(plain, remembered, "hovered");
  EXPECT_STREQ(remembered.document->root()->select_one("a")->get_style_property("color", true, ""), "#c00");
  EXPECT_STREQ(remembered.document->root()->select_one("a span")->get_style_property("white-space", true, "normal"), "pre");
  for (const auto* built : {&plain, &remembered}) {
    litehtml::position::vector redraw;
    built->document->on_mouse_over(590, 590, 590, 590, redraw);
    built->document->render(600);
  }
  expect_same_pages(plain, remembered, "left");
  EXPECT_STREQ(remembered.document->root()->select_one("a span")->get_style_property("white-space", true, "normal"),
               "normal");
}

// An element's declarations, read from the engine's private map (a pointer
// to the member named in an explicit instantiation, where access is not
// checked): every name with its value and whether it is important.
using PropertyMap = litehtml::props_map litehtml::style::*;
using StyleMember = litehtml::style litehtml::html_tag::*;
PropertyMap property_map();
StyleMember style_member();
template <PropertyMap M, StyleMember S>
struct Access {
  friend PropertyMap property_map() { return M; }
  friend StyleMember style_member() { return S; }
};
template struct Access<&litehtml::style::m_properties, &litehtml::html_tag::m_style>;

std::string declarations(const litehtml::element::ptr& el) {
  const auto* tag = dynamic_cast<const litehtml::html_tag*>(el.get());
  if (!tag) return "";
  std::string out;
  for (const auto& [name, value] : tag->*style_member().*property_map()) {
    out += name + ":" + value.m_value + (value.m_important ? "!important" : "") + ";";
  }
  return out;
}

void expect_same_declarations(const Built& plain, const Built& remembered, const std::string& when) {
  const auto a = elements(plain), b = elements(remembered);
  ASSERT_EQ(a.size(), b.size()) << when;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(declarations(a[i]), declarations(b[i]))
        << when << ", element " << i << " <" << a[i]->get_tagName() << ">";
  }
}

// The style texts are read once per container and their declarations added
// to each element: what each element holds is what the engine's own reading
// gives, in its order of precedence (the legacy attributes, the default
// sheet, the page's rules, the style attribute; important ones kept),
// with the rules' base address, for texts met again on other elements and
// after a restyle.
TEST(EngineElements, ElementsHoldTheDeclarationsTheEngineReads) {
  const std::string image = "url(data:image/png;base64,iVBORw0KGgo=)";
  const std::string styles =
      "<html><head><style>\n"
      "p { color: red !important; padding: 1px 2px } p.keep { color: green }\n"
      ".bg { background: " + image + " no-repeat; border: 1px solid blue } .img { background-image: " + image + " }\n"
      ".ws { white-space: bogus; font: italic bold 12px/1.5 Georgia, serif }\n"
      "a:hover { color: #c00 !important; text-decoration: none } a:hover span { padding: 3px }\n"
      "</style></head><body style=\"color: #333\">"
      "<p style=\"color: blue; padding-left: 5px !important\">one</p>"
      "<p style=\"color: blue; padding-left: 5px !important\">two</p>"
      "<p class=keep style=\"color: blue !important; PADDING-LEFT: 7px\">kept</p>"
      "<div class=bg style=\"background: " + image + " no-repeat; border-top: 2px dashed red\">bg</div>"
      "<div style=\"background-image: " + image + "\">own image</div><div class=img>rule's image</div>"
      "<span class=ws style=\"white-space: nowrap; white-space: bogus\">ws</span>"
      "<div style=\"--gap: 4px\"><p style=\"margin-left: var(--gap)\">var</p>"
      "<p style=\"margin-left: var(--gap)\">var again</p></div>"
      "<p style=\"margin: 1px 2px 3px; margin: 4px; margin-left: 9px !important; margin-left: 1px\">order</p>"
      "<table cellpadding=3 bgcolor=#eee border=1><tr><td bgcolor=red style=\"background-color: green\">cell"
      "<td valign=top width=40 style=\"vertical-align: bottom !important\">cell</table>"
      "<font face=Georgia size=2 color=red style=\"font-size: 20px\">font</font>"
      "<p><a href=\"https://example.org/\" style=\"color: blue\">link <span style=\"color: inherit\">in</span></a></p>"
      "</body></html>";
  // More style texts than are kept: the rest are read for each element.
  std::string many = "<div>";
  for (int i = 0; i < 4200; ++i) many += "<span style=\"padding-left: " + std::to_string(i) + "px\">s</span>";
  many += "</div>";
  for (const std::string& page : {styles, many}) {
    const Built plain = build(false, page.c_str());
    const Built remembered = build(true, page.c_str());
    expect_same_declarations(plain, remembered, page.substr(0, 40) + ": built");
    expect_same_pages(plain, remembered, page.substr(0, 40) + ": built");
  }
  // The declarations are the same after the pointer restyles the link.
  const Built plain = build(false, styles.c_str());
  const Built remembered = build(true, styles.c_str());
  for (const auto* built : {&plain, &remembered}) {
    litehtml::position::vector redraw;
    const auto link = built->document->root()->select_one("a");
    ASSERT_TRUE(link);
    const litehtml::position p = link->get_child(0)->get_placement();
    built->document->on_mouse_over(p.x + 2, p.y + 2, p.x + 2, p.y + 2, redraw);
    built->document->render(600);
  }
  expect_same_declarations(plain, remembered, "hovered");
  EXPECT_STREQ(remembered.document->root()->select_one("a")->get_style_property("color", true, ""), "#c00");
  EXPECT_STREQ(remembered.document->root()->select_one("p.keep")->get_style_property("color", true, ""), "blue");
}

// The host splits a text into words and spaces: ASCII spaces one by one,
// as the engine's own split does; inside a run without them, the words end
// where a browser may break a line, which for Chinese and Japanese text is
// between most characters (the engine cuts at ideographs only, so that a
// full stop could begin a line and a run of kana could not break).
TEST(EngineElements, TextIsSplitWhereLinesMayBreak) {
  MailContainer host(std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>());
  // Ours, or with `engine` the engine's own, reached through its base class.
  auto split = [&host](const char* text, bool engine) {
    std::vector<std::string> out;
    auto word = [&out](const char* w) { out.push_back(std::string("w:") + w); };
    auto space = [&out](const char* s) { out.push_back(std::string("s:") + s); };
    if (engine) {
      host.litehtml::document_container::split_text(text, word, space);
    } else {
      host.split_text(text, word, space);
    }
    return out;
  };
  // Text without characters from U+3000 on is split as the engine splits it.
  const char* const texts[] = {
      "",
      "word",
      "Lorem ipsum dolor",
      "  two  spaces  ",
      "tab\tline\nreturn\rfeed\fend",
      "caf\u00e9 na\u00efve \u00e0 l'\u0153uvre",
      "no\u00a0break\u2003em dash",
      "\u0627\u0644\u0639\u0631\u0628\u064a\u0629 \u05e2\u05d1\u05e8\u05d9\u05ea",
      " ",
      "\n\n",
  };
  for (const char* text : texts) EXPECT_EQ(split(text, false), split(text, true)) << text;
  // Where lines may break without a space, the words end where a browser
  // may break the line: between ideographs and between kana, after an
  // ideographic space, beside an emoji; never before a closing mark (the
  // full stop and the exclamation of full width stay with the character
  // before them) nor after an opening one.
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"\u4e00\u4e8c\u4e09 and \u9fcc\u9fcd",
       {"w:\u4e00", "w:\u4e8c", "w:\u4e09", "s: ", "w:and", "s: ", "w:\u9fcc", "w:\u9fcd"}},
      {"\u3053\u3093\u306b\u3061\u306f", {"w:\u3053", "w:\u3093", "w:\u306b", "w:\u3061", "w:\u306f"}},
      {"\u65b0\u54c1\u3002\u8c22\u8c22\uff01", {"w:\u65b0", "w:\u54c1\u3002", "w:\u8c22", "w:\u8c22\uff01"}},
      {"\u300c\u4e00\u300d\u4e8c", {"w:\u300c\u4e00\u300d", "w:\u4e8c"}},
      {"em\u3000ideographic", {"w:em\u3000", "w:ideographic"}},
      {"mixed\u65e5\u672ctext", {"w:mixed", "w:\u65e5", "w:\u672c", "w:text"}},
      {"\U0001F389\u4e00", {"w:\U0001F389", "w:\u4e00"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, false), c.want) << c.text;
}

// The default style sheet cut to a page's tags keeps the rules for those
// tags (and for the elements the parser adds by itself), in their order.
TEST(DefaultStyleSheet, KeepsTheRulesForThePagesTags) {
  struct Case {
    const char* html;
    std::vector<std::string> kept, left_out;
  };
  const Case cases[] = {
      {"<p>text</p>", {"html {", "body {", "p {", "tbody {", "tr {", "img {"}, {"ul ul", "h1 {", "li {", "a:link"}},
      {"<UL><Li>one</UL>", {"li {", "ul {", "ul ul, ol ul {"}, {"ol ol", "dl {", "ul, menu"}},
      {"<a href=x>link</a>", {"a:link, a:visited, a {"}, {"p {"}},
      {"<td>cell", {"td {", "tr {", "tbody {"}, {"th {", "td, th", "caption {"}},
      {"<h2>title</h2><b>bold", {"h2 {", "b {"}, {"h1 {", "i, em", "b, strong"}},
  };
  for (const Case& c : cases) {
    // Each rule stands on its own line.
    const std::string css = "\n" + master_css_for(c.html);
    for (const std::string& k : c.kept) EXPECT_NE(css.find("\n" + k), std::string::npos) << c.html << ": " << k;
    for (const std::string& k : c.left_out) EXPECT_EQ(css.find("\n" + k), std::string::npos) << c.html << ": " << k;
  }
  // Nothing new: every rule kept is a rule of the whole sheet, in the same order.
  const std::string all = kMasterCss;
  std::size_t at = 0;
  const std::string cut = master_css_for(kPage);
  for (std::size_t from = 0; from < cut.size();) {
    const std::size_t end = cut.find('}', from);
    const std::string body = cut.substr(cut.find('{', from), end - cut.find('{', from) + 1);
    const std::size_t found = all.find(body, at);
    ASSERT_NE(found, std::string::npos) << body;
    at = found + body.size();
    from = end + 2;
  }
}

// The thread keeps the sheets it parsed by their cut: two pages share a
// cut exactly when the sheet keeps the same rules for them, whatever else
// their tags are.
TEST(DefaultStyleSheet, PagesShareACutWhenTheSheetKeepsTheSameRules) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"<p>one</p>", "<P>two<x-widget>three</x-widget>", true},
      {"<p>one", "<p>one<blockquotelongerthananytag>", true},
      {"", "<html><head></head><body><tbody><tr><colgroup><img>", true},
      {"<p>one", "<p>one<ul>", false},
      {"<td>cell", "<th>cell", false},
      {"<b>bold", "<strong>bold", false},
      {"<h1>title", "<h1 class=x>title</h1><h2>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(master_cut_for(c.a) == master_cut_for(c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(master_css_for(c.a) == master_css_for(c.b), c.same) << c.a << " | " << c.b;
  }
}

// Pages built with the cut sheet show the same as with the whole one.
TEST(DefaultStyleSheet, PagesShowTheSameWithTheCutSheet) {
  const std::string lists = "<ol><li>one<li>two<ol type=a><li>inner</ol></ol><dl><dt>t<dd>d</dl><hr><center>c</center>"
                            "<pre>p</pre><sub>s</sub><table><caption>c</caption><tr><th>h<td>d</table><img width=4>";
  for (const std::string& page : {std::string(kPage), lists}) {
    const std::string cut = master_css_for(page);
    EXPECT_LT(cut.size(), std::string(kMasterCss).size());
    const Built whole = build(true, page.c_str());
    const Built trimmed = build(true, page.c_str(), cut.c_str());
    expect_same_pages(whole, trimmed, page.substr(0, 40));
  }
}

}  // namespace
}  // namespace kelv::mailview::render
