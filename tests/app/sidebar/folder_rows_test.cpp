// The folder rows of the navigation: sidebar order, nesting depth and
// shown name, the unified rows and the unread corrections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/folder_rows.h"

namespace kelv::app::sidebar {
namespace {

using core::records::Folder;
using core::records::FolderRole;

// Gives both text fields the same value, so a test that needs them to differ builds its Folder by
// hand.
Folder folder(std::string name, FolderRole role = FolderRole::Other, std::uint32_t unread = 0) {
  return Folder{name, name, unread, 0, role, true};
}

std::vector<std::string> names(const std::vector<Folder>& f) {
  std::vector<std::string> out;
  for (const auto& x : f) out.push_back(x.name);
  return out;
}

TEST(FolderRowsTest, SidebarOrderPutsRolesFirstThenOtherFoldersParentBeforeChildren) {
  std::vector<Folder> f{folder("projects.old"), folder("Trash", FolderRole::Trash), folder("Projects/2024"),
                        folder("Archive", FolderRole::Archive), folder("Sent", FolderRole::Sent),
                        folder("INBOX", FolderRole::Inbox), folder("Projects"), folder("Spam", FolderRole::Spam),
                        folder("Drafts", FolderRole::Drafts)};
  common::sort_sidebar_folders(f);
  // The other folders are ordered without regard to case. In plain byte order a dot comes before a
  // slash, which would put projects.old ahead of Projects/2024; here 2024 comes before old,
  // whichever separator precedes it.
  EXPECT_EQ(names(f), (std::vector<std::string>{"INBOX", "Drafts", "Sent", "Archive", "Spam", "Trash", "Projects",
                                                "Projects/2024", "projects.old"}));
  // Names differing only in case keep their order.
  std::vector<Folder> same{folder("news"), folder("News")};
  common::sort_sidebar_folders(same);
  // Plain byte order would put the capital first. The two count as equal, so the sort has to be
  // stable to leave them as they came.
  EXPECT_EQ(names(same), (std::vector<std::string>{"news", "News"}));
}

struct DepthCase {
  const char* what;
  std::vector<std::string> listed;
  std::string path;
  int depth;
  std::string label;
};

// The direct parent is what stands before the last separator, dot or slash. If it is listed, the
// row sits one level below it and shows only its last part; if not, the row is at depth 0 and
// shows the whole path, its levels joined by a spaced slash.
TEST(FolderRowsTest, DepthAndLabelFollowTheListedParents) {
  const DepthCase cases[] = {
      {"dot child of a listed parent", {"Work"}, "Work.2024", 1, "2024"},
      {"slash child of a listed parent", {"Work"}, "Work/2024", 1, "2024"},
      {"parent not listed", {}, "Work.2024", 0, "Work / 2024"},
      {"slash then dot, only the slash prefix listed", {"A/B"}, "A/B.C", 1, "C"},
      {"two levels", {"A", "A/B"}, "A/B/C", 2, "C"},
      // Only the direct parent counts: a listed grandparent alone gives none.
      {"grandparent listed, parent not", {"Projects"}, "Projects/2024/Q1", 0, "Projects / 2024 / Q1"},
      {"dot grandparent listed, parent not", {"Lists"}, "Lists.dev.announce", 0, "Lists / dev / announce"},
      {"top level", {}, "Newsletters", 0, "Newsletters"},
      // A last level left empty names the child by its whole path.
      {"child ending with its separator", {"Work"}, "Work/", 1, "Work / "},
  };
  for (const auto& c : cases) {
    std::vector<Folder> f;
    for (const auto& p : c.listed) f.push_back(folder(p));
    // The folder under test is added last, and the rows come back in the order given, so
    // rows.back() is its row.
    f.push_back(folder(c.path));
    const auto rows = common::build_folder_rows(f);
    EXPECT_EQ(rows.back().depth, c.depth) << c.what;
    EXPECT_EQ(rows.back().label, c.label) << c.what;
  }
}

TEST(FolderRowsTest, RoleFoldersStayAtTheTopLevelWithTheirDisplayName) {
  // Work is listed, so an ordinary folder of this path would sit at depth 1 and be called Sent.
  // The role keeps it at depth 0 as Sent items, and the count is the 4, not the 9.
  Folder sent{"Work/Sent", "Sent items", 4, 9, FolderRole::Sent, true};
  const auto rows = common::build_folder_rows({folder("Work"), sent});
  EXPECT_EQ(rows[1], (common::FolderEntry{"Sent items", "sent", "Sent items", 0, 4}));
}

TEST(FolderRowsTest, UnifiedRowsSumTheAccountsInScope) {
  // The unified inbox row takes its count from this map; the folder lists below contain no inbox
  // at all.
  const std::map<std::string, std::uint32_t> inbox{{"a", 3}, {"b", 4}};
  const std::map<std::string, std::vector<Folder>, std::less<>> cache{
      {"a", {folder("Spam", FolderRole::Spam, 2), folder("Junk", FolderRole::Spam, 50)}},
      {"b", {folder("Spam", FolderRole::Spam, 5), folder("Sent", FolderRole::Sent, 1)}}};
  const common::AccountGroups groups{{"g", "Only a", {"a"}}, {"empty", "Nobody", {"zz"}}};
  auto counts = [&](std::string_view group) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& r : common::unified_folder_rows({"a", "b"}, inbox, cache, groups, group)) out.emplace_back(r.role, r.count);
    return out;
  };
  using V = std::vector<std::pair<std::string, int>>;
  // The six rows come in a fixed order, with 0 where no account has such a folder. An account
  // counts only its first folder of a role: spam is 2 + 5 = 7, and the 50 in Junk are left out.
  EXPECT_EQ(counts(""), (V{{"inbox", 7}, {"sent", 1}, {"drafts", 0}, {"archive", 0}, {"spam", 7}, {"trash", 0}}));
  EXPECT_EQ(counts("g"), (V{{"inbox", 3}, {"sent", 0}, {"drafts", 0}, {"archive", 0}, {"spam", 2}, {"trash", 0}}));
  // A group whose only member is no account sums nothing, while a group that does not exist falls
  // back to all accounts, 3 + 4 = 7.
  EXPECT_EQ(counts("empty")[0].second, 0);
  EXPECT_EQ(counts("no longer there")[0].second, 7);
  const auto row = common::unified_folder_rows({"a"}, inbox, cache, groups, "")[4];
  // A unified row belongs to no single folder, so its first field is empty and the role serves as
  // its label.
  EXPECT_EQ(row, (common::FolderEntry{"", "spam", "spam", 0, 2}));
}

TEST(FolderRowsTest, TheInboxUnreadIsTheFirstInboxsCount) {
  // The inbox is found by its role and not by its place in the list; with no inbox the count is 0.
  EXPECT_EQ(common::inbox_unread({folder("A", FolderRole::Other, 3), folder("INBOX", FolderRole::Inbox, 4)}), 4u);
  EXPECT_EQ(common::inbox_unread({folder("A", FolderRole::Other, 3)}), 0u);
}

}  // namespace
}  // namespace kelv::app::sidebar
