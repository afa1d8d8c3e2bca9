// The preferences split between the synchronised "prefs" and the
// device-only "prefs_local": merging on load, splitting on save.
#include <gtest/gtest.h>

#include "core/storage/db/bound_exec.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/db/settings.h"
#include "support/temp_dir.h"

namespace kelv::core::storage {
namespace {

using nlohmann::json;

// Each test runs in its own fixture object, so it opens a new settings database in a directory of
// its own and sees no rows from another test. put and get work on the raw stored text, beneath
// load_local_prefs and save_local_prefs, so a test can check exactly what each key holds.
class LocalPrefs : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test dereferences an unset
  // db_.
  void SetUp() override {
    auto db = db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    db_ = *db;
  }
  // The ASSERT leaves only this helper: a test whose put failed is marked as failed but runs on.
  void put(std::string_view key, const std::string& value) { ASSERT_TRUE(kv_setting_set(*db_, key, value)); }
  // Returns nullopt both for a key that is not stored and for a failed read, and the EXPECT
  // records the second. A stored empty string comes back as "", which the marker test below needs
  // to tell from an absent key. ASSERT cannot be used here because the function returns a value.
  std::optional<std::string> get(std::string_view key) {
    auto v = kv_setting_get(*db_, key);
    EXPECT_TRUE(v);
    return v ? *v : std::nullopt;
  }
  // Declared before db_ and so destroyed after it: the fixture lets go of the database before its
  // directory object goes.
  test::TempDir dir_;
  std::shared_ptr<CacheDb> db_;
};

TEST_F(LocalPrefs, LoadMergesTheDeviceOnlyEntries) {
  // An unset prefs or local is written as empty text; an unset loaded means that the load succeeds
  // and reports no preferences.
  struct Case {
    const char* name;
    std::optional<std::string> prefs, local;
    std::optional<json> loaded;
  } cases[] = {
      {"nothing stored", {}, {}, std::nullopt},
      {"device-only entries appended once", R"({"trustedDomains":["x1"]})", R"({"trustedDomains":["x2","x1"]})",
       json{{"trustedDomains", {"x1", "x2"}}}},
      {"only mutedSince device-only: prefs as stored", R"({"a":1,"trustedDomains":[2,"t"]})",
       R"({"mutedSince":{"c":5}})", json{{"a", 1}, {"trustedDomains", {2, "t"}}}},
      {"additions drop the non-text elements of that list", R"({"blockedSenders":[2,"a@x"]})",
       R"({"blockedSenders":["b@x"]})", json{{"blockedSenders", {"a@x", "b@x"}}}},
      {"synchronised mutedSince wins", R"({"mutedThreads":["c"],"mutedSince":{"c":1}})",
       R"({"mutedThreads":["d"],"mutedSince":{"c":9,"d":2}})",
       json{{"mutedSince", {{"c", 1}, {"d", 2}}}, {"mutedThreads", {"c", "d"}}}},
      {"merged mutedSince drops conversations no longer muted", R"({"mutedThreads":["c"],"mutedSince":{"c":1,"u":7}})",
       R"({"mutedThreads":["d"],"mutedSince":{"d":2,"v":8}})",
       json{{"mutedSince", {{"c", 1}, {"d", 2}}}, {"mutedThreads", {"c", "d"}}}},
      {"a merge without device-only mutedSince prunes the synchronised one", R"({"mutedSince":{"c":1,"d":3}})",
       R"({"mutedThreads":["d"]})", json{{"mutedSince", {{"d", 3}}}, {"mutedThreads", {"d"}}}},
      {"prefs an array: absent", R"([1,2])", {}, std::nullopt},
      {"prefs not JSON: absent, local still merged", "{oops", R"({"mutedThreads":["m"]})",
       json{{"mutedThreads", {"m"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys are written in each round, so no case inherits the text of the one before.
    // "nothing stored" therefore checks empty values, not missing rows.
    ASSERT_TRUE(kv_setting_set(*db_, "prefs", c.prefs.value_or("")));
    ASSERT_TRUE(kv_setting_set(*db_, "prefs_local", c.local.value_or("")));
    auto loaded = load_local_prefs(*db_);
    ASSERT_TRUE(loaded) << loaded.error().text();
    // JSON objects compare without regard to key order, but lists compare in order: synchronised
    // entries come first, then the device-only ones not already there. With ["x1"] synchronised
    // and ["x2","x1"] local, the result is ["x1","x2"].
    EXPECT_EQ(*loaded, c.loaded);
  }
  put("prefs", "");
  put("prefs_local", R"({"trustedDomains":["x2","x1"],"mutedThreads":["m"],"mutedSince":{"m":3,"z":4}})");
  put("prefs", R"({"trustedDomains":["x1"]})");
  // Gives the device-only part without what "prefs" already has: x1 is in both, so only x2
  // remains. The time for z goes because z is not among the muted threads, while m keeps its 3. A
  // list with no entries is still present, as blockedSenders shows.
  auto only = local_only_prefs(*db_);
  ASSERT_TRUE(only);
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the commas
  // inside the braces.
  EXPECT_EQ(*only, (json{{"blockedSenders", json::array()},
                         {"mutedSince", {{"m", 3}}},
                         {"mutedThreads", {"m"}},
                         {"trustedDomains", {"x2"}}}));
}

TEST_F(LocalPrefs, SaveSplitsTheObject) {
  // prefs and local are the stored texts before the save, saved is the whole merged object handed
  // in, and the two last fields are the texts expected afterwards.
  struct Case {
    const char* name;
    std::string prefs, local;
    json saved;
    // Names entries to be kept on this device. It acts only on entries that are also in the saved
    // list and not yet synchronised: x3 goes to "prefs_local" when the list holds it and nowhere
    // when the list is empty, while s, already in "prefs", stays there.
    std::optional<json> additions;
    // Compared as text, so key order and spacing count; the JSON library writes object keys
    // sorted. The local text has all three lists even when they are empty, but mutedSince only
    // when it has entries.
    std::string prefs_after, local_after;
  } cases[] = {
      {"loaded object saved unchanged", R"({"trustedDomains":["x1"]})", R"({"trustedDomains":["x2","x1"]})",
       json{{"trustedDomains", {"x1", "x2"}}}, std::nullopt, R"({"trustedDomains":["x1"]})",
       R"({"blockedSenders":[],"mutedThreads":[],"trustedDomains":["x2"]})"},
      {"an addition named in the new list stays on the device", "{}", "{}", json{{"trustedDomains", {"x3"}}},
       json{{"trustedDomains", {"x3"}}}, R"({"trustedDomains":[]})",
       R"({"blockedSenders":[],"mutedThreads":[],"trustedDomains":["x3"]})"},
      {"an addition not in the new list goes nowhere", "{}", "{}", json{{"trustedDomains", json::array()}},
       json{{"trustedDomains", {"x3"}}}, R"({"trustedDomains":[]})",
       R"({"blockedSenders":[],"mutedThreads":[],"trustedDomains":[]})"},
      {"an entry already synchronised stays synchronised", R"({"trustedDomains":["s"]})", "{}",
       json{{"trustedDomains", {"s"}}}, json{{"trustedDomains", {"s"}}}, R"({"trustedDomains":["s"]})",
       R"({"blockedSenders":[],"mutedThreads":[],"trustedDomains":[]})"},
      {"a removed device-only entry leaves prefs_local", "{}", R"({"blockedSenders":["a@x","b@x"]})",
       json{{"blockedSenders", {"b@x"}}}, std::nullopt, R"({"blockedSenders":[]})",
       R"({"blockedSenders":["b@x"],"mutedThreads":[],"trustedDomains":[]})"},
      {"no list in the new object keeps the device-only entries", R"({"blockedSenders":["s@x"],"k":1})",
       R"({"blockedSenders":["s@x","d@x"]})", json{{"k", 2}}, std::nullopt, R"({"k":2})",
       R"({"blockedSenders":["d@x"],"mutedThreads":[],"trustedDomains":[]})"},
      {"mutedSince follows the device-only conversations", "{}", R"({"mutedThreads":["d"]})",
       json{{"mutedThreads", {"d", "s"}}, {"mutedSince", {{"d", 1}, {"s", 2}}}}, std::nullopt,
       R"({"mutedSince":{"s":2},"mutedThreads":["s"]})",
       R"({"blockedSenders":[],"mutedSince":{"d":1},"mutedThreads":["d"],"trustedDomains":[]})"},
      {"without mutedSince both maps stay", R"({"mutedSince":{"s":2}})", R"({"mutedSince":{"d":1}})",
       json{{"x", true}}, std::nullopt, R"({"x":true})",
       R"({"blockedSenders":[],"mutedSince":{"d":1},"mutedThreads":[],"trustedDomains":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("prefs", c.prefs);
    put("prefs_local", c.local);
    // Splits by what was device-only before the call. With d in the local mutedThreads and a saved
    // list of d and s, d and its time 1 go back to "prefs_local", and s with its time 2 goes to
    // "prefs".
    auto saved = save_local_prefs(*db_, c.saved, c.additions);
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(get("prefs"), c.prefs_after);
    EXPECT_EQ(get("prefs_local"), c.local_after);
  }
  EXPECT_FALSE(save_local_prefs(*db_, json::array())) << "only an object is stored";
}

TEST_F(LocalPrefs, FailedWriteOfTheLocalPartLeavesBothAsTheyWere) {
  put("prefs", R"({"a":1})");
  // The row must exist before the trigger does: the trigger fires on updates, not on a first
  // insert, and would refuse this put if it came later.
  put("prefs_local", R"({"blockedSenders":["d@x"]})");
  {
    // The block releases the lock before save_local_prefs is given the same database.
    auto g = db_->lock();
    // A TEMP trigger belongs to this connection and is not written to the file. RAISE(ABORT)
    // undoes only the statement that fired it, not earlier ones in the same transaction, so SQLite
    // alone would not bring an already written "prefs" back.
    ASSERT_TRUE(exec_bound(g.conn(),
                           "CREATE TEMP TRIGGER refuse_local BEFORE UPDATE ON kvpf_settings "
                           "WHEN NEW.key = 'prefs_local' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  // The object changes both parts, a from 1 to 2 and the blocked list from d@x to empty, so a
  // half-done save would show in one of the two reads below.
  EXPECT_FALSE(save_local_prefs(*db_, json{{"a", 2}, {"blockedSenders", json::array()}}));
  EXPECT_EQ(get("prefs"), R"({"a":1})");
  EXPECT_EQ(get("prefs_local"), R"({"blockedSenders":["d@x"]})");
}

TEST_F(LocalPrefs, SenderOriginsAreMarkedOnce) {
  put("sender_origins_v1", "");
  ASSERT_TRUE(ensure_sender_origins_marked(*db_));
  EXPECT_EQ(get("sender_origins_v1"), "") << "a stored marker, even empty, means done";
  put("sender_origins_v1", "");
  {
    auto g = db_->lock();
    // put can only store a value, and even an empty one counts as marked, so the row itself has to
    // be deleted to reach the unmarked state.
    ASSERT_TRUE(exec_bound(g.conn(), "DELETE FROM kvpf_settings WHERE key = ?1", std::string("sender_origins_v1")));
  }
  ASSERT_TRUE(ensure_sender_origins_marked(*db_));
  // With the row gone, the call writes the marker itself, as "1".
  EXPECT_EQ(get("sender_origins_v1"), "1");
}

}  // namespace
}  // namespace kelv::core::storage
