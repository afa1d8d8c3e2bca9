// Devices of one maker account for the synchronisation tests: each has its
// own database and its own credential store, signed in at the stand-in
// with its own session and, unless told otherwise, holding the account key.
// The credential store is process-wide, so a device installs its own
// before each thing it does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/api/api_config.h"
#include "core/api/settings_sync/run.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "base/text/base64.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"
#include "core/storage/db/store_fixture.h"
#include "core/storage/features/identities.h"
#include "shim/runtime.h"
#include "support/directory_stand_in.h"
#include "support/sync_service_stand_in.h"
#include "support/temp_dir.h"

namespace kelv::test::sync {

namespace core = kelv::core;

struct Device {
  TempDir dir;
  // Declared after dir, because members are built in order: the directory must exist before the
  // database opens in it.
  std::shared_ptr<core::storage::CacheDb> db = store::open_db(dir / "kelv-mails.sqlite");
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets =
      std::make_shared<core::keyring::MemorySecretBackend>();
  std::vector<std::string> stopped;
  std::vector<std::string> restarted;
  std::vector<core::api::settings_sync::SyncSummary> events;

  // The hooks capture this, so the device must stay at its address for as long as a context is in
  // use; device() therefore hands it out by pointer.
  core::api::settings_sync::SyncContext context() {
    core::api::settings_sync::SyncContext c;
    c.db = db;
    // The id is taken by value because the coroutine starts suspended, and a reference could be
    // gone before its body runs.
    c.hooks.stop_watcher = [this](std::string id) -> boost::asio::awaitable<void> {
      stopped.push_back(id);
      co_return;
    };
    c.hooks.restart_watcher = [this](core::records::Account a) -> boost::asio::awaitable<void> {
      restarted.push_back(a.id);
      co_return;
    };
    c.hooks.changed = [this](const core::api::settings_sync::SyncSummary& s) { events.push_back(s); };
    return c;
  }
  void use_keyring() { core::keyring::set_keyring_backend(secrets); }

  // Three layers: the outer one tells whether the task finished, the inner Result is the run's
  // own, and its optional is empty when the run was skipped, as with sync turned off and force
  // false.
  core::Result<std::optional<core::api::settings_sync::SyncSummary>> run(bool force = false) {
    use_keyring();
    auto r = shim::block_on([c = context(), force]() { return core::api::settings_sync::run_settings_sync(c, force); });
    EXPECT_TRUE(r) << "task interrupted";
    return std::move(*r);
  }
  // A run that must succeed and do something.
  core::api::settings_sync::SyncSummary synced() {
    auto r = run();
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    // Both a failed and a skipped run fail the test here; the empty summary lets the caller go on
    // to its own checks.
    if (!r || !*r) {
      ADD_FAILURE() << "the run did nothing";
      return {};
    }
    return **r;
  }
};

// The stand-ins, one account with its key published, and devices on it.
class SyncDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    // The account comes first: the directory view below and every session opened in device() need
    // its id.
    account_id = stand_in.add_account(kEmail, "pw");
    key = account_key(7);
    const auto id = identity_of(key);
    stand_in.set_directory_view(
        account_id, nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(id.ed25519_public)}}},
                                   {"addresses", nlohmann::json::array()}});
  }
  void TearDown() override {
    // The backend is process-wide, so the last device's store is taken out before the next test.
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }

  // The same seed gives the same key each time. Seed 7 fills the four secrets with 7, 8, 9 and 10;
  // seed 40 uses 40 to 43 and so gives a different key.
  static core::storage::StoredIdentity account_key(std::uint8_t seed) {
    core::storage::StoredIdentity s;
    s.email = kEmail;
    s.created_at = "2026-01-01T00:00:00Z";
    s.x25519_secret.fill(seed);
    s.mlkem_seed.fill(static_cast<std::uint8_t>(seed + 1));
    s.ed25519_seed.fill(static_cast<std::uint8_t>(seed + 2));
    s.mldsa_seed.fill(static_cast<std::uint8_t>(seed + 3));
    // Computed last, since identity_of reads the address, date and seeds set above.
    s.fingerprint = core::crypto::identity_fingerprint(identity_of(s));
    return s;
  }
  static core::crypto::TransferIdentity identity_of(const core::storage::StoredIdentity& s) {
    return core::crypto::identity_from_seeds(s.email, s.created_at, s.x25519_secret, s.mlkem_seed, s.ed25519_seed,
                                             s.mldsa_seed);
  }

  // Each signed-in device opens its own session on the shared account. Clearing either flag gives
  // a device whose runs are skipped; a test can also leave the key out to save a different one.
  std::unique_ptr<Device> device(bool signed_in = true, bool holds_key = true) {
    auto d = std::make_unique<Device>();
    EXPECT_TRUE(d->db);
    EXPECT_TRUE(core::api::set_api_base_url(*d->db, stand_in.api_url()));
    EXPECT_TRUE(core::storage::kv_setting_set(*d->db, "directory_base_url", stand_in.directory_url()));
    if (signed_in) {
      EXPECT_TRUE(core::storage::kv_setting_set(*d->db, "directory_session_token", stand_in.open_session(account_id)));
      EXPECT_TRUE(core::storage::kv_setting_set(*d->db, "directory_account_id", account_id));
    }
    if (holds_key) {
      EXPECT_TRUE(core::storage::transfer_identity_save(*d->db, key));
    }
    return d;
  }

  // The account key's sync keys, and a text sealed under them.
  core::api::settings_sync::SyncKeys sync_keys() const {
    // Derived from the same seeds the devices hold, so a test can compute an item's id or seal
    // content that a device will open as its own.
    return core::api::settings_sync::derive_sync_keys(core::records::IdentitySeeds{
        key.email, key.created_at, {key.x25519_secret.begin(), key.x25519_secret.end()},
        {key.mlkem_seed.begin(), key.mlkem_seed.end()}, {key.ed25519_seed.begin(), key.ed25519_seed.end()},
        {key.mldsa_seed.begin(), key.mldsa_seed.end()}});
  }
  std::string sealed(const std::string& text) const {
    return core::api::settings_sync::encrypt_sync_item(
               sync_keys(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
        .value();
  }

  static constexpr const char* kEmail = "ana@example.org";
  DirectoryStandIn stand_in;
  // Built on stand_in, which must stay declared before it.
  SyncServiceStandIn service{stand_in};
  std::string account_id;
  core::storage::StoredIdentity key;

 private:
  std::uint8_t saved_lang_ = 0;
};

}  // namespace kelv::test::sync
