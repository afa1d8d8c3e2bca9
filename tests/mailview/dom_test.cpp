#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "dom_tree.h"
#include "mailview/dom/document.h"
#include "support/cpu_time.h"

namespace kelv::mailview::dom {
namespace {

NodeId body_of(const Document& d) {
  for (NodeId c : d.children(d.html_element()))
    if (d.is(c, "body")) return c;
  return kNoNode;
}

TEST(Dom, ParseAlwaysGivesHtmlHeadAndBody) {
  for (std::string_view html : {"", "plain text", "<p>x", "\xff\xfe<<>>&&", "<frameset></frameset>"}) {
    auto d = Document::parse(html);
    ASSERT_NE(d.html_element(), kNoNode) << html;
    EXPECT_FALSE(d.truncated());
  }
  auto d = Document::parse("<P CLASS=a>one<BR>two</P>");
  const NodeId p = d.children(body_of(d)).front();
  EXPECT_TRUE(d.is(p, "p"));
  EXPECT_EQ(d.attr(p, "class"), "a");
  EXPECT_EQ(d.children(p).size(), 3u);
}

// Serialising and parsing again gives the same serialisation.
TEST(Dom, SerialiseThenParseIsAFixpoint) {
  const char* cases[] = {
      "<p>a &amp; b &lt;c&gt; \xC2\xA0 d</p>",
      "<div title='x\"y&amp;z'>t</div>",
      "<pre>\n\nkeep both line feeds</pre>",
      "<textarea>\nx</textarea>",
      "<style>p{color:red}</style><p>x</p>",
      "<table><tr><td>a<td>b</table>",
      "<!-- a -- b --><p>c",
      "<ul><li>a<li>b</ul><img src=x alt=y><br>",
      "<svg viewBox='0 0 1 1'><circle r=1 /></svg>",
      "<b><i>misnested</b></i>",
      "<p>unclosed <a href=x>link",
  };
  for (const char* html : cases) {
    const std::string once = Document::parse(html).serialize();
    EXPECT_EQ(Document::parse(once).serialize(), once) << html;
  }
}

TEST(Dom, RawTextCannotCloseItsElement) {
  Document d;
  const NodeId style = d.create_element("style");
  d.append_child(d.children(d.html_element()).front(), style);
  const NodeId t = d.create_text("p{}</STYLE><script>x</script>");
  d.append_child(style, t);
  const auto again = Document::parse(d.serialize());
  for (NodeId n : again.descendants_preorder(again.root())) EXPECT_FALSE(again.is(n, "script"));
}

TEST(Dom, DeepNestingIsFlattenedAndNodeLimitHolds) {
  std::string html;
  for (int i = 0; i < 100'000; ++i) html += "<div>";
  html += "deep text";
  auto d = Document::parse(html, ParseLimits{.max_depth = 64});
  std::size_t depth = 0;
  NodeId n = body_of(d);
  while (!d.children(n).empty()) {
    n = d.children(n).back();
    ++depth;
  }
  EXPECT_LE(depth, 64u);
  EXPECT_EQ(d.text(n), "deep text");

  std::string many;
  for (int i = 0; i < 1000; ++i) many += "<b>x</b>";
  auto cut = Document::parse(many, ParseLimits{.max_nodes = 100});
  EXPECT_TRUE(cut.truncated());
  EXPECT_LE(cut.node_count(), 104u);
}

// Past the node limit the rest of the input is dropped: the page is the
// parse of the text before the token that would have passed the limit, as
// either parser reads that text (the library used to parse the whole text
// before the walk of its tree cut it, seconds for a long mail). A text
// holding carriage returns is cut where the token starts in it.
TEST(Dom, PastTheNodeLimitThePageIsTheParseOfItsBeginning) {
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* what;
    std::string html;
    std::string beginning;  // what the page is the parse of
  };
  const Case cases[] = {
      {"elements of a word", repeat("<b>x</b>", 1000), repeat("<b>x</b>", 48)},
      {"lines ended by a carriage return and a line feed", repeat("<b>x\r\n</b>", 1000),
       repeat("<b>x\r\n</b>", 48)},
      {"lone carriage returns", repeat("<i>\ry</i>", 1000), repeat("<i>\ry</i>", 48)},
      {"paragraphs with a comment", repeat("<p>a<!--c-->", 1000), repeat("<p>a<!--c-->", 32)},
      {"table rows cut between a row and its cell", "<table>" + repeat("<tr><td>c</td></tr>", 1000),
       "<table>" + repeat("<tr><td>c</td></tr>", 31) + "<tr>"},
      // What comes after is not read at all, not even what would change
      // an element of the beginning.
      {"a body tag past the limit", repeat("<b>x</b>", 1000) + "<body class=late>", repeat("<b>x</b>", 48)},
  };
  const ParseLimits limits{.max_nodes = 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Document cut = Document::parse(c.html, limits);
    EXPECT_TRUE(cut.truncated());
    EXPECT_LE(cut.node_count(), 100u);
    EXPECT_EQ(tree_dump(cut), tree_dump(Document::parse_with_library(c.beginning, limits)));
    EXPECT_FALSE(Document::parse(c.beginning, limits).truncated());
  }
}

// Elements whose end tag HTML leaves out (paragraphs, list items, table
// rows and cells) nest no deeper for being left open, so a long mail written
// that way keeps every one of them, however far past the nesting bound.
TEST(Dom, EndTagsLeftOutKeepEveryElementOfALongMail) {
  struct Case {
    const char* what;
    std::string html;
    const char* name;
    std::size_t count;
  };
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const Case cases[] = {
      {"paragraphs", repeat("<p>para", 300), "p", 300},
      {"list items", "<ul>" + repeat("<li>item", 300) + "</ul>", "li", 300},
      {"table rows", "<table>" + repeat("<tr><td>a<td>b", 200) + "</table>", "td", 400},
      {"options", "<select>" + repeat("<option>o", 300) + "</select>", "option", 300},
  };
  for (const auto& c : cases) {
    for (auto d : {Document::parse(c.html), Document::parse_with_library(c.html)}) {
      std::size_t n = 0;
      for (NodeId id : d.descendants_preorder(d.root())) n += d.is(id, c.name) ? 1 : 0;
      EXPECT_EQ(n, c.count) << c.what;
    }
  }
}

// End tags that close nothing and "/>" on an HTML element leave the
// element open for the parser, so the nesting bound must count it: 100,000
// such elements once took the parser minutes, its work per tag growing with
// the depth. Bounded, each page parses in a few milliseconds; the limit here
// (processor time of the parsing thread) only tells a bounded parse from the
// unbounded one.
TEST(Dom, ElementsLeftOpenByStrayEndTagsAreBounded) {
  for (const char* piece : {"<div></span>", "<div/>", "<span></i>", "<font><b></font>"}) {
    std::string html;
    for (int i = 0; i < 100'000; ++i) html += piece;
    const test::CpuStopwatch cpu;
    const Document d = Document::parse(html);
    EXPECT_LT(cpu.elapsed(), std::chrono::seconds(5)) << piece;
    EXPECT_GT(d.node_count(), 3u) << piece;
  }
}

// The beginning of a page through one node: that node whole, the elements
// open around it closed, nothing after it; content left out where asked.
TEST(Dom, SerialiseThroughANodeClosesWhatIsOpen) {
  auto d = Document::parse("<div id=a><p id=b>x<br>y</p><p id=c>z</p></div><div id=d>w</div>");
  const NodeId body = body_of(d);
  const NodeId a = d.children(body)[0];
  const NodeId b = d.children(a)[0];
  const NodeId br = d.children(b)[1];
  const NodeId x = d.children(b)[0];
  const std::string head = "<html><head></head><body>";
  struct Case {
    const char* what;
    NodeId last;
    std::string body;
  };
  const Case cases[] = {
      {"an element, with its content", b, "<div id=\"a\"><p id=\"b\">x<br>y</p></div>"},
      {"a text", x, "<div id=\"a\"><p id=\"b\">x</p></div>"},
      {"a void element", br, "<div id=\"a\"><p id=\"b\">x<br></p></div>"},
      {"the last node: the whole page", d.children(body)[1],
       "<div id=\"a\"><p id=\"b\">x<br>y</p><p id=\"c\">z</p></div><div id=\"d\">w</div>"},
  };
  for (const auto& c : cases) EXPECT_EQ(d.serialize_through(c.last), head + c.body + "</body></html>") << c.what;
  // An element written empty still ends the beginning with its end tag.
  EXPECT_EQ(d.serialize_through(b, [b](NodeId n) { return n == b; }),
            head + "<div id=\"a\"><p id=\"b\"></p></div></body></html>");
}

TEST(Dom, MutationsMoveNodesAndRefuseCycles) {
  auto d = Document::parse("<div id=a><p id=b>x</p></div><div id=c></div>");
  const NodeId body = body_of(d);
  const NodeId a = d.children(body)[0], c = d.children(body)[1];
  const NodeId b = d.children(a)[0];
  d.append_child(c, b);
  EXPECT_TRUE(d.children(a).empty());
  EXPECT_EQ(d.parent(b), c);
  d.append_child(b, c);  // c contains b: refused
  EXPECT_EQ(d.parent(c), body);
  d.insert_before(a, d.create_text("t"));
  EXPECT_EQ(d.serialize_children(body), "t<div id=\"a\"></div><div id=\"c\"><p id=\"b\">x</p></div>");
  d.unwrap(c);
  EXPECT_EQ(d.serialize_children(body), "t<div id=\"a\"></div><p id=\"b\">x</p>");
  d.rename_attr(b, "id", "data-x");
  d.detach_node(a);
  EXPECT_EQ(d.serialize_children(body), "t<p data-x=\"b\">x</p>");
  EXPECT_EQ(d.previous_sibling(b), d.children(body)[0]);
  EXPECT_EQ(d.next_sibling_of(b), kNoNode);
}

// Nodes inserted before their references in one pass land where one
// insertion at a time would put them; a node already in the tree, and the
// pairs from the first whose reference is not a later child, stay out.
TEST(Dom, NodesInsertedBeforeTheirReferencesInOnePass) {
  auto d = Document::parse("<p id=a></p><p id=b></p><p id=c></p>");
  const NodeId body = body_of(d);
  const NodeId a = d.children(body)[0], b = d.children(body)[1], c = d.children(body)[2];
  const std::pair<NodeId, NodeId> marks[] = {
      {a, d.create_text("1")}, {a, d.create_text("2")}, {c, d.create_text("3")}, {c, b}, {b, d.create_text("4")}};
  d.insert_before_each(body, marks);
  EXPECT_EQ(d.serialize_children(body), "12<p id=\"a\"></p><p id=\"b\"></p>3<p id=\"c\"></p>");
  EXPECT_EQ(d.parent(marks[4].second), kNoNode);
  EXPECT_EQ(d.parent(marks[0].second), body);
  EXPECT_EQ(d.previous_sibling(c), marks[2].second);
}

// A document copied, moved or assigned over keeps its tree whole, and goes
// on taking children after its source is gone (run under the address
// sanitiser, a list left in freed storage shows here).
TEST(Dom, CopiedMovedAndAssignedDocumentsOutliveTheirSource) {
  const std::string html = "<div id=a><p>x<b>y<i>z</b>w</i></p></div><div id=c>v</div>";
  const std::string page = Document::parse(html).serialize();
  auto grow = [](Document& d) {
    const NodeId body = body_of(d);
    for (int i = 0; i < 200; ++i) d.append_child(body, d.create_element("br"));
    d.append_child(d.children(body).front(), d.create_text("+"));
  };
  std::string grown;
  {
    Document d = Document::parse(html);
    grow(d);
    grown = d.serialize();
  }
  std::optional<Document> source = Document::parse(html);
  Document copy = *source;
  Document assigned = Document::parse("<p>old</p>");
  assigned = *source;
  Document moved = std::move(*source);
  source.reset();
  for (Document* d : {&copy, &assigned, &moved}) {
    EXPECT_EQ(d->serialize(), page);
    grow(*d);
    EXPECT_EQ(d->serialize(), grown);
  }
  Document replaced = Document::parse("<p>old</p><p>older</p>");
  replaced = Document::parse(html);
  grow(replaced);
  EXPECT_EQ(replaced.serialize(), grown);
  replaced = std::move(copy);
  EXPECT_EQ(replaced.serialize(), grown);
}

}  // namespace
}  // namespace kelv::mailview::dom
