// The account and folder rows of the main window: how stored accounts and
// folder lists become rows (nesting, labels, counts, sign-in kinds), and the
// way from a real store to the window's models.
// The core's headers use names that Qt defines as macros: they go first.
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/folders_cache.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "app/shell/account_models.h"
#include "app/state/model_rows.h"
#include "app/state/ui_state.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

using core::records::Account;
using core::records::Folder;
using core::records::FolderRole;

// An empty display falls back to name. That has to be read before name is moved into the folder on
// the next line, or the fallback would copy a moved-from string.
Folder folder(std::string name, FolderRole role, std::uint32_t unread = 0, std::string display = {}) {
  Folder f;
  f.displayName = display.empty() ? name : std::move(display);
  f.name = std::move(name);
  f.role = role;
  f.unread = unread;
  return f;
}

// Joins label, kind, depth and unread into one string, so a mismatch prints the whole row:
// "2024|other|1|1" is a folder one level down with one unread message.
std::string row_text(const app::ui::FolderRow& r) {
  return r.label.toStdString() + "|" + r.kind.toStdString() + "|" + std::to_string(r.depth) + "|" +
         std::to_string(r.unread);
}

// Nesting of the other folders: a folder sits under the longest other
// folder whose name and a separator start its own, "/" before ".".
TEST(FolderRows, NestingAndLabels) {
  // In the case where "/" wins, "A/B.C" starts with both "A/" and "A/B.". The longer match is by
  // ".", but "A/" is preferred, so the row has depth 1 and keeps just its last piece, "C". Without
  // a parent the label is the whole name with " / " for each separator: ".." is three empty pieces
  // around two separators and becomes " /  / ".
  const struct {
    const char* what;
    std::vector<Folder> folders;
    std::vector<std::string> rows;
  } cases[] = {
      {"no parent: the whole name, separators spaced",
       {folder("Work.2024", FolderRole::Other, 3)},
       {"Work / 2024|other|0|3"}},
      {"a parent: the last piece one level down",
       {folder("Work", FolderRole::Other), folder("Work.2024", FolderRole::Other, 1)},
       {"Work|other|0|0", "2024|other|1|1"}},
      {"two levels",
       {folder("A", FolderRole::Other), folder("A.B", FolderRole::Other), folder("A.B.C", FolderRole::Other)},
       {"A|other|0|0", "B|other|1|0", "C|other|2|0"}},
      {"a known parent by \"/\" wins over a nearer one by \".\"",
       {folder("A", FolderRole::Other), folder("A/B", FolderRole::Other), folder("A/B.C", FolderRole::Other)},
       {"A|other|0|0", "B|other|1|0", "C|other|1|0"}},
      {"a missing middle level is skipped",
       {folder("A", FolderRole::Other), folder("A/B/C", FolderRole::Other)},
       {"A|other|0|0", "C|other|1|0"}},
      {"a standard folder never nests nor parents",
       {folder("INBOX", FolderRole::Inbox, 7, "Boîte de réception"), folder("INBOX/Amis", FolderRole::Other)},
       {"Boîte de réception|inbox|0|7", "INBOX / Amis|other|0|0"}},
      {"a name made only of separators",
       {folder("/", FolderRole::Other), folder("..", FolderRole::Other)},
       {" / |other|0|0", " /  / |other|0|0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    for (const auto& r : app::state::folder_rows(c.folders)) got.push_back(row_text(r));
    // The lists are compared whole, so a missing, extra or reordered row fails as well.
    EXPECT_EQ(got, c.rows);
  }
}

TEST(FolderRows, SidebarKeepsSelectableFoldersInSidebarOrder) {
  // Trash and Sent precede INBOX here, so handing back the input order would fail: expected are
  // inbox, drafts, sent, trash and then the other folders.
  std::vector<Folder> folders{folder("Work", FolderRole::Other),       folder("Trash", FolderRole::Trash),
                              folder("Sent", FolderRole::Sent),        folder("Drafts", FolderRole::Drafts),
                              folder("INBOX", FolderRole::Inbox, 4),   folder("[Gmail]", FolderRole::Other),
                              folder("Work/Old", FolderRole::Other)};
  // Index 5 is "[Gmail]" and depends on the order of the list above. It is the one folder left out
  // of the expected names.
  folders[5].selectable = false;
  std::vector<std::string> names;
  for (const auto& f : app::state::sidebar_folders(folders)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"INBOX", "Drafts", "Sent", "Trash", "Work", "Work/Old"}));
  EXPECT_EQ(app::state::inbox_unread(folders), 4u);
  // Without an inbox the result is 0: the 9 unread in Sent do not count.
  EXPECT_EQ(app::state::inbox_unread({folder("Sent", FolderRole::Sent, 9)}), 0u);
}

// Leaves the display name, colour, sign-in method, protocol and incoming security at their
// defaults. The row test relies on this, for instance where it expects incoming security to give
// 0.
Account account(std::string id, std::string email) {
  Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  a.imapHost = "imap.example.org";
  a.imapPort = 993;
  a.smtpHost = "smtp.example.org";
  a.smtpPort = 587;
  a.smtpSecurity = core::records::Security::Starttls;
  return a;
}

TEST(AccountRows, FieldsCountsAndSignInKinds) {
  Account ana = account("a1", "ana@example.org");
  ana.displayName = "Ana Lopes";
  ana.color = "#0a7f3c";
  Account bob = account("b2", "bob@example.org");
  bob.authMethod = core::records::AuthMethod::Oauth;
  bob.provider = "google";
  Account cy = account("c3", "cy@example.org");
  cy.authMethod = core::records::AuthMethod::Oauth;
  cy.provider = "microsoft";
  Account pop = account("p4", "pop@example.org");
  pop.protocol = core::records::IncomingProtocol::Pop3;
  pop.pop3.leaveOnServer = false;
  pop.pop3.deleteAfterDays = 14;

  // The counts are keyed by account id. "a1" gets 12, "c3" has an explicit 0, and "b2" and "p4"
  // have no entry, which must also give 0.
  const auto rows = app::state::account_rows({ana, bob, cy, pop}, {{"a1", 12}, {"c3", 0}});
  // Stops here on a wrong size, because the loop below uses the row index on expected, which has
  // four entries.
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    const char* initials;
    int unread;
    int kind;
  } expected[] = {{"AL", 12, 0}, {"B", 0, 1}, {"C", 0, 2}, {"P", 0, 3}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].email.toStdString());
    EXPECT_EQ(rows[i].initials.toStdString(), expected[i].initials);
    EXPECT_EQ(rows[i].unread, expected[i].unread);
    EXPECT_EQ(rows[i].sign_in_kind, expected[i].kind);
    EXPECT_TRUE(rows[i].color.isValid());
  }
  EXPECT_EQ(rows[0].id, QStringLiteral("a1"));
  EXPECT_EQ(rows[0].display_name, QStringLiteral("Ana Lopes"));
  EXPECT_EQ(rows[0].color.name(), QStringLiteral("#0a7f3c"));
  // The fallback to the address is for the initials alone: a name that was not stored stays empty
  // in the row.
  EXPECT_EQ(rows[1].display_name, QString());
  EXPECT_EQ(rows[0].incoming_port, QStringLiteral("993"));
  EXPECT_EQ(rows[0].outgoing_security, 1);
  EXPECT_EQ(rows[0].incoming_security, 0);
  EXPECT_FALSE(rows[3].pop3_leave_on_server);
  EXPECT_EQ(rows[3].pop3_delete_after_days, 14);
  // The same address always gets the same colour when none is stored.
  EXPECT_EQ(app::state::account_rows({bob}, {})[0].color, rows[1].color);
}

// From a store holding two accounts (one with a cached folder list) to the
// window: the Accounts model and the root's model are the same, the inbox
// count reaches the account row, the first account's folders are shown.
class AccountModels : public ::testing::Test {
 protected:
  // The window's state belongs to the thread: the next test starts empty.
  void TearDown() override { *app::state::ui_state().borrow_mut() = app::state::UiState{}; }
};

TEST_F(AccountModels, TheStoreFillsTheWindowsLists) {
  TempDir dir;
  auto opened = core::storage::db_open(dir / "cache.sqlite",
                                       "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  ASSERT_TRUE(opened);
  // db refers to the object held by opened, so opened must stay in scope as long as db is used.
  auto& db = **opened;
  ASSERT_TRUE(core::storage::account_insert(db, account("a1", "ana@example.org")));
  ASSERT_TRUE(core::storage::account_insert(db, account("b2", "bob@example.org")));
  // Stored out of sidebar order, with the inbox between the parent and its child. "b2" gets no
  // list, so its unread count is expected to be 0 below.
  ASSERT_TRUE(core::storage::folders_cache_put(
      db, "a1",
      {folder("Projets", FolderRole::Other), folder("INBOX", FolderRole::Inbox, 5, "Inbox"),
       folder("Projets/2025", FolderRole::Other, 2)}));

  auto w = new_main_window();
  auto snapshot = app::shell::read_account_snapshot(db);
  ASSERT_TRUE(snapshot);
  app::shell::apply_account_snapshot(*w, std::move(*snapshot));

  // The cast gives null unless the global holds a RowModel of AccountRow, so the assertion must
  // come before the pointer is used. The same pointer is read again after the refresh, which
  // therefore has to change this model in place.
  auto* accounts = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(w->globals().accounts().get_accounts());
  ASSERT_NE(accounts, nullptr);
  ASSERT_EQ(accounts->count(), 2);
  EXPECT_EQ(accounts->rows()[0].unread, 5);
  EXPECT_EQ(accounts->rows()[1].unread, 0);
  EXPECT_EQ(w->property_value("accounts").value<QObject*>(), accounts);
  // 5, not 7: the 2 unread in "Projets/2025" are outside the inbox.
  EXPECT_EQ(w->globals().mail_list().get_unread_total(), 5);
  auto* folders = dynamic_cast<app::ui::RowModel<app::ui::FolderRow>*>(w->property_value("folders").value<QObject*>());
  ASSERT_NE(folders, nullptr);
  std::vector<std::string> shown;
  for (const auto& r : folders->rows()) shown.push_back(row_text(r));
  EXPECT_EQ(shown, (std::vector<std::string>{"Inbox|inbox|0|5", "Projets|other|0|0", "2025|other|1|2"}));

  // The selection follows its account; a refresh reuses the folder model.
  app::state::ui_state().borrow_mut()->selected_account = 1;
  ASSERT_TRUE(core::storage::account_delete(db, "a1"));
  snapshot = app::shell::read_account_snapshot(db);
  ASSERT_TRUE(snapshot);
  app::shell::apply_account_snapshot(*w, std::move(*snapshot));
  EXPECT_EQ(accounts->count(), 1);
  // Index 1 was "b2". Deleting "a1" moves that account to index 0, so the selection must become 0
  // to stay on it.
  EXPECT_EQ(app::state::ui_state().borrow()->selected_account, std::optional<std::size_t>(0));
  EXPECT_EQ(w->property_value("folders").value<QObject*>(), folders);
  // The folders now shown are those of "b2", which has no cached list, so the reused model is
  // emptied.
  EXPECT_EQ(folders->count(), 0);
  EXPECT_EQ(w->globals().mail_list().get_unread_total(), 0);
}

}  // namespace
}  // namespace kelv::test::shell
