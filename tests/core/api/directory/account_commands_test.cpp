#include "core/api/directory/account_commands.h"

#include <gtest/gtest.h>

#include "core/api/directory/account_endpoints.h"
#include "core/api/directory/sign_in.h"
#include "core/crypto/key_backup.h"
#include "core/api/directory/identity_token.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/model_examples.h"
#include "directory_fixture.h"

namespace kelv::core::api::directory {
namespace {

using test::api::DirectoryTest;

// Counts the recorded requests whose method and target both match exactly; the comparison adds 0
// or 1 per request. Since the target is compared whole, the same path with a query string after it
// would not be counted.
std::size_t count(const test::HttpStandIn& server, std::string_view method, std::string_view path) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.method == method && r.target == path;
  return n;
}

TEST_F(DirectoryTest, StatusFollowsTheStoredSession) {
  auto s = directory_status_command(*db);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->signed_in);
  EXPECT_EQ(s->account_id, account_id);
  EXPECT_EQ(s->base_url, stand_in.directory_url() + "/");
  // An id stored as empty text reads as no id at all, so callers get nullopt and not an empty
  // string.
  ASSERT_TRUE(storage::kv_setting_set(*db, "directory_account_id", ""));
  EXPECT_EQ(directory_status_command(*db)->account_id, std::nullopt);
  sign_in_as("");
  EXPECT_FALSE(directory_status_command(*db)->signed_in);
  // An account id that cannot be read fails the status instead of passing
  // for "no account".
  {
    // The inner block ends the lock before the status command below goes to the same database.
    auto g = db->lock();
    // The value is stored as a blob whose byte FF never occurs in valid UTF-8, so it cannot pass
    // for a text id.
    ASSERT_TRUE(g->exec("UPDATE kvpf_settings SET value = x'00ff' WHERE key = 'directory_account_id'"));
  }
  auto unreadable = directory_status_command(*db);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, ErrorKind::Database) << unreadable.error().text();
}

// A mistyped password must leave the published record alone.
TEST_F(DirectoryTest, AccountDeletionChecksThePasswordFirst) {
  // A lambda cannot capture the fixture member db by value on its own, so a local copy is taken
  // for the closures.
  auto d = db;
  auto wrong = run([d] { return delete_maker_account(d, "not the password"); });
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().detail(1), "incorrect password");
  EXPECT_FALSE(stand_in.deleted_in_directory(account_id));
  EXPECT_FALSE(stand_in.deleted_at_api(account_id));
  // The directory sees no deletion request at all: the account API judges the password first, and
  // its refusal ends the command.
  EXPECT_EQ(count(stand_in.directory, "DELETE", "/v1/account"), 0u);

  // The upgrade request of a protected account gets nothing more.
  ASSERT_TRUE(mark_directory_auth_protected(*db, {account_id}));
  stand_in.require_password_upgrade_once();
  auto refused = run([d] { return delete_maker_account(d, kPassword); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(1), protected_account_password_text().render(1));
  // One DELETE comes from the wrong password and one from the attempt that was asked to upgrade. A
  // retry carrying the password would have made it three.
  EXPECT_EQ(count(stand_in.api, "DELETE", "/v1/account"), 2u);
  EXPECT_FALSE(stand_in.deleted_in_directory(account_id));

  auto ok = run([d] { return delete_maker_account(d, kPassword); });
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ((*ok)["deleted"], account_id);
  EXPECT_TRUE(stand_in.deleted_at_api(account_id));
  EXPECT_TRUE(stand_in.deleted_in_directory(account_id));
  // Deletion leaves the session token and the account id as empty settings, which the status
  // command then reads as signed out.
  EXPECT_EQ(*storage::kv_setting_get(*db, "directory_session_token"), "");
  EXPECT_EQ(*storage::kv_setting_get(*db, "directory_account_id"), "");
  EXPECT_FALSE(directory_status_command(*db)->signed_in);
}

// The account is not marked protected here, so the upgrade request is answered with one retry: the
// first body holds the proof under "auth", the second the password in its place.
TEST_F(DirectoryTest, DeletionUpgradeRetryCarriesOnlyThePassword) {
  stand_in.require_password_upgrade_once();
  auto d = db;
  auto ok = run([d] { return delete_maker_account(d, kPassword); });
  ASSERT_TRUE(ok) << ok.error().text();
  std::vector<Json> bodies;
  for (const auto& r : stand_in.api.requests()) {
    // Bodies are gathered in the order they arrived, so index 0 is the first attempt and index 1
    // the retry.
    if (r.method == "DELETE") bodies.push_back(Json::parse(r.body));
  }
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_TRUE(bodies[0].contains("auth"));
  // The whole object is compared, so a leftover "auth" or any other extra member in the retry
  // would fail here.
  EXPECT_EQ(bodies[1], (Json{{"password", kPassword}}));
}

// The new password reseals the key copy, other sessions are signed out and
// the old proof no longer opens anything.
TEST_F(DirectoryTest, PasswordChangeResealsAndRevokes) {
  auto d = db;
  // Taken before the call so that the check below can show a weak password is turned down locally,
  // with no request to the account API. "1234567" has seven characters, one short of the minimum.
  const auto before = stand_in.api.requests().size();
  auto weak = run([d] { return change_account_password(d, kPassword, "1234567", true); });
  ASSERT_FALSE(weak);
  EXPECT_EQ(weak.error().detail(1), "password too short (8 characters minimum)");
  EXPECT_EQ(stand_in.api.requests().size(), before);

  // The device needs an account key of its own, otherwise the password change would have nothing
  // to seal into the copy opened further down.
  const auto key = make_account_key(1);
  ASSERT_TRUE(storage::transfer_identity_save(*db, key));
  (void)stand_in.open_session(account_id);  // another device
  // The two are the session the fixture signed in with and the one just opened for another device.
  ASSERT_EQ(stand_in.open_sessions(account_id), 2u);
  const std::string old_salt = stand_in.salt(account_id);

  const std::string fresh = "éèàùâêîô";  // eight letters, sixteen bytes
  auto changed = run([d, fresh] { return change_account_password(d, kPassword, fresh, true); });
  ASSERT_TRUE(changed) << changed.error().text();
  // The result agrees with the sessions closed: two were open before, one is left, and that makes
  // 1.
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(stand_in.open_sessions(account_id), 1u);
  // The salt is renewed with the password, so a proof derived from the old salt no longer fits.
  EXPECT_NE(stand_in.salt(account_id), old_salt);
  EXPECT_EQ(stand_in.salt(account_id).size(), 32u);
  // Changing the password also marks the account as protected on this device. From then on an
  // upgrade request no longer gets the plain password, as the deletion test shows.
  EXPECT_TRUE(*is_directory_auth_protected(*db, account_id));
  const auto copy = stand_in.backup(account_id);
  ASSERT_TRUE(copy);
  // Opening takes the password bytes and the account id bytes. The sixteen bytes of the new
  // password are passed as they are, accents included.
  auto opened = crypto::open_key_backup(*copy, crypto::Bytes(fresh.begin(), fresh.end()),
                                        crypto::Bytes(account_id.begin(), account_id.end()));
  EXPECT_TRUE(opened) << "the copy opens with the new password";

  // The old password is refused now.
  auto again = run([d] { return change_account_password(d, kPassword, "another one", false); });
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().detail(1), "current password is incorrect");
}

TEST_F(DirectoryTest, ExportIsSortedJson) {
  // The identity token cache lives outside the fixture, so a token left by an earlier test could
  // otherwise be used here.
  clear_identity_token_cache();
  auto d = db;
  // The first member names the group under "thisDevice". Two items share the name "examples" and
  // end up in one array in the order given, while an item need not be an object: "plain" is a bare
  // string.
  std::vector<ExportItem> items{{"signatures", Json{{"name", "work"}}},
                                {"examples", Json{{"vec", Json::array({0.1, 0.2})}, {"category", "news"}}},
                                {"examples", Json("plain")},
                                {"notes", Json{{"text", std::string("caf\xC3\xA9 \xFF end")}, {"empty", Json::array()}}}};
  auto text = run([d, items] { return export_account_document(d, [items] { return DirResult<std::vector<ExportItem>>(items); }); });
  ASSERT_TRUE(text) << text.error().text();
  const Json doc = Json::parse(*text);
  EXPECT_EQ(doc["format"], "kelvaran-export-v1");
  EXPECT_EQ(doc["kelvaranAccount"]["account"]["id"], account_id);
  // The numbers of a "vec" member are replaced by a fixed French sentence, whatever the interface
  // language. The bare string next to it has no such member and passes unchanged.
  EXPECT_EQ(doc["thisDevice"]["examples"][0]["vec"], "empreinte numérique du sens du mail (256 valeurs), omise");
  EXPECT_EQ(doc["thisDevice"]["examples"][1], "plain");
  // Members in name order at every level, two-space indentation.
  const auto at = [&](const char* key) { return text->find(std::string("\n  \"") + key + "\""); };
  // The search text includes the line break and exactly two spaces before the quote, so it matches
  // members of the outermost object and not the same name deeper down.
  EXPECT_LT(at("directory"), at("exportedAt"));
  EXPECT_LT(at("exportedAt"), at("format"));
  EXPECT_LT(at("format"), at("kelvaranAccount"));
  EXPECT_LT(at("kelvaranAccount"), at("thisDevice"));
  EXPECT_LT(text->find("\"account\""), text->find("\"zeta\""));
  // A stored text with a stray byte keeps its good characters, the bad
  // byte becomes U+FFFD; an empty array stays on its member's line.
  EXPECT_EQ(doc["thisDevice"]["notes"][0]["text"], "caf\xC3\xA9 \xEF\xBF\xBD end");
  EXPECT_NE(text->find("\"empty\": []"), std::string::npos);

  // Signed out, the document is still produced but shrinks to three members. The source returns an
  // empty list, and "thisDevice" stays as an empty object instead of disappearing.
  sign_in_as("");
  auto alone = run([d] { return export_account_document(d, [] { return DirResult<std::vector<ExportItem>>(); }); });
  ASSERT_TRUE(alone);
  const Json only = Json::parse(*alone);
  EXPECT_EQ(only.size(), 3u);
  EXPECT_EQ(only["thisDevice"], Json::object());
}

// The account API is asked before the local items are read: its refusal is
// the error shown, and the local items are not read at all; the local
// failure counts once the account API has answered.
TEST_F(DirectoryTest, ExportAsksTheAccountApiBeforeReadingLocalItems) {
  clear_identity_token_cache();
  auto d = db;
  // The source is copied into the closures, so the counter is shared through a pointer: whichever
  // copy runs, the same number goes up.
  auto reads = std::make_shared<int>(0);
  ExportItemsSource broken = [reads]() -> DirResult<std::vector<ExportItem>> {
    ++*reads;
    return fail(CoreError::message("local items unreadable"));
  };
  auto local_failure = run([d, broken] { return export_account_document(d, broken); });
  ASSERT_FALSE(local_failure);
  EXPECT_EQ(local_failure.error().detail(1), "local items unreadable");
  EXPECT_EQ(*reads, 1);
  // The account API was asked although the export failed in the end, which shows that the request
  // came before the local read.
  EXPECT_EQ(count(stand_in.api, "GET", "/v1/account/export"), 1u);

  // A token that is not empty still counts as signed in on this side, so the request is sent and
  // it is the account API that refuses it. An empty token would skip the request and go straight
  // to the local items.
  sign_in_as("not-a-session");
  auto refused = run([d, broken] { return export_account_document(d, broken); });
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().detail(1), "local items unreadable");
  EXPECT_EQ(*reads, 1) << "a refused export never reads the local items";
  EXPECT_EQ(count(stand_in.api, "GET", "/v1/account/export"), 2u);
}

TEST_F(DirectoryTest, ExportCarriesThisDevicesSynchronisableItems) {
  clear_identity_token_cache();
  // With no session the document depends on the local database alone, so the checks below see
  // nothing from the services.
  sign_in_as("");
  records::Account google;
  google.id = "g";
  google.email = "me@gmail.example";
  google.provider = "google";
  google.authMethod = records::AuthMethod::Oauth;
  records::Account plain;
  plain.id = "p";
  plain.email = "me@example.org";
  ASSERT_TRUE(storage::account_insert(*db, plain));
  ASSERT_TRUE(storage::account_insert(*db, google));
  ASSERT_TRUE(storage::signature_save(*db, records::Signature{"s1", "p", "work", "-- \nMe", true, 1}));
  ASSERT_TRUE(storage::kv_setting_set(*db, "prefs", R"({"theme":"dark"})"));
  ASSERT_TRUE(storage::sender_category_set(*db, "news@shop.example", "promotions", false));
  // The last argument tells the two senders apart: true stands for a choice made by Gmail, and
  // that row is left out of the export, while the row stored with false is kept.
  ASSERT_TRUE(storage::sender_category_set(*db, "alerts@gmail.example", "notifications", true));
  const Json example{{"kind", "label"}, {"account", "p"}, {"messageId", "m1"}, {"label", "work"}, {"on", true},
                     {"vec", "AAE="}};
  // The key repeats the example's own members: kind, label, account and message id joined by
  // colons. A category example, as below, has no label part, which gives "category:g:m2".
  ASSERT_TRUE(storage::synced_example_store(*db, "label:work:p:m1", example));
  // A Google account's example travels only once the synchronisation has it.
  const Json g_example{{"kind", "category"}, {"account", "g"}, {"messageId", "m2"}, {"category", "primary"}};
  ASSERT_TRUE(storage::synced_example_store(*db, "category:g:m2", g_example));

  auto d = db;
  auto text = run([d] { return export_account_data_document(d); });
  ASSERT_TRUE(text) << text.error().text();
  const Json device = Json::parse(*text)["thisDevice"];
  EXPECT_EQ(device["accounts"].size(), 2u);
  EXPECT_FALSE(device["accounts"][0].contains("password"));
  EXPECT_EQ(device["signatures"][0]["name"], "work");
  EXPECT_EQ(device["prefs"][0]["theme"], "dark");
  // Two examples are stored but one is exported: the one of account "p". The size is asserted
  // first because the next line indexes the array.
  ASSERT_EQ(device["examples"].size(), 1u);
  // The vector was stored as text this time, not as an array of numbers, and is replaced by the
  // same sentence.
  EXPECT_EQ(device["examples"][0]["vec"], "empreinte numérique du sens du mail (256 valeurs), omise");
  // The whole array is compared, so this also shows that the exported sender carries its category
  // but not its address.
  EXPECT_EQ(device["senders"], Json::array({Json{{"category", "promotions"}}})) << "Gmail's own choices stay";

  // The synchronisation state names items as "examples/" followed by the stored key. Once
  // "category:g:m2" is listed there, the Google account's example joins the other one and the
  // count goes from 1 to 2.
  ASSERT_TRUE(storage::kv_setting_set(
      *db, "sync_state", R"({"since":0,"keyId":"k","items":{"examples/category:g:m2":{"itemId":"i","hash":"h","version":1}}})"));
  auto synced = run([d] { return export_account_data_document(d); });
  ASSERT_TRUE(synced) << synced.error().text();
  EXPECT_EQ(Json::parse(*synced)["thisDevice"]["examples"].size(), 2u);
}

// The fraction takes the shortest of 0, 3, 6 or 9 digits that holds the value exactly: 500 ms
// needs three, 1 µs needs six, 7 ns needs nine, and a whole second gets no point at all.
TEST(ExportTime, FractionDigitsInGroupsOfThree) {
  using namespace std::chrono;
  const sys_seconds base{seconds(1'700'000'000)};
  EXPECT_EQ(export_time_text(base), "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(export_time_text(base + milliseconds(500)), "2023-11-14T22:13:20.500+00:00");
  EXPECT_EQ(export_time_text(base + microseconds(1)), "2023-11-14T22:13:20.000001+00:00");
  EXPECT_EQ(export_time_text(base + nanoseconds(7)), "2023-11-14T22:13:20.000000007+00:00");
}

TEST_F(DirectoryTest, AddressCodesRegisterAutomaticVerification) {
  auto d = db;
  std::vector<std::string> nonces;
  // The callback keeps a reference to nonces, so the vector has to outlive the runs that use it.
  // Its expectations are checked on both the add and the resend.
  RegisterAutoverify accept = [&nonces](const std::string&, const std::string& email, const std::optional<std::string>& sender,
                                        std::int64_t, const std::string& nonce) {
    EXPECT_EQ(email, "new@example.com");
    EXPECT_EQ(sender, "verify@dir.test");
    nonces.push_back(nonce);
    return true;
  };
  auto added = run([d, accept] { return add_account_address(d, "new@example.com", accept); });
  ASSERT_TRUE(added) << added.error().text();
  // autoVerify passes on what the callback returned; here it accepted.
  EXPECT_TRUE(added->autoVerify);
  auto resent = run([d, accept] { return resend_address_code(d, "new@example.com", accept); });
  ASSERT_TRUE(resent) << resent.error().text();
  // Asserted before indexing: the add and the resend registered once each. The nonces must differ,
  // so a resend does not reuse the earlier one.
  ASSERT_EQ(nonces.size(), 2u);
  EXPECT_NE(nonces[0], nonces[1]);
  for (const auto& n : nonces) {
    // Sixty-four lowercase hexadecimal digits write out 32 bytes.
    EXPECT_EQ(n.size(), 64u);
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // A callback that declines does not fail the command: the address is still added, and the result
  // merely says that automatic verification did not start.
  RegisterAutoverify refuse = [](auto&&...) { return false; };
  auto not_started = run([d, refuse] { return add_account_address(d, "new@example.com", refuse); });
  ASSERT_TRUE(not_started);
  EXPECT_FALSE(not_started->autoVerify);

  // The account API takes over a resend only when the directory lacks it.
  stand_in.set_directory_resend_answer(test::reply(404, {}, "{}"));
  auto fallback = run([d, refuse] { return resend_address_code(d, "new@example.com", refuse); });
  ASSERT_TRUE(fallback) << fallback.error().text();
  EXPECT_EQ(stand_in.api.hits("/v1/account/resend"), 1u);
  stand_in.set_directory_resend_answer(test::reply(429, {}, R"({"error":"too_soon","retryAfter":30})"));
  // Unlike the 404, this refusal is final. The wait of 30 s comes from the directory's answer, and
  // the hit count of the account API stays at 1.
  auto too_soon = run([d, refuse] { return resend_address_code(d, "new@example.com", refuse); });
  ASSERT_FALSE(too_soon);
  EXPECT_EQ(too_soon.error().detail(1), "wait 30 s before requesting a new code");
  EXPECT_EQ(stand_in.api.hits("/v1/account/resend"), 1u);
}

// The automatic verification posts the code to the service that mailed it:
// the directory for an added address and for a code it resent, the account
// API only when it took the resend over. The base goes as configured.
TEST_F(DirectoryTest, ACodeIsVerifiedAutomaticallyWhereItWasSent) {
  auto d = db;
  std::vector<std::string> bases;
  // Keeps the base address alone, since the test is about which service the code would be posted
  // to.
  RegisterAutoverify record = [&bases](const std::string& base, const std::string&, const std::optional<std::string>&,
                                       std::int64_t, const std::string&) {
    bases.push_back(base);
    return true;
  };
  // The expected base keeps the trailing slash that the status command also reports; a base with
  // the slash trimmed would not match.
  const std::string directory = stand_in.directory_url() + "/";
  const struct {
    const char* what;
    bool resend;
    std::optional<test::StandInReply> directory_resend;
    std::string base;
  } cases[] = {
      {"added address", false, std::nullopt, directory},
      {"code resent by the directory", true, std::nullopt, directory},
      {"resend taken over by the account API", true, test::reply(404, {}, "{}"), stand_in.api_url()},
  };
  for (const auto& c : cases) {
    // Set on every pass, with nullopt for the cases that need no special answer, so one case's
    // reply does not carry over into the next.
    stand_in.set_directory_resend_answer(c.directory_resend);
    bases.clear();
    if (c.resend) {
      auto r = run([d, record] { return resend_address_code(d, "new@example.com", record); });
      ASSERT_TRUE(r) << c.what << ": " << r.error().text();
      EXPECT_TRUE(r->autoVerify) << c.what;
    } else {
      auto r = run([d, record] { return add_account_address(d, "new@example.com", record); });
      ASSERT_TRUE(r) << c.what << ": " << r.error().text();
      EXPECT_TRUE(r->autoVerify) << c.what;
    }
    // Comparing whole vectors checks the address and also that the callback ran exactly once in
    // this case.
    EXPECT_EQ(bases, std::vector<std::string>{c.base}) << c.what;
  }
}

}  // namespace
}  // namespace kelv::core::api::directory
