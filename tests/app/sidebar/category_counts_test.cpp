// Unread counts of the inbox categories and the accounts a view covers.
#include <gtest/gtest.h>

#include "app/common/account_groups.h"
#include "app/sidebar/category_counts.h"

namespace kelv::app::sidebar {
namespace {

TEST(CategoryCountsTest, AConversationCountsForPrimaryWhenAnyOfItsMessagesIs) {
  // The flag says whether a message has been read. The first conversation falls under primary
  // through its last message, although that one is read and its three unread ones are newsletters.
  // The last has no primary message and falls under promotions, the category of its first.
  const std::vector<std::vector<CategorisedMessage>> groups{
      {{false, "newsletters"}, {false, "newsletters"}, {false, "newsletters"}, {true, "primary"}},
      {{true, "promotions"}, {true, "promotions"}},
      {{false, "notifications"}},
      {{false, "promotions"}, {false, "notifications"}},
  };
  // With true each conversation holding an unread message counts once, so the second, entirely
  // read, adds nothing.
  EXPECT_EQ(count_unread_by_category(groups, true),
            (std::map<std::string, int>{{"primary", 1}, {"notifications", 1}, {"promotions", 1}}));
  // With false the unread messages are counted, still under their conversation's category: three
  // for primary, two for promotions.
  EXPECT_EQ(count_unread_by_category(groups, false),
            (std::map<std::string, int>{{"primary", 3}, {"notifications", 1}, {"promotions", 2}}));
  EXPECT_TRUE(count_unread_by_category({}, true).empty());
}

TEST(CategoryCountsTest, TheViewScopeIsTheShownGroupsMembersInAccountOrder) {
  const std::vector<std::string> accounts{"a", "b", "c"};
  const common::AccountGroups groups{{"g", "G", {"c", "a", "gone"}}, {"e", "Empty", {"zz"}}};
  // The group lists c before a, but the accounts' own order decides, and a member that is no
  // account is dropped.
  EXPECT_EQ(common::accounts_in_view_scope(accounts, groups, "g"), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(common::accounts_in_view_scope(accounts, groups, "e").empty());
  // An unknown group or an empty id narrows nothing: all accounts are shown.
  EXPECT_EQ(common::accounts_in_view_scope(accounts, groups, "deleted"), accounts);
  EXPECT_EQ(common::accounts_in_view_scope(accounts, groups, ""), accounts);
  EXPECT_EQ(common::accounts_in_view_scope(accounts, {}, "g"), accounts);
  // Ids are compared exactly, and a group without members shows nothing
  // rather than everything.
  const common::AccountGroups odd{{"u", "Upper", {"A"}}, {"n", "None", {}}};
  EXPECT_TRUE(common::accounts_in_view_scope(accounts, odd, "u").empty());
  EXPECT_TRUE(common::accounts_in_view_scope(accounts, odd, "n").empty());
}

}  // namespace
}  // namespace kelv::app::sidebar
