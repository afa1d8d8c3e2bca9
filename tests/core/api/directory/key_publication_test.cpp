#include "core/api/directory/key_publication.h"

#include <gtest/gtest.h>

#include "core/api/directory/account_key.h"
#include "core/kelvpass/identity_bundle.h"
#include "directory_fixture.h"
#include "support/log_capture.h"

namespace kelv::core::api::directory {
namespace {

using test::DirectoryFault;
using test::api::DirectoryTest;

class KeyPublicationTest : public DirectoryTest {
 protected:
  // Builds the complete view from address and verified pairs. A null key is left out of the view
  // instead of being sent as null, which is how an account without a key is described.
  void set_addresses(std::initializer_list<std::pair<const char*, bool>> addresses, Json key = nullptr) {
    Json list = Json::array();
    for (const auto& [email, verified] : addresses) {
      list.push_back(Json{{"email", email}, {"verified", verified}, {"devices", Json::array()}});
    }
    Json view{{"addresses", list}};
    if (!key.is_null()) view["key"] = key;
    stand_in.set_directory_view(account_id, view);
  }
  // The callback counts how often publication asks for a synchronisation. Capturing this is fine
  // because run returns only after the task has ended.
  Result<KeyStatus> publish(bool replace) {
    auto d = db;
    return run([d, replace, this] { return publish_account_key(d, replace, [this] { ++sync_requests; }); });
  }
  std::string setting(const char* key) { return storage::kv_setting_get(*db, key)->value_or("<none>"); }
  int sync_requests = 0;
};

TEST_F(KeyPublicationTest, UnverifiedAddressesCannotPublish) {
  set_addresses({{"alice@example.com", false}});
  auto r = publish(false);
  ASSERT_FALSE(r);
  // A sentence for the user, shown as it stands (no kind word in front).
  EXPECT_EQ(r.error().kind, ErrorKind::Message);
  EXPECT_EQ(r.error().text(), "verify an account address first");
  // The refusal comes before any effect: nothing was sent, and no identity was created locally.
  EXPECT_TRUE(stand_in.published().empty());
  EXPECT_TRUE(storage::transfer_identities_load(*db)->empty());
}

TEST_F(KeyPublicationTest, FirstKeyIsCreatedForEveryVerifiedAddress) {
  set_addresses({{"alice@example.com", true}, {"pending@example.com", false}, {"Bob@Example.com", true}});
  auto r = publish(false);
  ASSERT_TRUE(r) << r.error().text();
  // The key's state as the service now lists it.
  EXPECT_TRUE(r->has_key);
  ASSERT_TRUE(r->held_here) << "this device holds the new key";
  ASSERT_TRUE(r->account_key_fingerprint);
  EXPECT_EQ(r->account_key_fingerprint->size(), 39u);
  ASSERT_EQ(r->addresses.size(), 2u);
  EXPECT_EQ(r->addresses[0].email, "alice@example.com");
  EXPECT_EQ(r->addresses[1].email, "Bob@Example.com");
  EXPECT_TRUE(r->addresses[0].covered && r->addresses[1].covered);
  const auto published = stand_in.published();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0]["label"], "clé du compte");
  EXPECT_EQ(published[0]["bundle"]["email"], "alice@example.com");
  EXPECT_EQ(published[1]["bundle"]["email"], "bob@example.com");
  // A first key replaces nothing, so no publication asks for it, and each bundle must pass the
  // same check a reader of it would apply.
  for (const auto& p : published) {
    EXPECT_FALSE(p["replace"].get<bool>());
    auto bundle = records::read_json_value<records::PublicBundle>(p["bundle"]);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(kelvpass::check_public_bundle(*bundle));
  }
  EXPECT_EQ(storage::transfer_identities_load(*db)->size(), 2u);

  // Publishing again from this device reuses the key, stores only the
  // newly verified address's identity, and publishes the key again for
  // every verified address, the ones it lists already included.
  Json view = Json{{"addresses", Json::array({Json{{"email", "alice@example.com"}, {"verified", true}, {"devices", Json::array()}},
                                              Json{{"email", "Bob@Example.com"}, {"verified", true}, {"devices", Json::array()}},
                                              Json{{"email", "carol@example.com"}, {"verified", true}, {"devices", Json::array()}}})}};
  // The view names the key this device has just published, so the next call finds it held here.
  // Carol is absent from emails and is the only address without an identity.
  view["key"] = Json{{"ed25519", published[0]["bundle"]["signing"]["ed25519"]},
                     {"emails", Json::array({"alice@example.com", "bob@example.com"})}};
  stand_in.set_directory_view(account_id, view);
  auto again = publish(false);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->account_key_fingerprint, r->account_key_fingerprint);
  ASSERT_EQ(again->addresses.size(), 3u);
  EXPECT_TRUE(again->addresses[2].covered) << "the new address is listed now";
  EXPECT_EQ(storage::transfer_identities_load(*db)->size(), 3u);
  const auto republished = stand_in.published();
  // The list grows: 2 earlier publications plus 3 new ones make 5, and the second round starts at
  // index 2.
  ASSERT_EQ(republished.size(), 5u);
  // Comparing whole bundles shows that stored identities are reused; freshly generated ones would
  // differ in their keys.
  EXPECT_EQ(republished[2]["bundle"], published[0]["bundle"]);
  EXPECT_EQ(republished[3]["bundle"], published[1]["bundle"]);
  EXPECT_EQ(republished[4]["bundle"]["email"], "carol@example.com");
  for (const auto& p : republished) EXPECT_FALSE(p["replace"].get<bool>());

  // An identity whose fingerprint the account retired is left out.
  view["previousKeys"] = Json::array({Json{{"ed25519", "retired"}, {"keyFingerprint", published[1]["bundle"]["fingerprint"]}}});
  stand_in.set_directory_view(account_id, view);
  ASSERT_TRUE(publish(false));
  const auto third = stand_in.published();
  // Five earlier publications plus Alice and Carol make 7. Bob's identity carries the retired
  // fingerprint, so he is skipped although his address is still verified.
  ASSERT_EQ(third.size(), 7u);
  EXPECT_EQ(third[5]["bundle"]["email"], "alice@example.com");
  EXPECT_EQ(third[6]["bundle"]["email"], "carol@example.com");
  // Without "replace" the synchronised store is never emptied, whatever the number of
  // publications.
  EXPECT_EQ(stand_in.sync_deletes(), 0u);
}

// A key held elsewhere needs "replace", which starts the account afresh:
// the synchronised store is emptied even though its DELETE may fail.
TEST_F(KeyPublicationTest, KeyOnAnotherDeviceNeedsReplace) {
  const auto elsewhere = make_account_key(40);  // never stored here
  // The row holds only seeds and a fingerprint, so the public key is derived again from it.
  const Json other_key{{"ed25519", base::text::base64_encode(kelvpass::identity_from_row(elsewhere).ed25519_public)}};
  set_addresses({{"alice@example.com", true}, {"alias@example.com", true}}, other_key);
  auto refused = publish(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Message);
  EXPECT_EQ(refused.error().text(), "the account key is on another device: receive it from that device, or replace it");
  EXPECT_TRUE(stand_in.published().empty());

  // A cursor is planted so that its reset can be observed; otherwise an untouched setting could be
  // taken for a cleared one.
  ASSERT_TRUE(storage::kv_setting_set(*db, "sync_state", "cursor-3"));
  auto replaced = publish(true);
  ASSERT_TRUE(replaced) << replaced.error().text();
  ASSERT_TRUE(replaced->held_here);
  const auto published = stand_in.published();
  ASSERT_EQ(published.size(), 2u);
  // Only the first publication carries "replace": it installs the new key, and the second adds
  // another address to it.
  EXPECT_TRUE(published[0]["replace"].get<bool>());
  EXPECT_FALSE(published[1]["replace"].get<bool>());
  // A copy made earlier cannot contain the new key, so it is marked stale until renew_key_backup
  // succeeds.
  EXPECT_EQ(setting("key_backup_stale"), "1");
  EXPECT_EQ(stand_in.sync_deletes(), 1u);
  EXPECT_EQ(setting("sync_state"), "");
  EXPECT_EQ(sync_requests, 1);

  // With the DELETE failing, the replacement still succeeds, but the cursor and the callback count
  // must stay as they were, since the store still has its old content.
  stand_in.set_fault("/v1/sync", DirectoryFault::Unavailable);
  ASSERT_TRUE(storage::kv_setting_set(*db, "sync_state", "cursor-4"));
  // The capture starts just before the call, so the single line expected below comes from this
  // replacement.
  test::LogCapture log("directory", spdlog::level::warn);
  auto despite = publish(true);
  ASSERT_TRUE(despite) << despite.error().text();
  EXPECT_NE(despite->account_key_fingerprint, replaced->account_key_fingerprint)
      << "a replacement makes new key material";
  EXPECT_EQ(setting("sync_state"), "cursor-4") << "nothing reset when the store was not emptied";
  EXPECT_EQ(sync_requests, 1) << "the synchronisation is not woken either";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("warning réinitialisation de la synchro après remplacement de clé : ", 0), 0u)
      << log.lines()[0];

  // The key page: both addresses covered by the key held here; the keys
  // of the two earlier rounds are listed as other identities.
  auto d = db;
  auto status = run([d] { return account_key_status_command(d); });
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_TRUE(status->has_key);
  EXPECT_TRUE(status->held_here);
  EXPECT_EQ(status->account_key_fingerprint, despite->account_key_fingerprint);
  ASSERT_EQ(status->addresses.size(), 2u);
  EXPECT_TRUE(status->addresses[0].covered && status->addresses[1].covered);
  // Two replacements for two addresses store four identities. Two belong to the current key and
  // two remain; the key made for the other device was never saved here, so it is not counted.
  EXPECT_EQ(status->other_identities.size(), 2u);
}

// What the status read publishes by itself: the verified addresses a key
// held here does not list (letter case aside), once per set of them.
TEST(AccountKeyStatus, AddressesStillMissingFromTheKeyHeldHere) {
  struct Case {
    const char* name;
    KeyStatus status;
    const char* missing;
  };
  // Gives the nested braces a vector type, so that the table below can initialise KeyStatus in
  // place.
  const auto rows = [](std::vector<AddressKeyRow> r) { return r; };
  // The two flags at the end of each status are has_key and held_here. Missing addresses are
  // joined by commas in row order, so z comes before c and the covered a is dropped. Without the
  // key on this device the answer is empty, as there is nothing to publish with.
  const Case cases[] = {
      {"all covered", {rows({{"a@x.org", true}, {"b@x.org", true}}), {}, "F", true, true}, ""},
      {"in the account's order", {rows({{"z@x.org", false}, {"a@x.org", true}, {"c@x.org", false}}), {}, "F", true, true},
       "z@x.org,c@x.org"},
      {"key on another device", {rows({{"a@x.org", false}}), {}, std::nullopt, true, false}, ""},
      {"no key yet", {rows({{"a@x.org", false}}), {}, std::nullopt, false, false}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(missing_key_addresses(c.status), c.missing) << c.name;

  // The last claimed set is remembered between calls, so these lines depend on their order, and
  // the addresses are ones no other test here uses. An empty set is never claimed.
  EXPECT_FALSE(claim_missing_key_addresses(""));
  EXPECT_TRUE(claim_missing_key_addresses("claim-1@x.org,claim-2@x.org"));
  EXPECT_FALSE(claim_missing_key_addresses("claim-1@x.org,claim-2@x.org")) << "the same set, whatever came of it";
  EXPECT_TRUE(claim_missing_key_addresses("claim-3@x.org"));
  EXPECT_TRUE(claim_missing_key_addresses("claim-1@x.org,claim-2@x.org")) << "only the last set is remembered";
}

TEST_F(KeyPublicationTest, StatusRowsCompareTheKeysAddressesIgnoringCase) {
  set_addresses({{"Alice@Example.com", true}});
  ASSERT_TRUE(publish(false));
  // The service lists the published address as the bundle names it.
  ASSERT_EQ(stand_in.published().size(), 1u);
  EXPECT_EQ(stand_in.published()[0]["bundle"]["email"], "alice@example.com");
  auto d = db;
  auto status = run([d] { return account_key_status_command(d); });
  ASSERT_TRUE(status) << status.error().text();
  ASSERT_EQ(status->addresses.size(), 1u);
  EXPECT_EQ(status->addresses[0].email, "Alice@Example.com");
  EXPECT_TRUE(status->addresses[0].covered);
  EXPECT_EQ(missing_key_addresses(*status), "");
}

TEST_F(KeyPublicationTest, RenewingTheKeyCopy) {
  auto d = db;
  // No identity is stored yet, so there is nothing to seal and the renewal stops with an error.
  auto missing = run([d] { return renew_key_backup(d, kPassword); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail(), "the account key is not on this device");

  set_addresses({{"alice@example.com", true}});
  // Replacing is accepted even when the account has no key, and it sets the stale mark that the
  // renewal has to clear.
  ASSERT_TRUE(publish(true));
  EXPECT_EQ(setting("key_backup_stale"), "1");
  auto renewed = run([d] { return renew_key_backup(d, kPassword); });
  ASSERT_TRUE(renewed) << renewed.error().text();
  EXPECT_EQ(setting("key_backup_stale"), "");
  EXPECT_TRUE(stand_in.backup(account_id));
  // A successful renewal also records the account as protected, the mark that sign-in consults
  // before it would send a password.
  EXPECT_TRUE(*is_directory_auth_protected(*db, account_id));
}

}  // namespace
}  // namespace kelv::core::api::directory
