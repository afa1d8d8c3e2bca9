// Accounts whose mail lives only here: their folders, the copy of a sent
// message, opening and moving a local message.
#include <gtest/gtest.h>

#include <span>

#include "core/mail/imap/detail.h"
#include "core/commands/mailbox/local_folders.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/local_store.h"
#include "core/storage/cache/message_reads.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace kelv::core::commands::mailbox {
namespace {

const std::string kMessage =
    "From: Zoé <zoe@example.org>\r\nTo: me@example.org\r\nSubject: bonjour\r\nMessage-ID: <l1@example.org>\r\n"
    "Date: Mon, 30 Jun 2025 09:15:00 +0200\r\n\r\nSalut.\r\n";

// A fresh cache holding the POP3 account "pop" of me@example.org.
std::shared_ptr<storage::CacheDb> pop_cache(const test::TempDir& dir) {
  auto opened = storage::db_open(dir / "cache.sqlite",
                                 "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  if (!opened) {
    ADD_FAILURE() << opened.error().text();
    return nullptr;
  }
  records::Account account;
  account.id = "pop";
  account.email = "me@example.org";
  account.protocol = records::IncomingProtocol::Pop3;
  if (auto r = storage::account_insert(**opened, account); !r) {
    ADD_FAILURE() << r.error().text();
    return nullptr;
  }
  return *opened;
}

TEST(LocalFolders, SentCopyFoldersAndOpening) {
  test::TempDir dir;
  auto cache = pop_cache(dir);
  ASSERT_TRUE(cache);
  auto& db = *cache;

  auto folders = local_folder_list(db, "pop");
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ(folders->front().name, "INBOX");
  EXPECT_EQ(folders->front().displayName, "Boîte de réception");

  EXPECT_EQ(save_local_sent_copy(db, "pop", kMessage), records::SentCopyOutcome::Local);
  lang::set_ui_lang(1);
  folders = local_folder_list(db, "pop");
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 2u);
  EXPECT_EQ((*folders)[1].name, "Envoyés");
  EXPECT_EQ((*folders)[1].displayName, "Sent");
  EXPECT_EQ((*folders)[1].total, 1u);
  EXPECT_EQ((*folders)[1].unread, 0u);

  auto parsed = mail::imap::parse_email_detail(0, "INBOX", kMessage, false, false);
  ASSERT_TRUE(parsed);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kMessage.data());
  auto uid = storage::local_message_store(db, "pop", "INBOX", std::span(bytes, kMessage.size()), *parsed);
  ASSERT_TRUE(uid);
  auto first = load_cached_detail(db, "pop", "INBOX", *uid);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(first->newly_read);
  EXPECT_TRUE(first->detail.seen);
  EXPECT_EQ(first->detail.subject, "bonjour");
  auto second = load_cached_detail(db, "pop", "INBOX", *uid);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->newly_read);

  auto refused = move_local_message(db, "pop", "INBOX", *uid, "Envoyés");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "POP3: « Envoyés » est un dossier local : rien n'y est déplacé");
  // The only copy: a folder other than the trash would lose it.
  auto elsewhere = move_local_message(db, "pop", "INBOX", *uid, "Archives");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().kind, ErrorKind::Pop3);
  EXPECT_TRUE(local_message_detail(db, "pop", "INBOX", *uid)) << "the message stays";
  ASSERT_TRUE(move_local_message(db, "pop", "INBOX", *uid, "Trash"));
  auto gone = local_message_detail(db, "pop", "INBOX", *uid);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "not found: local message uid=" + std::to_string(*uid));
  lang::set_ui_lang(0);
}

// The delete command of the list, the reader and the web bridge: a POP3
// account's message goes from the local store alone (its server has no
// folders to ask; the account names no server here), and the inbox is told
// once.
TEST(LocalFolders, DeletingAPop3MessageTouchesNoServerAndTellsTheInboxOnce) {
  test::TempDir dir;
  auto cache = pop_cache(dir);
  ASSERT_TRUE(cache);
  auto sink = std::make_shared<test::EventRecorder>();
  auto handle = shim::AppHandle::create(sink);
  handle.manage(std::make_shared<state::AppState>(dir.path()));
  ASSERT_TRUE(handle.state<state::AppState>().db->publish(cache));
  auto parsed = mail::imap::parse_email_detail(0, "INBOX", kMessage, false, false);
  ASSERT_TRUE(parsed);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kMessage.data());
  auto uid = storage::local_message_store(*cache, "pop", "INBOX", std::span(bytes, kMessage.size()), *parsed);
  ASSERT_TRUE(uid);

  auto deleted = shim::block_on([&] { return delete_emails(handle, "pop", "INBOX", *uid); });
  ASSERT_TRUE(deleted);
  ASSERT_TRUE(*deleted) << deleted->error().text();
  EXPECT_FALSE(local_message_detail(*cache, "pop", "INBOX", *uid));
  auto cached = storage::message_get(*cache, "pop", "INBOX", *uid);
  ASSERT_TRUE(cached);
  EXPECT_FALSE(*cached) << "the cached row goes with the local copy";
  {
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].first, "mail:inbox_changed");
    EXPECT_EQ(sink->events[0].second, R"({"accountId":"pop"})");
  }

  // An account that is not configured fails the command and tells nothing.
  sink->events.clear();
  auto unknown = shim::block_on([&] { return delete_emails(handle, "nobody", "INBOX", *uid); });
  ASSERT_TRUE(unknown);
  ASSERT_FALSE(*unknown) << "no account named nobody";
  EXPECT_EQ(unknown->error().kind, ErrorKind::Database);
  EXPECT_TRUE(sink->events.empty());
}

TEST(LocalFolders, ASentCopyThatDoesNotParseIsKeptRaw) {
  // Its raw bytes are all the reader can rebuild it from: the copy must not
  // be dropped as failed.
  test::TempDir dir;
  auto cache = pop_cache(dir);
  ASSERT_TRUE(cache);
  auto& db = *cache;
  // A header block the parser gives up on: the copy has no parsed form.
  std::string raw;
  for (int i = 0; i < 10001; ++i) raw += "Content-Type: multipart/mixed; boundary=b\r\n";
  raw += "\r\nx\r\n";
  ASSERT_FALSE(mail::imap::parse_email_detail(0, "Envoyés", raw, true, false));
  EXPECT_EQ(save_local_sent_copy(db, "pop", kMessage), records::SentCopyOutcome::Local);
  EXPECT_EQ(save_local_sent_copy(db, "pop", raw), records::SentCopyOutcome::Local);
  auto kept = storage::local_message_raw_get(db, "pop", "Envoyés", 2);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ(kept->value_or(""), raw);
}

}  // namespace
}  // namespace kelv::core::commands::mailbox
