// The queue of actions waiting for a server: which failures keep an action
// for later, and the store's queue kept in order across a reopen.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <system_error>

#include "core/commands/messages/action_queue.h"
#include "core/net/mail_error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/pending_actions.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::messages {
namespace {

// What matters is whether trying again later could help. A lost connection, a failed handshake, a
// timeout or a missing password leaves the action undone but still possible. A refusal, an
// unreadable answer, an invalid argument or a local disk error would not be cured by waiting for
// the server, so those actions are not kept.
TEST(ActionQueue, OnlyAServerOutOfReachKeepsAnActionForLater) {
  using net::MailErrorKind;
  struct Case {
    CoreError error;
    bool unreachable;
  } cases[] = {
      {CoreError::imap("connexion refusée (127.0.0.1:993)"), true},
      {CoreError::io(std::make_error_code(std::errc::connection_reset)), true},
      {CoreError::tls("handshake"), true},
      {net::mail_error(MailErrorKind::Timeout, "IMAP: délai dépassé"), true},
      {net::mail_error(MailErrorKind::PasswordMissing, "mot de passe absent"), true},
      {net::mail_error(MailErrorKind::Refused, "IMAP: NO [NONEXISTENT] Mailbox doesn't exist"), false},
      {net::mail_error(MailErrorKind::Unreadable, "message illisible"), false},
      {net::unframed_answer("parse: response nested too deeply"), false},
      {CoreError::not_found("message"), false},
      {CoreError::invalid("UID 0"), false},
      {CoreError::database(DatabaseFailure(SQLITE_IOERR, "disk I/O error")), false},
  };
  for (const auto& c : cases) EXPECT_EQ(server_unreachable(c.error), c.unreachable) << c.error.text();
}

TEST(ActionQueue, TheStoreKeepsActionsInOrderPerAccountAcrossAReopen) {
  test::TempDir dir;
  const auto path = dir.path() / "kelv-mails.sqlite";
  const std::string key(64, 'b');
  using storage::PendingAction;
  // The leading 0 is a placeholder, since the store assigns the ids. The accounts are interleaved,
  // and UID 7 of a1 appears twice with different kinds: both actions must survive as separate
  // entries.
  const PendingAction taken[] = {
      {0, "a1", "INBOX", 7, "flagged", true, {}, 100},
      {0, "a2", "INBOX", 3, "seen", true, {}, 101},
      {0, "a1", "INBOX", 7, "seen", true, {}, 102},
      {0, "a1", "Dossier été", 9, "move", false, "Archives/2025", 103},
      {0, "a1", "INBOX", 8, "delete", false, {}, 104},
  };
  {
    // This handle is released at the closing brace, so the second open has to find the actions in
    // the file.
    auto db = storage::db_open(path, key, {}, {});
    ASSERT_TRUE(db) << db.error().text();
    for (const auto& a : taken) ASSERT_TRUE(storage::pending_action_add(**db, a));
    // Unknown kinds and UID 0 never enter the queue.
    EXPECT_FALSE(storage::pending_action_add(**db, {0, "a1", "INBOX", 7, "label", true, {}, 105}));
    // Had either rejected action been stored, a1 would list more than 4 entries below.
    EXPECT_FALSE(storage::pending_action_add(**db, {0, "a1", "INBOX", 0, "seen", true, {}, 105}));
  }
  auto db = storage::db_open(path, key, {}, {});
  ASSERT_TRUE(db) << db.error().text();
  auto a1 = storage::pending_actions_list(**db, "a1");
  ASSERT_TRUE(a1) << a1.error().text();
  ASSERT_EQ(a1->size(), 4u);
  // Positions of a1's actions in taken; index 1 belongs to a2.
  const std::size_t order[] = {0, 2, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    PendingAction want = taken[order[i]];
    // The id is taken from the stored row because it cannot be known beforehand. Every other field
    // must match, and the ids must rise in the order of adding.
    want.id = (*a1)[i].id;
    EXPECT_EQ((*a1)[i], want) << i;
    if (i > 0) {
      EXPECT_GT((*a1)[i].id, (*a1)[i - 1].id);
    }
  }
  // -1 is a value no count can have, so a failed read cannot pass for a result.
  EXPECT_EQ(storage::pending_action_count(**db, "a2").value_or(-1), 1);
  ASSERT_TRUE(storage::pending_action_remove(**db, a1->front().id));
  EXPECT_EQ(storage::pending_action_count(**db, "a1").value_or(-1), 3);
  // Without an account the list covers all of them: 3 left for a1 and 1 for a2.
  EXPECT_EQ(storage::pending_actions_list(**db).value_or(std::vector<PendingAction>{}).size(), 4u);
}

}  // namespace
}  // namespace kelv::core::commands::messages
