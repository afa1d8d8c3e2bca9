/*
 * Pins how a plain-text mail body is taken apart into own text, signature and quote, and which
 * texts wants_fixed_width accepts. The first tests give the recognisers single lines or small line
 * vectors: whitespace, markers, headers and attributions. Later ones give whole bodies to
 * split_quoted_text, extract_signature and split_forwarded, where the same line shapes decide the
 * cuts, so a changed recogniser rule can show up in both groups. The tests share no state, and one
 * of them calls two recognisers from sixteen threads at once.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/text/unicode.h"
#include "mailview/quotes/fixed_width.h"
#include "mailview/quotes/quote_text.h"
#include "mailview/quotes/recognise.h"

namespace kelv::mailview::quotes {
namespace {

using Parts = std::vector<QuotePart>;
constexpr auto T = QuotePart::Text;
constexpr auto Q = QuotePart::Quote;
constexpr auto S = QuotePart::SignatureBlock;

TEST(QuoteRecognisers, WhitespaceMarkersAndHeaderLines) {
  // U+FEFF parts words here just as the no-break spaces do, though split_quoted_text keeps a line
  // made of it as text. The literal is cut after \xA0 because a hex escape takes in every hex
  // digit that follows, and b is one.
  EXPECT_EQ(collapse_whitespace("  a \xC2\xA0\xC2\xA0" "b\xEF\xBB\xBF c "), "a b c");
  EXPECT_EQ(collapse_whitespace(" \t\xEF\xBB\xBF "), "");
  // The controls 1C and 1F do not part words and stay where they are, while the em space and the
  // run of \v, \f and ideographic space each shrink to one plain space.
  EXPECT_EQ(collapse_whitespace("\r\nab\x1C\x1F\xE2\x80\x83" "cd\v\f\xE3\x80\x80\xC3\xA9t\xC3\xA9\n"),
            "ab\x1C\x1F cd \xC3\xA9t\xC3\xA9");
  // Every ASCII character splits words exactly when it has the White_Space
  // property, and every other one stays in its word.
  for (int c = 1; c < 0x80; ++c) {
    const std::string s = std::string("a") + static_cast<char>(c) + "b";
    const bool space = base::text::is_white_space(static_cast<char32_t>(c));
    EXPECT_EQ(collapse_whitespace(s), space ? "a b" : s) << c;
    EXPECT_EQ(only_whitespace(std::string(1, static_cast<char>(c))), space) << c;
  }
  struct Blank {
    const char* text;
    bool blank;
  } blanks[] = {
      {"", true},
      {" \t\r\n\v\f", true},
      {"\xC2\xA0\xEF\xBB\xBF\xE2\x80\xAF\xE3\x80\x80", true},
      {"  \xC2\xA0x", false},
      {"\xE2\x80\x8B", false},  // a zero-width space is not White_Space
      {"\xFF", false},            // a stray byte is text
  };
  for (const auto& b : blanks) {
    EXPECT_EQ(only_whitespace(b.text), b.blank) << b.text;
    // The two functions must agree on what is blank: only_whitespace holds exactly when collapsing
    // leaves nothing, so a character added to one set has to be added to the other.
    EXPECT_EQ(only_whitespace(b.text), collapse_whitespace(b.text).empty()) << b.text;
  }
  // A marker has to fill its line apart from outer whitespace: "see below" after the colon makes
  // the line plain, and so does a missing closing run of dashes. The Russian phrase counts only
  // between dashes, while "Begin forwarded message:" needs none. Seven underscores are plain; the
  // eight in ConcurrentFirstUse count.
  struct Marker {
    const char* line;
    LineMarker marker;
  } markers[] = {
      {"---------- Forwarded message ---------", LineMarker::Forwarded},
      {"Begin forwarded message:", LineMarker::Forwarded},
      {"-----original message-----", LineMarker::OriginalMessage},
      {"----- Message d\u2019origine -----", LineMarker::OriginalMessage},
      {"________________________________", LineMarker::OriginalMessage},
      {"_______", LineMarker::Plain},
      {"-----Original Message", LineMarker::Plain},
      {"Пересылаемое сообщение", LineMarker::Plain},
      {"-------- Пересылаемое сообщение --------", LineMarker::Forwarded},
      {" \xC2\xA0 Begin forwarded message \t:\xEF\xBB\xBF ", LineMarker::Forwarded},
      {"\n------ Original Message ------\r\n", LineMarker::OriginalMessage},
      {"Begin forwarded message: see below", LineMarker::Plain},
      {"Le lundi, Ann a écrit :", LineMarker::Plain},
      {"", LineMarker::Plain},
  };
  for (const auto& m : markers) EXPECT_EQ(line_marker(m.line), m.marker) << m.line;

  // The label must be a known one: Note gives nothing, Reply-To gives Other. Case is ignored, in
  // Greek too, and asterisks are dropped from label and value, so "*De :* Jean" is a From with the
  // value Jean. The full-width colon needs a space after it to count. A label with an empty value
  // is still a header.
  struct Header {
    const char* line;
    std::optional<HeaderKind> kind;
    const char* value;
  } headers[] = {
      {"From: Ann Smith <ann@example.org>", HeaderKind::From, "Ann Smith <ann@example.org>"},
      {"*De :* Jean", HeaderKind::From, "Jean"},
      {"SUBJECT: Hello", HeaderKind::Subject, "Hello"},
      {"Note: nothing", std::nullopt, ""},
      {"Abcdefghijklmnopqrstuvwxy: x", std::nullopt, ""},
      {"Betreff:", HeaderKind::Subject, ""},
      {"Subject: the *big* news", HeaderKind::Subject, "the big news"},
      {"件名：会議", std::nullopt, ""},
      {"件名： 会議", HeaderKind::Subject, "会議"},
      {"ΘΈΜΑ: x", HeaderKind::Subject, "x"},
      {"Reply-To: a@b", HeaderKind::Other, "a@b"},
  };
  for (const auto& h : headers) {
    const auto got = parse_quote_header_line(h.line);
    // This has to be an ASSERT: if a header were found where none is expected, *h.kind below would
    // read an empty optional.
    ASSERT_EQ(got.has_value(), h.kind.has_value()) << h.line;
    if (got) {
      EXPECT_EQ(got->kind, *h.kind) << h.line;
      EXPECT_EQ(got->value, h.value) << h.line;
    }
  }
}

TEST(QuoteRecognisers, HeaderBlocks) {
  // count is the number of header lines and end the index just past the block, so both are 4 and
  // the blank line at index 4 stays outside. Sent fills the date field.
  const std::vector<std::string> block = {"From: Ann", "Sent: Monday", "To: Bob", "Subject: Hi", "", "body"};
  auto b = parse_header_block(block, 0);
  EXPECT_EQ(b.count, 4u);
  EXPECT_EQ(b.end, 4u);
  EXPECT_EQ(b.from, "Ann");
  EXPECT_EQ(b.date, "Monday");
  EXPECT_EQ(b.to, "Bob");
  EXPECT_EQ(b.subject, "Hi");
  // A value can run on into the next line and is joined to it with one space.
  EXPECT_EQ(parse_header_block(std::vector<std::string>{"To: Ann,", "Bob", "Subject: x"}, 0).to, "Ann, Bob");
  EXPECT_EQ(parse_header_block(std::vector<std::string>{"From: Ann", "<ann@x>"}, 0).from, "Ann <ann@x>");
  // The stray line stands before a blank one and is not taken as part of the From value, so the
  // block ends at index 1 and does not reach the Subject.
  b = parse_header_block(std::vector<std::string>{"From: Ann", "stray", "", "Subject: x"}, 0);
  EXPECT_EQ(b.end, 1u);
  EXPECT_EQ(b.from, "Ann");
  // A repeated header is counted again, but the first value is the one kept.
  b = parse_header_block(std::vector<std::string>{"To: A", "To: B"}, 0);
  EXPECT_EQ(b.count, 2u);
  EXPECT_EQ(b.to, "A");
  // Unlike the To above, this Reply-To takes no following line as its value: the foreign line ends
  // the block, even with another header right after it.
  b = parse_header_block(std::vector<std::string>{"Reply-To: x", "foreign", "To: y"}, 0);
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(b.end, 1u);
  // Blank lines before the first header are skipped.
  EXPECT_EQ(parse_header_block(std::vector<std::string>{"", " ", "From: a"}, 0).from, "a");
  EXPECT_TRUE(is_header_block_start(std::vector<std::string>{"From: a", "Date: b", "To: c"}, 0));
  // With no marker above, From and Date are too few and a third header is needed; under a marker
  // two are enough, as the underscore case of SplitTable shows. The next check has headers to
  // spare but opens with Sent, which does not start a block.
  EXPECT_FALSE(is_header_block_start(std::vector<std::string>{"From: a", "Date: b"}, 0));
  EXPECT_FALSE(is_header_block_start(std::vector<std::string>{"Sent: b", "From: a", "Date: b", "To: c"}, 0));
}

TEST(QuoteRecognisers, Attributions) {
  struct Case {
    std::string text;
    bool matched;
    std::optional<std::string> lang;
  } cases[] = {
      {"Le lun. 1 janv. 2024 à 10:00, Ann a écrit :", true, "fr"},
      {"On Mon, 1 Jan 2024 at 10:00, Ann wrote:", true, "en"},
      {"Am 01.01.2024 um 10:00 schrieb Ann:", true, "de"},
      {"Den 1. jan. 2024 kl. 10.00 skrev Ann:", true, std::nullopt},
      {"1. jan. 2024 kl. 10.00 skrev Ann <a@b>:", true, "no"},
      {"Ann wrote:", true, std::nullopt},
      {"\u200FOn Mon, Ann wrote:", true, "en"},
      {"2024年1月1日 10:00 Ann <a@b>:", true, "ja"},
      {"", false, std::nullopt},
      {"Just a sentence.", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Match and language are separate results: "Ann wrote:" matches without naming a language, and
    // so does the line opening with Den. A line that does not match must leave the language empty.
    // The right-to-left mark in front of "On Mon" does not hinder the match.
    const auto m = match_attribution_line(c.text);
    EXPECT_EQ(m.matched, c.matched) << c.text;
    EXPECT_EQ(m.language, c.lang) << c.text;
  }
  // Unicode digits count: four full-width digits before the Russian "г.".
  EXPECT_EQ(match_attribution_line("1 янв. \uFF12\uFF10\uFF12\uFF14 г. в 10:00, Ann:").language, "ru");
  const std::string on = "On ";
  // Builds a line of exactly 400 characters, 3 for "On ", 390 times x and 7 for " wrote:", which
  // must still match.
  std::string at_400 = on + std::string(400 - on.size() - 7, 'x') + " wrote:";
  EXPECT_TRUE(match_attribution_line(at_400).matched);
  EXPECT_FALSE(match_attribution_line(at_400 + "x").matched);
}

// Blank lines around a part are trimmed and the separator line itself is dropped: "Mine\n--
// \nAnn\n555\n\n> q" gives Mine, then "Ann\n555", then "> q". The separator needs its trailing
// space, and a signature with nothing in it yields no part. A quote is cut off only below own
// text, so a body of nothing but quoted lines stays one Text part, and a > with spaces before it
// starts no quote.
TEST(PlainTextQuotes, SplitTable) {
  struct Case {
    std::string body;
    // The kind can change the cut for the same body: the Original Message block is a quote in a
    // Reply but stays in the text of a Forward. A forwarded-message marker stays in the text even
    // in a Reply.
    SubjectKind kind;
    // Empty for a body with nothing but whitespace. CRLF and a lone CR both end a line.
    Parts parts;
  } cases[] = {
      {"", SubjectKind::Reply, {}},
      {"\n  \n\r\n", SubjectKind::Reply, {}},
      {"Mine\n\nOn Mon, 1 Jan 2024 at 10:00, Ann wrote:\n> a\n> b", SubjectKind::Reply,
       {{T, "Mine"}, {Q, "On Mon, 1 Jan 2024 at 10:00, Ann wrote:\n> a\n> b"}}},
      {"Mine\nOn Mon, 1 Jan 2024 at 10:00, Ann\nwrote:\n\n> a", SubjectKind::Reply,
       {{T, "Mine"}, {Q, "On Mon, 1 Jan 2024 at 10:00, Ann\nwrote:\n\n> a"}}},
      {"Mine\n> a", SubjectKind::Reply, {{T, "Mine"}, {Q, "> a"}}},
      {"Mine\n > a\n  > b", SubjectKind::Reply, {{T, "Mine\n > a\n  > b"}}},
      {"Mine\n-- \nAnn\n555\n\n> q", SubjectKind::Reply, {{T, "Mine"}, {S, "Ann\n555"}, {Q, "> q"}}},
      {"Mine\n--\nAnn", SubjectKind::Reply, {{T, "Mine\n--\nAnn"}}},
      {"Mine\n-- Ann", SubjectKind::Reply, {{T, "Mine\n-- Ann"}}},
      {"Mine\n-- \n\n", SubjectKind::Reply, {{T, "Mine"}}},
      {"> a\n> b", SubjectKind::Reply, {{T, "> a\n> b"}}},
      {"Mine\n\n-----Original Message-----\nFrom: Ann\nSent: Mon\nTo: Bob\nSubject: x\n\nold", SubjectKind::Reply,
       {{T, "Mine"}, {Q, "-----Original Message-----\nFrom: Ann\nSent: Mon\nTo: Bob\nSubject: x\n\nold"}}},
      {"Mine\n\n-----Original Message-----\nFrom: Ann\nSent: Mon\nTo: Bob\nSubject: x\n\nold", SubjectKind::Forward,
       {{T, "Mine\n\n-----Original Message-----\nFrom: Ann\nSent: Mon\nTo: Bob\nSubject: x\n\nold"}}},
      {"Mine\n-----Original Message-----\nFrom: Ann\n\nold", SubjectKind::Reply,
       {{T, "Mine\n-----Original Message-----\nFrom: Ann\n\nold"}}},
      {"Mine\nFrom: Ann\nSent: Mon\nSubject: x", SubjectKind::Neither, {{T, "Mine"}, {Q, "From: Ann\nSent: Mon\nSubject: x"}}},
      {"Mine\n__________\nFrom: Ann\nTo: Bob\n\nold", SubjectKind::Reply,
       {{T, "Mine"}, {Q, "__________\nFrom: Ann\nTo: Bob\n\nold"}}},
      {"Mine\n---------- Forwarded message ---------\nFrom: Ann\n\nx", SubjectKind::Reply,
       {{T, "Mine\n---------- Forwarded message ---------\nFrom: Ann\n\nx"}}},
      {"Mine\r\n-- \r\nAnn\r> q", SubjectKind::Reply, {{T, "Mine"}, {S, "Ann"}, {Q, "> q"}}},
      {"> q1\nA1\n> q2\nA2\n\nOn Mon, Ann wrote:\n> q3", SubjectKind::Reply,
       {{T, "> q1\nA1\n> q2\nA2"}, {Q, "On Mon, Ann wrote:\n> q3"}}},
      // U+FEFF is no White_Space: a line of it is kept as written, and it
      // stands between the own text and a quote below it.
      {"\xEF\xBB\xBF", SubjectKind::Reply, {{T, "\xEF\xBB\xBF"}}},
      {"Mine\n\xEF\xBB\xBF\n", SubjectKind::Reply, {{T, "Mine\n\xEF\xBB\xBF"}}},
      {"Mine\n\xEF\xBB\xBF\n> a", SubjectKind::Reply, {{T, "Mine\n\xEF\xBB\xBF"}, {Q, "> a"}}},
      {"Mine\n\xC2\xA0\xE3\x80\x80\n\nOn Mon, 1 Jan 2024 at 10:00, Ann wrote:\n\xE2\x80\xA8\n> a", SubjectKind::Reply,
       {{T, "Mine"}, {Q, "On Mon, 1 Jan 2024 at 10:00, Ann wrote:\n\xE2\x80\xA8\n> a"}}},
      // A From line without a Date reads the marker below it as a folded
      // value; the marker still starts the quote on its own.
      {"Hi\n\nFrom: Ann\n-----Original Message-----\nCc: x\nReply-To: y\n", SubjectKind::Reply,
       {{T, "Hi\n\nFrom: Ann"}, {Q, "-----Original Message-----\nCc: x\nReply-To: y"}}},
  };
  // An attribution belongs to the quote it introduces, even when wrapped over two lines. With
  // replies between the quotes, only the last quote is cut off: q1, A1, q2 and A2 stay together as
  // Text.
  for (const auto& c : cases) EXPECT_EQ(split_quoted_text(c.body, c.kind), c.parts) << c.body;
}

// Only the signature above a forwarded message is returned: Ann is found although Bob's separator
// stands further down, and a body holding only Bob's gives nothing. This also holds when the
// forwarded headers are themselves quoted with >.
TEST(PlainTextQuotes, SignaturesAndForwards) {
  struct Case {
    std::string body;
    SubjectKind kind;
    std::optional<std::string> signature;
  } cases[] = {
      {"Note\n-- \nAnn\n555\n\n> reply", SubjectKind::Reply, "Ann\n555"},
      {"Note\n-- \nAnn\n\n---------- Forwarded message ---------\nFrom: Bob\nDate: Mon\nSubject: s\nTo: me\n\nfwd\n-- \nBob",
       SubjectKind::Neither, "Ann"},
      {"---------- Forwarded message ---------\nFrom: Bob\nDate: Mon\nSubject: s\n\nfwd\n-- \nBob", SubjectKind::Neither,
       std::nullopt},
      {"Note\n-- \nAnn\n\n---------- Forwarded message ---------\n\n> From: Bob\n> Date: Mon\n\n> fwd\n> -- \n> Bob",
       SubjectKind::Neither, "Ann"},
      {"No separator here", SubjectKind::Reply, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_signature(c.body, c.kind), c.signature) << c.body;
  // The marker needs headers below it; text alone does not make a forwarded message.
  EXPECT_FALSE(split_forwarded("Top\n---------- Forwarded message ---------\nonly text\n", SubjectKind::Neither));
  // With no marker, the subject kind decides: these three headers open a forwarded message under
  // Forward, but not under Reply in the next check.
  EXPECT_EQ(split_forwarded("Top\nFrom: Bob\nDate: Mon\nSubject: s\n\nx", SubjectKind::Forward)->before, "Top");
  EXPECT_FALSE(split_forwarded("Top\nFrom: Bob\nDate: Mon\nSubject: s\n\nx", SubjectKind::Reply));
  // A forwarded-message marker read as the folded value of a From line that
  // starts no header block is still a forwarded message.
  const auto folded = split_forwarded("From: Ann\n---------- Forwarded message ---------\nFrom: Bob\nTo: x\n\nbody",
                                      SubjectKind::Forward);
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->before, "From: Ann");
  // Here the forwarded marker comes after a quoted original message in a reply, so it does not
  // make the body a forward.
  EXPECT_FALSE(split_forwarded("Top\n-----Original Message-----\nFrom: a\nTo: b\n\n---------- Forwarded message ----------\n"
                               "From: c\n\nx",
                               SubjectKind::Reply));
  // At most one level goes, with one space before the > and one after it. In "  >x" the second
  // space keeps the > from being reached, so just one space is removed.
  for (auto [in, out] : {std::pair{"> word", "word"}, {">> word", "> word"}, {">", ""}, {" > word", "word"},
                         {" text", "text"}, {"  >x", " >x"}}) {
    EXPECT_EQ(unquote_line(in), out) << in;
  }
}

// Hostile bodies: every line restarts a header block, no blank line anywhere,
// folded values thousands of lines long. Their times are in the benchmark.
TEST(PlainTextQuotes, HostileBodiesStayLinear) {
  std::string body;
  for (int i = 0; i < 100'000; ++i) body += "From: a\n";
  const auto parts = split_quoted_text(body, SubjectKind::Reply);
  EXPECT_EQ(parts.size(), 1u);
  std::string mixed;
  for (int i = 0; i < 50'000; ++i) mixed += "From: a\nplain words\n";
  EXPECT_FALSE(split_forwarded(mixed, SubjectKind::Forward));
  // From takes the 4,000 lines as its value, so From, Date and To still form one block of three
  // headers. The result is two parts, Mine and the quote.
  std::string folded = "Mine\nFrom: a\n";
  for (int i = 0; i < 4'000; ++i) folded += "continued\n";
  folded += "Date: b\nTo: c\n";
  EXPECT_EQ(split_quoted_text(folded, SubjectKind::Reply).size(), 2u);
}

TEST(PlainTextQuotes, ConcurrentFirstUse) {
  std::vector<std::thread> threads;
  // These are ints because elements of a vector<bool> share storage, and threads setting
  // neighbouring ones would race. Each thread writes its own slot only.
  std::vector<int> ok(16, 0);
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&ok, t] {
      ok[t] = match_attribution_line("On Mon, Ann wrote:").matched && line_marker("________") == LineMarker::OriginalMessage;
    });
  // All threads must be joined before ok is read, and before the vector they hold by reference
  // goes out of scope.
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 1);
}

}  // namespace
}  // namespace kelv::mailview::quotes

namespace kelv::mailview::quotes {
namespace {

// The false cases each come close to a true one: prose with a double space like a column gap,
// indented list items, one very long line, and a signature separator that starts with a dash like
// a removed line. A hunk header is enough by itself, with no file lines above it.
TEST(FixedWidth, PatchesTablesAndDrawingsButNotProse) {
  struct Case {
    const char* what;
    std::string text;
    bool fixed;
  };
  const Case cases[] = {
      {"git patch", "Fix.\n\ndiff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n", true},
      {"plain diff", "--- old.txt\n+++ new.txt\n-a\n+b\n", true},
      {"hunk only", "see:\n@@ -3,4 +3,5 @@ int f()\n x\n", true},
      {"diffstat", " a/b.c | 12 ++++----\n c/d.h |  3 +++\n 2 files changed, 9 insertions(+), 6 deletions(-)\n", true},
      {"aligned columns", "Name      Qty   Price\nApples    3     1.20\nPears     12    0.80\nPlums     7     2.10\n",
       true},
      {"box drawing", "+------+-----+\n| a    | b   |\n+------+-----+\n", true},
      {"prose", "Bonjour,\n\nVoici le texte.  Deux espaces après un point.\nMerci.\n", false},
      {"indented prose", "Points:\n  - one\n  - two\n", false},
      {"flowed paragraph", std::string(3000, 'a') + " fin\n", false},
      {"signature dashes", "Text\n-- \nClaire\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wants_fixed_width(c.text), c.fixed) << c.what;
}

}  // namespace
}  // namespace kelv::mailview::quotes
