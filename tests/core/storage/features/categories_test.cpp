/*
 * Runs the mail category functions against the fixture's SQLite database and checks the tables
 * they leave behind with plain SQL. A category can come from a choice on the message, a choice on
 * its sender or a rule, and the tests pin what each source writes and clears. Sender rows also
 * carry an origin, which decides how a later write may change it and whether the row may be
 * shared. The usual path is to add messages, call a storage function, then read back columns or
 * counts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/storage/features/categories.h"
#include "core/storage/features/model_examples.h"
#include "core/storage/features/features_fixture.h"

namespace kelv::test::features {
namespace {

using namespace core::storage;

class CategoriesTest : public FeaturesTest {};

// Non-ASCII capitals fold on both sides: SQL's LOWER would leave "É" and
// miss the sender's messages.
TEST_F(CategoriesTest, SenderChoiceFoldsUnicodeAndClearsMessageChoices) {
  const auto m1 = add({.uid = 1, .message_id = "m1", .from_addr = "Émile@Exemple.FR"});
  const auto m2 = add({.uid = 2, .message_id = "m2", .from_addr = "other@example.org"});
  // Both messages start with a choice and one model example each, so the checks below can tell a
  // change limited to one sender from one that clears everything.
  ASSERT_TRUE(message_category_set(*db, "a1", "INBOX", 1, "promotions"));
  ASSERT_TRUE(message_category_set(*db, "a1", "INBOX", 2, "promotions"));
  ASSERT_EQ(scalar("SELECT count(*) FROM model_examples"), 2);

  ASSERT_TRUE(sender_category_set(*db, "  ÉMILE@exemple.fr \t", "newsletters", false));
  EXPECT_EQ(text_of("SELECT sender || '|' || category || '|' || origin FROM category_senders"),
            "émile@exemple.fr|newsletters|local");
  EXPECT_EQ(text_of("SELECT category_user FROM emails_cache WHERE id = ?1", m1), "<null>");
  EXPECT_EQ(text_of("SELECT category_user FROM emails_cache WHERE id = ?1", m2), "promotions");
  EXPECT_EQ(text_of("SELECT group_concat(id) FROM model_examples"), "category:a1:m2");

  auto rows = category_training_rows(*db);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());  // no vectors yet
  sql("INSERT INTO email_sem (cache_id, vec) VALUES (?1, x'0000803f')", m1);
  rows = category_training_rows(*db);
  // m2 has a category too, but no vector, so it gives no training row.
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ((*rows)[0].category_sender, "newsletters");

  // Clearing the sender removes the row and again the per-message choices.
  ASSERT_TRUE(message_category_set(*db, "a1", "INBOX", 1, "primary"));
  ASSERT_TRUE(sender_category_set(*db, "émile@EXEMPLE.fr", std::nullopt, false));
  EXPECT_EQ(scalar("SELECT count(*) FROM category_senders"), 0);
  EXPECT_EQ(text_of("SELECT category_user FROM emails_cache WHERE id = ?1", m1), "<null>");
  EXPECT_EQ(scalar("SELECT count(*) FROM model_examples WHERE id LIKE '%:m1'"), 0);
}

// The second write replaces the category in each case, while the origin follows its own rule:
// "gmail" gives way to a local choice, but "local" and "sync" hold against a later gmail write.
TEST_F(CategoriesTest, OriginPrecedence) {
  struct Case {
    const char* first;  // "local", "gmail" or "sync"
    bool again_gmail;
    const char* expected;
  } cases[] = {
      {"gmail", false, "local"}, {"gmail", true, "gmail"}, {"local", true, "local"},
      {"sync", true, "sync"},    {"sync", false, "sync"},
  };
  for (const auto& c : cases) {
    // Each case needs an empty table, or the origin left by the case before would decide the
    // result.
    exec("DELETE FROM category_senders");
    if (std::string(c.first) == "sync")
      ASSERT_TRUE(synced_sender_category_store(*db, "s@x.org", "promotions"));
    else
      ASSERT_TRUE(sender_category_set(*db, "s@x.org", "promotions", std::string(c.first) == "gmail"));
    ASSERT_TRUE(sender_category_set(*db, "s@x.org", "notifications", c.again_gmail));
    EXPECT_EQ(text_of("SELECT origin || '|' || category FROM category_senders"),
              std::string(c.expected) + "|notifications")
        << c.first << " then gmail=" << c.again_gmail;
  }
}

TEST_F(CategoriesTest, SyncedItemsAndShareable) {
  ASSERT_TRUE(sender_category_set(*db, "g@x.org", "primary", true));
  ASSERT_TRUE(synced_sender_category_store(*db, "SYNC@X.ORG", "promotions"));
  // Synced addresses are folded but not trimmed, so this one is stored with its spaces, under a
  // key of its own.
  ASSERT_TRUE(synced_sender_category_store(*db, " blank@x.org ", "promotions"));
  auto keys = category_senders_list(*db);
  ASSERT_TRUE(keys);
  std::sort(keys->begin(), keys->end());
  EXPECT_EQ(*keys, (std::vector<std::string>{" blank@x.org ", "g@x.org", "sync@x.org"}));

  auto shared = category_senders_shareable(*db);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->size(), 2u);  // the "gmail" row stays private

  // An unknown category is a deletion, except of a "gmail" row.
  ASSERT_TRUE(synced_sender_category_store(*db, "sync@x.org", "other"));
  ASSERT_TRUE(synced_sender_category_store(*db, "g@x.org", std::nullopt));
  // The patterns leave the spaced row out, so only the outcome of the two calls above shows.
  EXPECT_EQ(text_of("SELECT group_concat(sender) FROM category_senders WHERE sender LIKE '%@x.org' AND sender NOT "
                    "LIKE ' %'"),
            "g@x.org");
  // Category names match by exact case. Here an unknown name is refused as Invalid, whereas the
  // synced store takes it as a deletion.
  EXPECT_EQ(sender_category_set(*db, "g@x.org", "Primary", false).error().kind, core::ErrorKind::Invalid);
}

TEST_F(CategoriesTest, RulesApplyRewritesEveryMessageInOneTransaction) {
  add({.uid = 1, .from_addr = "a@x.org"});
  add({.uid = 2, .from_addr = "b@x.org"});
  // Both rows start with a rule category, so a message for which the callback gives none must be
  // seen to lose its old one.
  sql("UPDATE emails_cache SET category_rule = 'promotions'");
  auto n = category_rules_apply(*db, [](const RuleCandidate& c) -> std::optional<std::string> {
    if (c.from_addr == "a@x.org") return "notifications";
    return std::nullopt;
  });
  ASSERT_TRUE(n);
  // Only messages that were given a category count: the second one is rewritten to null, so the
  // result is 1, not 2.
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(text_of("SELECT group_concat(coalesce(category_rule, '-'), ',') FROM (SELECT category_rule FROM "
                    "emails_cache ORDER BY uid)"),
            "notifications,-");

  // A rule whose category is not a known one gives none and is not counted.
  n = category_rules_apply(*db, [](const RuleCandidate&) -> std::optional<std::string> { return "travail"; });
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache WHERE category_rule IS NOT NULL"), 0);

  // One refused update leaves every message with its former rule category.
  sql("UPDATE emails_cache SET category_rule = 'primary'");
  // The trigger refuses only the second sender's row, so the first can already be rewritten when
  // the failure comes and has to be put back.
  sql("CREATE TRIGGER no_rule BEFORE UPDATE OF category_rule ON emails_cache WHEN OLD.from_addr = 'b@x.org' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  n = category_rules_apply(*db, [](const RuleCandidate&) -> std::optional<std::string> { return "promotions"; });
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().kind, core::ErrorKind::Database);
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache WHERE category_rule = 'primary'"), 2);
  // A transaction left open here would take in whatever the connection runs next.
  EXPECT_FALSE(db->lock()->in_transaction());
}

TEST_F(CategoriesTest, MessageChoiceWithoutMessageIdWritesNoExample) {
  // Example ids end in the message id, as in "category:a1:m2", so an empty one leaves nothing to
  // tell examples apart.
  add({.uid = 7, .message_id = ""});
  ASSERT_TRUE(message_category_set(*db, "a1", "INBOX", 7, "primary"));
  EXPECT_EQ(text_of("SELECT category_user FROM emails_cache"), "primary");
  EXPECT_EQ(scalar("SELECT count(*) FROM model_examples"), 0);
  // A message that is not cached: nothing changes, and it is no error.
  ASSERT_TRUE(message_category_set(*db, "a1", "INBOX", 99, "primary"));
  EXPECT_EQ(scalar("SELECT count(*) FROM emails_cache"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM model_examples"), 0);
  EXPECT_EQ(category_code("Primary"), std::nullopt);
  // The number itself is pinned, so reordering the categories in a way that moves it fails here.
  EXPECT_EQ(category_code("notifications"), 3);
}

}  // namespace
}  // namespace kelv::test::features
