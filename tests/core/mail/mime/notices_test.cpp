// New-mail notices: grouping, texts, ids and example merging.
#include "core/mail/mime/notices.h"

#include <gtest/gtest.h>

#include "core/mail/mime/test_util.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::mail::mime {
namespace {

// Turns lists of new messages into notices and checks their grouping, titles, body lines, ids and
// reply targets. Messages are made by this helper, which puts them in INBOX and derives the
// arrival time from the uid, so a higher uid is also newer. The texts depend on a user interface
// language set globally, which the fixture selects before each test and resets afterwards.
MailListItem item(std::uint32_t uid, std::optional<std::string> subject, std::optional<std::string> from,
                  std::vector<std::string> refs = {}, std::optional<std::string> id = {}) {
  MailListItem m;
  m.uid = uid;
  m.folder = "INBOX";
  m.subject = std::move(subject);
  m.fromAddr = std::move(from);
  m.references = std::move(refs);
  m.messageId = std::move(id);
  m.receivedAt = 1000 + uid;
  return m;
}

// Language 1 gives the English texts the tests expect; 0 is French and 2 is German. The account's
// name, "Me", closes the body of each notice text checked here.
class Notices : public ::testing::Test {
 protected:
  void SetUp() override { lang::set_ui_lang(1); }
  void TearDown() override { lang::set_ui_lang(0); }
  Account account = kelv::test::mime::make_account("me@example.org", "Me");
};

TEST_F(Notices, GroupsByConversationInOrderOfLowestUid) {
  // Given out of order on purpose. The first reference is the key, or the message's own id when it
  // has none, so uids 3, 5 and 6 meet under root@x, with or without angle brackets. That group
  // comes first because 3 is lower than 4.
  std::vector<MailListItem> in = {item(5, "Re: Plans", "bob@x.org", {"<root@x>"}),
                                  item(3, "Plans", "amy@x.org", {}, "<root@x>"),
                                  item(4, "Other", "carl@x.org", {}, "<other@x>"),
                                  item(6, "RE: Plans", "me@EXAMPLE.org", {"root@x"})};
  auto out = conversation_notices(account, "INBOX", in);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].subject, "Plans");
  EXPECT_EQ(out[0].examples.size(), 3u);
  EXPECT_EQ(out[0].open_uid, 6u);
  ASSERT_TRUE(out[0].reply);
  // The newest message, uid 6, is from the account itself, case aside, so the reply goes to the
  // sender of uid 5. Opening still leads to uid 6.
  EXPECT_EQ(out[0].reply->to, "bob@x.org");
  EXPECT_EQ(out[0].reply->subject, "Re: Plans");
  EXPECT_EQ(notice_texts(out[0]).first, "Plans \xC2\xB7 3 messages");
  EXPECT_EQ(out[0].notice_id, notice_id(account.id, "root@x"));
  EXPECT_EQ(out[0].summary_id, out[1].summary_id);
  // The summary id is the same for both conversations and for a bare count, so they share one
  // summary.
  EXPECT_EQ(count_notice(account, "INBOX", 2).summary_id, out[0].summary_id);
  EXPECT_GE(out[0].notice_id, 1u);
  EXPECT_LE(out[0].notice_id, 1u << 30);
}

TEST_F(Notices, SubjectsRepliesAndKeys) {
  // The newer message has a blank subject, so the older one supplies the title.
  auto out = conversation_notices(account, "INBOX", {item(1, "Topic", "a@x", {"<k@x>"}), item(2, "  ", "a@x", {"<k@x>"})});
  EXPECT_EQ(out[0].subject, "Topic");
  out = conversation_notices(account, "INBOX", {item(1, std::nullopt, "me@example.org")});
  EXPECT_EQ(out[0].subject, "(no subject)");
  EXPECT_FALSE(out[0].reply);
  EXPECT_EQ(conversation_key(item(9, "x", "a@x")), "uid:INBOX:9");
  // An empty reference is passed over; the next loses its brackets and is lowercased.
  EXPECT_EQ(conversation_key(item(9, "x", "a@x", {" <> ", "<ABC@X>"})), "abc@x");
}

TEST_F(Notices, NoticeSubjectTable) {
  // Reply and forward marks are removed repeatedly, also behind a leading [tag], which stays.
  // Numbered marks and the full-width colon count too, but lowercase "aw:" and an unknown word
  // such as "Meeting:" are kept.
  const std::pair<std::string, std::string> cases[] = {
      {"Re: Hello", "Hello"}, {"[team] Re: Fwd: Budget", "[team] Budget"}, {"[team] Budget", "[team] Budget"},
      {"RE[2]: x", "x"}, {"Re^3 : x", "x"}, {"AW: WG: x", "x"}, {"aw: x", "aw: x"}, {"I: x", "x"},
      {"R: x", "x"}, {"\xC4\xB0LT: x", "\xC4\xB0LT: x"}, {"\xE5\x9B\x9E\xE5\xA4\x8D\xEF\xBC\x9A x", "x"},
      {"  Sv :   x  ", "x"}, {"[list] Re:", "[list]"}, {"Meeting: today", "Meeting: today"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(notice_subject(in), want) << in;
}

TEST_F(Notices, ExamplesAndTexts) {
  std::vector<MailListItem> eight;
  for (std::uint32_t u = 1; u <= 8; ++u) eight.push_back(item(u, "S", "a@x", {"<k@x>"}));
  auto n = conversation_notices(account, "INBOX", eight)[0];
  ASSERT_EQ(n.examples.size(), 6u);
  EXPECT_EQ(n.examples.front().uid, 3u);
  auto [title, body] = notice_texts(n);
  // The title counts every new message, not only the lines kept.
  EXPECT_EQ(title, "S \xC2\xB7 8 messages");
  // Six examples are kept, uids 3 to 8, but the body shows three lines and then the account name.
  EXPECT_EQ(body, "a@x: S\na@x: S\na@x: S\nMe");

  auto long_snippet = item(1, "S", "a@x");
  // Runs of spaces shrink before the cut: 150 + 1 + 9 makes 160 characters, then the ellipsis
  // follows.
  long_snippet.snippet = std::string(150, 'a') + "         " + std::string(50, 'b');
  auto t = example_text(long_snippet);
  EXPECT_EQ(t, std::string(150, 'a') + " " + std::string(9, 'b') + "\xE2\x80\xA6");
  auto blank = item(1, "Fallback", "a@x");
  blank.snippet = " \n\t ";
  EXPECT_EQ(example_text(blank), "Fallback");

  auto one = conversation_notices(account, "INBOX", {item(1, "Hello", "a@x")})[0];
  EXPECT_EQ(notice_texts(one), (std::pair<std::string, std::string>{"a@x", "Hello\nMe"}));
  auto counted = count_notice(account, "INBOX", 1);
  EXPECT_EQ(notice_texts(counted), (std::pair<std::string, std::string>{"New message", "Me"}));
  lang::set_ui_lang(0);
  // The same notice object is used, so the line format is chosen when the text is made, not when
  // the notice is built.
  EXPECT_EQ(notice_texts(n).second, "a@x : S\na@x : S\na@x : S\nMe") << "each line spaced as French writes it";
  lang::set_ui_lang(2);
  EXPECT_EQ(count_notice(account, "INBOX", 4).subject, "4 neue Nachrichten");
}

TEST_F(Notices, MergeExamples) {
  std::vector<NoticeExample> stored, fresh;
  for (std::uint32_t u = 1; u <= 6; ++u) stored.push_back({"old", "t", 0, u});
  fresh.push_back({"new", "t", 0, 6});
  fresh.push_back({"new", "t", 0, 7});
  // Uid 6 is in both lists and the fresh entry wins. That leaves seven, one above the limit, so
  // the lowest uid, 1, is dropped.
  auto out = merge_notice_examples(stored, fresh, 6);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out.front().uid, 2u);
  EXPECT_EQ(out[4].label, "new");
  EXPECT_EQ(out.back().uid, 7u);
}

}  // namespace
}  // namespace kelv::core::mail::mime
