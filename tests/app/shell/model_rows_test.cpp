// The account and folder rows of the main window: how stored accounts and
// folder lists become rows (nesting, labels, counts, sign-in kinds).
#include <gtest/gtest.h>

#include "app/state/model_rows.h"

namespace kelv::test::shell {
namespace {

using core::records::Account;
using core::records::Folder;
using core::records::FolderRole;

// Builds folder and account records by hand, passes them to the row functions of app::state and
// compares what comes back. Folder rows are flattened to one text each, so that a case can list
// its expected rows as plain strings. Account rows are checked field by field against a table in
// the same order as the accounts passed in. No window, store or server takes part.
Folder folder(std::string name, FolderRole role, std::uint32_t unread = 0, std::string display = {}) {
  Folder f;
  // name is still needed here, so it may only be moved from on the next line; in the other order a
  // folder without its own display text would lose its label.
  f.displayName = display.empty() ? name : std::move(display);
  f.name = std::move(name);
  f.role = role;
  f.unread = unread;
  return f;
}

// Joins label, kind, depth and unread count: a folder labelled 2024, one level down with one
// unread message, gives "2024|other|1|1".
std::string row_text(const app::ui::FolderRow& r) {
  return r.label.toStdString() + "|" + r.kind.toStdString() + "|" + std::to_string(r.depth) + "|" +
         std::to_string(r.unread);
}

// Nesting of the other folders: a folder sits under the longest other
// folder whose name and a separator start its own, "/" before ".".
TEST(FolderRows, NestingAndLabels) {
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
      {"only the direct parent counts: a missing middle level leaves none",
       {folder("A", FolderRole::Other), folder("A/B/C", FolderRole::Other)},
       {"A|other|0|0", "A / B / C|other|0|0"}},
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
    // Whole lists are compared, so a missing, extra or misplaced row fails as well as a wrong
    // text.
    EXPECT_EQ(got, c.rows);
  }
}

// The input is deliberately out of order, with the inbox fifth, so the expected order cannot come
// from merely copying the list.
TEST(FolderRows, SidebarKeepsSelectableFoldersInSidebarOrder) {
  std::vector<Folder> folders{folder("Work", FolderRole::Other),       folder("Trash", FolderRole::Trash),
                              folder("Sent", FolderRole::Sent),        folder("Drafts", FolderRole::Drafts),
                              folder("INBOX", FolderRole::Inbox, 4),   folder("[Gmail]", FolderRole::Other),
                              folder("Work/Old", FolderRole::Other)};
  // Index 5 is "[Gmail]" in the list above; inserting a folder before it would switch off another
  // one. It must then be absent from the names.
  folders[5].selectable = false;
  std::vector<std::string> names;
  for (const auto& f : app::state::sidebar_folders(folders)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"INBOX", "Drafts", "Sent", "Trash", "Work", "Work/Old"}));
  EXPECT_EQ(app::state::inbox_unread(folders), 4u);
  // Without an inbox the count is zero: the 9 unread messages in Sent are not taken instead.
  EXPECT_EQ(app::state::inbox_unread({folder("Sent", FolderRole::Sent, 9)}), 0u);
}

// Display name, colour, sign-in method and incoming protocol keep their defaults, so each test
// sets just those it is about.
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

  // "a1" has a count and "c3" a stored zero, while "b2" and "p4" have no entry; these last two
  // must also show 0.
  const auto rows = app::state::build_account_rows({ana, bob, cy, pop}, {{"a1", 12}, {"c3", 0}});
  // Stops the test here on a wrong size, since the loop and the checks after it index both rows
  // and expected.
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
    // Only the first account stores a colour, so the other three must be given a usable one.
    EXPECT_TRUE(rows[i].color.isValid());
  }
  EXPECT_EQ(rows[0].id, QStringLiteral("a1"));
  EXPECT_EQ(rows[0].display_name, QStringLiteral("Ana Lopes"));
  EXPECT_EQ(rows[0].color.name(), QStringLiteral("#0a7f3c"));
  // The address supplies the initials but is not copied into the empty display name.
  EXPECT_EQ(rows[1].display_name, QString());
  EXPECT_EQ(rows[0].incoming_port, QStringLiteral("993"));
  // The helper's Starttls becomes 1, while the incoming side, left at its default, becomes 0.
  EXPECT_EQ(rows[0].outgoing_security, 1);
  EXPECT_EQ(rows[0].incoming_security, 0);
  EXPECT_FALSE(rows[3].pop3_leave_on_server);
  EXPECT_EQ(rows[3].pop3_delete_after_days, 14);
  // The same address always gets the same colour when none is stored.
  EXPECT_EQ(app::state::build_account_rows({bob}, {})[0].color, rows[1].color);
}

}  // namespace
}  // namespace kelv::test::shell
