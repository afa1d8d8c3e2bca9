// The decisions of the list's actions: grouping, the folder of a role,
// the outcome toasts, the read mark and the senders to block.
#include <gtest/gtest.h>

#include "app/actions/batch_plan.h"
#include "app/actions/shortcuts.h"

namespace kelv::app::actions {
namespace {

using core::records::Folder;
using core::records::FolderRole;

ActionTarget target(std::string account, std::string folder, std::uint32_t uid, bool seen = false,
                    std::string origin = {}, std::optional<std::string> sender = std::nullopt) {
  ActionTarget t;
  t.account = std::move(account);
  t.folder = std::move(folder);
  t.uid = uid;
  t.seen = seen;
  t.key = t.account + '\0' + t.folder + '\0' + std::to_string(uid);
  t.origin_key = origin.empty() ? t.key : origin;
  t.sender = std::move(sender);
  return t;
}

TEST(BatchPlan, GroupsByAccountThenFolderKeepingTargetOrder) {
  const auto groups = group_targets({target("b", "INBOX", 3), target("a", "Sent", 1), target("a", "INBOX", 9),
                                     target("b", "INBOX", 2), target("a", "INBOX", 4)});
  std::vector<std::pair<GroupKey, std::vector<std::uint32_t>>> seen;
  for (const auto& [k, ts] : groups) {
    std::vector<std::uint32_t> uids;
    for (const auto& t : ts) uids.push_back(t.uid);
    seen.emplace_back(k, uids);
  }
  const std::vector<std::pair<GroupKey, std::vector<std::uint32_t>>> want{
      {{"a", "INBOX"}, {9, 4}}, {{"a", "Sent"}, {1}}, {{"b", "INBOX"}, {3, 2}}};
  EXPECT_EQ(seen, want);
}

TEST(BatchPlan, FolderByRoleTakesTheFirstSelectableOne) {
  FolderSnapshot snap;
  Folder hidden{}, archive{}, second{};
  hidden.name = "Old";
  hidden.role = FolderRole::Archive;
  hidden.selectable = false;
  archive.name = "Archive";
  archive.role = FolderRole::Archive;
  archive.selectable = true;
  second.name = "Archives";
  second.role = FolderRole::Archive;
  second.selectable = true;
  snap.folders["a"] = {hidden, archive, second};
  snap.folders["b"] = {};
  EXPECT_EQ(folder_by_role(snap, "a", FolderRole::Archive), "Archive");
  EXPECT_EQ(folder_by_role(snap, "a", FolderRole::Trash), std::nullopt);
  EXPECT_EQ(folder_by_role(snap, "b", FolderRole::Archive), std::nullopt);
  EXPECT_EQ(folder_by_role(snap, "unknown", FolderRole::Archive), std::nullopt);
}

TEST(BatchPlan, OutcomeToasts) {
  struct Case {
    BatchResult result;
    std::optional<ToastChoice> want;
  };
  BatchResult moved_to{{{"Projects", "Work/Projects"}}, "moved-to", {}, 2, 0};
  const std::vector<Case> cases{
      {{std::nullopt, "archived", {}, 30, 30}, ToastChoice{"failed", 30, {}}},
      {{std::nullopt, "archived", {}, 30, 0}, ToastChoice{"archived", 30, {}}},
      {{std::nullopt, "archived", {}, 0, 0}, std::nullopt},
      {{std::nullopt, "spammed", {}, 0, 4}, ToastChoice{"failed", 4, {}}},
      {moved_to, ToastChoice{"moved-to", 2, "Projects"}},
  };
  for (const auto& c : cases) EXPECT_EQ(batch_toast(c.result), c.want) << c.result.kind << c.result.successes;
}

TEST(BatchPlan, ReadMarkAndItsCount) {
  // Two conversations of three messages: six messages, counted as two.
  std::vector<ActionTarget> two;
  for (std::uint32_t i = 0; i < 6; ++i) two.push_back(target("a", "INBOX", i + 1, i != 4, i < 3 ? "r1" : "r2"));
  EXPECT_TRUE(seen_value(two)) << "one unread: all become read";
  EXPECT_EQ(seen_total(two), 2);
  for (auto& t : two) t.seen = true;
  EXPECT_FALSE(seen_value(two)) << "all read: all become unread";
  EXPECT_EQ(seen_toast(2, 0, true), (ToastChoice{"read", 2, {}}));
  EXPECT_EQ(seen_toast(2, 0, false), (ToastChoice{"unread", 2, {}}));
  EXPECT_EQ(seen_toast(2, 3, true), (ToastChoice{"failed", 3, {}}));
}

TEST(BatchPlan, SendersToBlock) {
  struct Case {
    std::vector<std::optional<std::string>> senders;
    std::vector<std::string> addresses;
    std::string detail;
  };
  const std::vector<Case> cases{
      {{"Bob@Example.org", "bob@example.ORG", "no address"}, {"bob@example.org"}, "bob@example.org"},
      {{"b@x.org", "a@x.org", std::nullopt}, {"a@x.org", "b@x.org"}, "2"},
      {{std::nullopt, "plain"}, {}, "0"},
  };
  for (const auto& c : cases) {
    std::vector<ActionTarget> ts;
    std::uint32_t uid = 0;
    for (const auto& s : c.senders) ts.push_back(target("a", "INBOX", ++uid, false, {}, s));
    EXPECT_EQ(block_addresses(ts), c.addresses);
    EXPECT_EQ(block_detail(c.addresses), c.detail);
  }
  const std::vector<std::string> one{"bob@example.org"};
  EXPECT_EQ(block_toast(one, 0), (ToastChoice{"blocked", 0, "bob@example.org"}));
  EXPECT_EQ(block_toast(one, 3), (ToastChoice{"blocked-swept", 3, "bob@example.org"}));
  EXPECT_EQ(block_toast(one, std::nullopt), (ToastChoice{"failed", 1, {}})) << "a failed sweep is no block of 0";
}

}  // namespace
}  // namespace kelv::app::actions

namespace kelv::app::actions {
namespace {

TEST(Shortcuts, KeysAndTheRowsTheyMoveTo) {
  EXPECT_EQ(shortcut_action("#"), ShortcutAction::Trash);
  EXPECT_EQ(shortcut_action("\x7f"), ShortcutAction::Trash) << "Delete is \"#\"";
  EXPECT_EQ(shortcut_action("e"), ShortcutAction::Archive);
  EXPECT_EQ(shortcut_action("u"), ShortcutAction::Seen);
  EXPECT_EQ(shortcut_action("E"), ShortcutAction::None) << "only lower case is bound";
  EXPECT_EQ(shortcut_action("R"), ShortcutAction::None);
  struct Case {
    int count, selected;
    std::optional<int> next, previous;
  } cases[] = {
      {0, -1, std::nullopt, std::nullopt},  // an empty list
      {5, -1, 0, 4},                        // nothing selected: first, or last
      {5, 0, 1, std::nullopt},              // "k" on the first row
      {5, 4, std::nullopt, 3},              // "j" on the last row
      {5, 2, 3, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_row(c.count, c.selected), c.next) << c.count << " " << c.selected;
    EXPECT_EQ(previous_row(c.count, c.selected), c.previous) << c.count << " " << c.selected;
  }
}

}  // namespace
}  // namespace kelv::app::actions
