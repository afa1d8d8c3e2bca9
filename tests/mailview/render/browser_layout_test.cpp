// What a browser's layout adds to the engine's (browser_layout.h and the
// passes before it), checked on the boxes of small pages at a 1,000-pixel
// view, against the places headless Chromium gives the same pages.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render_helpers.h"

namespace kelv::mailview::render {
namespace {

// An element's border box in the page's coordinates.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

std::optional<Box> find_box(const litehtml::element::ptr& el, std::string_view id, int x, int y) {
  const litehtml::position& p = el->get_position();
  const int ax = x + p.x, ay = y + p.y;
  if (const char* own = el->get_attr("id"); own && id == own)
    return Box{ax - el->padding_left() - el->border_left(), ay - el->padding_top() - el->border_top(),
               p.width + el->padding_left() + el->padding_right() + el->border_left() + el->border_right(),
               p.height + el->padding_top() + el->padding_bottom() + el->border_top() + el->border_bottom()};
  for (std::size_t i = 0; i < el->get_children_count(); ++i)
    if (auto b = find_box(el->get_child(static_cast<int>(i)), id, ax, ay)) return b;
  return std::nullopt;
}

// The words of an element, left to right, with their places.
struct Word {
  std::string text;
  int x, w;
};

void collect_words(const litehtml::element::ptr& el, int x, std::vector<Word>& out) {
  const litehtml::position& p = el->get_position();
  if (el->get_children_count() == 0) {
    litehtml::tstring t;
    el->get_text(t);
    if (!t.empty() && !el->is_white_space() && !el->skip()) out.push_back({t, x + p.x, p.width});
    return;
  }
  for (std::size_t i = 0; i < el->get_children_count(); ++i) collect_words(el->get_child(static_cast<int>(i)), x + p.x, out);
}

std::optional<litehtml::element::ptr> find_el(const litehtml::element::ptr& el, std::string_view id) {
  if (const char* own = el->get_attr("id"); own && id == own) return el;
  for (std::size_t i = 0; i < el->get_children_count(); ++i)
    if (auto f = find_el(el->get_child(static_cast<int>(i)), id)) return f;
  return std::nullopt;
}

std::vector<Word> words_of(RenderedMail& mail, std::string_view id) {
  std::vector<Word> out;
  auto el = find_el(mail.document->root(), id);
  if (!el) return out;
  // The words' places are relative to the element's parents.
  int x = 0;
  for (auto p = (*el)->parent(); p; p = p->parent()) x += p->get_position().x;
  collect_words(*el, x, out);
  std::sort(out.begin(), out.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
  return out;
}

// The number of lines the words of an element stand on.
std::size_t lines_of(RenderedMail& mail, std::string_view id) {
  std::vector<int> tops;
  auto walk = [&](auto& self, const litehtml::element::ptr& el, int y) -> void {
    const int at = y + el->get_position().y;
    if (el->get_children_count() == 0) {
      if (!el->is_white_space() && !el->skip() && std::find(tops.begin(), tops.end(), at) == tops.end()) tops.push_back(at);
      return;
    }
    for (std::size_t i = 0; i < el->get_children_count(); ++i) self(self, el->get_child(static_cast<int>(i)), at);
  };
  if (auto el = find_el(mail.document->root(), id)) walk(walk, *el, 0);
  return tops.size();
}

Box box(RenderedMail& mail, std::string_view id) {
  auto b = find_box(mail.document->root(), id, 0, 0);
  EXPECT_TRUE(b.has_value()) << id;
  return b.value_or(Box{});
}

constexpr const char* kStandards = "<!DOCTYPE html>";
// A white pixel, drawn at the size its element gives it.
constexpr const char* kPixel =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

TEST(BrowserLayout, FixedWidthTablesKeepTheirWidthAndCentre) {
  struct Case {
    const char* html;
    const char* id;
    Box want;  // x, w (y and h unchecked when 0)
  };
  const std::string filler = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                             "incididunt ut labore et dolore magna aliqua, ut enim ad minim veniam quis nostrud.";
  const std::string wrapper_open = "<body style='margin:0'><table width='100%' cellpadding='0' cellspacing='0'><tr><td align='center'>";
  const std::string wrapper_close = "</td></tr></table></body>";
  const std::vector<std::pair<std::string, Case>> cases = {
      // The usual newsletter: a 600-pixel column in a 100 % wrapper.
      {wrapper_open + "<table id='t' width='600' align='center' cellpadding='0' cellspacing='0'><tr><td>" + filler +
           filler + filler + "</td></tr></table>" + wrapper_close,
       {"", "t", {200, 0, 600, 0}}},
      // Centred by margin: auto in a cell without align.
      {"<body style='margin:0'><table width='100%' cellspacing='0' cellpadding='0'><tr><td><table id='t' "
       "style='width:600px;margin:0 auto' cellspacing='0'><tr><td>" + filler + filler + "</td></tr></table></td></tr></table></body>",
       {"", "t", {200, 0, 600, 0}}},
      // A 100 % table inside the 600-pixel one takes its 600 pixels.
      {wrapper_open + "<table width='600' align='center' cellpadding='0' cellspacing='0'><tr><td><table id='t' "
           "width='100%' cellspacing='0'><tr><td>" + filler + filler + filler + "</td><td>" + filler +
           "</td></tr></table></td></tr></table>" + wrapper_close,
       {"", "t", {200, 0, 600, 0}}},
      // In a right-to-left block, at its right (not when centred).
      {"<body style='margin:0'><div dir='rtl'><table id='t' width='300' cellspacing='0'><tr><td>x</td></tr></table></div></body>",
       {"", "t", {700, 0, 300, 0}}},
      {"<body style='margin:0'><div dir='rtl'><table id='t' width='300' align='center' cellspacing='0'><tr><td>x</td></tr>"
       "</table></div></body>",
       {"", "t", {350, 0, 300, 0}}},
      // Bounded by max-width.
      {"<body style='margin:0'><table id='t' width='100%' style='max-width:500px;margin:0 auto' cellspacing='0'><tr><td>" +
           filler + filler + "</td></tr></table></body>",
       {"", "t", {250, 0, 500, 0}}},
  };
  for (const auto& [html, c] : cases) {
    auto mail = test::build(html, 1000);
    const Box b = box(*mail, c.id);
    EXPECT_EQ(b.x, c.want.x) << html.substr(0, 160);
    EXPECT_EQ(b.w, c.want.w) << html.substr(0, 160);
    EXPECT_LE(document_width(*mail), 1000.0f);
  }
}

TEST(BrowserLayout, CollapsedBordersStandHalfInsideTheirTable) {
  // A table whose borders collapse (by a rule of the page, whatever its
  // cellspacing says) holds half of its side borders: its cells share the
  // rest. Chromium's places: 0.5 and 559 pixels, 1.5 and 297.
  // A right-to-left table starts from its right side.
  struct Case {
    const char* collapse;
    const char* dir;
    int border, width;
    int cells_left, cells_width;
  };
  const Case cases[] = {
      {"collapse", "ltr", 1, 560, 1, 559},
      {"collapse", "ltr", 3, 300, 2, 297},
      {"collapse", "rtl", 1, 560, 0, 559},
      {"separate", "ltr", 1, 560, 1, 558},
  };
  for (const Case& c : cases) {
    auto mail = test::build(std::string(kStandards) + "<html><head><style>table,td{border-collapse:" + c.collapse +
                                "}</style></head><body style='margin:0'><table dir='" + c.dir + "' width='" +
                                std::to_string(c.width) +
                                "' cellpadding='0' cellspacing='0' style='border:" + std::to_string(c.border) +
                                "px solid #ddd'><tr><td id='a'>x</td><td id='b'>y</td></tr></table></body></html>",
                            1000);
    const Box a = box(*mail, "a"), b = box(*mail, "b");
    const int left = std::min(a.x, b.x), right = std::max(a.x + a.w, b.x + b.w);
    EXPECT_EQ(left, c.cells_left) << c.collapse << " " << c.dir << " " << c.border;
    EXPECT_EQ(right - left, c.cells_width) << c.collapse << " " << c.dir << " " << c.border;
  }
}

TEST(BrowserLayout, LinesFollowTextAlignAndDirection) {
  const std::string text = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
                           "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.";
  // A justified paragraph: every line but the last ends at the right edge.
  {
    auto mail = test::build(std::string(kStandards) + "<body style='margin:0'><p id='p' style='width:300px;text-align:justify'>" +
                            text + "</p></body>", 1000);
    const auto words = words_of(*mail, "p");
    ASSERT_FALSE(words.empty());
    std::map<int, std::pair<int, int>> lines;  // top of line: first left, last right
    auto el = find_el(mail->document->root(), "p");
    std::vector<std::pair<int, Word>> placed;
    for (std::size_t i = 0; i < (*el)->get_children_count(); ++i) {
      auto w = (*el)->get_child(static_cast<int>(i));
      if (w->is_white_space() || w->skip()) continue;
      const auto& p = w->get_position();
      auto& l = lines.try_emplace(p.y, std::pair{p.x, p.x + p.width}).first->second;
      l.first = std::min(l.first, p.x);
      l.second = std::max(l.second, p.x + p.width);
    }
    ASSERT_GE(lines.size(), 3u);
    int justified = 0;
    for (auto it = lines.begin(); std::next(it) != lines.end(); ++it) {
      EXPECT_EQ(it->second.first, 0);
      EXPECT_GE(it->second.second, 299);
      ++justified;
    }
    EXPECT_LT(lines.rbegin()->second.second, 290);  // the last line is not stretched
    EXPECT_GE(justified, 2);
  }
  // Right to left: set at the right, the first word rightmost, the full
  // stop at the left of the last word's line.
  struct Dir {
    const char* html;
    bool first_rightmost;
    int right_edge;  // where the line ends (-1: anywhere short of the middle)
    int left_edge;   // where it starts at least
  };
  const Dir dirs[] = {
      {"<p id='p' dir='rtl'>שלום עולם ומלואו.</p>", true, 1000, 700},
      {"<div dir='rtl'><p id='p'>مرحبا بالعالم اليوم.</p></div>", true, 1000, 700},
      {"<p id='p' style='text-align:end'>end of the line</p>", false, 1000, 700},
      {"<p id='p' dir='rtl' style='text-align:start'>שלום עולם.</p>", true, 1000, 700},
      {"<p id='p' dir='rtl' style='text-align:left'>שלום עולם.</p>", true, -1, 0},
  };
  for (const auto& d : dirs) {
    auto mail = test::build(std::string(kStandards) + "<body style='margin:0'>" + d.html + "</body>", 1000);
    const auto words = words_of(*mail, "p");
    ASSERT_GE(words.size(), 2u) << d.html;
    if (d.right_edge < 0) {
      EXPECT_EQ(words.front().x, d.left_edge) << d.html;
      EXPECT_LT(words.back().x + words.back().w, 500) << d.html;
    } else {
      EXPECT_LE(words.back().x + words.back().w, d.right_edge) << d.html;
      EXPECT_GE(words.back().x + words.back().w, d.right_edge - 2) << d.html;
      EXPECT_GE(words.front().x, d.left_edge) << d.html;
    }
    // The words in the page's order: the first is the rightmost in a
    // right-to-left paragraph.
    auto el = find_el(mail->document->root(), "p");
    litehtml::tstring first;
    for (std::size_t i = 0; i < (*el)->get_children_count(); ++i) {
      if ((*el)->get_child(static_cast<int>(i))->is_white_space()) continue;
      (*el)->get_child(static_cast<int>(i))->get_text(first);
      break;
    }
    EXPECT_EQ(words.back().text == first, d.first_rightmost) << d.html;
  }
}

TEST(BrowserLayout, CellsTakeTheirHeightAndAlignTheirContent) {
  struct Case {
    const char* doctype;
    std::string cell;
    int height;  // of the cell's box
  };
  // As Chromium lays them out: in quirks mode a cell's height counts its
  // padding, and the default margins of a paragraph at its top and bottom
  // are dropped.
  const Case cases[] = {
      {"", "<td id='c' height='60' style='padding:10px'>x</td>", 60},
      {"", "<td id='c' style='height:60px;padding:10px'>x</td>", 60},
      {kStandards, "<td id='c' height='60' style='padding:10px'>x</td>", 80},
      {"", "<td id='c'><p>para</p></td>", 19},
      {kStandards, "<td id='c'><p>para</p></td>", 51},
      {"", "<td id='c'><p style='margin:10px 0'>para</p></td>", 39},
      // A line of images alone: in quirks mode as high as the images, in
      // the others with the room under the baseline of a line of text.
      {"", "<td id='c' style='padding:20px 30px'><img width='150' height='40' src='" + std::string(kPixel) + "'></td>", 80},
      {kStandards, "<td id='c' style='padding:20px 30px'><img width='150' height='40' src='" + std::string(kPixel) + "'></td>", 84},
      {"", "<td id='c'><a href='https://example.com/'><img width='32' height='32' src='" + std::string(kPixel) + "'></a> </td>", 32},
      {"", "<td id='c'><img width='32' height='32' src='" + std::string(kPixel) + "'> text</td>", 36},
  };
  for (const auto& c : cases) {
    auto mail = test::build(std::string(c.doctype) + "<body><table cellpadding='0' cellspacing='0'><tr>" + c.cell +
                            "</tr></table></body>", 1000);
    auto el = find_el(mail->document->root(), "c");
    ASSERT_TRUE(el) << c.cell;
    const Box b = box(*mail, "c");
    // The row's height: the cell's box with the margins collapsed into it.
    EXPECT_EQ(b.h + (*el)->margin_top() + (*el)->margin_bottom(), c.height) << c.doctype << c.cell;
  }
  // valign="middle" centres the line in the 60 pixels.
  auto mail = test::build("<body><table cellpadding='0' cellspacing='0'><tr><td id='c' height='60' valign='middle'>"
                          "<span id='s'>x</span></td></tr></table></body>", 1000);
  const auto words = words_of(*mail, "c");
  ASSERT_EQ(words.size(), 1u);
  const Box b = box(*mail, "c");
  EXPECT_EQ(b.h, 60);
  // One line of 19 pixels, 20 or 21 above it.
  int word_top = 0;
  auto el = find_el(mail->document->root(), "s");
  for (auto e = (*el)->get_child(0); e; e = e->parent()) word_top += e->get_position().y;
  EXPECT_NEAR(word_top - b.y, 20, 1);
}

TEST(BrowserLayout, LinesWithoutTextOfTheirBlockAreAsHighAsWhatTheyHoldInQuirksMode) {
  // Without a doctype or with an old one a line is as high as the block's
  // line height only when text of the block itself shows on it, or when it
  // holds a break alone; else as high as what it holds (a reference in
  // small letters under an item of a receipt, a button). The heights of
  // the cells are Chromium's.
  constexpr const char* kLimitedQuirks =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
  const std::string receipt =
      "<td id='c' style='font-size:14px'>words here<br><span style='font-size:12px'>R&eacute;f. 1234</span></td>";
  const std::string button =
      "<td id='c'><a href='https://example.com/' style='display:inline-block;padding:10px;font-size:16px'>Go</a></td>";
  struct Case {
    const char* doctype;
    std::string cell;
    int height;
  };
  const Case cases[] = {
      {"", receipt, 30},
      {kLimitedQuirks, receipt, 30},
      {kStandards, receipt, 32},
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'>small</span></td>", 11},
      // Spaces the line drops do not count; one between two spans is text
      // of the cell.
      {"", "<td id='c' style='font-size:20px'>\n<span style='font-size:10px'>small</span>\n</td>", 11},
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'>small</span> <span style='font-size:10px'>words</span></td>", 24},
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'>text</span>, <span style='font-size:10px'>words</span></td>", 24},
      {"", button, 39},
      {kStandards, button, 39},
      // A break beside something else adds nothing; alone on its line it
      // gives the line its own line height.
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'>a</span><br><span style='font-size:10px'>b</span></td>", 22},
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'>a</span><br><br><span style='font-size:10px'>b</span></td>", 46},
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'>a<br><br>b</span></td>", 33},
      {"", "<td id='c' style='font-size:20px'><span style='font-size:10px'><br></span></td>", 11},
      {"", "<td id='c' style='font-size:20px'><br></td>", 24},
  };
  for (const auto& c : cases) {
    auto mail = test::build(std::string(c.doctype) + "<body><table cellpadding='0' cellspacing='0'><tr>" + c.cell +
                            "</tr></table></body>", 1000);
    EXPECT_EQ(box(*mail, "c").h, c.height) << c.doctype << c.cell;
  }
  // A block of the body follows the same rule.
  auto mail = test::build("<body><div id='c' style='font-size:20px'><span style='font-size:10px'>a div</span></div></body>", 1000);
  EXPECT_EQ(box(*mail, "c").h, 11);
}

TEST(BrowserLayout, ZoomTabSizeLetterSpacingAndMark) {
  auto width_of = [](const std::string& html, const char* id) {
    auto mail = test::build(std::string(kStandards) + "<body style='margin:0'>" + html + "</body>", 1000);
    const auto words = words_of(*mail, id);
    return words.empty() ? 0 : words.back().x + words.back().w - words.front().x;
  };
  const std::string word = "<span id='w' style='font-size:20px'>mmmm</span>";
  const int plain = width_of(word, "w");
  ASSERT_GT(plain, 40);
  EXPECT_NEAR(width_of("<div style='zoom:2'>" + word + "</div>", "w"), 2 * plain, 2);
  EXPECT_NEAR(width_of("<div style='zoom:50%'>" + word + "</div>", "w"), plain / 2, 2);
  EXPECT_NEAR(width_of("<span id='w' style='font-size:20px;letter-spacing:5px'>mmmm</span>", "w"), plain + 20, 2);
  EXPECT_NEAR(width_of("<span id='w' style='font-size:20px;letter-spacing:-0.1em'>mmmm</span>", "w"), plain - 8, 2);
  // A tab goes to the next stop of tab-size columns (of eight without).
  auto pre = [&](const char* style) {
    return width_of(std::string("<pre id='w' style='") + style + "'>a\tb</pre>", "w");
  };
  const double column = pre("") / 9.0;
  EXPECT_NEAR(pre("tab-size:4"), 5 * column, 2);
  EXPECT_NEAR(pre("tab-size:2"), 3 * column, 2);
  // <mark> is yellow behind black text.
  auto mail = test::build("<body style='margin:0'><mark>marked text</mark></body>", 200);
  const QImage img = paint_mail_window(*mail, 0, 40).pixels;
  EXPECT_TRUE(test::has_colour(img, QRect(0, 0, 60, 18), QColor(255, 255, 0), 10));
}

// A browser keeps the fractions of font sizes and margins in em (an h3's
// 1.17 em of 16 pixels is 18.72, its margins 18.72 too) where the engine
// rounds each to whole pixels: a heading drawn a pixel taller and a margin
// a third of a pixel longer moved everything below them further down at
// each heading, and text measured at 19 pixels held a word less a line.
// The places and widths are Chromium's for the same pages.
TEST(BrowserLayout, FractionalSizesAndMarginsKeepTheirFractions) {
  auto headings = [](const std::string& one, int n) {
    std::string html = std::string(kStandards) + "<body style='margin:0'>";
    for (int i = 0; i < n; ++i) html += i + 1 == n ? std::string(one).insert(3, " id='last'") : one;
    return html + "</body>";
  };
  struct Place {
    std::string html;
    int top;     // of the element with the id "last"
    int height;
  };
  const Place places[] = {
      // 18.72 + 19 × (21 + 18.72) = 773.38
      {headings("<h3>Heading</h3>", 20), 773, 21},
      // Headings of 20 pixels, 0.83 em (16.6) from paragraphs whose margins
      // are 15 pixels: the margins collapse into the heading's.
      {headings("<h2 style='font-size:20px'>Heading</h2><p style='font-size:15px;margin:15px 0'>text</p>", 20), 1445, 24},
  };
  for (const Place& c : places) {
    auto mail = test::build(c.html, 1000);
    const Box b = box(*mail, "last");
    EXPECT_NEAR(b.y, c.top, 1) << c.html.substr(0, 120);
    EXPECT_EQ(b.h, c.height) << c.html.substr(0, 120);
  }
  const std::string text = "Fugiat consectetur aliquip nulla consectetur commodo magna";
  struct Width {
    std::string html;
    double width;  // of the words of the element with the id "w"
  };
  const Width widths[] = {
      {"<h3 id='w' style='margin:0'>" + text + "</h3>", 653.56},
      {"<p id='w' style='margin:0;font-size:1.17em'>" + text + "</p>", 580.80},
      {"<div style='zoom:80%'><p id='w' style='margin:0'>" + text + " aliqua elit eiusmod</p></div>", 523.25},
  };
  for (const Width& c : widths) {
    auto mail = test::build(std::string(kStandards) + "<body style='margin:0'>" + c.html + "</body>", 1000);
    const auto words = words_of(*mail, "w");
    ASSERT_FALSE(words.empty()) << c.html;
    EXPECT_NEAR(words.back().x + words.back().w - words.front().x, c.width, 2) << c.html;
  }
  // Nested blocks, each a fraction of a pixel in at both sides: the
  // innermost block's edges where a browser's stand (rounded one by one,
  // they lost the fractions of every level).
  auto nest = [](const std::string& open, const std::string& close, int levels, const char* inner) {
    std::string html = inner;
    for (int i = 0; i < levels; ++i) html = open + html + close;
    return html;
  };
  struct Sides {
    std::string html;
    double left, width;  // of the element with the id "in"
  };
  const Sides sides[] = {
      {"<!DOCTYPE html><body style='margin:0;font-size:14px'>" +
           nest("<div style='padding-left:0.55em;padding-right:0.55em'>", "</div>", 5,
                "<div id='in' style='padding-left:0.55em;padding-right:0.55em'>text</div>") +
           "</body>",
       38.44, 923.12},
      // The quotes of a reply, 0.8 ex and a border and 1 ex in at each level.
      {"<body style='font-size:14px'>" +
           nest("<blockquote style='margin:0 0 0 .8ex;border-left:1px #ccc solid;padding-left:1ex'>", "</blockquote>", 3,
                "<div id='in'>text</div>") +
           "</body>",
       54.17, 937.83},
  };
  for (const Sides& c : sides) {
    auto mail = test::build(c.html, 1000);
    const Box b = box(*mail, "in");
    EXPECT_NEAR(b.x, c.left, 1) << c.html.substr(0, 160);
    EXPECT_NEAR(b.x + b.w, c.left + c.width, 1) << c.html.substr(0, 160);
  }
}

// A line holds the words whose exact widths fit its room, as a browser's
// does: the engine adds up whole pixels, and the text engine's advances
// are each cut down to 1/64 of a pixel, so that a line held a word more
// or less than a browser's and everything below it moved. Each block's
// width is a fraction of a pixel more or less than its text needs (the
// lines counted by headless Chromium on the same page).
TEST(BrowserLayout, LinesBreakWhereExactWidthsPassTheirRoom) {
  const std::string sans = "Eiusmod sed veniam magna ut aliquip";  // 268.73 px
  const std::string sans16 = "Lorem ipsum dolor sit amet, consectetur adipiscing elit";  // 441.45 px, kerned
  // 984.69 px, in a room of 984.61 px: 1,000 less a quote's 6.4 px margin
  // (6.39 in a browser's 64ths), border and padding.
  const std::string serif =
      "lorem aliquip ipsum elit labore sint commodo dolore voluptate velit, tempor magna do sint commodo nulla in "
      "lorem incididunt, nulla enim.";
  // A line whose space after "commodo" passes its room.
  const std::string serif_before =
      "Lorem eiusmod sed duis ad do labore adipiscing esse, aliquip dolor ut dolor duis voluptate eiusmod in, nisi "
      "aute quis sed labore commodo ";
  struct Case {
    std::string html;
    std::size_t lines;
  };
  const Case cases[] = {
      {"<div id='t' style='width:268px'>" + sans + "</div>", 2},
      {"<div id='t' style='width:269px'>" + sans + "</div>", 1},
      {"<div id='t' style='width:441px;font-size:16px'>" + sans16 + "</div>", 2},
      {"<div id='t' style='width:442px;font-size:16px'>" + sans16 + "</div>", 1},
      // The words apart in inlines of their own.
      {"<div id='t' style='width:268px'><b style='font-weight:normal'>Eiusmod sed</b> veniam <span>magna ut</span> "
       "aliquip</div>",
       2},
      {"<blockquote style='margin:0 0 0 6.4px;border-left:1px #ccc solid;padding-left:8px;font-family:Georgia,serif'>"
       "<div id='t'>" + serif + "</div></blockquote>",
       2},
      // The same room in ex: 0.8 and 1 of the 8-pixel x-height at 14 pixels.
      {"<blockquote style='margin:0 0 0 .8ex;border-left:1px #ccc solid;padding-left:1ex;font-family:Georgia,serif'>"
       "<div id='t'>" + serif + "</div></blockquote>",
       2},
      {"<div style='margin:0 0 0 6.4px;border-left:1px #ccc solid;padding-left:8px;font-family:Georgia,serif'>"
       "<div id='t'>" + serif.substr(0, serif.size() - 6) + "</div></div>",
       1},
      // The same line after one whose last space went to it, and was
      // dropped there: the line still starts at the room's fraction.
      {"<blockquote style='margin:0 0 0 .8ex;border-left:1px #ccc solid;padding-left:1ex;font-family:Georgia,serif'>"
       "<div id='t'>" + serif_before + serif + "</div></blockquote>",
       3},
  };
  for (const Case& c : cases) {
    auto mail = test::build(std::string(kStandards) + "<body style='margin:0;font-family:\"DejaVu Sans\";font-size:14px'>" +
                                c.html + "</body>",
                            1000);
    EXPECT_EQ(lines_of(*mail, "t"), c.lines) << c.html.substr(0, 160);
  }
}

// A character followed by U+FE0F asks for its emoji: drawn from the
// colour emoji face, at that face's width, as a browser draws it (the first
// face that has the character drew a black heart of text, narrower, and
// moved the rest of its line). The same heart without the selector stays
// text. Widths from headless Chromium at 16 px.
TEST(BrowserLayout, EmojiAskedForAreDrawnInColour) {
  struct Case {
    const char* text;
    double width;
    bool colour;
  };
  const Case cases[] = {{"\u2764\uFE0F", 19.97, true}, {"\u2764", 13.41, false}};
  for (const Case& c : cases) {
    auto mail = test::build(std::string(kStandards) + "<body style='margin:0;font-size:16px'><p id='e' style='margin:0'>" +
                                c.text + "</p></body>",
                            1000);
    const auto words = words_of(*mail, "e");
    ASSERT_EQ(words.size(), 1u) << c.text;
    EXPECT_NEAR(words[0].w, c.width, 1) << c.text;
    const QImage img = paint_mail_window(*mail, 0, 40).pixels.convertToFormat(QImage::Format_RGB32);
    bool coloured = false;
    for (int y = 0; y < std::min(img.height(), 24); ++y)
      for (int x = 0; x < 24; ++x) {
        const QColor px = img.pixelColor(x, y);
        coloured = coloured || (px.red() > 150 && px.green() < 100 && px.blue() < 100);
      }
    EXPECT_EQ(coloured, c.colour) << c.text;
  }
}

// A table whose columns set no width shares its width as a browser does: a
// spanning cell's long text widens its columns in proportion to their own
// content, and the table's width is given out between the columns' least
// and widest widths. The engine gave a receipt's article column 369 of 558
// pixels (a browser 318), so its text broke at other words and every row
// stood at another height. Places from headless Chromium on the same pages.
TEST(BrowserLayout, AutomaticColumnsShareTheTableAsABrowserDoes) {
  const std::string th = "padding:8px 20px;border-bottom:2px solid #222";
  auto row = [](const std::string& article, const std::string& price) {
    return "<tr><td style='padding:8px 20px;font-size:14px'>" + article +
           "<br><span style='font-size:12px'>R\u00e9f. 90510</span></td><td align='center' style='padding:8px'>4</td>"
           "<td align='right' style='padding:8px 20px;white-space:nowrap'>" +
           price + " &euro;</td></tr>";
  };
  const std::string receipt =
      "<table width='100%' cellpadding='0' cellspacing='0'><tr><td align='center' style='padding:24px 0'>"
      "<table width='560' cellpadding='0' cellspacing='0' style='border:1px solid #ddd'>"
      "<tr><td colspan='3' style='padding:20px;font-size:22px;font-weight:bold'>Re\u00e7u de commande n&deg; 944555</td></tr>"
      "<tr><th id='c1' align='left' style='" + th + "'>Article</th><th id='c2' style='padding:8px;border-bottom:2px solid #222'>"
      "Qt\u00e9</th><th id='c3' align='right' style='" + th + "'>Prix</th></tr>" +
      row("ea laboris aute fugiat magna cillum", "434,90") + row("ullamco adipiscing aliquip nisi ut ullamco ex", "254,90") +
      "<tr><td colspan='2' align='right' style='padding:12px 8px;font-weight:bold'>Total</td><td style='padding:12px "
      "20px;font-weight:bold'>3456,00 &euro;</td></tr><tr><td colspan='3' style='padding:16px 20px;font-size:13px'>dolor "
      "sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua ut enim ad "
      "minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat</td></tr></table>"
      "</td></tr></table>";
  const std::string list =
      "<table style='border-collapse:collapse;width:100%'><tr><th id='c1' style='border:1px solid #444;padding:4px'>Article</th>"
      "<th id='c2' style='border:1px solid #444;padding:4px'>Quantit\u00e9</th><th id='c3' style='border:1px solid #444;padding:4px'>Prix</th></tr>"
      "<tr><td style='border:1px solid #444;padding:4px'>Cahier</td><td style='border:1px solid #444;padding:4px'>3</td><td style='border:1px solid #444;padding:4px'>4,50 \u20ac</td></tr>"
      "<tr><td style='border:1px solid #444;padding:4px'>Stylo bleu</td><td style='border:1px solid #444;padding:4px'>10</td><td style='border:1px solid #444;padding:4px'>12,00 \u20ac</td>"
      "</tr></table>";
  struct Case {
    std::string body;
    int view;
    double left[3];  // of the three header cells
  };
  const Case cases[] = {
      {"<body style='margin:0;font-family:Arial,sans-serif'>" + receipt + "</body>", 1000, {220.5, 538.16, 606.73}},
      {"<body style='margin:10px;font-family:sans-serif;font-size:14px'>" + list + "</body>", 500, {10.5, 182.75, 353.08}},
  };
  for (const Case& c : cases) {
    auto mail = test::build(std::string(kStandards) + c.body, static_cast<float>(c.view));
    const char* ids[] = {"c1", "c2", "c3"};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(box(*mail, ids[i]).x, c.left[i], 3) << ids[i] << " " << c.body.substr(0, 80);
  }
}

}  // namespace
}  // namespace kelv::mailview::render
