// Inbox groups: reading what other devices or older versions stored, the
// editor's checks, the list operations, the remembered view and the unread
// figures of the accounts and groups.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/common/account_groups.h"
#include "app/sidebar/nav_rows.h"

namespace kelv::app::sidebar {
namespace {

using nlohmann::json;

// Builds group lists, stored JSON and remembered views by hand, passes them to free functions and
// compares what comes back. Stored JSON goes through a tolerant reader, whose result can be
// written out again, pruned against the known accounts, edited or used for unread sums. The list
// operations return a new list and leave their argument alone, so several expectations can start
// from one fixture. No state passes from one test to another.
TEST(AccountGroupsTest, ReadingSkipsBadElementsAndBoundsWhatItKeeps) {
  // Reading judges each element alone, so a bad one costs only itself. From "a" the empty text,
  // the second "x" and the number 3 go, leaving x and y; a later "a" loses to the first one kept.
  const json stored = json::parse(R"([
    {"id": "a", "name": "  Work  ", "accountIds": ["x", "", "y", "x", 3]},
    "not an object",
    {"id": "", "name": "empty id", "accountIds": []},
    {"id": "a", "name": "repeated id", "accountIds": ["z"]},
    {"id": "b", "name": "   ", "accountIds": ["x"]},
    {"id": "c", "name": "no members array", "accountIds": "x"},
    {"id": "d", "name": "123456789012345678901234567890123456789012345678901", "accountIds": ["x"]},
    {"id": "f", "name": "members that are no ids", "accountIds": ["", 7, null, {"id": "x"}]},
    {"id": "g", "name": "no members", "accountIds": []},
    {"id": "g", "name": "its id again, once dropped", "accountIds": ["z"]},
    {"id": "e", "name": "Écoleé", "accountIds": ["y"]}
  ])");
  const common::AccountGroups got = common::parse_account_groups(stored);
  // a, d, the second g and e survive. The first g is dropped before its id counts as used, which
  // is why the second may take it.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (common::AccountGroup{"a", "Work", {"x", "y"}}));
  EXPECT_EQ(got[1].id, "d");
  EXPECT_EQ(got[1].name, "1234567890123456789012345678901234567890");
  EXPECT_EQ(got[2], (common::AccountGroup{"g", "its id again, once dropped", {"z"}}))
      << "a group whose members are all empty or no texts is dropped, and so is one with none";
  EXPECT_EQ(got[3].name, "Écoleé");
  EXPECT_TRUE(common::parse_account_groups(json::object()).empty());
  EXPECT_TRUE(common::parse_account_groups(json()).empty());

  json many = json::array();
  for (int i = 0; i < 21; ++i) many.push_back({{"id", std::to_string(i)}, {"name", "g"}, {"accountIds", {"x"}}});
  const common::AccountGroups twenty = common::parse_account_groups(many);
  ASSERT_EQ(twenty.size(), 20u);
  EXPECT_EQ(twenty.back().id, "19");

  // An id that is too long is refused with its whole group, while a long name is only cut (51
  // digits to 40 above): a shortened id would no longer match a remembered view that names it.
  const std::string long_id(65, 'i');
  EXPECT_TRUE(common::parse_account_groups(json::array({{{"id", long_id}, {"name", "n"}, {"accountIds", {"x"}}}})).empty());

  // Dropped groups take none of the twenty places: the twenty valid
  // groups behind groups naming no account are all kept.
  json behind_empty = json::array({{{"id", "empty"}, {"name", "g"}, {"accountIds", {""}}},
                                   {{"id", "none"}, {"name", "g"}, {"accountIds", json::array()}}});
  for (int i = 0; i < 20; ++i) behind_empty.push_back({{"id", std::to_string(i)}, {"name", "g"}, {"accountIds", {"x"}}});
  const common::AccountGroups kept = common::parse_account_groups(behind_empty);
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept.front().id, "0");
  EXPECT_EQ(kept.back().id, "19");
  EXPECT_FALSE(common::prune_account_groups(kept, {"x"}).changed) << "nothing left to prune: no write";
}

TEST(AccountGroupsTest, WritingGivesTheThreeMembersInNameOrderAndReadsBack) {
  const common::AccountGroups groups{{"g1", "Home", {"a", "b"}}, {"g2", "Work", {"c"}}};
  const json j = common::account_groups_json(groups);
  // nlohmann::json keeps object keys sorted, so accountIds comes before id and name whatever order
  // they are set in.
  EXPECT_EQ(j.dump(), R"([{"accountIds":["a","b"],"id":"g1","name":"Home"},{"accountIds":["c"],"id":"g2","name":"Work"}])");
  EXPECT_EQ(common::parse_account_groups(j), groups);
}

TEST(AccountGroupsTest, PruningDropsRemovedAccountsAndEmptiedGroups) {
  const common::AccountGroups groups{{"g1", "Both", {"gone", "kept"}}, {"g2", "All gone", {"gone"}}, {"g3", "Fine", {"kept"}}};
  // Only "kept" is a known account: g1 loses one member, g2 loses its last and goes with it, and
  // g3 passes through untouched. The order stays as it was.
  const common::PrunedGroups p = common::prune_account_groups(groups, {"kept"});
  EXPECT_TRUE(p.changed);
  ASSERT_EQ(p.groups.size(), 2u);
  EXPECT_EQ(p.groups[0], (common::AccountGroup{"g1", "Both", {"kept"}}));
  EXPECT_EQ(p.groups[1].id, "g3");
  // "other" belongs to no group, and that alone is no change: the flag reports edits to the
  // groups, not accounts left ungrouped.
  EXPECT_FALSE(common::prune_account_groups({{"g3", "Fine", {"kept"}}}, {"kept", "other"}).changed);
  // A group that only lost an address is written again too, or the stored
  // list would keep the address for ever.
  const common::PrunedGroups lost = common::prune_account_groups({{"g1", "Both", {"gone", "kept"}}}, {"kept"});
  EXPECT_TRUE(lost.changed);
  EXPECT_EQ(lost.groups, (common::AccountGroups{{"g1", "Both", {"kept"}}}));
}

// One call of the editor's check. The result -1 accepts the input, 0 faults the name, 1 a missing
// address and 2 a name another group has.
struct ValidationCase {
  const char* what;
  // Empty for a new group; otherwise the group being edited, which the duplicate check passes over
  // so that it can keep its own name.
  const char* edited_id;
  std::string name;
  std::vector<std::string> selected;
  int expected;
};

TEST(AccountGroupsTest, EditorChecksNameThenAddressesThenDuplicates) {
  const common::AccountGroups groups{{"g1", "Work", {"a"}}, {"g2", "Famille", {"b"}}};
  // Names are compared trimmed and without regard to case, so " work " meets "Work". Length is
  // counted in characters: é takes two bytes in UTF-8, and a byte count would refuse the accented
  // name of 40.
  const ValidationCase cases[] = {
      {"empty name and no address: the name comes first", "", "", {}, 0},
      {"blank name", "", "   ", {"a"}, 0},
      {"41 characters", "", std::string(41, 'n'), {"a"}, 0},
      {"40 characters", "", std::string(40, 'n'), {"a"}, -1},
      {"40 characters with accents count as characters", "", std::string(20, 'n') + std::string("éééééééééééééééééééé"), {"a"}, -1},
      {"no address", "", "Home", {}, 1},
      {"another group's name, other case", "", " work ", {"a"}, 2},
      {"own name while editing", "g1", "WORK", {"a"}, -1},
      {"another's name while editing", "g1", "famille", {"a"}, 2},
      {"a fresh name", "", "Home", {"a", "b"}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::validate_account_group(groups, c.edited_id, c.name, c.selected), c.expected) << c.what;
  }
}

TEST(AccountGroupsTest, InitialIsTheFirstCharacterInUpperCase) {
  // The result is a text, not one char: É needs two bytes, and ß in upper case becomes the two
  // letters SS. A name of nothing but blanks falls back to "?", and a digit stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"work", "W"}, {"  élan", "É"}, {"", "?"}, {"   ", "?"}, {"ßeta", "SS"}, {"1st", "1"}};
  for (const auto& [name, initial] : cases) EXPECT_EQ(common::group_initial(name), initial) << name;
}

TEST(AccountGroupsTest, MovingAndInsertingKeepTheListWhenOutOfRange) {
  const common::AccountGroups g{{"a", "A", {"x"}}, {"b", "B", {"x"}}, {"c", "C", {"x"}}};
  auto ids = [](const common::AccountGroups& l) {
    std::string s;
    for (const auto& x : l) s += x.id;
    return s;
  };
  EXPECT_EQ(ids(common::move_account_group_in_list(g, "b", -1)), "bac");
  EXPECT_EQ(ids(common::move_account_group_in_list(g, "b", 1)), "acb");
  // A step past either end, or an id the list does not hold, gives the list back unchanged instead
  // of wrapping round.
  EXPECT_EQ(ids(common::move_account_group_in_list(g, "a", -1)), "abc");
  EXPECT_EQ(ids(common::move_account_group_in_list(g, "c", 1)), "abc");
  EXPECT_EQ(ids(common::move_account_group_in_list(g, "zz", 1)), "abc");
  EXPECT_EQ(ids(common::insert_account_group(g, {"d", "D", {"x"}}, 0)), "dabc");
  EXPECT_EQ(ids(common::insert_account_group(g, {"d", "D", {"x"}}, 99)), "abcd");
  // A taken id blocks the insertion even under another name, in line with the reader, which also
  // keeps one group per id.
  EXPECT_EQ(ids(common::insert_account_group(g, {"b", "again", {"x"}}, 0)), "abc");
  EXPECT_NE(common::new_group_id(), common::new_group_id());
  for (int i = 0; i < 50; ++i) {
    const std::string id = common::new_group_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("g[0-9a-f]{16}"))) << id;
  }
}

TEST(AccountGroupsTest, RememberedViewRoundTripsAndRejectsWhatCannotBeRestored) {
  const common::ListView group{common::ListView::Kind::Group, "g1"};
  const common::ListView account{common::ListView::Kind::Account, "acc"};
  EXPECT_EQ(common::last_view_json(common::ListView{}), R"({"kind":"all"})");
  EXPECT_EQ(common::last_view_json(group), R"({"id":"g1","kind":"group"})");
  EXPECT_EQ(common::parse_last_view(common::last_view_json(account)), account);
  // For the all-accounts kind the id is not looked at, so even a number there does not spoil the
  // view.
  EXPECT_EQ(common::parse_last_view(R"({"kind":"all","id":7})"), common::ListView{});
  for (const char* bad : {"", "nope", "[]", R"({"kind":"group"})", R"({"kind":"group","id":""})",
                          R"({"kind":"folder","id":"x"})", R"({"id":"x"})", R"({"kind":"account","id":3})"}) {
    EXPECT_FALSE(common::parse_last_view(bad)) << bad;
  }
  const common::AccountGroups groups{{"g1", "Work", {"acc"}}};
  EXPECT_TRUE(common::validate_last_view(group, {"acc"}, groups));
  EXPECT_FALSE(common::validate_last_view({common::ListView::Kind::Group, "gone"}, {"acc"}, groups));
  EXPECT_TRUE(common::validate_last_view(account, {"acc"}, groups));
  EXPECT_FALSE(common::validate_last_view({common::ListView::Kind::Account, "other"}, {"acc"}, groups));
  // The all-accounts view needs more than one account: "acc" alone is refused, "acc" with "b"
  // accepted. A group or account view only needs its id to exist still.
  EXPECT_FALSE(common::validate_last_view(common::ListView{}, {"acc"}, groups));
  EXPECT_TRUE(common::validate_last_view(common::ListView{}, {"acc", "b"}, groups));
}

TEST(AccountGroupsTest, TheUnreadTotalCountsTheListedAccountsOnly) {
  const auto accounts_of = [](std::vector<std::string> ids) {
    std::vector<core::records::Account> out;
    for (auto& id : ids) {
      core::records::Account a;
      a.id = std::move(id);
      out.push_back(std::move(a));
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::string> accounts;
    UnreadByAccount unread;
    int total;
  };
  // In the clamped case two counts of 0xffffffff add up to 0x1fffffffe, which would wrap in 32
  // bits, so the expected total is the cap 0x7fffffff, the largest 32-bit int.
  const Case cases[] = {
      {"no accounts", {}, {{"a", 4}}, 0},
      {"no counts", {"a", "b"}, {}, 0},
      {"an account without a count adds 0", {"a", "b"}, {{"a", 4}}, 4},
      {"every listed account", {"a", "b"}, {{"a", 4}, {"b", 3}}, 7},
      // A count kept for a removed account must not stay in the total.
      {"a count of an account no longer listed", {"a"}, {{"a", 4}, {"gone", 9}}, 4},
      {"clamped", {"a", "b"}, {{"a", 0xffffffffu}, {"b", 0xffffffffu}}, 0x7fffffff},
  };
  for (const auto& c : cases) EXPECT_EQ(sum_account_counters(accounts_of(c.accounts), c.unread), c.total) << c.name;

  const common::AccountGroups groups{{"g", "Work", {"a", "gone"}}};
  const auto rows = group_picker_rows(groups, accounts_of({"a", "b"}), {{"a", 4}, {"b", 3}, {"gone", 9}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].count, 4);
  // The address count comes from the group's stored members, so "gone" still makes it 2, although
  // its 9 unread stay out of the count above.
  EXPECT_EQ(rows[0].address_count, 2);
}

}  // namespace
}  // namespace kelv::app::sidebar
