// A folder renamed on the server keeps its cached rows under the new name,
// their conversations with them; a folder's rows dropped take with them
// the links they made between conversations of other folders.
#include <gtest/gtest.h>

#include "core/commands/mailbox/folder_rows.h"
#include "core/storage/cache/conversation_queries.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/sqlite.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::mailbox {
namespace {

// A store with the account "acc".
class FolderRows : public ::testing::Test {
 protected:
  // Opens a new database in the test's own folder and adds the account whose id begins the row ids
  // used below, such as "acc:INBOX:1".
  void SetUp() override {
    auto opened = storage::db_open(dir_ / "cache.sqlite",
                                   "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
    ASSERT_TRUE(opened);
    db_ = std::move(*opened);
    records::Account account;
    account.id = "acc";
    account.email = "me@example.org";
    ASSERT_TRUE(storage::account_insert(*db_, account));
  }
  // Reads the conversation straight from the cached row, whose id is made of account, folder and
  // uid. A missing row and a row without a conversation both give nullopt.
  std::optional<std::string> thread_of(const std::string& id) {
    auto g = db_->lock();
    auto st = g->prepare("SELECT thread_id FROM emails_cache WHERE id = ?1");
    EXPECT_TRUE(st && st->bind(1, id));
    return st && *st->step() ? *st->opt_text(0) : std::nullopt;
  }

  // Declared before db_ and so destroyed after it: the fixture lets go of the database before its
  // folder goes.
  test::TempDir dir_;
  std::shared_ptr<storage::CacheDb> db_;
};

TEST_F(FolderRows, RenamedFolderKeepsItsConversations) {
  auto& db = *db_;
  for (std::uint32_t uid : {1u, 2u}) {
    records::MailListItem m;
    m.uid = uid;
    m.messageId = "<m" + std::to_string(uid) + "@x>";
    m.subject = "Plan";
    m.receivedAt = 1700000000 + uid;
    // The second message answers the first, which puts both into one conversation.
    if (uid == 2) m.inReplyTo = "<m1@x>";
    ASSERT_TRUE(storage::envelopes_upsert(db, "acc", "Projets", m));
  }
  ASSERT_TRUE(storage::assign_conversations(db, "acc"));
  // Kept for comparison: conversations are not assigned again after the rename, so the rows must
  // carry this very id along.
  const auto before = thread_of("acc:Projets:1");
  ASSERT_TRUE(before);

  auto moved = folder_rows_rename(db, "acc", "Projets", "Archives/Projets");
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(*moved, 2u);
  EXPECT_EQ(thread_of("acc:Archives/Projets:1"), before);
  EXPECT_EQ(thread_of("acc:Archives/Projets:2"), before);
  // The folder is part of the row id, so the rename has to give the rows new ids and leave none
  // under the old one.
  EXPECT_EQ(thread_of("acc:Projets:1"), std::nullopt);
  auto messages = storage::thread_messages(db, "acc", *before);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  // The folder stored in the row must change as well, not just the row id.
  EXPECT_EQ(messages->front().item.folder, "Archives/Projets");
}

// The reply in Sent cites both threads of the inbox, which makes them one
// conversation; once Sent's rows are dropped nothing joins them.
TEST_F(FolderRows, DroppedRowsNoLongerJoinTheConversationsTheyLinked) {
  auto& db = *db_;
  struct Row {
    const char* folder;
    std::uint32_t uid;
    const char* mid;
    const char* subject;
    const char* in_reply_to;
    std::vector<std::string> refs;
  };
  const Row rows[] = {{"INBOX", 1, "<a@x>", "Alpha", "", {}},
                      {"INBOX", 2, "<a1@x>", "Re: Alpha", "<a@x>", {}},
                      {"INBOX", 3, "<b@x>", "Beta", "", {}},
                      {"Sent", 1, "<c@x>", "Re: Beta", "<b@x>", {"<a@x>", "<b@x>"}}};
  for (const auto& r : rows) {
    records::MailListItem m;
    m.uid = r.uid;
    m.messageId = r.mid;
    m.subject = r.subject;
    // The row's index times ten, in seconds: the four messages arrive at +0, +10, +20 and +30,
    // each after those it cites.
    m.receivedAt = 1700000000 + 10 * static_cast<std::int64_t>(&r - rows);
    // An empty text means no parent, and the field is then left unset.
    if (*r.in_reply_to) m.inReplyTo = r.in_reply_to;
    m.references = r.refs;
    ASSERT_TRUE(storage::envelopes_upsert(db, "acc", r.folder, m));
  }
  ASSERT_TRUE(storage::assign_conversations(db, "acc"));
  ASSERT_TRUE(thread_of("acc:INBOX:1"));
  // Without this check the last comparison could pass even if the threads had never been joined.
  ASSERT_EQ(thread_of("acc:INBOX:1"), thread_of("acc:INBOX:3")) << "the reply in Sent joins both threads";

  // Conversations are not assigned again by the test afterwards, so the drop itself has to
  // separate the threads.
  auto dropped = folder_rows_drop(db, "acc", "Sent");
  ASSERT_TRUE(dropped) << dropped.error().text();
  EXPECT_EQ(*dropped, 1u);
  EXPECT_EQ(thread_of("acc:INBOX:1"), thread_of("acc:INBOX:2"));
  // Beta must still have a conversation, or the comparison below would hold merely because one
  // side is empty.
  EXPECT_TRUE(thread_of("acc:INBOX:3"));
  EXPECT_NE(thread_of("acc:INBOX:1"), thread_of("acc:INBOX:3"));
}

}  // namespace
}  // namespace kelv::core::commands::mailbox
