// Writes the cache file tests/data/cache/cache-v6.sqlite with the store's
// own writes: accounts, a folder list, messages in two folders with their
// flags, bodies, labels, Gmail ids and conversations, and queued actions.
// Kept for the record (not built): see cache-v6.md beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/storage/cache/cache_fixture.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/db/pending_actions.h"
#include "core/storage/features/labels.h"

namespace kelv::test::cache {
namespace {

using namespace core::storage;
using core::records::Folder;
using core::records::FolderRole;

class CacheV6Writer : public CacheTest {};

TEST_F(CacheV6Writer, DISABLED_WriteCacheV6) {
  const char* out = std::getenv("KELV_CACHE_V6_OUT");
  ASSERT_NE(out, nullptr);
  add_account("gm", core::records::IncomingProtocol::Imap);
  ASSERT_TRUE(folders_cache_put(*db, "acc",
                                {Folder{"INBOX", "Inbox", 2, 6, FolderRole::Inbox, true},
                                 Folder{"Archive", "Archive", 0, 2, FolderRole::Archive, true},
                                 Folder{"Sent", "Sent", 0, 0, FolderRole::Sent, true}}));
  const std::int64_t t = 1700000000;
  auto env = [&](std::uint32_t uid, std::string mid, std::string subject, std::int64_t at) {
    auto m = envelope(uid, std::move(mid), std::move(subject));
    m.receivedAt = at;
    return m;
  };
  // acc INBOX: a conversation of three by headers, an orphan reply joined by
  // subject, a message without Message-ID, a reaction, one alone.
  auto root = env(1, "root@x.test", "Budget", t);
  auto r1 = env(2, "r1@x.test", "Re: Budget", t + 100);
  r1.inReplyTo = "root@x.test";
  r1.references = {"root@x.test"};
  auto r2 = env(3, "r2@x.test", "Re: Budget", t + 200);
  r2.inReplyTo = "r1@x.test";
  r2.references = {"root@x.test", "r1@x.test"};
  auto lunch = env(4, "lunch@x.test", "Lunch", t + 1000);
  auto orphan = env(5, "o1@x.test", "Re: Lunch", t + 2000);
  auto anon = env(6, "", "No id", t + 3000);
  auto reaction = env(7, "react@x.test", "Reaction", t + 4000);
  reaction.kind = "reaction";
  reaction.inReplyTo = "root@x.test";
  for (const auto& m : {root, r1, r2, lunch, orphan, anon, reaction})
    ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", m));
  // Archive: a copy of the root and a message of its own.
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Archive", env(1, "root@x.test", "Budget", t)));
  auto old = env(2, "old@x.test", "Old news", t - 86400);
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "Archive", old));
  // Two of them read whole.
  for (std::uint32_t uid : {1u, 2u}) {
    auto d = detail(uid, "Body of message " + std::to_string(uid));
    d.messageId = uid == 1 ? "root@x.test" : "r1@x.test";
    d.subject = uid == 1 ? "Budget" : "Re: Budget";
    d.date = t + (uid - 1) * 100;
    ASSERT_TRUE(messages_store_full(*db, "acc", "INBOX", d));
  }
  // Flags.
  ASSERT_TRUE(message_flag_set(*db, "acc", "INBOX", 1, "seen", true));
  ASSERT_TRUE(message_flag_set(*db, "acc", "INBOX", 2, "seen", true));
  ASSERT_TRUE(message_flag_set(*db, "acc", "INBOX", 2, "flagged", true));
  ASSERT_TRUE(message_flag_set(*db, "acc", "INBOX", 3, "answered", true));
  ASSERT_TRUE(message_flag_set(*db, "acc", "INBOX", 4, "forwarded", true));
  ASSERT_TRUE(message_flag_set(*db, "acc", "Archive", 1, "seen", true));
  ASSERT_TRUE(message_label_set(*db, "acc", "INBOX", 1, "work", true));
  // gm INBOX: two messages sharing only a Gmail thread id, one apart.
  ASSERT_TRUE(envelopes_upsert(*db, "gm", "INBOX", env(10, "g1@x.test", "Trip", t)));
  ASSERT_TRUE(envelopes_upsert(*db, "gm", "INBOX", env(11, "g2@x.test", "Tickets", t + 50)));
  ASSERT_TRUE(envelopes_upsert(*db, "gm", "INBOX", env(12, "g3@x.test", "Other", t + 60)));
  ASSERT_TRUE(gmail_ids_store(*db, "gm", "INBOX", {{10, 1001, 900}, {11, 1002, 900}, {12, 1003, 901}}));
  ASSERT_TRUE(message_flag_set(*db, "gm", "INBOX", 11, "flagged", true));
  ASSERT_TRUE(assign_conversations(*db, "acc"));
  ASSERT_TRUE(assign_conversations(*db, "gm"));
  // One message that waits for assignment.
  ASSERT_TRUE(envelopes_upsert(*db, "acc", "INBOX", env(8, "late@x.test", "Re: Budget", t + 300)));
  // Queued actions.
  PendingAction a;
  a.account_id = "acc";
  a.folder = "INBOX";
  a.uid = 4;
  a.kind = "seen";
  a.value = true;
  a.queued_at = t + 5000;
  ASSERT_TRUE(pending_action_add(*db, a));
  a.uid = 3;
  a.kind = "move";
  a.value = false;
  a.target = "Archive";
  ASSERT_TRUE(pending_action_add(*db, a));
  db.reset();
  std::filesystem::copy_file(db_path, out, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace kelv::test::cache
