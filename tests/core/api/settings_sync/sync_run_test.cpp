// Synchronisation runs between two devices through the service stand-in:
// everything converges, deletions travel sealed, unreadable and foreign
// items are set aside without stopping later runs, signatures that arrive
// before their account are not lost, pushes go in chunks of 400 and an
// unchanged run sends nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/api/settings_sync/state.h"
#include "core/records/sync.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/categories.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/model_examples.h"
#include "shim/clock.h"
#include "support/log_capture.h"
#include "sync_devices.h"

namespace kelv::test::sync {
namespace {

namespace ss = core::api::settings_sync;
namespace storage = core::storage;

core::records::Account mail_account(const std::string& id, const std::string& email) {
  core::records::Account a;
  a.id = id;
  a.email = email;
  a.imapHost = a.smtpHost = "mail.example.org";
  a.imapPort = 993;
  a.smtpPort = 465;
  a.createdAt = 1'700'000'000;
  return a;
}

core::records::Signature signature(const std::string& id, const std::string& account, const std::string& body) {
  core::records::Signature s;
  s.id = id;
  s.accountId = account;
  s.name = "Travail";
  s.body = body;
  s.createdAt = 1'700'000'001;
  return s;
}

nlohmann::json example(const std::string& account, int n) {
  return {{"kind", "category"},
          {"account", account},
          {"messageId", "<m" + std::to_string(n) + "@example.org>"},
          {"category", "newsletters"}};
}
std::string example_id(const std::string& account, int n) {
  return "category:" + account + ":<m" + std::to_string(n) + "@example.org>";
}

std::optional<std::string> setting(Device& d, const char* key) {
  auto v = storage::kv_setting_get(*d.db, key);
  EXPECT_TRUE(v);
  return v ? *v : std::nullopt;
}

TEST_F(SyncDevicesTest, TwoDevicesConverge) {
  auto a = device();
  auto b = device();
  ASSERT_TRUE(storage::account_insert(*a->db, mail_account("acc-1", "ana@example.org")));
  // Clear texts long enough that random ciphertext cannot hold them by
  // chance.
  const std::string body = "Ana, bureau de Lyon";
  ASSERT_TRUE(storage::signature_save(*a->db, signature("sig-1", "acc-1", body)));
  ASSERT_TRUE(storage::kv_setting_set(*a->db, "prefs", R"({"theme":"dark"})"));
  ASSERT_TRUE(storage::synced_sender_category_store(*a->db, "news@shop.example", std::string("promotions")));
  ASSERT_TRUE(storage::synced_example_store(*a->db, example_id("acc-1", 1), example("acc-1", 1)));

  const auto first = a->synced();
  EXPECT_EQ(first.pushed, 5u);
  EXPECT_EQ(first.pulled, 0u);
  // Nothing the service stores names a local id or holds clear text.
  for (const auto& item : service.items(account_id)) {
    EXPECT_EQ(item.dump().find("acc-1"), std::string::npos) << item;
    EXPECT_EQ(item.dump().find("ana@example.org"), std::string::npos) << item;
    EXPECT_EQ(item.dump().find(body), std::string::npos) << item;
  }

  const auto got = b->synced();
  EXPECT_EQ(got.pulled, 5u);
  EXPECT_EQ(got.pushed, 0u) << "what arrived is not sent back";
  EXPECT_EQ(got.accountsChanged, std::vector<std::string>{"acc-1"});
  EXPECT_TRUE(got.signaturesChanged && got.prefsChanged && got.modelChanged);
  EXPECT_EQ(b->restarted, std::vector<std::string>{"acc-1"});
  ASSERT_EQ(b->events.size(), 1u);
  ASSERT_TRUE(storage::account_get(*b->db, "acc-1"));
  EXPECT_EQ(storage::account_get(*b->db, "acc-1")->email, "ana@example.org");
  ASSERT_EQ(storage::signatures_list(*b->db, "acc-1")->size(), 1u);
  EXPECT_EQ(setting(*b, "prefs"), R"({"theme":"dark"})");
  EXPECT_EQ(storage::category_senders_list(*b->db).value(), std::vector<std::string>{"news@shop.example"});
  EXPECT_EQ(storage::example_ids_list(*b->db).value(), std::vector<std::string>{example_id("acc-1", 1)});
  EXPECT_EQ(setting(*b, "sync_last_error"), "");
  EXPECT_TRUE(setting(*b, "sync_last").has_value());

  // A signature and its account changed in one run both arrive.
  auto changed = mail_account("acc-1", "ana@example.org");
  changed.displayName = "Ana B.";
  ASSERT_TRUE(storage::account_update(*a->db, changed));
  ASSERT_TRUE(storage::signature_save(*a->db, signature("sig-1", "acc-1", "Ana B.")));
  EXPECT_EQ(a->synced().pushed, 2u);
  const auto second = b->synced();
  EXPECT_EQ(second.pulled, 2u);
  EXPECT_EQ(storage::account_get(*b->db, "acc-1")->displayName, "Ana B.");
  EXPECT_EQ(storage::signatures_list(*b->db, "acc-1")->front().body, "Ana B.");

  // Deletions: a signature, then the account, whose password and watcher go
  // with it on the other device.
  ASSERT_TRUE(storage::signature_delete(*a->db, "sig-1"));
  EXPECT_EQ(a->synced().pushed, 1u);
  EXPECT_EQ(b->synced().pulled, 1u);
  EXPECT_TRUE(storage::signatures_list(*b->db, "acc-1")->empty());

  b->use_keyring();
  ASSERT_TRUE(core::keyring::secret_set("acc-1", "mot de passe"));
  ASSERT_TRUE(core::keyring::oauth_tokens_save("acc-1", core::records::OAuthTokens{}));
  ASSERT_TRUE(storage::account_delete(*a->db, "acc-1"));
  a->synced();
  const auto gone = b->synced();
  EXPECT_EQ(gone.accountsDeleted, std::vector<std::string>{"acc-1"});
  EXPECT_FALSE(storage::account_get(*b->db, "acc-1"));
  EXPECT_EQ(b->stopped, std::vector<std::string>{"acc-1"});
  EXPECT_EQ(b->secrets->size(), 0u) << "password and tokens of the deleted account";
}

TEST_F(SyncDevicesTest, UnchangedRunSendsNothingAndPushesGoInChunks) {
  auto a = device();
  for (int i = 0; i < 401; ++i) {
    ASSERT_TRUE(storage::synced_sender_category_store(*a->db, "s" + std::to_string(i) + "@example.org",
                                                      std::string("newsletters")));
  }
  EXPECT_EQ(a->synced().pushed, 401u);
  EXPECT_EQ(service.push_sizes(), (std::vector<std::size_t>{400, 1}));
  const auto state = ss::load_sync_state(*a->db).value();
  EXPECT_EQ(state.items.size(), 401u);
  EXPECT_GT(state.since, 0);

  const auto pulls = service.pulls();
  const auto again = a->synced();
  EXPECT_EQ(again.pushed, 0u);
  EXPECT_EQ(again.pulled, 0u);
  EXPECT_EQ(service.pushes(), 2u) << "an unchanged run sends no POST";
  EXPECT_EQ(service.pulls(), pulls + 1) << "and pulls once, from its cursor";
}

TEST_F(SyncDevicesTest, SkippedRunsWriteNothing) {
  auto off = device();
  ASSERT_TRUE(storage::kv_setting_set(*off->db, "sync_enabled", "0"));
  auto no_key = device(true, false);
  auto signed_out = device(false);
  for (Device* d : {off.get(), no_key.get(), signed_out.get()}) {
    auto r = d->run();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(*r);
    EXPECT_FALSE(setting(*d, "sync_state"));
    EXPECT_FALSE(setting(*d, "sync_last_error"));
  }
  EXPECT_EQ(service.pulls(), 0u);
  // The user's sync-now still runs when automatic runs are off.
  auto forced = off->run(true);
  ASSERT_TRUE(forced && *forced);
  no_key->use_keyring();
  auto now = shim::block_on([c = no_key->context()] { return ss::sync_now_command(c); });
  ASSERT_TRUE(now);
  ASSERT_FALSE(*now);
  EXPECT_EQ(now->error().kind, core::ErrorKind::Invalid);
  EXPECT_NE(now->error().text().find("sync unavailable on this device"), std::string::npos);
}

TEST_F(SyncDevicesTest, ASignatureBeforeItsAccountIsNotLost) {
  auto a = device();
  auto b = device();
  ASSERT_TRUE(storage::account_insert(*a->db, mail_account("acc-1", "ana@example.org")));
  ASSERT_TRUE(storage::signature_save(*a->db, signature("sig-1", "acc-1", "Ana")));
  a->synced();
  // One item a page: the signature's page comes before the account's.
  service.set_page_size(1);
  const auto got = b->synced();
  EXPECT_EQ(got.pulled, 2u);
  EXPECT_EQ(storage::signatures_list(*b->db, "acc-1")->size(), 1u);
  EXPECT_EQ(b->synced().pulled, 0u);

  // A signature whose account never came: the cursor stays below it, and
  // once the account exists here a later run picks the signature up.
  service.set_page_size(100);
  const std::string orphan =
      R"({"collection":"signatures","id":"sig-2","data":{"id":"sig-2","accountId":"acc-2","name":"Autre","body":"B","isDefault":false,"createdAt":1}})";
  const auto orphan_version = service.inject(account_id, "signatures", ss::sync_item_id(sync_keys(), "signatures", "sig-2"),
                                             sealed(orphan));
  ASSERT_TRUE(storage::kv_setting_set(*a->db, "prefs", "{}"));
  a->synced();  // a later version than the orphan's
  b->synced();
  EXPECT_TRUE(storage::signatures_list(*b->db, "acc-2")->empty());
  EXPECT_LT(ss::load_sync_state(*b->db)->since, orphan_version);
  ASSERT_TRUE(storage::account_insert(*b->db, mail_account("acc-2", "autre@example.org")));
  b->synced();
  EXPECT_EQ(storage::signatures_list(*b->db, "acc-2")->size(), 1u);
  EXPECT_GT(ss::load_sync_state(*b->db)->since, orphan_version);
}

// Whoever controls the service cannot delete, and one bad item does not stop
// the runs that follow.
TEST_F(SyncDevicesTest, UnsealedDeletionsAndBadItemsChangeNothing) {
  auto a = device();
  auto b = device();
  ASSERT_TRUE(storage::account_insert(*a->db, mail_account("acc-1", "ana@example.org")));
  a->synced();
  b->synced();
  const auto known = ss::load_sync_state(*b->db)->items.at("accounts/acc-1");

  // Another key's items come from a device of another account key.
  core::records::IdentitySeeds other{"x@example.org", "t", std::vector<std::uint8_t>(32, 1),
                                     std::vector<std::uint8_t>(64, 2), std::vector<std::uint8_t>(32, 3),
                                     std::vector<std::uint8_t>(32, 4)};
  const auto other_keys = ss::derive_sync_keys(other);
  const std::string plain = R"({"collection":"prefs","id":"main","data":{}})";
  const auto foreign =
      ss::encrypt_sync_item(other_keys, {reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}).value();
  const auto own_keys = sync_keys();
  const std::string sender_thing = R"({"collection":"senders","id":"z@example.org","data":{"category":"primary"}})";
  struct Bad {
    const char* what;
    std::string collection, item_id;
    std::optional<std::string> ciphertext;
    bool deleted;
  } bad[] = {
      {"bare deletion mark", "accounts", known.itemId, std::nullopt, true},
      {"deletion mark over content", "senders", ss::sync_item_id(own_keys, "senders", "z@example.org"),
       sealed(sender_thing), true},
      {"no content", "prefs", "bad-1", std::nullopt, false},
      {"not a sealed text", "prefs", "bad-2", "garbage", false},
      {"damaged tag", "prefs", "bad-3", sealed(plain).substr(0, sealed(plain).size() - 3) + "xyz", false},
      {"not JSON inside", "prefs", "bad-4", sealed("{"), false},
      {"moved under another id", "prefs", ss::sync_item_id(own_keys, "senders", "y@example.org"), sealed(plain),
       false},
      {"tombstone under another id", "accounts", "bad-5",
       sealed(R"({"collection":"accounts","id":"acc-1","deleted":true})"), false},
      {"account record unreadable", "accounts", ss::sync_item_id(own_keys, "accounts", "acc-9"),
       sealed(R"({"collection":"accounts","id":"acc-9","data":{"id":"acc-9"}})"), false},
      {"other account key", "prefs", "bad-6", foreign, false},
  };
  for (const auto& item : bad) service.inject(account_id, item.collection, item.item_id, item.ciphertext, item.deleted);
  // A good item after the bad ones still arrives.
  ASSERT_TRUE(storage::kv_setting_set(*a->db, "prefs", R"({"lang":"de"})"));
  a->synced();

  const auto got = b->synced();
  EXPECT_EQ(got.setAside, 7u);
  EXPECT_EQ(got.undecryptable, 1u);
  EXPECT_TRUE(got.accountsDeleted.empty());
  EXPECT_TRUE(storage::account_get(*b->db, "acc-1"));
  EXPECT_TRUE(storage::category_senders_list(*b->db)->empty());
  EXPECT_EQ(setting(*b, "prefs"), R"({"lang":"de"})");
  const auto next = b->synced();
  EXPECT_EQ(next.setAside, 0u) << "the cursor moved past them";
}

// A page that does not read is not taken in part: nothing of it applies, the
// cursor stays, and the next run fetches the same items again.
// Received preferences are stored and their category rules run over the
// cache; a failed run of the rules is logged and the synchronisation goes on.
TEST_F(SyncDevicesTest, ReceivedRulesAreAppliedAndTheirFailureIsLogged) {
  LogCapture log("settings_sync", spdlog::level::info);
  auto a = device();
  auto b = device();
  const std::string prefs =
      R"({"categoryRules":[{"category":"promotions","conditions":[{"field":"from","value":"shop"}],"id":"r","match":"all"}]})";
  ASSERT_TRUE(storage::kv_setting_set(*a->db, "prefs", prefs));
  ASSERT_TRUE(storage::synced_sender_category_store(*a->db, "news@shop.example", std::string("promotions")));
  a->synced();
  ASSERT_TRUE(storage::account_insert(*b->db, mail_account("acc", "bo@example.org")));
  {
    auto g = b->db->lock();
    auto added = g->exec("INSERT INTO emails_cache(id, account_id, folder, uid, subject, from_addr, received_at) "
                         "VALUES ('acc:INBOX:1', 'acc', 'INBOX', 1, 's', 'news@shop.example', 1)");
    ASSERT_TRUE(added) << added.error().text();
    ASSERT_TRUE(g->exec("CREATE TRIGGER refuse_rules BEFORE UPDATE OF category_rule ON emails_cache "
                        "BEGIN SELECT RAISE(ABORT, 'rules refused'); END"));
  }
  const auto got = b->synced();
  EXPECT_EQ(setting(*b, "prefs"), prefs);
  EXPECT_EQ(storage::category_senders_list(*b->db).value(), std::vector<std::string>{"news@shop.example"})
      << "the items after the preferences still arrive";
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("error synchro : règles de classement non appliquées") && l.find("rules refused") != std::string::npos;
  })) << testing::PrintToString(lines);

  {
    auto g = b->db->lock();
    ASSERT_TRUE(g->exec("DROP TRIGGER refuse_rules"));
  }
  ASSERT_TRUE(storage::kv_setting_set(*a->db, "prefs", R"({"categoryRules":[{"id":"r","match":"all","conditions":[{"field":"from","value":"news"}],"category":"notifications"}]})"));
  a->synced();
  b->synced();
  auto g = b->db->lock();
  auto st = g->prepare("SELECT category_rule FROM emails_cache WHERE id = 'acc:INBOX:1'");
  ASSERT_TRUE(st && *st->step());
  EXPECT_EQ(st->opt_text(0).value(), std::optional<std::string>("notifications"));
}

TEST_F(SyncDevicesTest, APageThatDoesNotReadEndsTheRunWithNothingApplied) {
  auto a = device();
  ASSERT_TRUE(storage::account_insert(*a->db, mail_account("acc-1", "ana@example.org")));
  a->synced();
  auto b = device();
  const char* pages[] = {
      R"({"version":9,"items":null})",
      R"({"version":"9","items":[]})",
      R"({"version":9,"items":[{"collection":"prefs","itemId":"x","version":3,"deleted":null}]})",
      R"({"version":9,"items":[{"collection":"prefs","itemId":"x"}],"more":false})",
  };
  for (const char* page : pages) {
    service.answer_next_pull(page);
    auto r = b->run(true);
    ASSERT_FALSE(r) << page;
    EXPECT_EQ(r.error().text(), "unreadable directory response: error decoding response body") << page;
    EXPECT_FALSE(storage::account_get(*b->db, "acc-1")) << page;
  }
  b->synced();
  EXPECT_TRUE(storage::account_get(*b->db, "acc-1"));
}

// A failed run stores its error for the device page; when the store
// refuses that too, the run ends with the store's error and the run's own
// goes to the log.
TEST_F(SyncDevicesTest, AFailureThatCannotBeStoredEndsWithTheStoresError) {
  LogCapture log("settings_sync", spdlog::level::warn);
  auto a = device();
  const std::string unreadable = "unreadable directory response: error decoding response body";
  {
    auto g = a->db->lock();
    ASSERT_TRUE(g->exec("CREATE TRIGGER refuse_last_error BEFORE INSERT ON kvpf_settings "
                        "WHEN NEW.key = 'sync_last_error' BEGIN SELECT RAISE(ABORT, 'last error refused'); END"));
  }
  service.answer_next_pull(R"({"version":9,"items":null})");
  auto r = a->run(true);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("last error refused"), std::string::npos) << r.error().text();
  EXPECT_EQ(r.error().text().find(unreadable), std::string::npos) << r.error().text();
  EXPECT_FALSE(setting(*a, "sync_last_error"));
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l == "warning synchronisation : erreur non enregistrée : " + unreadable;
  })) << testing::PrintToString(lines);

  {
    auto g = a->db->lock();
    ASSERT_TRUE(g->exec("DROP TRIGGER refuse_last_error"));
  }
  service.answer_next_pull(R"({"version":9,"items":null})");
  auto stored = a->run(true);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().text(), unreadable);
  EXPECT_EQ(setting(*a, "sync_last_error"), unreadable);
}

TEST_F(SyncDevicesTest, AnAccountWhoseAddressIsHereUnderAnotherIdIsNotCreated) {
  auto a = device();
  auto b = device();
  ASSERT_TRUE(storage::account_insert(*a->db, mail_account("acc-1", "Ana@Example.org")));
  ASSERT_TRUE(storage::account_insert(*b->db, mail_account("acc-b", "ana@example.org")));
  a->synced();
  const auto got = b->synced();
  EXPECT_TRUE(got.accountsChanged.empty());
  EXPECT_FALSE(storage::account_get(*b->db, "acc-1"));
  EXPECT_FALSE(ss::load_sync_state(*b->db)->items.contains("accounts/acc-1"));
}

TEST_F(SyncDevicesTest, ANewAccountKeyStartsAfreshAndOldItemsAreForeign) {
  auto a = device();
  ASSERT_TRUE(storage::kv_setting_set(*a->db, "prefs", R"({"theme":"dark"})"));
  a->synced();
  // The account key is replaced: a device holding only the new one.
  const auto next = account_key(40);
  stand_in.set_directory_view(
      account_id,
      nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(identity_of(next).ed25519_public)}}},
                     {"addresses", nlohmann::json::array()}});
  auto b = device(true, false);
  ASSERT_TRUE(storage::transfer_identity_save(*b->db, next));
  ASSERT_TRUE(storage::kv_setting_set(*b->db, "prefs", R"({"theme":"light"})"));
  const auto got = b->synced();
  EXPECT_EQ(got.undecryptable, 1u);
  EXPECT_EQ(got.pushed, 1u);
  EXPECT_EQ(setting(*b, "prefs"), R"({"theme":"light"})");
}

}  // namespace
}  // namespace kelv::test::sync

namespace kelv::test::sync {
namespace {

template <class P>
bool eventually(P done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The background task with the manual clock: a first run 5 seconds after the
// start, then ten changes within one second give one run 3 seconds after the
// first change and one more 3 seconds after that run (the wake-ups left while
// it ran count as one), and nothing more until the 120-second period.
TEST_F(SyncDevicesTest, TenSavesWithinOneSecondGiveTwoRuns) {
  auto a = device();
  ASSERT_TRUE(a->run());  // the first pull of this device is behind us
  a->use_keyring();
  shim::ScopedManualClock clock;
  shim::CancelToken stop;
  auto task = shim::spawn([c = a->context(), stop]() { return ss::settings_sync_task(c, stop); });
  const auto base = service.pulls();
  auto waiting = [&] { return clock->pending() >= 1; };

  ASSERT_TRUE(eventually(waiting));
  clock->advance(std::chrono::seconds(4));
  EXPECT_EQ(service.pulls(), base);
  clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(eventually([&] { return service.pulls() == base + 1 && waiting(); }));

  // The first change wakes the task into its 3-second pause.
  auto paused = [&] { return clock->pending() == 1 && clock->next_due_in() <= std::chrono::seconds(3); };
  ss::request_settings_sync();
  ASSERT_TRUE(eventually(paused));
  for (int i = 1; i < 10; ++i) {
    clock->advance(std::chrono::milliseconds(100));
    ss::request_settings_sync();
  }
  clock->advance(std::chrono::milliseconds(2100));
  ASSERT_TRUE(eventually([&] { return service.pulls() == base + 2 && paused(); }));
  clock->advance(std::chrono::seconds(3));
  // The clock moves on only once the task waits for its period again: a
  // timer of the run itself can still be pending while it ends, and moving
  // the clock before the wait is armed would start the period later.
  auto period = [&] { return clock->pending() == 1 && clock->next_due_in() > std::chrono::seconds(100); };
  ASSERT_TRUE(eventually([&] { return service.pulls() == base + 3 && period(); }));
  clock->advance(std::chrono::seconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(service.pulls(), base + 3);
  clock->advance(std::chrono::seconds(20));
  ASSERT_TRUE(eventually([&] { return service.pulls() == base + 4; })) << "the 120-second period";

  stop.fire();
  EXPECT_TRUE(task.wait());
}

}  // namespace
}  // namespace kelv::test::sync
