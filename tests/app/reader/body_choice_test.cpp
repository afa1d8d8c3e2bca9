// What the reader paints for each kind of body, and how plain text with
// quotes is laid out as a page.
#include <gtest/gtest.h>

#include <string>

#include "app/reader/body_choice.h"

namespace {

using namespace kelv;
using app::reader::choose_body;
using app::reader::quoted_text_html;
using mailview::quotes::QuotePart;

// The sender stays unset here, and a call with one argument leaves the HTML body absent, so
// choose_body has only the text to go by.
core::records::MailDetail detail(std::optional<std::string> text, std::optional<std::string> html = std::nullopt,
                                 std::string subject = "Re: plan") {
  core::records::MailDetail d;
  d.subject = subject;
  d.bodyText = std::move(text);
  d.bodyHtml = std::move(html);
  return d;
}

TEST(BodyChoice, PaintsHtmlAndQuotedTextButShowsPlainTextAsItIs) {
  // Both bodies are given and the HTML one must win: "there" occurs only in it, while the text
  // body says "fallback".
  const auto html = choose_body(detail("fallback", "<p>Hello <b>there</b></p>"));
  ASSERT_TRUE(html.html);
  EXPECT_NE(html.html->find("there"), std::string::npos);

  const auto plain = choose_body(detail("Just a line.\nAnd another."));
  EXPECT_FALSE(plain.html);
  // Without a quote no page is built, and the text comes back unchanged, line break included.
  EXPECT_EQ(plain.plain_text, "Just a line.\nAnd another.");

  // The "<3" is written by the sender, so it must reach the page as "&lt;3"; left raw, it could be
  // read as markup.
  const auto quoted = choose_body(detail("Sounds good <3\n\nOn Tue, Claire wrote:\n> Lunch at 12?\n> Room 4\n"));
  ASSERT_TRUE(quoted.html);
  EXPECT_NE(quoted.html->find("<blockquote class=\"gmail_quote\">"), std::string::npos);
  EXPECT_NE(quoted.html->find("&lt;3"), std::string::npos);
  EXPECT_EQ(quoted.html->find("<3"), std::string::npos);

  // A missing body and an empty one end the same way: no page and an empty string, so the caller
  // need not tell them apart.
  for (const auto& empty : {detail(std::nullopt), detail("")}) {
    const auto c = choose_body(empty);
    EXPECT_FALSE(c.html);
    EXPECT_EQ(c.plain_text, "");
  }
}

// Past a megabyte a text is shown as it is: looking for its quotes would
// read every line on the window's thread.
TEST(BodyChoice, ATextPastAMegabyteIsShownWithoutLookingForQuotes) {
  // The text ends inside the quote, so the lines appended below only lengthen that quote. Size is
  // then the one difference between the two calls.
  std::string text = "Sounds good\n\nOn Tue, Claire wrote:\n> Lunch at 12?\n";
  const auto small = choose_body(detail(text));
  ASSERT_TRUE(small.html) << "the quote of a short text is laid out";
  while (text.size() <= 1024 * 1024) text += "> and a long log line quoted once more, kept as written\n";
  // The loop stops at the first length above 1048576 bytes, so the text is past the limit by at
  // most one appended line.
  const auto big = choose_body(detail(text));
  EXPECT_FALSE(big.html);
  EXPECT_EQ(big.plain_text, text);
}

TEST(BodyChoice, QuotedTextBlocks) {
  // The comparison is exact, style string included. A line break inside a part starts a new div,
  // so "a < b & c\nnext" gives two, and the characters <, > and & are escaped in text and quote
  // alike.
  EXPECT_EQ(quoted_text_html({{QuotePart::Text, "a < b & c\nnext"},
                              {QuotePart::Quote, "quoted > text"},
                              {QuotePart::SignatureBlock, "Claire"}}),
            "<div style=\"font:15px/1.6 sans-serif;color:#202124;padding:2px 0;white-space:pre-wrap\">"
            "<div><div>a &lt; b &amp; c</div><div>next</div></div>"
            "<div class=\"gmail_quote\"><blockquote class=\"gmail_quote\"><div>quoted &gt; text</div></blockquote>"
            "</div><div class=\"gmail_signature\"><div>Claire</div></div></div>");
}

}  // namespace

namespace {

// The subject over the opened message and the arrow before it.
TEST(BodyChoice, ShownSubjectDropsPrefixesAndNamesTheirKind) {
  struct Case {
    const char* subject;
    const char* text;
    // 0 is a subject without a prefix, 1 a reply, 2 a forward.
    int kind;
  };
  // Stacked prefixes all go, as "RE: AW: Offsite" leaves "Offsite". Runs of blanks, tabs and line
  // breaks shrink to one space and vanish at both ends. A subject that is only "Re:" leaves an
  // empty text but still counts as a reply.
  const Case cases[] = {
      {"Plan", "Plan", 0},
      {"Re: Offsite", "Offsite", 1},
      {"RE: AW: Offsite", "Offsite", 1},
      {"Fwd: Plan", "Plan", 2},
      {"TR: Plan", "Plan", 2},
      {"  Plan  du\t\r\n jour  ", "Plan du jour", 0},
      {"", "", 0},
      {"Re:", "", 1},
  };
  for (const auto& c : cases) {
    const auto got = kelv::app::reader::shown_subject(c.subject);
    EXPECT_EQ(got.text, c.text) << c.subject;
    EXPECT_EQ(got.reply_kind, c.kind) << c.subject;
  }
}

}  // namespace

namespace {

// The page's texts come from the reader in the user's language; the
// forwarding sender and the subject's kind come from the message.
TEST(BodyChoice, PageOptionsCarryTheTextsTheSenderAndTheSubjectsKind) {
  using kelv::app::reader::PageTexts;
  using kelv::app::reader::page_options;
  namespace rr = kelv::mailview::render;
  // The \x01 holds the sender's place in the sentence; the label keeps only what stands before it.
  const PageTexts en{"Forwarded by \x01", "Forwarded message", "Subject:", "To:", "Cc:", "Signature"};
  kelv::core::records::MailDetail d;
  d.subject = "Fwd: Plan";
  d.from = kelv::core::records::EmailAddress{std::string("Claire Martin"), "claire@example.org"};
  auto o = page_options(en, d);
  EXPECT_EQ(o.forwarded_by_label, "Forwarded by");
  EXPECT_EQ(o.forwarded_message_label, "Forwarded message");
  EXPECT_EQ(o.subject_label, "Subject:");
  EXPECT_EQ(o.to_label, "To:");
  EXPECT_EQ(o.cc_label, "Cc:");
  EXPECT_EQ(o.signature_label, std::optional<std::string>("Signature"));
  EXPECT_EQ(o.sender, std::optional<std::string>("Claire Martin"));
  EXPECT_EQ(o.subject_kind, rr::SubjectKind::Forward);
  // What the page does with them.
  const auto marks = rr::quote_mark_options(o);
  // The label passes through unchanged, and the forward kind found in the subject becomes hint 1.
  EXPECT_EQ(marks.forwarded_by_label, "Forwarded by");
  EXPECT_EQ(marks.forwarded_hint, 1);

  // Words after the placeholder are dropped with it, so " (copie)" must not show up in the label.
  // The space after \x01 also ends the hex escape, which would otherwise take in any hex digit
  // that followed.
  const PageTexts fr{"Transféré par \x01 (copie)", "Message transféré", "Objet :", "À :", "Cc :", ""};
  d.subject = "RE: Plan";
  // With no name at all, the address stands in as the sender.
  d.from = kelv::core::records::EmailAddress{std::nullopt, "bob@example.org"};
  o = page_options(fr, d);
  EXPECT_EQ(o.forwarded_by_label, "Transféré par");
  EXPECT_EQ(o.sender, std::optional<std::string>("bob@example.org"));
  EXPECT_EQ(o.subject_kind, rr::SubjectKind::Reply);
  // An empty signature text gives no label at all, not an empty one.
  EXPECT_FALSE(o.signature_label);

  // The label is trimmed at both ends; a name of blanks only gives way to
  // the address.
  const PageTexts de{"  Weitergeleitet von \x01", "Weitergeleitete Nachricht", "Betreff:", "An:", "Cc:", "Signatur"};
  d.from = kelv::core::records::EmailAddress{std::string(" \t "), "eva@example.org"};
  o = page_options(de, d);
  EXPECT_EQ(o.forwarded_by_label, "Weitergeleitet von");
  EXPECT_EQ(o.sender, std::optional<std::string>("eva@example.org"));

  // Subject and sender are both optional: without them the sender stays unset and the kind is
  // Neither.
  d.subject.reset();
  d.from.reset();
  o = page_options(fr, d);
  EXPECT_FALSE(o.sender);
  EXPECT_EQ(o.subject_kind, rr::SubjectKind::Neither);
}

}  // namespace
