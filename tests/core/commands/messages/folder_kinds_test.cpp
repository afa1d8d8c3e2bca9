// The folder role lookup (cached list first, name second) and the kind of
// watch live mode keeps.
#include "core/commands/shared/folder_kinds.h"

#include <gtest/gtest.h>

#include "core/storage/cache/folders_cache.h"
#include "core/storage/db/cache_db.h"
#include "support/temp_dir.h"

namespace kelv::core::commands {
namespace {

using records::FolderRole;

TEST(FolderKinds, RoleFromTheCachedListThenTheName) {
  test::TempDir dir;
  state::AppState app(dir.path());
  auto db = storage::db_open(dir.path() / "kelv-mails.sqlite", std::string(64, 'c'), {}, {});
  ASSERT_TRUE(db);
  // folder_role_of is given only the app, so the database has to be published there for the cached
  // list to be found.
  app.db->publish(*db);
  {
    // The guard is confined to this block, so the lock is released before folders_cache_put uses
    // the same database.
    auto g = (*db)->lock();
    ASSERT_TRUE(g->exec("INSERT INTO accounts(id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, "
                        "smtp_security, created_at) VALUES ('a', 'a@x.test', 'h', 993, 'tls', 'h', 465, 'tls', 0)"));
  }
  std::vector<records::Folder> folders(2);
  folders[0].name = "Junk";
  // Deliberately at odds with the name, which alone would give Spam. An answer of Other can
  // therefore only come from the cached list.
  folders[0].role = FolderRole::Other;
  folders[1].name = "Boite";
  folders[1].role = FolderRole::Archive;
  ASSERT_TRUE(storage::folders_cache_put(**db, "a", folders));
  struct Case {
    const char* account;
    const char* folder;
    FolderRole role;
  };
  const Case cases[] = {
      {"a", "Junk", FolderRole::Other},    // the cache's word holds
      {"a", "Boite", FolderRole::Archive},
      {"a", "junk", FolderRole::Spam},     // names compare exactly; the guess decides
      {"b", "Junk", FolderRole::Spam},     // no list for that account
      {"a", "INBOX", FolderRole::Inbox},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_role_of(app, c.account, c.folder), c.role) << c.account << c.folder;
}

// Kind 0 is given for POP3, even with idle set, and for a server without idle. Otherwise INBOX
// gives 1 and other folders give 2. IMAP treats the name INBOX without regard to case, hence
// "InBoX"; the whole name has to match, so "INBOX.Sent" is an ordinary folder with kind 2.
TEST(FolderKinds, LiveWatchKind) {
  struct Case {
    bool pop3, idle;
    const char* folder;
    int kind;
  };
  const Case cases[] = {{false, true, "INBOX", 1}, {false, true, "inbox", 1}, {false, true, "InBoX", 1},
                        {false, true, "INBOX.Sent", 2}, {false, true, "Archive", 2}, {false, false, "INBOX", 0},
                        {true, true, "INBOX", 0},       {true, false, "Sent", 0}};
  for (const auto& c : cases) EXPECT_EQ(live_watch_kind(c.pop3, c.idle, c.folder), c.kind) << c.folder;
}

}  // namespace
}  // namespace kelv::core::commands
