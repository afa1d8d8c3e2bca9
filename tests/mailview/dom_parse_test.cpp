// The fast parse of common mail markup against the full HTML parser
// library: wherever the fast parse answers, its tree is the library's.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom_tree.h"
#include "mailview/dom/document.h"

namespace kelv::mailview::dom {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The trees of both parses, when the fast one answers.
struct Both {
  bool answered = false;
  std::string library, common;
};

Both parse_both(std::string_view html, const ParseLimits& limits = {}) {
  Both b;
  b.library = tree_dump(Document::parse_with_library(html, limits));
  if (auto d = Document::parse_common_markup(html, limits)) {
    b.answered = true;
    b.common = tree_dump(*d);
  }
  return b;
}

// Markup mail is made of, each answered by the fast parse with the library's
// tree: implied elements, implied end tags, formatting elements carried
// across blocks, tables, references, comments, doctypes and raw text.
TEST(CommonParse, AnswersCommonMarkupWithTheLibrarysTree) {
  const char* cases[] = {
      "",
      "plain text only",
      "  \n<!-- lead -->\n<!DOCTYPE html>\n<html><head><title>T &amp; t</title></head><body>x</body></html>\n",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><p>a<table><tr><td>b</table>",
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
      "<p>a<table><tr><td>x</td></tr></table>",
      "<p>no doctype<table><tr><td>in p</td></tr></table>",
      "<html>\n<head>\n<meta charset=utf-8>\n<style>p{color:red} </style></head>\n<body bgcolor=#fff>"
      "<p>one<p>two</body>\n</html>\n<!-- after -->\n",
      "<head></head>\n<style>td{}</style><body>x",
      "<title>a</title>text",
      "<P CLASS=a Id='b' data-x=\"c\" nowrap>one<BR>two</P></br>",
      "<p><b>bold<p>still bold</p>",
      "<b><i>x</b>y</i>z",
      "<font><font><font><font>four</font></font></font></font>",
      "<p>a<p><b>b</b><b>c",
      "<ul><li>a<li>b<ul><li>c</ul><li>d</ul><dl><dt>t<dd>d<dt>u</dl>",
      "<h1>a<h2>b</h1>c</h3>",
      "<pre>\nfirst line kept\n</pre><listing>\n\nx</listing>",
      "<table width=600><tbody><tr><td>a</td><td>b</td></tr></tbody></table>",
      "<table>\n <tr>\n  <td>a\n  <td>b\n <tr><th>c</table>",
      "<table><thead><tr><th>h</thead><tbody><tr><td>d<tfoot><tr><td>f</table>",
      "<table><tr><td><table><tr><td>inner</td></tr></table>outer</td></tr></table>after",
      "<table><tr><td><b>bold<td>not bold</table><i>x",
      "<table><style>td{}</style><tr><td>x</table>",
      "<center><table align=center><tr><td><a href='https://e.example/?a=1&b=2&amp;c=3'>link</a></td></tr></table>"
      "</center>",
      "&amp; &lt; &gt; &quot; &nbsp; &copy; &eacute; &hellip; &#233; &#x263A; &amp &copy2026 &notanentity x & y",
      "<a href=\"?x=1&copy=2&ampx\" title='&quot;q&quot;' alt=&lt;a&gt;>t</a>",
      "<img src=a.png alt=\"\"><img src='b.png' /><hr/><br/><wbr>",
      "<span style=\"color:red\">a</span><o:p></o:p><x-custom>y</x-custom>",
      "<div>a</span>b</div></p>",
      "<blockquote type=cite><div>q</div></blockquote><address>x</address>",
      "<!----><!-- a -- b --><!-- --- -->x",
      "a<!--c-->b",
      "<p>x</p>\n</body>\n</html>\n\n",
      "line\r\nbreaks\rkept<div title='a\r\nb'>\r\n</div>",
      "<style>\n<!--\np{}\n-->\n</style><style></style>",
      "<body><p>a</p></body>\n<!-- c -->",
      "<div><div><div>deep</div></div></div>",
      "<a href=x>one</a><a href=y>two</a>",
      "<nobr>a</nobr><nobr>b</nobr>",
      "<font color=red><div>x</div>y</font>",
      "< not a tag <3 and a > b",
      // A second html tag lends the root the attributes it lacks; a second
      // head tag inside the head is dropped.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\"><html><head></head>"
      "<body style=\"font-family:sans-serif\"><div>x</div></body></html>",
      "<html lang=fr><head><html dir=rtl lang=en></head><body>x",
      "<head><title>t</title></head>\n<html class=b id=c><body>x",
      "<head><head id=h><meta charset=utf-8></head>x",
      // A doctype past the start (a prepared page puts its policy element
      // in front of the message's own) is ignored and leaves the page in
      // quirks mode: the paragraph holds the table.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\"><!DOCTYPE html><html><head>"
      "<title>t</title></head><body><p>a<table><tr><td>b</table></body></html>",
      "<meta charset=utf-8><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n<p>a<table><tr><td>b</table>",
      "<!DOCTYPE html><!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>a<table><tr><td>b</table>",
      "<html><!DOCTYPE html><head></head><!doctype html><body><p>x<!DOCTYPE html>y</p><table><tr><td>"
      "<!DOCTYPE html>z</table>",
  };
  for (const char* html : cases) {
    const Both b = parse_both(html);
    EXPECT_TRUE(b.answered) << html;
    EXPECT_EQ(b.common, b.library) << html;
  }
}

// Input needing a rule the fast parse leaves to the library is not answered,
// and the combined parse still gives the library's tree.
TEST(CommonParse, LeavesTheRestToTheLibrary) {
  const char* cases[] = {
      "<b><p>x</b>y</p>",                    // the adoption agency re-parents
      "<div><font face=Arial><p>one</font>two</p><p>three</div>",
      "<table>text in a table</table>",      // foster parenting
      "<table><tr><div>x</div></table>",
      "<svg><circle/></svg>",                // foreign content
      "<math><mi>x</mi></math>",
      "<frameset><frame></frameset>",
      "<form><input></form>",
      "<script>if (a<b) x()</script>",
      "<textarea>\nx</textarea>",
      "&notin; &xyz;",                       // a reference outside the table
      "&#0; &#x80; &#xD800;",
      "bad \xff bytes",
      "nul \0 byte",
      "<a>one<a>two",
      "<p><nobr>a</p><nobr>b",               // a nobr the reconstruction reopens
      "<p>cut <b",
      "</body>x",
      "<!-->",
      "<!DOCTYPE foo>",
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>a<table>",
      "<html><body><body class=x>",
      "<html><html class=a>\n<body>x",      // the library keeps that line feed in the head
      "<select><option>a</select>",
  };
  for (std::string_view html : cases) {
    if (html == "nul ") html = std::string_view("nul \0 byte", 10);
    const Both b = parse_both(html);
    EXPECT_FALSE(b.answered) << html;
    EXPECT_EQ(tree_dump(Document::parse(html)), b.library) << html;
  }
  // Past the depth limit the library's flattening decides.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "<div>";
  EXPECT_FALSE(parse_both(deep, {.max_depth = 20}).answered);
  EXPECT_TRUE(parse_both(deep, {.max_depth = 60}).answered);
}

// Every message and page kept as test data: the fast parse gives the
// library's tree wherever it answers, and answers most of them.
TEST(CommonParse, EqualsTheLibraryOverTheStoredMessagesAndPages) {
  std::vector<fs::path> files;
  for (const char* dir : {KELV_SOURCE_DIR "/tests/data", KELV_SOURCE_DIR "/bench/data/mail-corpus"}) {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".eml" || ext == ".html" || ext == ".htm")) files.push_back(e.path());
    }
  }
  ASSERT_GT(files.size(), 100u);
  std::size_t answered = 0, inputs = 0;
  for (const auto& f : files) {
    const std::string text = read_file(f);
    std::vector<std::string_view> inputs_of{text};
    // The markup of a message, from its html element on.
    for (const char* start : {"<html", "<HTML", "<div", "<table"}) {
      if (auto at = text.find(start); at != std::string::npos) inputs_of.push_back(std::string_view(text).substr(at));
    }
    for (std::string_view html : inputs_of) {
      ++inputs;
      const Both b = parse_both(html);
      if (!b.answered) continue;
      ++answered;
      ASSERT_EQ(b.common, b.library) << f;
    }
  }
  EXPECT_GT(answered * 2, inputs) << answered << " of " << inputs;
  std::printf("answered %zu of %zu\n", answered, inputs);
}

}  // namespace
}  // namespace kelv::mailview::dom
