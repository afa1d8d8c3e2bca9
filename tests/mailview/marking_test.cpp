/*
 * Tests how a message's HTML is given its structure: forwarded messages become cards, quoted
 * replies are put in folds and signatures are marked. The inspection tests call the node queries
 * on small documents, often picking nodes by their position in the body. The later tests run the
 * whole of mark_quote_structure through mark and look at both the counts and the serialised body.
 * The fold toggle and the signature extraction come last. A pass changes its document in place, so
 * a fresh one is parsed for each call of mark.
 */
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mailview/page/marking.h"

namespace kelv::mailview::page {
namespace {

// The two are checked together because they answer different questions: a signature can be marked
// in the body while the count of signatures stays zero.
struct Marked {
  Outcome outcome;
  std::string body;
};

Marked mark(const std::string& html, QuoteMarkOptions options = default_quote_mark_options()) {
  auto doc = Document::parse(html);
  Marked m;
  m.outcome = mark_quote_structure(doc, options);
  // Only the body's children are written out, so the html, head and body tags the parser adds do
  // not appear in the expected texts.
  m.body = doc.serialize_children(find_body(doc));
  return m;
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  // Moves on by one character after a hit, so overlapping occurrences would count as well.
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

const std::string kFwdHeader =
    "<div>---------- Forwarded message ---------<br>From: Ann &lt;ann@x.org&gt;<br>Date: Mon, 1 Jan 2024<br>"
    "Subject: Plans<br>To: Bob &lt;bob@x.org&gt;<br></div>";

TEST(Inspection, TextLinesClassesAndBlanks) {
  auto doc = Document::parse(
      "<p class=\"a  b\tkv-sig\">one<br>two</p><p>x\ny</p><table><tr><td>c1</td><td>c2</td></tr></table>"
      "<div><img src=a.png></div><div><br>  </div><hr><div><style>p{}</style></div><div id=signature>s</div>"
      "<div id=SIGNATURE>s</div>");
  const NodeId body = find_body(doc);
  // The checks below index these children in source order: two paragraphs, the table, four blocks
  // for the blank test and two for the signature id.
  const auto& kids = doc.children(body);
  // Class names are compared as whole words, in exact case, with tabs as separators too. "kv-si"
  // is only the beginning of a class here and does not match.
  EXPECT_TRUE(has_class(doc, kids[0], "kv-sig"));
  EXPECT_FALSE(has_class(doc, kids[0], "kv-si"));
  EXPECT_FALSE(has_class(doc, kids[0], "KV-SIG"));
  std::size_t budget = 100;
  std::string t;
  collect_text(doc, kids[0], false, budget, t);
  // A block begins and ends with a line feed and "<br>" adds one, which gives the three here.
  EXPECT_EQ(t, "\none\ntwo\n");
  t.clear();
  collect_text(doc, kids[1], false, budget, t);
  // A line break in the source is ordinary white space, not a new line of text.
  EXPECT_EQ(t, "\nx y\n");
  // Cells of one row share a line, with a space between them.
  EXPECT_EQ(all_text_lines(doc, kids[2]), (std::vector<std::string>{"c1 c2"}));
  // An image or a rule shows something even without text; a block with only a line break and
  // spaces, or only a style sheet, does not.
  EXPECT_FALSE(is_blank_node(doc, kids[3]));
  EXPECT_TRUE(is_blank_node(doc, kids[4]));
  EXPECT_FALSE(is_blank_node(doc, kids[5]));
  EXPECT_TRUE(is_blank_node(doc, kids[6]));
  EXPECT_TRUE(is_signature_element(doc, kids[7]));
  // The id is compared in exact case.
  EXPECT_FALSE(is_signature_element(doc, kids[8]));

  std::string big = "<div>";
  for (int i = 0; i < 200; ++i) big += "<b>x</b>";  // 1 + 200 elements + 200 texts = 401 nodes
  auto large = Document::parse(big + "</div>");
  // At 401 nodes the limited reading gives no value at all instead of the first part of the text.
  // The conditional avoids indexing an empty list of children.
  EXPECT_FALSE(text_lines_limited(large, doc.children(find_body(large)).empty() ? 0 : large.children(find_body(large))[0]));
}

// The node queries of the marking: what shows content, which signatures
// stand on their own, and which of them may be folded.
TEST(Inspection, ContentSignaturesAndFoldableNodes) {
  auto doc = Document::parse(
      "<div id=a> \u00a0 </div><div id=b><img src=x.png></div><div id=c><style><b>p{}</b></style>"
      "<script>var x</script></div><div id=d>Hello</div>"
      "<div class=kv-quote><div id=s1 class=kv-sig>q</div></div><div id=s2 class=\"kv-sig kv-fwd\">f</div>"
      "<p><span><b id=s3 class=kv-sig>inline</b></span></p>"
      "<table><tr><td><div><div id=s4 class=kv-sig>cell</div></div></td></tr></table><div id=s5 class=kv-sig>own</div>");
  const auto all = doc.descendants_preorder(find_body(doc));
  // Climbs from the node to the nearest element with an id. Text nodes carry no attributes, so
  // this is how a hit can be named after its block.
  const auto id_of = [&](NodeId n) -> std::string {
    for (NodeId up = n; up != dom::kNoNode; up = doc.parent(up)) {
      if (doc.is_element(up) && doc.attr(up, "id")) return std::string(*doc.attr(up, "id"));
    }
    return "-";
  };
  const auto ids = [&](const std::vector<NodeId>& nodes) {
    std::vector<std::string> out;
    for (NodeId n : nodes) out.push_back(id_of(n));
    return out;
  };
  // Spaces and no-break spaces show nothing; an image does; text under
  // style or script never counts, however deep.
  const auto content = content_nodes(doc, all);
  // "a" holds nothing but blanks, and the text in "c" sits under style and script. "b" appears
  // because of its image, although it has no text.
  EXPECT_EQ(ids(content), (std::vector<std::string>{"b", "d", "s1", "s2", "s3", "s4", "s5"}));
  // Both functions have to agree on what content is, or a decision based on the first node could
  // contradict the full list.
  EXPECT_EQ(first_content_node(doc, all), content.front());
  EXPECT_TRUE(doc.is(content.front(), "img"));
  // A signature inside a quote or carrying the forwarded-card class is not
  // the writer's own.
  const auto own = standalone_signatures(doc, all);
  // "s1" lies in a quote and "s2" carries the card class, which leaves three.
  EXPECT_EQ(ids(own), (std::vector<std::string>{"s3", "s4", "s5"}));
  // One inside inline formatting stays unfolded; one in a div of a cell folds.
  EXPECT_EQ(ids(outside_text_formatting(doc, own)), (std::vector<std::string>{"s4", "s5"}));
}

// The first node that shows content is the first one the content test
// keeps: text under style, script or title is passed over there too.
TEST(Inspection, FirstContentNodeSkipsHiddenText) {
  struct Case {
    const char* html;
    const char* first;  // text of the first content node, "img", or "" for none
  };
  const Case cases[] = {
      {"<div><style>p{}</style>Hello</div>", "Hello"},
      {"<div><script>var x</script><span>Hi</span></div>", "Hi"},
      {"<div><style><b>deep</b></style><img src=x.png></div>", "img"},
      {"<div><title>t</title> \u00a0 </div>", ""},
      {"<div>Plain</div>", "Plain"},
  };
  for (const auto& c : cases) {
    auto doc = Document::parse(c.html);
    const auto all = doc.descendants_preorder(find_body(doc));
    const NodeId first = first_content_node(doc, all);
    const auto content = content_nodes(doc, all);
    // Ties the short search to the full list, with kNoNode standing for an empty one.
    EXPECT_EQ(first, content.empty() ? dom::kNoNode : content.front()) << c.html;
    std::string shown;
    if (first != dom::kNoNode) shown = doc.is_text(first) ? std::string(doc.text(first)) : "img";
    EXPECT_EQ(shown, c.first) << c.html;
  }
}

// The small queries the marking sorts and reads blocks with: pieces of a
// text between separators, collapsed, the empty ones (a trailing one
// included) dropped; document order with nodes the position map lacks;
// the element test stopping at the first element that passes.
TEST(Inspection, PiecesOrderAndElementTests) {
  // No-break spaces and the byte order mark U+FEFF count as blanks, so a text made of them yields
  // no piece. An empty separator splits nothing, and the text comes back as one piece.
  const struct {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"  a \u00a0b \n\n c\n", "\n", {"a b", "c"}},
      {"one | two |  | three |", "|", {"one", "two", "three"}},
      {"\ufeff \t", "\n", {}},
      {"", "\n", {}},
      {"x", "", {"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(collapsed_pieces(c.text, c.separator), c.pieces) << c.text;

  auto doc = Document::parse("<p id=a>x</p><p id=b>y</p>");
  const NodeId body = find_body(doc);
  // Positions are recorded for the body and what lies under it, so nodes elsewhere in the document
  // have none.
  const DocumentOrder order = document_order(doc, body);
  const NodeId a = doc.children(body)[0];
  const NodeId b = doc.children(body)[1];
  const NodeId outside = doc.parent(body);  // not under the body: no position
  EXPECT_TRUE(by_document_order(a, b, order));
  EXPECT_FALSE(by_document_order(b, a, order));
  // False for equal nodes, as a sort requires of its comparison.
  EXPECT_FALSE(by_document_order(a, a, order));
  EXPECT_TRUE(by_document_order(outside, b, order));   // a missing first node is position 0
  EXPECT_FALSE(by_document_order(outside, body, order));  // ...and the body is position 0 as well
  EXPECT_FALSE(by_document_order(a, outside, order));  // a missing second node: never after
  // This number lies past the end of the recorded positions and must be treated like a missing
  // node, not used as an index.
  EXPECT_FALSE(by_document_order(a, static_cast<NodeId>(order.size() + 5), order));

  const auto all = doc.descendants_preorder(body);
  int tested = 0;
  EXPECT_TRUE(any_element_matches(doc, all, [&](NodeId n) {
    ++tested;
    return doc.attr(n, "id") == std::optional<std::string_view>("a");
  }));
  EXPECT_EQ(tested, 2);  // the body, then the first paragraph; texts are not elements
  // With no nodes to test the answer is false, even for a condition that accepts everything.
  EXPECT_FALSE(any_element_matches(doc, std::span<const NodeId>(all).subspan(all.size()), [](NodeId) { return true; }));
}

TEST(Inspection, AttributionAndForwardHeaderBlock) {
  auto doc = Document::parse("On Mon, 1 Jan 2024, Ann wrote:<br><blockquote>old</blockquote>");
  const NodeId body = find_body(doc);
  const NodeId quote = doc.children(body).back();
  const auto attribution = find_attribution(doc, quote);
  // The line break between the attribution and the quote belongs to the result, so the two can be
  // moved together without leaving an empty line behind.
  ASSERT_EQ(attribution.size(), 2u);
  EXPECT_TRUE(doc.is_text(attribution[0]));
  EXPECT_TRUE(doc.is(attribution[1], "br"));
  auto long_line = Document::parse("On " + std::string(400, 'x') + " wrote:<br><blockquote>old</blockquote>");
  // The line has the right beginning and end, but its 400 letters make it too long for an
  // attribution.
  EXPECT_TRUE(find_attribution(long_line, long_line.children(find_body(long_line)).back()).empty());

  auto outlook = Document::parse("<p>hi</p><div id=divRplyFwdMsgXYZ>From: a</div><p>From: a<br>Sent: b<br>To: c</p>");
  const NodeId block = find_forward_header_block(outlook, find_body(outlook));
  // The id only has to begin with the known name, as the added "XYZ" shows. The paragraph with
  // header lines further down would qualify by its text, but the marked block is the one returned.
  EXPECT_EQ(outlook.attr(block, "id"), "divRplyFwdMsgXYZ");
}

// The line a header block would start on: marker lines are passed over,
// across nodes, and a block of markers alone has none.
TEST(Inspection, FirstPlainLineSkipsMarkerLines) {
  auto doc = Document::parse(
      "<p>---------- Forwarded message ---------</p><p>-----Original Message-----<br>From: Ann</p><p>Hi</p>");
  const NodeId body = find_body(doc);
  const auto blocks = element_children(doc, body);
  ASSERT_EQ(blocks.size(), 3u);
  // The first block is a marker and nothing else, so the search moves to the second, skips its
  // marker line too and stops at the sender.
  EXPECT_EQ(first_plain_line(doc, blocks), std::optional<std::string>("From: Ann"));
  // The order of the given list decides, not the order in the document.
  EXPECT_EQ(first_plain_line(doc, {blocks[2], blocks[1]}), std::optional<std::string>("Hi"));
  EXPECT_FALSE(first_plain_line(doc, {blocks[0]}));
  EXPECT_FALSE(first_plain_line(doc, {}));
}

TEST(ForwardCards, CardContentAndTidying) {
  const auto m = mark("<p>See below</p><hr>" + kFwdHeader + "<p>Forwarded text</p><blockquote>older</blockquote>");
  EXPECT_EQ(m.outcome.forwards, 1u);
  EXPECT_TRUE(m.outcome.changed);
  // The rule in front of the header only separated the forward from the note above it, and it goes
  // once the card does that.
  EXPECT_EQ(count_of(m.body, "<hr>"), 0u);
  // The sender is written back with its angle brackets escaped, so the address remains text in the
  // card.
  EXPECT_NE(m.body.find("<div class=\"kv-fwd-from\" style=\"font-weight:600;color:#202124\">Ann &lt;ann@x.org&gt;</div>"),
            std::string::npos);
  EXPECT_NE(m.body.find("<div class=\"kv-fwd-meta\">Mon, 1 Jan 2024</div>"), std::string::npos);
  // The sender and the date stand without a label; the subject is given one.
  EXPECT_NE(m.body.find("<div class=\"kv-fwd-meta\"><span class=\"kv-fwd-k\" style=\"color:#80868b\">Objet :</span> "
                        "Plans</div>"),
            std::string::npos);
  // Everything after the header, the nested quote included, is inside the card body.
  const auto body_at = m.body.find("<div class=\"kv-fwd-body\">");
  // Stops here if the card body is missing, since the position is compared with others below.
  ASSERT_NE(body_at, std::string::npos);
  EXPECT_GT(m.body.find("Forwarded text"), body_at);
  EXPECT_GT(m.body.find("older"), body_at);
  EXPECT_TRUE(m.body.starts_with("<p>See below</p><div class=\"kv-fwd\""));
  EXPECT_EQ(m.body.find("Forwarded message"), std::string::npos);

  const auto only_sender = mark("<div>---------- Forwarded message ---------<br>From: Ann<br>Date: Monday<br></div>x");
  // With neither subject nor recipient there is no labelled row, and none is added empty.
  EXPECT_EQ(count_of(only_sender.body, "kv-fwd-k"), 0u);
  EXPECT_EQ(count_of(only_sender.body, "kv-fwd-from"), 1u);

  auto options = default_quote_mark_options();
  options.forwarder_name = "Zoé";
  const auto by = mark("<blockquote><blockquote><blockquote>" + kFwdHeader + "<p>t</p></blockquote></blockquote></blockquote>",
                       options);
  // Quotes that hold nothing but the forward are taken off, three levels here, so the card is not
  // indented or folded as a reply.
  EXPECT_EQ(count_of(by.body, "<blockquote"), 0u);
  // The line naming the forwarder stands before the card, not inside it.
  EXPECT_NE(by.body.find(">Transféré par Zoé</div><div class=\"kv-fwd\""), std::string::npos);
}

TEST(ForwardCards, LimitsAndPlacesThatAreNoForward) {
  std::string nested;
  for (int i = 0; i < 6; ++i) nested += kFwdHeader + "<p>level " + std::to_string(i) + "</p>";
  // Six headers follow one another and the sixth stays ordinary content: cards stop at five.
  EXPECT_EQ(mark(nested).outcome.forwards, 5u);

  // After the writer's own text, a header inside a reply quote is part of the quoted history.
  EXPECT_EQ(mark("<p>x</p><blockquote class=gmail_quote>" + kFwdHeader + "</blockquote>").outcome.forwards, 0u);
  // Here the quote opens with other text, so it is not merely a wrapper around a forward.
  EXPECT_EQ(mark("<p>x</p><blockquote><p>first</p>" + kFwdHeader + "</blockquote>").outcome.forwards, 0u);
  const std::string separator =
      "<p>mine</p><div>-----Original Message-----<br>From: Ann<br>Sent: Monday<br>Subject: s<br></div><p>old</p>";
  // This separator is used for replies as well as forwards, so the text alone does not make it a
  // card. The same message becomes one when the hint is set.
  EXPECT_EQ(mark(separator).outcome.forwards, 0u);
  auto hinted = default_quote_mark_options();
  hinted.forwarded_hint = 1;
  EXPECT_EQ(mark(separator, hinted).outcome.forwards, 1u);
}

TEST(QuoteFolds, WhatIsFolded) {
  auto m = mark("<p>Mine</p><div class=gmail_quote>On Mon, Ann wrote:<blockquote>old</blockquote></div>");
  EXPECT_EQ(m.outcome.quotes, 1u);
  // The fold goes around the whole quote element, so the line naming the earlier writer inside it
  // is hidden along with the quote.
  EXPECT_NE(m.body.find("<div class=\"kv-quote\" style=\"display:none\"><div class=\"gmail_quote\">"), std::string::npos);

  auto expanded = default_quote_mark_options();
  expanded.quotes_expanded = true;
  m = mark("<p>Mine</p><blockquote type=CITE>old</blockquote>", expanded);
  // The expanded form differs in both the style and the "open" attribute. The input also shows
  // that the value "CITE" is recognised in capitals.
  EXPECT_NE(m.body.find("<div class=\"kv-quote\" style=\"display:block;margin:10px 0\" open=\"\">"), std::string::npos);

  // Inline reply: only the quote after the author's last words is folded.
  m = mark("<blockquote type=cite>q1</blockquote><p>a1</p><blockquote type=cite>q2</blockquote><p>a2</p>"
           "<blockquote type=cite>q3</blockquote>");
  EXPECT_EQ(m.outcome.quotes, 1u);
  // The first fold in the body comes after "q2", so the quotes between the answers stay visible
  // and in context.
  EXPECT_LT(m.body.find("q2"), m.body.find("kv-quote"));

  m = mark("<blockquote type=cite>only a quote</blockquote>");
  // Folding a message that is nothing but a quote would leave the reader an empty page.
  EXPECT_EQ(m.outcome.quotes, 0u);
  EXPECT_FALSE(m.outcome.changed);

  m = mark("<p>Mine</p><blockquote type=cite>q</blockquote><div class=gmail_signature>Ann</div>");
  // A signature after the quote does not count as an answer below it, so the quote is still the
  // last part and gets folded.
  EXPECT_EQ(m.outcome.quotes, 1u);

  m = mark("<p>a</p>plain<b>x</b>");
  EXPECT_EQ(m.outcome, Outcome{});
}

TEST(Signatures, MarkedBlocksAndDelimiters) {
  auto m = mark("<p>Hi</p><span class=gmail_signature_prefix>-- </span><br>"
                "<div class=gmail_signature style=\"color:red\">Ann</div>");
  // The prefix with the two hyphens and its line break are gone. The block's own style is kept in
  // front of the added one, so the later "color" is the one that applies.
  EXPECT_EQ(m.body,
            "<p>Hi</p><div class=\"gmail_signature kv-sig\" style=\"color:red;display:block;margin-top:14px;padding-top:8px;"
            "border-top:1px solid #dadce0;color:#6b6f76;font-size:.88em\">Ann</div>");

  m = mark("<pre>Thanks\n-- \nAnn\n555</pre>");
  // The delimiter line is cut out and the rest of the text moves into a block, with the line feeds
  // kept because "<pre>" shows them.
  EXPECT_TRUE(m.body.starts_with("<pre>Thanks\n<div class=\"kv-sig\" style=\"display:block;margin-top")) << m.body;
  EXPECT_NE(m.body.find(">Ann\n555</div></pre>"), std::string::npos);

  m = mark("<p>Thanks\n-- \nAnn</p>");
  // Inside a paragraph the wrapper is a span, since HTML does not allow a div there.
  EXPECT_NE(m.body.find("<span class=\"kv-sig\""), std::string::npos);

  m = mark("<p>Thanks</p><p>--</p><p>Ann</p><p>555</p>");
  EXPECT_EQ(m.body.find("<p>--</p>"), std::string::npos);
  EXPECT_NE(m.body.find("<div class=\"kv-sig\""), std::string::npos);
  // When the delimiter is a paragraph of its own, the blocks after it are gathered into one
  // signature and the delimiter itself is removed.
  EXPECT_NE(m.body.find("<p>Ann</p><p>555</p></div>"), std::string::npos);

  m = mark("<table><tr><td>--</td></tr></table><p>x</p>");
  // A delimiter alone in a table cell does not reach out to the content after the table.
  EXPECT_EQ(m.outcome, Outcome{});

  m = mark("<p>Text</p><p>--</p><p> </p>");
  EXPECT_EQ(m.body.find("<p>--</p>"), std::string::npos);
  // Nothing but a blank follows, so the delimiter is dropped without a signature being made, and
  // that alone does not set changed.
  EXPECT_FALSE(m.outcome.changed);

  m = mark("<p>a--b and x -- y</p>");
  // Two hyphens within a line are ordinary punctuation; a delimiter has a line to itself.
  EXPECT_FALSE(m.outcome.changed);

  auto folded = default_quote_mark_options();
  folded.signature_fold = 2;
  folded.signature_label = "Signature";
  m = mark("<p>Hi</p><div class=moz-signature>Ann</div><p>x <span class=moz-signature>inline</span></p>", folded);
  // Of the two marked signatures the block is folded. The span stays unfolded because a fold would
  // break up the sentence around it.
  EXPECT_EQ(m.outcome.signatures, 1u);
  EXPECT_EQ(count_of(m.body, "kv-sigfold"), 1u);
  EXPECT_EQ(count_of(m.body, "aria-label=\"Signature\""), 2u);
  // Without folding the document is changed but the counts stay zero: signatures counts the folded
  // ones, not those merely marked.
  EXPECT_EQ(mark("<p>Hi</p><div class=moz-signature>Ann</div>").outcome, (Outcome{true, 0, 0, 0}));
}

// Where a delimiter or a marked block is (or is not) taken as the start of
// the sender's signature, and what is left of the delimiter itself.
TEST(Signatures, DelimiterPlacesAndLimits) {
  struct Case {
    const char* name;
    // A string and not a pointer, because one row is put together from the shared header.
    std::string html;
    std::size_t signatures;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // In the second row the serialised class still ends right after "gmail_signature", so no class
  // was added to the quoted block. In the last row the closing tag directly after "Ann" shows that
  // the signature ended before the card.
  const Case cases[] = {
      {"a marked block loses its leading delimiter and the line break after it",
       "<p>Hi</p><div class=gmail_signature>-- <br>Ann</div>", 1, {">Ann</div>"}, {"--", "<br>"}},
      {"a marked block inside a reply quote stays as it is",
       "<p>Hi</p><blockquote>q<div class=gmail_signature>Ann</div></blockquote>", 0, {"class=\"gmail_signature\""},
       {"kv-sig"}},
      {"two hyphens and a no-break space before the line end", "<pre>Thanks\n--\u00a0\nAnn</pre>", 1,
       {"<div class=\"kv-sig\"", ">Ann</div>"}, {"--"}},
      {"gathering stops before a forwarded card",
       "<p>Hi</p><p>--</p><p>Ann</p>" + kFwdHeader + "<p>Forwarded text</p>", 1, {"<p>Ann</p></div>"}, {}},
  };
  for (const auto& c : cases) {
    const auto m = mark(c.html);
    // The closing quote is part of the search text, so a longer class such as "kv-sigfold" is not
    // counted.
    EXPECT_EQ(count_of(m.body, "kv-sig\""), c.signatures) << c.name << ": " << m.body;
    for (const auto& want : c.present) EXPECT_NE(m.body.find(want), std::string::npos) << c.name << ": " << m.body;
    for (const auto& not_want : c.absent)
      EXPECT_EQ(m.body.find(not_want), std::string::npos) << c.name << ": " << m.body;
  }
}

TEST(FoldToggleAndSignatureText, Table) {
  auto doc = Document::parse("<p>Mine</p><blockquote type=cite>q</blockquote>");
  ASSERT_EQ(mark_quote_structure(doc, default_quote_mark_options()).quotes, 1u);
  // The return value is the number of folds whose state changed: closing a fold that is already
  // closed gives 0, opening it 1, and opening it again 0. The style passed is the one for the open
  // state.
  EXPECT_EQ(set_fold_state_by_class(doc, "kv-quote", "display:block;margin:10px 0", false), 0u);
  EXPECT_EQ(set_fold_state_by_class(doc, "kv-quote", "display:block;margin:10px 0", true), 1u);
  EXPECT_EQ(set_fold_state_by_class(doc, "kv-quote", "display:block;margin:10px 0", true), 0u);
  EXPECT_EQ(set_fold_state_by_class(doc, "kv-quote", "display:block;margin:10px 0", false), 1u);

  // Inner blocks become separate lines, with runs of blanks collapsed and the ends trimmed.
  EXPECT_EQ(extract_signature_text("<p>Hi</p><div class=gmail_signature><div>  Ann   Smith </div><div> +33 1 </div></div>", 0),
            "Ann Smith\n+33 1");
  // A signature inside a quote belongs to the quoted writer, so the message counts as having none
  // of its own.
  EXPECT_EQ(extract_signature_text("<p>Hi</p><blockquote type=cite>q<div class=gmail_signature>Bob</div></blockquote>", 0),
            std::nullopt);
  EXPECT_EQ(extract_signature_text("<p>plain</p>", 0), std::nullopt);
}

}  // namespace
}  // namespace kelv::mailview::page
