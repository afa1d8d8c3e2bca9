/*
 * Takes an account through sign-up, address verification, sign-in and sign-out, checking what
 * travels to the service and what stays in the settings. A sign-in reports on two levels: a failed
 * Result means the login itself did not succeed, while a successful one carries the outcome for
 * the key, which may be an error of its own. A successful sign-in also marks the account as
 * protected, and that mark changes what later sign-ins may send, so the order of calls within a
 * test matters.
 */
#include "core/api/directory/sign_in.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/account_key.h"
#include "core/crypto/key_backup.h"
#include "directory_fixture.h"

namespace kelv::core::api::directory {
namespace {

using records::KeyBackupStatus;
using test::api::DirectoryTest;

class SignInTest : public DirectoryTest {
 protected:
  // The parent fixture stores a session, while these tests start signed out. The account id is
  // blanked last because sign_in_as writes it again.
  void SetUp() override {
    DirectoryTest::SetUp();
    sign_in_as("");
    ASSERT_TRUE(storage::kv_setting_set(*db, "directory_account_id", ""));
  }

  Result<records::KeyBackupOutcome> sign_in(const std::string& address, const std::string& password) {
    SignInHooks hooks;
    hooks.start_token_refresh = false;
    hooks.request_settings_sync = [this] { ++sync_requests; };
    auto d = db;
    return run([d, address, password, hooks] { return sign_in_account(d, address, password, hooks); });
  }
  std::size_t logins() const { return stand_in.api.hits("/v1/account/login"); }
  std::string setting(const char* key) { return storage::kv_setting_get(*db, key)->value_or("<none>"); }

  int sync_requests = 0;
};

TEST_F(SignInTest, KeyOutcomesSavedRestoredNoneAndError) {
  // No key on the account yet: "none" with the reason, and the session kept.
  auto none = sign_in(kEmail, kPassword);
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_EQ(none->status, KeyBackupStatus::None);
  EXPECT_EQ(none->message, "the account has no KelvPass key yet: create it in Settings › KelvPass");
  EXPECT_EQ(setting("directory_account_id"), account_id);
  EXPECT_TRUE(setting("directory_session_token").starts_with("session-"));
  // The mark is kept under both the address and the account id, so a lookup by either one finds
  // it.
  EXPECT_TRUE(*is_directory_auth_protected(*db, kEmail));
  EXPECT_TRUE(*is_directory_auth_protected(*db, account_id));

  // This device holds the key: the service's copy is renewed.
  const auto key = make_account_key(7);
  // make_account_key only announces the key in the directory; saving the row is what makes this
  // device its holder.
  ASSERT_TRUE(storage::transfer_identity_save(*db, key));
  auto saved = sign_in(kEmail, kPassword);
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(saved->status, KeyBackupStatus::Saved) << saved->message.value_or("");
  ASSERT_TRUE(stand_in.backup(account_id));

  // Another device (the key removed here): the copy is opened and restored.
  ASSERT_TRUE(storage::transfer_identity_delete(*db, key.fingerprint));
  // A planted cursor makes the reset after the restore visible.
  ASSERT_TRUE(storage::kv_setting_set(*db, "sync_state", "cursor-9"));
  auto restored = sign_in(kEmail, kPassword);
  ASSERT_TRUE(restored) << restored.error().text();
  EXPECT_EQ(restored->status, KeyBackupStatus::Restored) << restored->message.value_or("");
  EXPECT_EQ(restored->restored, 1u);
  auto back = storage::transfer_identities_load(*db);
  ASSERT_EQ(back->size(), 1u);
  // The whole row is compared, so the sealed copy must bring back the secrets as well as the
  // address, date and fingerprint.
  EXPECT_EQ(back->front(), key);
  EXPECT_EQ(setting("sync_state"), "");
  // The count covers all three sign-ins so far: only the restore asked for a synchronisation, the
  // other two outcomes did not.
  EXPECT_EQ(sync_requests, 1);

  // The copy was sealed under the old password: "error", session kept.
  ASSERT_TRUE(storage::transfer_identity_delete(*db, key.fingerprint));
  // Changing the login password does not seal the copy again, so the login succeeds and opening
  // the copy fails.
  stand_in.set_password(account_id, "a new password");
  auto wrong = sign_in(kEmail, "a new password");
  ASSERT_TRUE(wrong) << wrong.error().text();
  EXPECT_EQ(wrong->status, KeyBackupStatus::Error);
  EXPECT_EQ(wrong->message, key_copy_wrong_password_text().render(1));
  EXPECT_TRUE(storage::transfer_identities_load(*db)->empty());
}

// A copy that opens with the password but does not hold identities is a
// parse failure, shown with its kind.
TEST_F(SignInTest, ACopyWithoutIdentitiesIsAParseError) {
  (void)make_account_key(7);  // the account has a key; this device does not
  const std::string plain = R"({"identities":3})";
  // Sealed with the same password and account id that the sign-in uses, so opening works and the
  // failure comes from the content, where identities is a number and not a list.
  auto sealed = crypto::seal_key_backup({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()},
                                        {reinterpret_cast<const std::uint8_t*>(kPassword), std::strlen(kPassword)},
                                        {reinterpret_cast<const std::uint8_t*>(account_id.data()), account_id.size()});
  ASSERT_TRUE(sealed);
  stand_in.set_backup(account_id, *sealed);
  auto r = sign_in(kEmail, kPassword);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->status, KeyBackupStatus::Error);
  EXPECT_TRUE(r->message.value_or("").starts_with("parse: key copy: ")) << r->message.value_or("");
  EXPECT_TRUE(storage::transfer_identities_load(*db)->empty());
}

// A service without auth parameters gets the password once, for an account
// this device has never signed in; never again afterwards.
TEST_F(SignInTest, LegacyServiceGetsThePasswordOnlyOnce) {
  stand_in.set_legacy_login(true);
  auto first = sign_in(kEmail, kPassword);
  ASSERT_TRUE(first) << first.error().text();
  for (const auto& r : stand_in.api.requests()) {
    if (r.target == "/v1/account/login") {
      // The service offers no parameters to derive a value from, so the body has to carry the
      // password itself.
      EXPECT_EQ(Json::parse(r.body)["password"], kPassword);
    }
  }
  EXPECT_EQ(logins(), 1u);
  auto second = sign_in(kEmail, kPassword);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().detail(1), server_not_up_to_date_text().render(1));
  // The count is still 1: the second attempt is refused on this device, before a login request
  // goes out.
  EXPECT_EQ(logins(), 1u);
}

TEST_F(SignInTest, PasswordUpgradeAndRefusals) {
  stand_in.require_password_upgrade_once();
  auto upgraded = sign_in(kEmail, kPassword);
  ASSERT_TRUE(upgraded) << upgraded.error().text();
  // The first request carries only the derived value. The service then asks for an upgrade, and
  // the second request adds the password.
  EXPECT_EQ(logins(), 2u);
  auto requests = stand_in.api.requests();
  std::vector<Json> login_bodies;
  for (const auto& r : requests) {
    if (r.target == "/v1/account/login") login_bodies.push_back(Json::parse(r.body));
  }
  ASSERT_EQ(login_bodies.size(), 2u);
  EXPECT_FALSE(login_bodies[0].contains("password"));
  EXPECT_EQ(login_bodies[1]["password"], kPassword);
  // Both requests carry the same derived value, so it is not computed anew under another salt
  // between them.
  EXPECT_EQ(login_bodies[1]["auth"], login_bodies[0]["auth"]);

  // Now protected: the same request gets the refusal and nothing more.
  stand_in.require_password_upgrade_once();
  auto refused = sign_in(kEmail, kPassword);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(1), protected_account_password_text().render(1));
  // Two logins from the upgrade plus this one make 3; a fourth would mean that the password had
  // been sent for a protected account.
  EXPECT_EQ(logins(), 3u);

  auto wrong = sign_in(kEmail, "not the password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().detail(), "invalid credentials");
}

TEST_F(SignInTest, IncompleteLoginStoresNothing) {
  // A success status with no token: the answer has to be read in full before any of it is stored.
  stand_in.api.route("/v1/account/login", test::reply(200, {}, R"({"accountId":"acct-x"})"));
  auto r = sign_in(kEmail, kPassword);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().detail().starts_with("unreadable directory response: ")) << r.error().detail();
  // The session is still the empty one from SetUp, and without the protected mark a later sign-in
  // is treated as the first.
  EXPECT_EQ(setting("directory_session_token"), "");
  EXPECT_FALSE(*is_directory_auth_protected(*db, kEmail));
}

TEST_F(SignInTest, VerificationFallsBackToTheAccountApi) {
  stand_in.set_verification_code(kEmail, "424242");
  auto d = db;
  auto direct = run([d] { return verify_address_command(d, kEmail, "424242"); });
  ASSERT_TRUE(direct) << direct.error().text();
  EXPECT_EQ(stand_in.directory.hits("/v1/account/verify"), 1u);
  // A 404 from the directory makes the client try the account API with the same address and code.
  stand_in.directory.route("/v1/account/verify", test::reply(404, {}, "{}"));
  auto fallback = run([d] { return verify_address_command(d, kEmail, "424242"); });
  ASSERT_TRUE(fallback) << fallback.error().text();
  EXPECT_TRUE(fallback->verified);
  // One hit after two verifications shows that the first was settled by the directory alone.
  EXPECT_EQ(stand_in.api.hits("/v1/account/verify"), 1u);
}

}  // namespace
}  // namespace kelv::core::api::directory

namespace kelv::core::api::directory {
namespace {

TEST_F(SignInTest, SignUpSendsOnlyADerivedValue) {
  auto d = db;
  std::vector<std::string> registered;
  // Stands in for the registration of an expected verification mail. The nonce is recorded only by
  // its length, because its value changes from one sign-up to the next.
  SignUpRegister hook = [&registered](const std::string& base, const std::string& email, const std::string& sender,
                                      std::int64_t, const std::string& nonce) {
    registered.push_back(base + "|" + email + "|" + sender + "|" + std::to_string(nonce.size()));
    return true;
  };
  // Seven accented letters take 14 bytes in UTF-8, so the refusal shows that the minimum of 8
  // counts characters, not bytes.
  auto weak = run([d, hook] { return sign_up_account(d, "new@example.com", "éèàùâêî", hook); });
  ASSERT_FALSE(weak);
  EXPECT_EQ(weak.error().detail(1), "password too short (8 characters minimum)");
  // The length is checked locally, so a weak password causes no request.
  EXPECT_EQ(stand_in.api.hits("/v1/account/signup"), 0u);

  auto made = run([d, hook] { return sign_up_account(d, "new@example.com", "a long password", hook); });
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_TRUE(made->code_sent);
  EXPECT_TRUE(made->auto_verify);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0], stand_in.api_url() + "|new@example.com|Kelvaran <verify@dir.test>|64");
  // The mark is set at sign-up already, so even the first sign-in to this account will not send
  // the password.
  EXPECT_TRUE(*is_directory_auth_protected(*db, "new@example.com"));
  EXPECT_EQ(setting("directory_session_token"), "") << "sign-up stores no session";

  auto taken = run([d, hook] { return sign_up_account(d, "new@example.com", "a long password", hook); });
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().detail(1), "this address is already linked to an account");
  std::vector<Json> bodies;
  for (const auto& r : stand_in.api.requests()) {
    if (r.target == "/v1/account/signup") bodies.push_back(Json::parse(r.body));
  }
  // Only the accepted and the refused sign-up reached the service; the weak one was stopped
  // before.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_FALSE(bodies[0].contains("password"));
  // The same address and password give different values each time, because every attempt draws a
  // new salt.
  EXPECT_NE(bodies[0]["authSalt"], bodies[1]["authSalt"]);
  EXPECT_NE(bodies[0]["auth"], bodies[1]["auth"]);

  // The new account signs in with the same password, by the derived value.
  auto in = sign_in("new@example.com", "a long password");
  ASSERT_TRUE(in) << in.error().text();
}

TEST_F(SignInTest, SignOutForgetsTheSessionEvenWhenTheServiceFails) {
  ASSERT_TRUE(sign_in(kEmail, kPassword));
  // The fixture has already opened a session on the service, so the check is for one fewer, not
  // for none.
  const auto open = stand_in.open_sessions(account_id);
  auto d = db;
  ASSERT_TRUE(run([d] { return sign_out_account(d); }));
  EXPECT_EQ(stand_in.open_sessions(account_id), open - 1);
  EXPECT_EQ(setting("directory_session_token"), "");
  EXPECT_EQ(setting("directory_account_id"), "");

  ASSERT_TRUE(sign_in(kEmail, kPassword));
  // The service cannot close its session now, yet the sign-out must report success and clear the
  // local one, or the user would stay signed in here.
  stand_in.set_fault("/v1/account/logout", test::DirectoryFault::Unavailable);
  ASSERT_TRUE(run([d] { return sign_out_account(d); }));
  EXPECT_EQ(setting("directory_session_token"), "");
}

}  // namespace
}  // namespace kelv::core::api::directory
