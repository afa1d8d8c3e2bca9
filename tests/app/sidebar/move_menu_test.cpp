// The move menu of the messages acted on, where each of its targets lands,
// and the unread figures counted in conversations.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/sidebar/move_menu.h"
#include "app/sidebar/unread_adjustment.h"

namespace kelv::app::sidebar {
namespace {

using core::records::Folder;
using core::records::FolderRole;

// Builds small folder lists and checks what the move menu, the move destination and the unread
// adjustment make of them. The menu is worked out from the messages' accounts, their source
// folders and the folder cache. A target then becomes a folder name of one account: a role by a
// search of that account's list, a folder by its own text. The unread adjustment stands apart and
// rewrites the figures in the list it is given.
Folder folder(std::string name, FolderRole role, bool selectable = true) {
  return Folder{name, "«" + name + "»", 0, 0, role, selectable};
}

// Rows written "role:label>kind:target", one text per row. A folder of role
// other is named by its path, any other by its display name (here «name»).
std::vector<std::string> shown(const MoveMenu& m) {
  std::vector<std::string> out;
  // Rows and targets are parallel lists, the target at i belonging to the row at i. Differing
  // lengths fail here, and the loop's double bound then stops at the shorter list instead of
  // reading past its end.
  EXPECT_EQ(m.rows.size(), m.targets.size());
  for (std::size_t i = 0; i < m.rows.size() && i < m.targets.size(); ++i) {
    out.push_back(m.rows[i].role + ":" + m.rows[i].label + ">" +
                  (m.targets[i].kind == MoveTarget::Kind::Folder ? "f:" : "r:") + m.targets[i].text);
  }
  return out;
}

TEST(MoveMenuTest, OfferedTargetsFollowTheAccountsAndFoldersOfTheMessages) {
  // [Gmail] in a and Archive in c cannot be selected, so neither may turn up as a target. b has no
  // trash folder, which keeps the trash out of what a and b share.
  const FolderCache cache{
      {"a",
       {folder("INBOX", FolderRole::Inbox), folder("Trash", FolderRole::Trash), folder("Drafts", FolderRole::Drafts),
        folder("Projets", FolderRole::Other), folder("Sent", FolderRole::Sent), folder("Spam", FolderRole::Spam),
        folder("[Gmail]", FolderRole::Other, false), folder("Archive", FolderRole::Archive)}},
      {"b", {folder("INBOX", FolderRole::Inbox), folder("Archives", FolderRole::Archive), folder("Junk", FolderRole::Spam)}},
      {"c", {folder("INBOX", FolderRole::Inbox), folder("Archive", FolderRole::Archive, false)}},
  };
  // With one account a lone source folder is left out, as a move there would change nothing. With
  // several the targets are roles, since names differ: the archive is Archive in a and Archives in
  // b.
  const struct {
    const char* what;
    std::set<std::string> accounts, sources;
    FolderCache folders;
    std::vector<std::string> rows;
  } cases[] = {
      {"one account, all in its inbox: every other selectable folder, archive first, sent, drafts and other in "
       "list order, trash last",
       {"a"},
       {"INBOX"},
       cache,
       {"archive:«Archive»>f:Archive", "drafts:«Drafts»>f:Drafts", "other:Projets>f:Projets", "sent:«Sent»>f:Sent",
        "spam:«Spam»>f:Spam", "trash:«Trash»>f:Trash"}},
      {"one account, two source folders: none is left out",
       {"a"},
       {"INBOX", "Spam"},
       cache,
       {"inbox:«INBOX»>f:INBOX", "archive:«Archive»>f:Archive", "drafts:«Drafts»>f:Drafts", "other:Projets>f:Projets",
        "sent:«Sent»>f:Sent", "spam:«Spam»>f:Spam", "trash:«Trash»>f:Trash"}},
      {"one account, all in its drafts: the drafts are not offered, the inbox is",
       {"a"},
       {"Drafts"},
       cache,
       {"inbox:«INBOX»>f:INBOX", "archive:«Archive»>f:Archive", "other:Projets>f:Projets", "sent:«Sent»>f:Sent",
        "spam:«Spam»>f:Spam", "trash:«Trash»>f:Trash"}},
      {"one account without a cached list", {"z"}, {"INBOX"}, cache, {}},
      {"two accounts: the roles both have", {"a", "b"}, {"INBOX"}, cache,
       {"inbox:>r:inbox", "archive:>r:archive", "spam:>r:spam"}},
      {"an archive that cannot be opened does not count", {"b", "c"}, {"INBOX"}, cache, {"inbox:>r:inbox"}},
      {"several accounts and no folder cache: nothing", {"a", "b"}, {}, {}, {}},
      {"no account: every role", {}, {}, {}, {"inbox:>r:inbox", "archive:>r:archive", "spam:>r:spam", "trash:>r:trash"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(move_menu(c.accounts, c.sources, c.folders)), c.rows);
  }
}

TEST(MoveMenuTest, ARoleLandsInTheAccountsFirstSelectableFolderOfThatRole) {
  // The first archive cannot be selected, so the search goes on to Archive and stops before
  // Archive2.
  const std::vector<Folder> folders{folder("Old archive", FolderRole::Archive, false), folder("Archive", FolderRole::Archive),
                                    folder("Archive2", FolderRole::Archive), folder("Sent", FolderRole::Sent)};
  EXPECT_EQ(move_destination({MoveTarget::Kind::Role, "archive"}, folders), "Archive");
  EXPECT_EQ(move_destination({MoveTarget::Kind::Role, "sent"}, folders), "Sent");
  EXPECT_EQ(move_destination({MoveTarget::Kind::Role, "trash"}, folders), "");
  // Roles match by their exact lower-case text, so a folder's name is not taken for one. An empty
  // result means the account has no place for the message.
  EXPECT_EQ(move_destination({MoveTarget::Kind::Role, "Archive"}, folders), "");
  // A folder target comes back as it stands, without being looked up: the list here is empty.
  EXPECT_EQ(move_destination({MoveTarget::Kind::Folder, "Anything/Else"}, {}), "Anything/Else");
}

TEST(UnreadAdjustmentTest, ConversationCountsNeverHideAFolderWithUnreadMail) {
  // Each value is taken off the folder's unread messages, but never below 1 while some are unread:
  // INBOX has 3 less 5, which would wrap in unsigned arithmetic. Other has no entry and keeps its
  // 6.
  const UnreadAdjustment adjustment{{"INBOX", 5}, {"Work", 2}, {"Empty", 5}, {"Zero", 0}};
  auto folders = [] {
    std::vector<Folder> f{folder("INBOX", FolderRole::Inbox), folder("Work", FolderRole::Other),
                          folder("Empty", FolderRole::Other), folder("Zero", FolderRole::Other),
                          folder("Other", FolderRole::Other)};
    const std::uint32_t unread[] = {3, 7, 0, 4, 6};
    for (std::size_t i = 0; i < f.size(); ++i) f[i].unread = unread[i];
    return f;
  };
  const struct {
    const char* what;
    // Both must be true for a figure to change.
    bool conversation_view, by_conversation;
    std::vector<std::uint32_t> unread;
  } cases[] = {
      {"conversations counted: 3 less 5 keeps 1, 7 less 2, 0 stays 0", true, true, {1, 5, 0, 4, 6}},
      {"messages counted", true, false, {3, 7, 0, 4, 6}},
      {"no conversation view", false, true, {3, 7, 0, 4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh list, because the adjustment writes into it and would otherwise be
    // applied on top of the last one.
    auto f = folders();
    apply_unread_adjustment(f, adjustment, c.conversation_view, c.by_conversation);
    std::vector<std::uint32_t> got;
    for (const auto& x : f) got.push_back(x.unread);
    EXPECT_EQ(got, c.unread);
  }
}

}  // namespace
}  // namespace kelv::app::sidebar
