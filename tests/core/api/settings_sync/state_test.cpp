// What the settings synchronisation remembers and what exists locally.
#include "core/api/settings_sync/state.h"

#include <gtest/gtest.h>

#include "core/api/directory/sync_reset.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/store_fixture.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/model_examples.h"
#include "support/temp_dir.h"

namespace kelv::core::api::settings_sync {
namespace {

// Checks the stored sync state, the list of local items and the content hash, the first two on a
// database made afresh for each test. State goes in through store_sync_state or as raw text under
// its settings key, and comes back through load_sync_state. Local items are written through the
// ordinary storage functions, then gathered as "collection/id" keys, the same form the state uses
// for its items.
struct SyncState : ::testing::Test {
  test::TempDir dir;
  std::shared_ptr<storage::CacheDb> db = test::store::open_db(dir / "kelv-mails.sqlite");
};

TEST_F(SyncState, StoredRemovedAndUnreadable) {
  ASSERT_TRUE(db);
  const records::sync::State initial{};
  EXPECT_EQ(load_sync_state(*db).value(), initial);
  // Broken JSON, empty text, an array and a wrongly typed field all load as the initial state
  // without an error, so a damaged record does not block loading.
  for (const char* bad : {"{", "", "[]", R"({"since":"x"})"}) {
    ASSERT_TRUE(storage::kv_setting_set(*db, directory::kSyncStateKey, bad));
    EXPECT_EQ(load_sync_state(*db).value(), initial) << bad;
  }
  records::sync::State s;
  s.since = 41;
  s.keyId = "0123456789abcdef";
  // The map key joins collection and local id with a slash; is_sync_item_known takes the two
  // separately.
  s.items["senders/ana@example.org"] = {"itemid", "hash", 7};
  ASSERT_TRUE(store_sync_state(*db, s));
  EXPECT_EQ(load_sync_state(*db).value(), s);
  EXPECT_TRUE(is_sync_item_known(*db, "senders", "ana@example.org"));
  EXPECT_FALSE(is_sync_item_known(*db, "senders", "ben@example.org"));
  ASSERT_TRUE(directory::reset_sync_state(*db));
  EXPECT_FALSE(is_sync_item_known(*db, "senders", "ana@example.org"));
  EXPECT_EQ(load_sync_state(*db).value(), initial);
}

TEST_F(SyncState, LocalKeysOfEverythingThatExists) {
  ASSERT_TRUE(db);
  records::Account a;
  a.id = "acc-1";
  a.email = "ana@example.org";
  a.imapHost = a.smtpHost = "mail.example.org";
  ASSERT_TRUE(storage::account_insert(*db, a));
  records::Signature sig;
  sig.id = "sig-1";
  sig.accountId = "acc-1";
  sig.name = "Travail";
  sig.body = "Ana";
  ASSERT_TRUE(storage::signature_save(*db, sig));
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", "pas du json"));  // exists, whatever it holds
  const nlohmann::json example = {
      {"kind", "category"}, {"account", "acc-1"}, {"messageId", "<m1@example.org>"}, {"category", "newsletters"}};
  // Built from kind, account and message id of the record above, joined by colons.
  const std::string example_id = "category:acc-1:<m1@example.org>";
  ASSERT_TRUE(storage::synced_example_store(*db, example_id, example));
  ASSERT_TRUE(storage::synced_sender_category_store(*db, "news@example.org", "newsletters"));
  auto keys = local_sync_keys(*db);
  ASSERT_TRUE(keys) << keys.error().text();
  // Preferences are a single item with the fixed id "main", and senders go by their address.
  // Comparing whole sets also catches a key too many.
  const std::set<std::string> expected{"accounts/acc-1", "signatures/sig-1", "prefs/main", "examples/" + example_id,
                                       "senders/news@example.org"};
  EXPECT_EQ(*keys, expected);
}

TEST(SyncHash, TheSameValueGivesTheSameHash) {
  const auto one = sync_content_hash(nlohmann::json::parse(R"({"b":1,"a":2})"));
  // Member order and spaces differ only in the text: nlohmann::json keeps object members sorted by
  // name, so both parse to the same value.
  EXPECT_EQ(one, sync_content_hash(nlohmann::json::parse(R"({ "a" : 2, "b" : 1 })")));
  // 32 hex digits, the form of 16 bytes.
  EXPECT_EQ(one.size(), 32u);
  EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(one, sync_content_hash(nlohmann::json::parse(R"({"a":2,"b":2})")));
  // null, a text, an empty object: all hash.
  EXPECT_NE(sync_content_hash(nullptr), sync_content_hash(nlohmann::json::object()));
}

}  // namespace
}  // namespace kelv::core::api::settings_sync
