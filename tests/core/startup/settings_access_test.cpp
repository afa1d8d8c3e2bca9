/*
 * Checks that the diagnostics consent lives in the cache database's settings, first through an
 * accessor built on an open database, then through the calls that take the whole AppState. Those
 * calls go through the app's database cell, so a read blocks until the cell holds a database or an
 * open failure. A separate in-memory flag follows the consent only when the write succeeds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "core/startup/diagnostics_state.h"
#include "core/startup/settings_access.h"
#include "core/storage/db/settings.h"
#include "support/temp_dir.h"

namespace kelv::test {
namespace {

using namespace core;
using namespace core::startup;

TEST(SettingsAccessTest, DiagnosticsConsentLivesInTheSettingsStore) {
  TempDir dir;
  auto db = storage::db_open(dir / "kelv-mails.sqlite",
                             "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", {}, {});
  ASSERT_TRUE(db);
  auto access = cache_settings_access(*db);
  EXPECT_EQ(diagnostics::diagnostics_setting_read(*access), diagnostics::Consent::NeverChosen);
  ASSERT_TRUE(diagnostics::diagnostics_setting_set(*access, true));
  EXPECT_EQ(*storage::kv_setting_get(**db, "diagnostics"), "on");
  // Written past the accessor, so the read that follows shows that it goes back to the store and
  // keeps no copy of the earlier "on".
  ASSERT_TRUE(storage::kv_setting_set(**db, "diagnostics", "off"));
  EXPECT_EQ(diagnostics::diagnostics_setting_read(*access), diagnostics::Consent::Off);
}

// The settings command's view of the consent: it waits while the database
// opens, answers from the setting, and fails with the opening's error.
TEST(SettingsAccessTest, DiagnosticsConsentWaitsForTheDatabase) {
  TempDir dir;
  state::AppState app(dir.path());
  // The flag belongs to no AppState, so an earlier test in the same process could have left it on.
  diagnostics::set_diagnostics_enabled(false);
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
    // Both triggers are needed to refuse the write whether it updates the existing row or inserts
    // one. The scope gives the lock back before the calls below use this database.
    auto g = (*db)->lock();
    ASSERT_TRUE(g->exec("CREATE TRIGGER refuse BEFORE UPDATE ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'non'); END;"
                        "CREATE TRIGGER refuse_new BEFORE INSERT ON kvpf_settings BEGIN SELECT RAISE(ABORT, 'non'); "
                        "END;"));
  }
  EXPECT_FALSE(diagnostics_setting_set(app, false));
  EXPECT_TRUE(diagnostics::diagnostics_enabled());
  EXPECT_EQ(*diagnostics_get(app), diagnostics::Consent::On);

  // A database that could not be opened: both fail with that error.
  state::AppState failed(dir.path() / "other");
  failed.db->record_open_failure(core::CoreError::message("disque absent"));
  auto e = diagnostics_get(failed);
  ASSERT_FALSE(e);
  EXPECT_THAT(e.error().text(), testing::HasSubstr("disque absent"));
  EXPECT_FALSE(diagnostics_setting_set(failed, false));
  // Still on from the first app: the refused false never reached the flag.
  EXPECT_TRUE(diagnostics::diagnostics_enabled());
}

}  // namespace
}  // namespace kelv::test
