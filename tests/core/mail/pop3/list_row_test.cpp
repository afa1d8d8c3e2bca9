// The list row of a message stored whole: snippet, kind, category and the
// attachment flag.
#include <gtest/gtest.h>

#include "core/mail/pop3/list_row.h"

namespace kelv::core::mail::pop3 {
namespace {

using records::Attachment;
using records::MailDetail;

// The tests of this suite start from this message and change just the fields they look at. It has
// no body, calendar, reaction or attachment, so a row built from it unchanged has no snippet and
// falls into the category "primary". It is returned by value, so what one case sets cannot leak
// into the next.
MailDetail base() {
  MailDetail d;
  d.uid = 9;
  d.folder = "INBOX";
  d.messageId = "<m@x>";
  d.from = records::EmailAddress{"Ann", "ann@example.org"};
  d.subject = "Lunch?";
  d.date = 1700000000;
  d.seen = true;
  return d;
}

TEST(ListRow, CopiedFields) {
  auto row = list_item_from_detail(base());
  EXPECT_EQ(row.uid, 9u);
  EXPECT_EQ(row.folder, "INBOX");
  EXPECT_EQ(row.messageId, "<m@x>");
  EXPECT_EQ(row.fromName, "Ann");
  EXPECT_EQ(row.fromAddr, "ann@example.org");
  EXPECT_EQ(row.receivedAt, 1700000000);
  EXPECT_TRUE(row.seen);
  EXPECT_FALSE(row.snippet);
  EXPECT_EQ(row.category, "primary");
  // A message without a sender must leave both fields unset, not set to empty strings.
  auto nobody = base();
  nobody.from.reset();
  auto r2 = list_item_from_detail(nobody);
  EXPECT_FALSE(r2.fromAddr);
  EXPECT_FALSE(r2.fromName);
}

TEST(ListRow, Snippets) {
  struct Case {
    std::optional<std::string> text, html;
    // Unset means the row has no snippet at all, which the comparison below tells apart from an
    // empty one.
    std::optional<std::string> want;
  };
  const std::string long_body(500, 'a');
  // 250 characters of two bytes each make 500 bytes. The snippet keeps 200 characters, so the cut
  // falls at byte 400; a cut at 200 bytes would keep just 100 of them.
  std::string accented;
  for (int i = 0; i < 250; ++i) accented += "é";
  const std::vector<Case> cases = {
      {"  two \n\n\t words  ", std::nullopt, "two words"},
      {"", "<p>html</p>", std::nullopt},  // an empty text body wins over the HTML
      {std::nullopt, "<p>Hello <b>world</b></p>", "Hello world"},
      {long_body, std::nullopt, std::string(200, 'a')},
      {accented, std::nullopt, accented.substr(0, 400)},  // characters, not bytes
      {"a\xC2\xA0" "b\xE2\x80\x83" "c", std::nullopt, "a b c"},  // Unicode white space
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = base();
    d.bodyText = c.text;
    d.bodyHtml = c.html;
    EXPECT_EQ(list_item_from_detail(d).snippet, c.want) << c.text.value_or("(none)");
  }
}

TEST(ListRow, Kinds) {
  struct Case {
    bool reaction;
    std::optional<std::string> method;
    std::optional<std::string> comment;
    std::optional<std::string> want;
  };
  // The method must be exactly "REPLY" in capitals, and a comment turns the reply back into an
  // ordinary message, since there is then something to read. A reaction wins over a calendar reply
  // when a message has both.
  const std::vector<Case> cases = {
      {false, "REPLY", std::nullopt, "calendar-reply"},
      {false, "REPLY", "Can't make it", std::nullopt},
      {false, "reply", std::nullopt, std::nullopt},
      {false, "REQUEST", std::nullopt, std::nullopt},
      {true, std::nullopt, std::nullopt, "reaction"},
      {true, "REPLY", std::nullopt, "reaction"},
      {false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = base();
    if (c.reaction) d.reaction = records::MessageReaction{{"👍"}, "<t@x>"};
    // The calendar is created just for cases with a method, so the last case covers a message with
    // no calendar part, not one with an empty method.
    if (c.method) {
      d.calendar.emplace();
      d.calendar->method = *c.method;
      d.calendar->comment = c.comment;
    }
    EXPECT_EQ(list_item_from_detail(d).kind, c.want) << c.method.value_or("-");
  }
}

TEST(ListRow, InlineImagesAreNoAttachments) {
  auto att = [](std::string mime, std::optional<std::string> cid) {
    Attachment a;
    a.name = "f";
    a.mime = std::move(mime);
    a.contentId = std::move(cid);
    return a;
  };
  struct Case {
    std::vector<Attachment> attachments;
    bool want;
  };
  // An attachment is left out of the flag if it is an image, in any letter case, and also has a
  // content id. An image without an id counts, and so does a PDF with one. A single attachment
  // that counts is enough, even beside an inline logo.
  const std::vector<Case> cases = {
      {{}, false},
      {{att("image/png", "logo@x")}, false},
      {{att("IMAGE/JPEG", "logo@x")}, false},
      {{att("image/png", std::nullopt)}, true},
      {{att("application/pdf", std::nullopt)}, true},
      {{att("application/pdf", "doc@x")}, true},
      {{att("image/png", "logo@x"), att("text/plain", std::nullopt)}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto d = base();
    d.attachments = cases[i].attachments;
    EXPECT_EQ(list_item_from_detail(d).hasAttachments, cases[i].want) << "case " << i;
  }
}

TEST(ListRow, CategoryFromSenderAndSubject) {
  auto d = base();
  // Address and subject change together, so this pins the result for the pair, not which of the
  // two decides it.
  d.from = records::EmailAddress{std::nullopt, "no-reply@shop.example"};
  d.subject = "Your order has shipped";
  EXPECT_EQ(list_item_from_detail(d).category, "notifications");
  EXPECT_EQ(list_item_from_detail(base()).category, "primary");
}

}  // namespace
}  // namespace kelv::core::mail::pop3
