// The operations on the navigation record: which accounts the all-accounts
// view covers, the group picker's shown group, inserting a group, and the
// mark that lets the shown view be remembered.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/sidebar/navigation_state.h"
#include "app/sidebar/sidebar_handlers.h"

namespace kelv::app::sidebar {
namespace {

using Ids = std::vector<std::string>;

// A fresh record with accounts a, b, c (in that order) and two groups:
// "g" holds c and a, "e" only an account that no longer exists.
class NavigationOps : public ::testing::Test {
 protected:
  void SetUp() override {
    navigation_state().with_mut([](NavigationState& s) {
      s = NavigationState{};
      for (const char* id : {"a", "b", "c"}) {
        core::records::Account account;
        account.id = id;
        s.accounts.push_back(account);
      }
      s.groups = {{"g", "Work", {"c", "a"}}, {"e", "Old", {"gone"}}};
    });
  }
  void TearDown() override { navigation_state().with_mut([](NavigationState& s) { s = NavigationState{}; }); }
  static void view(bool all, std::string group) {
    navigation_state().with_mut([&](NavigationState& s) {
      s.all_accounts_view = all;
      s.current_group = std::move(group);
    });
  }
  static Ids group_ids(const common::AccountGroups& groups) {
    Ids out;
    for (const auto& g : groups) out.push_back(g.id);
    return out;
  }
};

TEST_F(NavigationOps, TheAllAccountsScopeIsTheCurrentGroupsMembersElseEveryAccount) {
  struct Case {
    const char* what;
    bool all;
    const char* group;
    Ids expected;
  } cases[] = {
      {"all accounts", true, "", {"a", "b", "c"}},
      {"a group, in account order", true, "g", {"a", "c"}},
      {"a group whose members are gone", true, "e", {}},
      {"a group that was deleted", true, "deleted", {"a", "b", "c"}},
      // The list asks before it has switched the flag on.
      {"the one-account view", false, "", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view(c.all, c.group);
    EXPECT_EQ(account_ids_in_scope(), c.expected);
  }
}

TEST_F(NavigationOps, ThePickerShowsAGroupOnlyInTheAllAccountsViewWhileItExists) {
  struct Case {
    const char* what;
    bool all;
    const char* group;
    std::optional<std::string> shown_name;
    std::optional<common::ListView> remembered;
  } cases[] = {
      {"a group shown", true, "g", "Work", common::ListView{common::ListView::Kind::Group, "g"}},
      {"all accounts", true, "", std::nullopt, common::ListView{}},
      // The remembered view keeps the id; the picker names no group.
      {"a deleted group", true, "deleted", std::nullopt, common::ListView{common::ListView::Kind::Group, "deleted"}},
      {"one account", false, "g", std::nullopt, std::nullopt},
  };
  (void)take_startup_view_mark();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view(c.all, c.group);
    const GroupPickerState picker = group_picker_state();
    Ids entries;
    for (const auto& e : picker.entries) entries.push_back(e.id);
    EXPECT_EQ(entries, (Ids{"g", "e"}));
    ASSERT_EQ(picker.shown.has_value(), c.shown_name.has_value());
    if (picker.shown) {
      EXPECT_EQ(picker.shown->id, c.group);
      EXPECT_EQ(picker.shown->name, *c.shown_name);
    }
    EXPECT_EQ(navigation_state().with([](const NavigationState& s) { return current_list_view(s); }), c.remembered);
  }
}

TEST_F(NavigationOps, ANewGroupGoesAtItsPlaceUnlessItsIdIsTaken) {
  struct Case {
    const char* id;
    std::size_t position;
    Ids expected;
  } cases[] = {
      {"n", 0, {"n", "g", "e"}},
      {"n", 1, {"g", "n", "e"}},
      {"n", 99, {"g", "e", "n"}},
      {"e", 0, {"g", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + std::to_string(c.position));
    const common::AccountGroups out = groups_with_new_group({c.id, "New", {"b"}}, c.position);
    EXPECT_EQ(group_ids(out), c.expected);
    // The record keeps its own list until the caller stores the result.
    EXPECT_EQ(group_ids(navigation_state().with([](const NavigationState& s) { return s.groups; })), (Ids{"g", "e"}));
  }
  EXPECT_EQ(groups_with_new_group({"e", "Again", {"b"}}, 0)[1].name, "Old");
}

TEST_F(NavigationOps, AGroupIsFoundWithItsPlace) {
  const auto found = group_with_index("e");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first.name, "Old");
  EXPECT_EQ(found->second, 1u);
  EXPECT_FALSE(group_with_index("deleted"));
  EXPECT_EQ(account_group_by_id("g")->account_ids, (Ids{"c", "a"}));
  EXPECT_FALSE(account_group_by_id(""));
}

// In the all-accounts view the account of a selected message becomes the
// selected one, with its cached folders (none when none are cached) and the
// message's folder; the one-account view keeps its account.
TEST_F(NavigationOps, ASelectedMessageChoosesItsAccountInTheAllAccountsView) {
  core::records::Folder inbox;
  inbox.name = "INBOX";
  core::records::Folder archive;
  archive.name = "Archive";
  archive.role = core::records::FolderRole::Archive;
  navigation_state().with_mut([&](NavigationState& s) { s.folder_cache["b"] = {inbox, archive}; });
  struct Case {
    const char* what;
    bool all;
    const char* account;
    bool chosen;
    std::optional<std::size_t> selected;
    std::size_t folders;
    std::optional<std::string> folder;
  } cases[] = {
      {"cached folders", true, "b", true, 1, 2, "Archive"},
      {"no cached folders", true, "c", true, 2, 0, "Archive"},
      {"an unknown account", true, "gone", false, 0, 1, "INBOX"},
      {"the one-account view", false, "b", false, 0, 1, "INBOX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    navigation_state().with_mut([&](NavigationState& s) {
      s.all_accounts_view = c.all;
      s.selected_account = 0;
      s.current_folders = {inbox};
      s.current_folder = "INBOX";
    });
    EXPECT_EQ(select_account_of_row(c.account, "Archive"), c.chosen);
    navigation_state().with([&](const NavigationState& s) {
      EXPECT_EQ(s.selected_account, c.selected);
      EXPECT_EQ(s.current_folders.size(), c.folders);
      EXPECT_EQ(s.current_folder, c.folder);
    });
  }
}

TEST_F(NavigationOps, TheStartupMarkIsTakenOnceAndGatesTheRememberedView) {
  navigation_state().with_mut([](NavigationState& s) { s.selected_account = 1; });
  auto remembered = [] { return navigation_state().with([](const NavigationState& s) { return current_list_view(s); }); };
  EXPECT_FALSE(remembered());

  view(true, "g");
  const StartupViewMark first = take_startup_view_mark();
  EXPECT_TRUE(first.first);
  EXPECT_EQ(first.current_group, "g");
  view(false, "");
  const StartupViewMark second = take_startup_view_mark();
  EXPECT_FALSE(second.first);
  EXPECT_FALSE(second.current_group);
  EXPECT_EQ(remembered(), (common::ListView{common::ListView::Kind::Account, "b"}));
}

}  // namespace
}  // namespace kelv::app::sidebar
