// The read receipt, reaction and forwarding writers: golden outputs with
// counted identifiers, the rules of their inputs, and what GMime and
// Python's email package read back.
#include <gtest/gtest.h>

#include "core/mail/compose/reaction_mail.h"
#include "core/mail/compose/read_receipt.h"
#include "core/mail/mime/forward.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/reaction.h"
#include "core/mail/mime/writer.h"
#include "base/text/neighbour_helpers.h"
#include "compose/fixed_ids.h"
#include "support/mail_checks.h"

namespace kelv::core::mail::compose {
namespace {

// 2024-03-05 14:07:33 UTC, shown at +01:00.
constexpr LocalTime kWhen{1709647653, 60};

// A valid baseline from which each test changes what it needs. The non-ASCII name forces an
// encoded From, and the doubled angle brackets around the message ID must be gone by the time
// In-Reply-To is read back.
ReceiptInput receipt(std::string to = "asker@example.net") {
  ReceiptInput in;
  in.account_email = "me@example.org";
  in.display_name = "J\xc3\xb6hn D\xc5\x93";
  in.receipt_to = std::move(to);
  in.original_message_id = "<<orig.1@example.net>>";
  in.original_subject = "Rapport, version 2";
  in.read_at = kWhen;
  return in;
}

TEST(ReadReceipt, GoldenOutputReadsBack) {
  // Counted identifiers make the output repeatable; with the default random ones the comparison
  // with the golden file could not hold.
  auto r = build_read_receipt(receipt(), test::counting_ids());
  ASSERT_TRUE(r) << r.error().text();
  test::expect_golden(*r, "compose/read_receipt.eml");
  test::expect_mail_lines(*r);

  auto parsed = mime::parse_message(*r);
  ASSERT_TRUE(parsed);
  const auto& m = **parsed;
  EXPECT_EQ(m.subject, std::optional<std::string>("Lu : Rapport, version 2"));
  EXPECT_EQ(m.in_reply_to, std::vector<std::string>{"orig.1@example.net"});
  EXPECT_EQ(m.from.at(0).name, std::optional<std::string>("J\xc3\xb6hn D\xc5\x93"));
  // A receipt has to be recognisable in two places, in the top header block and as a
  // message/disposition-notification part, so both are checked.
  EXPECT_TRUE(base::text::is_disposition_notification(m.raw_header_block));
  bool report = false;
  for (const auto& p : m.parts)
    if (p.content_type && p.content_type->is("message", "disposition-notification")) report = true;
  EXPECT_TRUE(report);

  auto py = test::python_mail_parts(*r);
  EXPECT_TRUE(py["defects"].empty()) << py["defects"].dump();
  EXPECT_EQ(py["headers"]["Subject"], "Lu : Rapport, version 2");
  EXPECT_EQ(py["headers"]["From"], "J\xc3\xb6hn D\xc5\x93 <me@example.org>");
  // The next check indexes the first part, so an empty list has to stop the test here.
  ASSERT_FALSE(py["parts"].empty());
  // The time shown is local: 14:07 UTC plus the 60 minutes of kWhen gives 15:07, with the day
  // before the month.
  EXPECT_EQ(py["parts"][0]["content"],
            "Votre message \xc2\xab Rapport, version 2 \xc2\xbb a \xc3\xa9t\xc3\xa9 lu par me@example.org le "
            "05/03/2024 \xc3\xa0 15:07.\r\n\r\nCet accus\xc3\xa9 indique seulement que le message a "
            "\xc3\xa9t\xc3\xa9 affich\xc3\xa9 ; il ne vaut pas accord sur son contenu.\r\n");
}

TEST(ReadReceipt, RefusesAddressesThatCannotStandInTheHeader) {
  // Each value breaks the address in its own way. The last one would, if written out as it stands,
  // end its header line and start a Bcc field.
  for (std::string bad : {"asker@example.net\r", "no-at-sign", "", "a b@example.net", "<a@example.net>",
                          "a@example.net\nBcc: x@y"}) {
    auto r = build_read_receipt(receipt(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind, ErrorKind::Message);
    // The argument of text() selects the language: 1 is English here, and the cases below use 0
    // for French and 2 for German. The refused address is repeated unchanged at the end.
    EXPECT_EQ(r.error().text(1), "invalid read receipt address: " + bad);
  }
  struct Case {
    int lang;
    std::string prefix;
  };
  for (const auto& c : std::vector<Case>{{0, "adresse d'accus\xc3\xa9 invalide : "},
                                         {2, "ung\xc3\xbcltige Adresse f\xc3\xbcr die Lesebest\xc3\xa4tigung: "}})
    EXPECT_EQ(build_read_receipt(receipt("x")).error().text(c.lang), c.prefix + "x");
}

TEST(ReadReceipt, ReferenceSubjectSenderAndDomainRules) {
  // Every optional input is made useless at once: the ID is empty once its brackets are removed,
  // the subject is absent, the name is blank and the account has no domain.
  auto in = receipt();
  in.original_message_id = "  <> ";
  in.original_subject.reset();
  in.display_name = "   ";
  in.account_email = "local-only";
  auto r = build_read_receipt(in, test::counting_ids());
  ASSERT_TRUE(r);
  // Without a usable original ID the three fields that would carry it are left out altogether, not
  // written empty.
  EXPECT_EQ(r->find("In-Reply-To"), std::string::npos);
  EXPECT_EQ(r->find("References"), std::string::npos);
  EXPECT_EQ(r->find("Original-Message-ID"), std::string::npos);
  EXPECT_NE(r->find("From: local-only\r\n"), std::string::npos);
  // The account has no "@" to take a domain from, so a fixed one stands in. The counter reads 2,
  // which means that one identifier is drawn before the Message-ID; changing the order of draws in
  // the writer changes this line and the golden file.
  EXPECT_NE(r->find("Message-ID: <00000000000000000000000000000002@kelvaran.invalid>\r\n"), std::string::npos);
  EXPECT_NE(r->find("Final-Recipient: rfc822;local-only\r\n"), std::string::npos);
  auto py = test::python_mail_parts(*r);
  EXPECT_EQ(py["headers"]["Subject"], "Lu : (sans objet)");
  EXPECT_NE(py["parts"][0]["content"].get<std::string>().find("\xc2\xab (sans objet) \xc2\xbb"), std::string::npos);

  // A display name with a comma stays one mailbox.
  in = receipt();
  // Unquoted, the comma would separate two mailboxes in the From field.
  in.display_name = "Doe, John";
  auto q = build_read_receipt(in);
  ASSERT_TRUE(q);
  EXPECT_NE(q->find("From: \"Doe, John\" <me@example.org>\r\n"), std::string::npos);
  // Random identifiers differ between two receipts.
  auto a = build_read_receipt(receipt()), b = build_read_receipt(receipt());
  EXPECT_NE(mime::parse_message(*a).value()->message_id, mime::parse_message(*b).value()->message_id);
}

// The sender address has spaces around it, and the body mixes a quoted line, an empty line and
// uneven spacing, so that trimming and quoting have something to do.
records::MailDetail reacted_message() {
  records::MailDetail d;
  d.from = records::EmailAddress{"Alice", " alice@example.net "};
  d.messageId = "<target.7@example.net>";
  d.references = {"<root@example.net>", "<mid@example.net>"};
  d.subject = "Planning";
  d.bodyText = "> quoted line\n\nHello team,\n  see the plan below.  \n";
  return d;
}

TEST(ReactionMail, GoldenOutputReadsBackAsAReaction) {
  auto r = build_reaction_mail("me@example.org", std::string("Me"), reacted_message(),
                               {"\xf0\x9f\x91\x8d", "\xf0\x9f\x8e\x89"}, kWhen, 1, test::counting_ids());
  ASSERT_TRUE(r) << r.error().text();
  // The domain comes from the account address, and the Message-ID takes the first identifier
  // drawn.
  EXPECT_EQ(r->message_id, "<00000000000000000000000000000001@example.org>");
  EXPECT_EQ(r->to, "alice@example.net");
  test::expect_golden(r->text, "compose/reaction.eml");
  test::expect_mail_lines(r->text);

  auto parsed = mime::parse_message(r->text);
  ASSERT_TRUE(parsed);
  auto reaction = mime::reaction_from_message(**parsed);
  ASSERT_TRUE(reaction);
  EXPECT_EQ(reaction->emoji_list, (std::vector<std::string>{"\xf0\x9f\x91\x8d", "\xf0\x9f\x8e\x89"}));
  // The references are those of the message reacted to, in order, followed by its own ID; the
  // parser returns them without brackets.
  EXPECT_EQ((*parsed)->references,
            (std::vector<std::string>{"root@example.net", "mid@example.net", "target.7@example.net"}));

  auto py = test::python_mail_parts(r->text);
  EXPECT_TRUE(py["defects"].empty()) << py["defects"].dump();
  EXPECT_EQ(py["headers"]["Subject"], "Re: Planning");
  // The quote skips the line starting with ">" and folds line breaks and runs of spaces into
  // single spaces, so "Hello team,\n  see the plan below.  " becomes one line.
  EXPECT_EQ(py["parts"][1]["content"],
            "\xf0\x9f\x91\x8d \xf0\x9f\x8e\x89\r\n\r\nin reaction to: \xe2\x80\x9cHello team, see the plan "
            "below.\xe2\x80\x9d\r\n");
}

TEST(ReactionMail, ValidityOfOneReaction) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Seventeen emoji of four bytes each, 68 bytes in all: every character is acceptable, yet the
  // text is too long for one reaction.
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "\xf0\x9f\x98\x80";
  for (const auto& c : std::vector<Case>{{"\xf0\x9f\x91\x8d", true},
                                         {"ok", false},
                                         {"", false},
                                         {seventeen, false},
                                         {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xef\xb8\x8f", true},  // tone, selector
                                         {"\xe2\x9d\xa4", true},
                                         {"\xc2\xa9", true}}) {
    EXPECT_EQ(reaction_is_valid(c.text), c.valid) << c.text;
  }
}

TEST(ReactionMail, InputsAreCheckedInOrder) {
  const std::string up = "\xf0\x9f\x91\x8d";
  auto no_sender = reacted_message();
  no_sender.from.reset();
  auto bracket_sender = reacted_message();
  bracket_sender.from->addr = "a<b>@example.net";
  auto no_id = reacted_message();
  no_id.messageId = " <> ";
  auto spaced_id = reacted_message();
  spaced_id.messageId = "<a b@x>";
  struct Case {
    records::MailDetail message;
    std::vector<std::string> reactions;
    std::string text;
  };
  // The second row breaks two rules at once, with six reactions and no sender; the answer "invalid
  // reaction" proves that the count is looked at before the sender. An ID made of empty brackets
  // and one with a space inside are both treated as no ID.
  const std::vector<Case> cases = {
      {reacted_message(), {}, "invalid reaction"},
      {no_sender, {up, up, up, up, up, up}, "invalid reaction"},  // the count is checked first
      {reacted_message(), {up, "ok"}, "invalid reaction"},
      {no_sender, {up}, "unreadable sender"},
      {bracket_sender, {up}, "unreadable sender"},
      {no_id, {up}, "message without an ID: cannot react"},
      {spaced_id, {up}, "message without an ID: cannot react"},
  };
  for (const auto& c : cases) {
    auto r = build_reaction_mail("me@example.org", std::nullopt, c.message, c.reactions, kWhen, 1);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(1), c.text);
  }
  // Five reactions are the most accepted, as six are refused above.
  EXPECT_TRUE(build_reaction_mail("me@example.org", std::nullopt, reacted_message(), {up, up, up, up, up}, kWhen, 1));
  // The literal is split because a hexadecimal escape takes in every hex digit that follows;
  // unsplit, the "ac" of "action" would join \xa9.
  EXPECT_EQ(build_reaction_mail("me@example.org", std::nullopt, reacted_message(), {}, kWhen, 0).error().text(0),
            "r\xc3\xa9" "action invalide");
}

TEST(ReactionMail, SubjectReferencesAndQuote) {
  struct SubjectCase {
    std::optional<std::string> subject;
    std::string written;
  };
  // Known reply prefixes, "AW" and "Réf" among them, are kept and not doubled. "Fwd" is not a
  // reply prefix, so "Re: " goes in front of it.
  for (const auto& c : std::vector<SubjectCase>{{"Re: plan", "Re: plan"},
                                                {"AW: Plan", "AW: Plan"},
                                                {"R\xc3\xa9" "f : dossier", "R\xc3\xa9" "f : dossier"},
                                                {"Fwd: plan", "Re: Fwd: plan"},
                                                {"plan", "Re: plan"},
                                                {std::nullopt, "Re: "}}) {
    auto m = reacted_message();
    m.subject = c.subject;
    auto r = build_reaction_mail("me@example.org", std::nullopt, m, {"\xf0\x9f\x91\x8d"}, kWhen, 1);
    ASSERT_TRUE(r);
    // Read back through Python because a subject with "é" need not appear literally in the raw
    // text.
    EXPECT_EQ(test::python_mail_parts(r->text)["headers"]["Subject"], c.written);
  }

  auto m = reacted_message();
  // The target's own ID already ends the list and must not be added twice. Searching up to "MIME",
  // the start of the next field, proves that no third reference follows.
  m.references = {"<root@example.net>", "<target.7@example.net>"};
  // With nothing but quoted lines there is no text to cite, so the part holds the emoji alone,
  // without the "in reaction to" line.
  m.bodyText = "> only\n>> quoted\n";
  auto r = build_reaction_mail("me@example.org", std::nullopt, m, {"\xf0\x9f\x91\x8d"}, kWhen, 1);
  ASSERT_TRUE(r);
  EXPECT_NE(r->text.find("References: <root@example.net>\r\n <target.7@example.net>\r\nMIME"), std::string::npos);
  auto py = test::python_mail_parts(r->text);
  EXPECT_EQ(py["parts"][1]["content"], "\xf0\x9f\x91\x8d\r\n");

  // A long text is cut at 120 characters, then closed with an ellipsis and the quotation mark.
  m.bodyText = std::string(200, 'x');
  auto long_quote = build_reaction_mail("me@example.org", std::nullopt, m, {"\xf0\x9f\x91\x8d"}, kWhen, 1);
  EXPECT_NE(test::python_mail_parts(long_quote->text)["parts"][1]["content"].get<std::string>().find(
                std::string(120, 'x') + "\xe2\x80\xa6\xe2\x80\x9d"),
            std::string::npos);
}

// Spaces and brackets go, and case is dropped on both sides of the "@", so differently written
// forms of one ID give the same key.
TEST(ReactionMail, IdentifiersCompareInOneForm) {
  EXPECT_EQ(normalize_id_key("  <ABC.Def@Example.ORG> "), "abc.def@example.org");
  EXPECT_EQ(normalize_id_key("abc.def@example.org"), "abc.def@example.org");
}

TEST(ForwardAsAttachment, AttachedMessagesNeverTravelInBase64) {
  struct Case {
    std::string raw;
    std::string type, encoding;
  };
  // The content decides the form. A message fit for 7bit or 8bit stays message/rfc822; a
  // 2000-character line or a NUL byte cannot travel that way, so those two become plain binary
  // attachments in base64. The NUL row passes an explicit length because a string built from the
  // literal alone would end at the NUL.
  const std::vector<Case> cases = {
      {"Subject: ascii\r\n\r\nplain body\r\n", "message/rfc822", "7bit"},
      {"Subject: utf\r\n\r\nd\xc3\xa9j\xc3\xa0 vu\r\n", "message/rfc822", "8bit"},
      {"Subject: long\r\n\r\n" + std::string(2000, 'x') + "\r\n", "application/octet-stream", "base64"},
      {std::string("Subject: nul\r\n\r\na\0b\r\n", 22), "application/octet-stream", "base64"},
  };
  for (const auto& c : cases) {
    auto items = mime::forward_attachments(c.raw, true);
    ASSERT_EQ(items.size(), 1u);
    auto part = mime::attachment_part(items[0]);
    EXPECT_TRUE(part.starts_with("Content-Type: " + c.type)) << part.substr(0, 80);
    EXPECT_NE(part.find("Content-Transfer-Encoding: " + c.encoding), std::string::npos) << part.substr(0, 200);
    EXPECT_NE(part.find(".eml"), std::string::npos);
  }
  // Characters unfit for a file name give way to spaces, and runs of spaces shrink to one:
  // "rapport/2024 : final?" becomes "rapport 2024 final".
  EXPECT_EQ(mime::forward_attachments("Subject: Re: rapport/2024 : final?\r\n\r\nx\r\n", true)[0].name,
            "Re rapport 2024 final.eml");
}

}  // namespace
}  // namespace kelv::core::mail::compose
