/*
 * Exercises the small helpers used around startup, partly on databases in temporary directories
 * and partly on plain containers. The bounce scan tests insert jobs by hand and count how often
 * the callback runs. The consent tests follow one setting from the store to the flag in memory,
 * including a database that opens late, refuses a write or fails to open. That flag is shared by
 * the whole process, so the test that depends on it sets it first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "core/startup/core_utils.h"
#include "core/startup/diagnostics_state.h"
#include "core/startup/settings_access.h"
#include "core/storage/db/settings.h"
#include "support/temp_dir.h"

namespace kelv::test {
namespace {

using namespace core;
using namespace core::startup;

TEST(CoreUtilsTest, BounceScanOnlyForRecentJobsOfImapAccounts) {
  TempDir dir;
  auto db = storage::db_open(dir / "kelv-mails.sqlite",
                             "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  ASSERT_TRUE(db);
  const std::int64_t now = 2000000000;
  // The creation time is also bound as the update time, through the second use of ?3.
  auto job = [&](const std::string& id, const std::string& account, std::int64_t created) {
    auto g = (*db)->lock();
    auto st = g->prepare(
        "INSERT INTO newsletter_jobs (id, account_id, list_id, list_name, subject, body_text, status, created_at,"
        " updated_at) VALUES (?1, ?2, 'l', 'L', 's', 'b', 'done', ?3, ?3)");
    ASSERT_TRUE(st->bind_all(id, account, created));
    ASSERT_TRUE(st->run());
  };
  records::Account imap;
  imap.id = "a";
  int scans = 0;
  auto scan = [&] { ++scans; };

  job("old", "a", now - 1209600);  // exactly 14 days: too old
  EXPECT_FALSE(maybe_start_bounce_scan(**db, imap, 1, now, scan));
  // One second younger than the job above, and thus inside the 14 days of 1209600 seconds. The
  // limit itself does not count as recent.
  job("new", "a", now - 1209599);
  // The recent job is there, so only the 0 in the third argument holds the scan back; with 1 the
  // same call starts it.
  EXPECT_FALSE(maybe_start_bounce_scan(**db, imap, 0, now, scan));
  EXPECT_TRUE(maybe_start_bounce_scan(**db, imap, 1, now, scan));
  EXPECT_EQ(scans, 1);

  // Both copies keep the id "a" and so have the same recent job. They are refused for the protocol
  // in one case and for the Google sign-in in the other.
  records::Account pop = imap;
  pop.protocol = records::IncomingProtocol::Pop3;
  records::Account google = imap;
  google.authMethod = records::AuthMethod::Oauth;
  google.provider = "google";
  EXPECT_FALSE(maybe_start_bounce_scan(**db, pop, 1, now, scan));
  EXPECT_FALSE(maybe_start_bounce_scan(**db, google, 1, now, scan));

  // Twenty newer jobs of another account hide the account's own.
  for (int i = 0; i < 20; ++i) job("b" + std::to_string(i), "b", now - 10 + i);
  EXPECT_FALSE(maybe_start_bounce_scan(**db, imap, 1, now, scan));
  EXPECT_EQ(scans, 1);
}

// The codes are matched in any case: "EUR" and "Eur" become "euros", "chf" becomes "francs". Words
// that are no code, such as "euro", "EURO" or the space, are appended unchanged. Each call also
// empties the word, ready for the next one.
TEST(CoreUtilsTest, CurrencyWords) {
  std::string out;
  for (std::string w : {"EUR", " ", "Eur", " ", "euro", " ", "EURO", " ", "chf", " ", "Usd"}) {
    std::string word = w;
    currency_word(word, out);
    EXPECT_TRUE(word.empty());
  }
  EXPECT_EQ(out, "euros euros euro EURO francs dollars");
  // An empty word adds nothing to the output.
  std::string empty;
  currency_word(empty, out);
  EXPECT_EQ(out, "euros euros euro EURO francs dollars");
}

TEST(CoreUtilsTest, ThreadNodeIdsAndNumberingError) {
  std::unordered_map<std::string, std::uint32_t> map;
  std::vector<std::string> ids;
  std::vector<std::uint32_t> parents;
  // A new id gets the next free number and is entered as its own parent, so the parents read 0, 1.
  // Asking for "m1" again returns 0 and adds no entry, which keeps the three containers in step.
  EXPECT_EQ(thread_node_id(map, ids, parents, "m1"), 0u);
  EXPECT_EQ(thread_node_id(map, ids, parents, "m2"), 1u);
  EXPECT_EQ(thread_node_id(map, ids, parents, "m1"), 0u);
  EXPECT_THAT(ids, testing::ElementsAre("m1", "m2"));
  EXPECT_THAT(parents, testing::ElementsAre(0u, 1u));
  // The number selects the language of the message: 2 gives German and 7 French.
  EXPECT_EQ(local_numbering_exhausted(2).text(), "lokale Nummerierung erschöpft");
  EXPECT_EQ(local_numbering_exhausted(7).text(), "numérotation locale épuisée");
}

TEST(CoreUtilsTest, DiagnosticsConsentLivesInTheSettingsStore) {
  TempDir dir;
  auto db = storage::db_open(dir / "kelv-mails.sqlite",
                             "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  ASSERT_TRUE(db);
  auto access = cache_settings_access(*db);
  // With nothing stored the answer is NeverChosen, which is kept apart from an explicit Off.
  EXPECT_EQ(diagnostics::diagnostics_setting_read(*access), diagnostics::Consent::NeverChosen);
  ASSERT_TRUE(diagnostics::diagnostics_setting_set(*access, true));
  EXPECT_EQ(*storage::kv_setting_get(**db, "diagnostics"), "on");
  // Written past the access object on purpose: the next read must see the store's value and not a
  // remembered one.
  ASSERT_TRUE(storage::kv_setting_set(**db, "diagnostics", "off"));
  EXPECT_EQ(diagnostics::diagnostics_setting_read(*access), diagnostics::Consent::Off);
}

// The settings command's view of the consent: it waits while the database
// opens, answers from the setting, and fails with the opening's error.
TEST(CoreUtilsTest, DiagnosticsConsentWaitsForTheDatabase) {
  TempDir dir;
  state::AppState app(dir.path());
  diagnostics::set_diagnostics_enabled(false);
  // The async policy is needed to start the call on a thread of its own. A deferred one would not
  // run before get(), and the wait below would not report a timeout.
  auto pending = std::async(std::launch::async, [&] { return diagnostics_get(app); });
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "waits for the open";
  auto db = storage::db_open(app.db_path, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  ASSERT_TRUE(db);
  app.db->publish(*db);
  auto got = pending.get();
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, diagnostics::Consent::NeverChosen);

  ASSERT_TRUE(diagnostics_setting_set(app, true));
  EXPECT_TRUE(diagnostics::diagnostics_enabled());
  EXPECT_EQ(*diagnostics_get(app), diagnostics::Consent::On);
  // A store that refuses the write leaves the flag as it was.
  {
    // Both triggers are needed so that the write fails whether it updates the row or inserts one.
    // The block ends before the next call so that the lock is free again.
    auto g = (*db)->lock();
    ASSERT_TRUE(g->exec("CREATE TRIGGER refuse BEFORE UPDATE ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'non'); END;"
                        "CREATE TRIGGER refuse_new BEFORE INSERT ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'non'); "
                        "END;"));
  }
  // The flag follows the store: it changes only once the write has succeeded, so after this
  // failure both still say on.
  EXPECT_FALSE(diagnostics_setting_set(app, false));
  EXPECT_TRUE(diagnostics::diagnostics_enabled());
  EXPECT_EQ(*diagnostics_get(app), diagnostics::Consent::On);

  // A database that could not be opened: both fail with that error.
  state::AppState failed(dir.path() / "other");
  // With a recorded failure there is nothing left to wait for, so the calls return the error
  // instead of blocking.
  failed.db->record_open_failure(core::CoreError::message("disque absent"));
  auto e = diagnostics_get(failed);
  ASSERT_FALSE(e);
  EXPECT_THAT(e.error().text(), testing::HasSubstr("disque absent"));
  EXPECT_FALSE(diagnostics_setting_set(failed, false));
  EXPECT_TRUE(diagnostics::diagnostics_enabled());
}

}  // namespace
}  // namespace kelv::test
