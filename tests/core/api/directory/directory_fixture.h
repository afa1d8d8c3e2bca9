// The directory client's online fixture: a database whose account API and
// directory addresses point at the stand-in, with one account and, unless a
// test signs out, its session stored as after a sign-in.
#pragma once

#include <thread>

#include "../api_fixture.h"
#include "core/api/api_config.h"
#include "core/api/directory_config.h"
#include "core/crypto/identity_keys.h"
#include "base/text/base64.h"
#include "core/storage/features/identities.h"
#include "core/keyring/keyring.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"
#include "shim/runtime.h"
#include "support/directory_stand_in.h"

namespace kelv::test::api {

class DirectoryTest : public ApiTest {
 protected:
  // Base set-up comes first: everything below writes through db, which this class does not open
  // itself.
  void SetUp() override {
    ApiTest::SetUp();
    saved_lang_ = core::lang::ui_lang();
    // Language 1 is the one the expected texts are written in ("invalid credentials"), so results
    // do not depend on what an earlier test selected.
    core::lang::set_ui_lang(1);
    ASSERT_TRUE(core::api::set_api_base_url(*db, stand_in.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    // The address is stored with a trailing slash, yet tests count hits under paths such as
    // /v1/keys/verify, so the client must join the two without doubling it.
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_base_url", stand_in.directory_url() + "/"));
    account_id = stand_in.add_account(kEmail, kPassword);
    sign_in_as(stand_in.open_session(account_id));
  }
  void TearDown() override {
    // The language outlives the fixture object, so it is put back for later tests in the same
    // process.
    core::lang::set_ui_lang(saved_lang_);
    ApiTest::TearDown();
  }

  // An empty session means signed out. The account id is written either way, so account_id must be
  // set before the call.
  void sign_in_as(const std::string& session) {
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_session_token", session));
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_account_id", account_id));
  }
  // Reads the stored settings at each call; a config obtained before a change of session does not
  // follow it, so call again afterwards.
  core::api::DirectoryConfig config() {
    auto c = core::api::load_directory_config(*db);
    EXPECT_TRUE(c) << c.error().text();
    return *c;
  }
  // A local identity for the account's address (not stored), published in
  // the directory as the account's key.
  core::storage::StoredIdentity make_account_key(std::uint8_t seed) {
    core::storage::StoredIdentity s;
    s.email = kEmail;
    s.created_at = "2026-01-01T00:00:00Z";
    // Seed 7 fills the four secrets with 7, 8, 9 and 10, which keeps them distinct and the
    // identity reproducible. The casts wrap 255 + 1 to 0.
    s.x25519_secret.fill(seed);
    s.mlkem_seed.fill(static_cast<std::uint8_t>(seed + 1));
    s.ed25519_seed.fill(static_cast<std::uint8_t>(seed + 2));
    s.mldsa_seed.fill(static_cast<std::uint8_t>(seed + 3));
    const auto id = core::crypto::identity_from_seeds(s.email, s.created_at, s.x25519_secret, s.mlkem_seed,
                                                      s.ed25519_seed, s.mldsa_seed);
    s.fingerprint = core::crypto::identity_fingerprint(id);
    stand_in.set_directory_view(
        account_id, nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(id.ed25519_public)}}},
                                   {"addresses", nlohmann::json::array()}});
    return s;
  }

  // Blocks until the task ends, which is why callers may capture locals by reference. Only an
  // interrupted task is reported here; the returned value is usually a Result that the test still
  // has to check.
  template <class F>
  auto run(F make) {
    auto r = shim::block_on(std::move(make));
    EXPECT_TRUE(r) << "task interrupted";
    return std::move(*r);
  }

  static constexpr const char* kEmail = "alice@example.com";
  static constexpr const char* kPassword = "correct horse";
  DirectoryStandIn stand_in;
  std::string account_id;

 private:
  std::uint8_t saved_lang_ = 0;
};

}  // namespace kelv::test::api
