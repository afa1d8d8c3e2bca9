// Server copies of reply drafts and offline download helpers.
#include "core/mail/mime/drafts.h"

#include <gtest/gtest.h>

#include "core/mail/mime/encode.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/test_util.h"

namespace kelv::core::mail::mime {
namespace {

TEST(Drafts, MessageIdNormalisingTable) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {" <<d1@example.org>> ", "<d1@example.org>"}, {"d1@example.org", "<d1@example.org>"},
      {"d 1@example.org", std::nullopt}, {"d\"1@example.org", std::nullopt}, {"no-at-sign", std::nullopt},
      {"a\\b@x", std::nullopt}, {"<>", std::nullopt}, {"d\r\n1@x", std::nullopt}};
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_message_id(in), want) << in;
}

TEST(Drafts, BuildDraftMessage) {
  ReplyDraft d;
  // The doubled brackets must not reach the message: the id is read back below without any.
  d.messageId = "<<draft1@example.org>>";
  d.to = {"\"Doe, John\" <to@example.com>"};
  d.cc = {"cc@example.com"};
  d.subject = "Re: Plans";
  d.body = "Draft body";
  d.inReplyTo = "orig@example.com";
  d.references = {"root@example.com"};
  auto bytes = build_draft_message(kelv::test::mime::make_account("me@example.org"), d);
  ASSERT_TRUE(bytes) << bytes.error().text();
  auto p = parse_message(*bytes);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)->message_id, "draft1@example.org");
  ASSERT_EQ((*p)->to.size(), 1u);
  EXPECT_EQ((*p)->to[0].name, "Doe, John");
  // The message replied to comes last, after the older references, so the thread runs from its
  // root to the direct parent.
  EXPECT_EQ((*p)->references, (std::vector<std::string>{"root@example.com", "orig@example.com"}));
  EXPECT_EQ(draft_content_flags(*bytes), std::vector<int>{2});

  // Only the id changes from the draft that was just built, so the blank in it is the sole cause
  // of the error. The French text is compared word for word.
  d.messageId = "bad id";
  auto bad = build_draft_message(kelv::test::mime::make_account("me@example.org"), d);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Message);
  EXPECT_EQ(bad.error().text(), "Message-ID de brouillon invalide");
}

TEST(Drafts, ContentFlagsTable) {
  // The numbers are flags read from the raw bytes: 0 with an HTML alternative, 1 with an
  // attachment, 2 with Cc, 3 with Bcc and 4 for empty input. Plain text alone gives none. The
  // draft built above has a Cc and so gives 2.
  const std::pair<std::string, std::vector<int>> cases[] = {
      {"Content-Type: text/plain\r\n\r\nx", {}},
      {"Content-Type: multipart/alternative; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B\r\n"
       "Content-Type: text/html\r\n\r\n<p>x</p>\r\n--B--\r\n",
       {0}},
      {"Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B\r\n"
       "Content-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\n%PDF\r\n--B--\r\n",
       {1}},
      {"Cc: a@x.org\r\nBcc: Group: b@x.org;\r\n\r\nx", {2, 3}},
      {"", {4}},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(draft_content_flags(raw), want) << raw;
}

TEST(Drafts, FolderChoiceAndUidSets) {
  // The top-level "Drafts" wins over a nested folder listed before it. In the next call the folder
  // whose flag is true wins although another has the usual name. A list with neither gives no
  // folder.
  EXPECT_EQ(drafts_folder_name({{"INBOX/Drafts", false}, {"Drafts", false}, {"Brouillons", false}}), "Drafts");
  EXPECT_EQ(drafts_folder_name({{"Drafts", false}, {"Entwürfe-X", true}}), "Entwürfe-X");
  EXPECT_EQ(drafts_folder_name({{"INBOX", false}}), std::nullopt);
  EXPECT_EQ(uid_set_text({7, 3, 7, 12}), "3,7,12");
  EXPECT_EQ(uid_set_text({}), "");
}

TEST(Offline, UidBatches) {
  std::vector<std::uint32_t> uids;
  std::map<std::uint32_t, std::uint64_t> sizes;
  for (std::uint32_t i = 1; i <= 60; ++i) {
    uids.push_back(i);
    // Each message is 1 MiB and the byte limit of 15728640 is exactly 15 MiB, so 15 messages fill
    // a batch to the brim and 60 make four. The count limit of 50 is not reached.
    sizes[i] = 1u << 20;
  }
  auto sizes_of = [](const std::vector<std::vector<std::uint32_t>>& b) {
    std::vector<std::size_t> out;
    for (const auto& x : b) out.push_back(x.size());
    return out;
  };
  EXPECT_EQ(sizes_of(uid_batches(uids, sizes, 50, 15728640)), (std::vector<std::size_t>{15, 15, 15, 15}));
  // Without known sizes only the count limit splits the list: 50, then the remaining 10.
  EXPECT_EQ(sizes_of(uid_batches(uids, {}, 50, 15728640)), (std::vector<std::size_t>{50, 10}));
  // The 20 MiB message is over the limit by itself, yet it gets its own batch and is not dropped.
  // Messages 1 and 3 would fit together, but they stay apart because the order is kept.
  std::map<std::uint32_t, std::uint64_t> one_big{{1, 10}, {2, 20u << 20}, {3, 10}};
  EXPECT_EQ(sizes_of(uid_batches({1, 2, 3}, one_big, 50, 15728640)), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_TRUE(uid_batches({}, {}, 50, 100).empty());
}

}  // namespace
}  // namespace kelv::core::mail::mime
