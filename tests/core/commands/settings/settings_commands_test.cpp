// The settings window's commands on a real cache: clearing keeps every
// local copy, the audit over the cache's own grouping, signatures and the
// provider names.
#include <gtest/gtest.h>

#include "core/commands/settings/audit_command.h"
#include "core/commands/settings/cache_commands.h"
#include "core/commands/settings/diagnostics_commands.h"
#include "core/commands/settings/prefs_commands.h"
#include "core/commands/settings/signature_commands.h"
#include "core/diagnostics/diagnostics.h"
#include "core/lang/ui_lang.h"
#include "core/storage/features/signatures.h"
#include "core/storage/features/features_fixture.h"
#include "core/commands/run_command.h"
#include "shim/runtime.h"

namespace kelv::core::commands::settings {
namespace {

using test::run;

// Runs the settings commands against a state that shares the fixture's own database, so rows
// seeded with sql() are what a command reads and count() sees what it wrote. Commands that take
// the state go through run(), while the preference commands get the database directly. Failures
// are provoked inside SQLite, by triggers that abort a write or by a value that cannot be read.
// Lambdas stand in for the synchronisation, so each test can tell whether a command woke it after
// a success and stayed quiet after a failure.
class SettingsCommands : public test::features::FeaturesTest {
 protected:
  void SetUp() override {
    FeaturesTest::SetUp();
    app_ = std::make_unique<state::AppState>(dir.path());
    app_->db->publish(db);
  }
  // Gives the query's value as text, so the same helper serves for row counts, subjects and stored
  // JSON; expected numbers are therefore written as strings.
  std::string count(const std::string& q) { return text_of(q); }
  std::unique_ptr<state::AppState> app_;
};

TEST_F(SettingsCommands, ClearingTheMessageCacheKeepsEveryLocalCopy) {
  add_account("pop", "pop@example.org");
  // The protocol decides which row survives: clearing messages drops the row of a1 and leaves this
  // account's, whose mail has no other copy to be fetched from again.
  sql("UPDATE accounts SET protocol = 'pop3' WHERE id = 'pop'");
  add({.account = "a1", .uid = 1, .subject = "imap"});
  add({.account = "pop", .uid = 1, .subject = "local"});
  sql("INSERT INTO image_cache (url_hash, url, mime, bytes, size, fetched_at) VALUES ('h', 'u', 'image/png', x'00', 1, 1)");
  struct Case {
    CacheClearMode mode;
    const char* messages;  // rows left
    const char* images;
  };
  // Mode 1 first: it leaves the messages for the next case.
  for (const Case c : {Case{CacheClearMode::Images, "2", "0"}, Case{CacheClearMode::Messages, "1", "0"}}) {
    auto cleared = run([&] { return clear_cache(*app_, c.mode); });
    ASSERT_TRUE(cleared) << cleared.error().text();
    EXPECT_EQ(count("SELECT COUNT(*) FROM emails_cache"), c.messages);
    EXPECT_EQ(count("SELECT COUNT(*) FROM image_cache"), c.images);
    // The figures returned are those left after the clearing.
    EXPECT_EQ(std::to_string(cleared->messages), c.messages);
    EXPECT_EQ(std::to_string(cleared->images), c.images);
    // The seeded image had a size of 1, so 0 shows that the sum is taken after the deletion.
    EXPECT_EQ(cleared->image_bytes, 0);
    EXPECT_GT(cleared->database_bytes, 0u);
  }
  EXPECT_EQ(count("SELECT subject FROM emails_cache"), "local");
  // Numbers outside the known modes, above or below, fall back to clearing both.
  EXPECT_EQ(cache_clear_mode(7), CacheClearMode::Both);
  EXPECT_EQ(cache_clear_mode(-1), CacheClearMode::Both);
  EXPECT_EQ(cache_clear_mode(1), CacheClearMode::Images);
}

TEST_F(SettingsCommands, AuditWithTheCacheGroupingIsStableAndStopsOnAFailure) {
  add({.uid = 1, .message_id = "<root@x>", .subject = "Plans", .received_at = 100});
  add({.uid = 2, .message_id = "<reply@x>", .subject = "Re: Plans", .received_at = 200});
  sql("UPDATE emails_cache SET in_reply_to = '<root@x>' WHERE uid = 2");
  add({.uid = 3, .message_id = "<other@x>", .subject = "Lu : Plans", .received_at = 300});
  // Runs after the last add so that it covers every row: the ids become stored-1, stored-2 and
  // stored-3, which makes three stored conversations although the reply names the root.
  sql("UPDATE emails_cache SET thread_id = 'stored-' || uid");

  // The same account id appears twice with different addresses: both rows audit the same messages
  // and differ only in the provider label, which comes from the address.
  const std::vector<std::pair<std::string, std::string>> accounts{{"a1", "me@gmail.com"}, {"a1", "me@example.org"}};
  auto first = run([&] { return audit_conversations(*app_, accounts); });
  auto second = run([&] { return audit_conversations(*app_, accounts); });
  ASSERT_EQ(first.rows.size(), 2u);
  EXPECT_FALSE(first.stopped);
  EXPECT_EQ(first.rows[0].provider, "Gmail");
  EXPECT_EQ(first.rows[1].provider, "IMAP");
  EXPECT_EQ(first.rows[0].audit, second.rows[0].audit) << "the same rows give the same report";
  const auto& report = first.rows[0].audit.at("report");
  EXPECT_EQ(report.at("messages"), 3);
  EXPECT_EQ(report.at("conversations"), 3) << "stored apart";
  EXPECT_EQ(report.at("receiptLike"), 1);
  // The split reply may be counted under either figure, so only their sum is held to at least one.
  EXPECT_GE(report.at("notResplit").get<int>() + report.at("stale").get<int>(), 1)
      << "the reply the cache groups with its root was stored apart";

  // An account whose rows cannot be read stops the audit there.
  sql("UPDATE emails_cache SET received_at = 'not a number' WHERE uid = 3");
  // Both entries read a1, so the first one already meets the unreadable date: the audit ends with
  // the stopped flag set and no row at all.
  auto stopped = run([&] { return audit_conversations(*app_, {{"a1", "me@yahoo.fr"}, {"a1", "x@icloud.com"}}); });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.rows.empty());
}

TEST(ProviderLabel, FirstMatchWins) {
  const struct {
    const char* address;
    const char* label;
  } cases[] = {
      {"Me@GoogleMail.com", "Gmail"},  {"a@outlook.fr", "Outlook"}, {"a@hotmail.com", "Outlook"},
      {"a@live.com", "Outlook"},       {"a@icloud.com", "iCloud"},  {"a@me.com", "iCloud"},
      {"a@mac.com", "iCloud"},         {"a@yahoo.co.uk", "Yahoo"},  {"gmail.fan@yahoo.com", "Gmail"},
      {"a@example.org", "IMAP"},       {"", "IMAP"},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_label(c.address), c.label) << c.address;
}

TEST_F(SettingsCommands, DeletingASignatureWakesTheSynchronisationOnlyOnSuccess) {
  records::Signature s;
  s.id = "sig1";
  s.accountId = "a1";
  s.name = "Work";
  s.body = "Regards";
  ASSERT_TRUE(storage::signature_save(*db, s));
  int syncs = 0;
  std::vector<std::string> reloads;
  // The first hook counts wake-ups, the second records which account's signatures are to be
  // reloaded.
  SignatureHooks hooks{[&] { ++syncs; }, [&](const std::string& id) { reloads.push_back(id); }};
  ASSERT_TRUE(run([&] { return delete_signature(*app_, "sig1", "a1", hooks); }));
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(reloads, std::vector<std::string>{"a1"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM signatures"), "0");

  // A TEMP trigger belongs to one connection, so it takes effect because the command deletes
  // through the connection the test uses. It refuses deletions only, which lets the save below put
  // the signature back.
  sql("CREATE TEMP TRIGGER refuse BEFORE DELETE ON signatures BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_TRUE(storage::signature_save(*db, s));
  EXPECT_FALSE(run([&] { return delete_signature(*app_, "sig1", "a1", hooks); }));
  // Still the one wake-up of the first deletion.
  EXPECT_EQ(syncs, 1);
}

// Anything but an object is refused in the interface language, before the
// store is touched and without waking the synchronisation.
TEST_F(SettingsCommands, SavingPreferencesRefusesWhatIsNotAnObject) {
  // A known stored value, so that the end of the test can show that no refusal changed it.
  sql("INSERT INTO kvpf_settings (key, value) VALUES ('prefs', '{\"linkConfirm\":false}')");
  // The interface language is shared by the whole process, so it is put back after the loop for
  // the tests that follow.
  const auto lang = lang::ui_lang();
  struct Language {
    std::uint8_t lang;
    const char* text;
  };
  int syncs = 0;
  for (const auto& l : {Language{0, "réglages : objet attendu"}, Language{1, "settings: object expected"},
                        Language{2, "Einstellungen: Objekt erwartet"}}) {
    lang::set_ui_lang(l.lang);
    // The string "{}" is a JSON string and is not parsed into an object; an array is refused even
    // when it holds one.
    for (const auto& value : {nlohmann::json::array({nlohmann::json::object()}), nlohmann::json("{}"),
                              nlohmann::json(3), nlohmann::json(nullptr), nlohmann::json(true)}) {
      auto saved = save_prefs_command(*db, value, nlohmann::json::object(), [&] { ++syncs; });
      ASSERT_FALSE(saved) << value.dump();
      EXPECT_EQ(saved.error().kind, ErrorKind::Invalid) << value.dump();
      EXPECT_EQ(saved.error().detail(), l.text) << value.dump();
    }
  }
  lang::set_ui_lang(lang);
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(count("SELECT value FROM kvpf_settings WHERE key = 'prefs'"), "{\"linkConfirm\":false}");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kvpf_settings WHERE key = 'prefs_local'"), "0");
}

// The whole object replaces the stored one, device-only entries stay on
// this device, and the synchronisation is woken once the write succeeded.
TEST_F(SettingsCommands, SavingPreferencesStoresTheWholeObjectThenWakesTheSynchronisation) {
  // a.org is already in the synchronised list here, which decides where it goes in the save below.
  sql("INSERT INTO kvpf_settings (key, value) VALUES ('prefs', '{\"linkConfirm\":false,\"trustedDomains\":[\"a.org\"]}')");
  int syncs = 0;
  const auto wake = [&] { ++syncs; };
  const nlohmann::json prefs = {{"darkMail", "asis"}, {"trustedDomains", {"a.org", "here.org"}}};
  // Both domains are named as device-only, but only here.org moves to prefs_local: a.org was in
  // the stored prefs already and stays there.
  ASSERT_TRUE(save_prefs_command(*db, prefs, {{"trustedDomains", {"here.org", "a.org"}}}, wake));
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(count("SELECT value FROM kvpf_settings WHERE key = 'prefs'"),
            "{\"darkMail\":\"asis\",\"trustedDomains\":[\"a.org\"]}")
      << "linkConfirm is gone; a.org was synchronised before and stays so";
  // All three device-only lists are written, the empty ones too.
  EXPECT_EQ(count("SELECT value FROM kvpf_settings WHERE key = 'prefs_local'"),
            "{\"blockedSenders\":[],\"mutedThreads\":[],\"trustedDomains\":[\"here.org\"]}");
  auto loaded = load_prefs_command(*db);
  ASSERT_TRUE(loaded && *loaded);
  // Loading joins the two stored parts again: a.org from prefs and here.org from prefs_local give
  // back the list that was saved.
  EXPECT_EQ(**loaded, prefs);

  // Device-only entries named by anything but an object: none.
  ASSERT_TRUE(save_prefs_command(*db, {{"trustedDomains", {"b.org"}}}, nlohmann::json::array({"b.org"}), wake));
  EXPECT_EQ(syncs, 2);
  // The array did name b.org, yet it stays in the synchronised part because the names are not in
  // an object.
  EXPECT_EQ(count("SELECT value FROM kvpf_settings WHERE key = 'prefs'"), "{\"trustedDomains\":[\"b.org\"]}");

  // A failed write is returned as the store gave it, and wakes nothing.
  sql("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The prefs row exists by now, so the save has to update it and meets the trigger.
  auto refused = save_prefs_command(*db, {{"trustedDomains", {"c.org"}}}, nullptr, wake);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Database) << refused.error().text();
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(count("SELECT value FROM kvpf_settings WHERE key = 'prefs'"), "{\"trustedDomains\":[\"b.org\"]}");
}

TEST_F(SettingsCommands, DiagnosticsConsentHasThreeStatesAndAFailedStoreKeepsTheFlag) {
  // The flag belongs to the process and may be left over from another test; it starts from a known
  // value.
  diagnostics::set_diagnostics_enabled(false);
  auto never = run([&] { return get_diagnostics(*app_); });
  ASSERT_TRUE(never);
  // With no stored choice the answer is NeverChosen, not Off, even though the flag is false.
  EXPECT_EQ(*never, diagnostics::Consent::NeverChosen);
  // Off comes last, so the flag is false when the refused attempt to switch it on begins.
  for (const bool on : {true, false}) {
    ASSERT_TRUE(run([&] { return set_diagnostics(*app_, on); }));
    EXPECT_EQ(diagnostics::diagnostics_enabled(), on);
    EXPECT_EQ(*run([&] { return get_diagnostics(*app_); }), on ? diagnostics::Consent::On : diagnostics::Consent::Off);
  }
  sql("CREATE TEMP TRIGGER refuse_settings BEFORE UPDATE ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Both ways of writing the setting are blocked, so the test does not depend on whether the store
  // inserts or updates.
  sql("CREATE TEMP TRIGGER refuse_settings_insert BEFORE INSERT ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(run([&] { return set_diagnostics(*app_, true); }));
  EXPECT_FALSE(diagnostics::diagnostics_enabled()) << "the flag follows only a stored choice";
}

}  // namespace
}  // namespace kelv::core::commands::settings
