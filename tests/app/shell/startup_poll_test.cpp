// The start-up view follows the database cell: phases and percent while it
// opens, the failure once, the ready state once.
#include "shim/clock.h"

#include <gtest/gtest.h>

#include "app/shell/startup_poll.h"
#include "base/error.h"
#include "shell_fixture.h"
#include "test_database.h"

#include <chrono>
#include <filesystem>
#include <stdlib.h>
#include <vector>

namespace kelv::test::shell {
namespace {

using core::state::OpenProgress;

TEST(StartupPollTest, TheViewFollowsTheOpeningUntilReady) {
  auto w = new_main_window();
  // The texts compared below are the English ones, so the language is chosen before the first
  // status is applied. A cell nobody has reported to yet already gives a text, which is checked
  // first.
  w->set_language(1);
  auto cell = core::state::db_cell_new();
  core::state::DbStatus status = cell->db_status_snapshot();
  app::shell::apply_startup_status(*w, status);
  EXPECT_EQ(w->property_value("startup_status_text").toString(), QStringLiteral("Preparing your mailbox…"));

  cell->report_open_progress(OpenProgress::of(0.4257f));
  app::shell::apply_startup_status(*w, cell->db_status_snapshot());
  EXPECT_EQ(w->property_value("startup_phase").toInt(), 1);
  // The share is turned into percent and rounded to the nearest whole number: 0.4257 is 42.57
  // percent, shown as 43, where cutting off the decimals would give 42. The same 43 goes into the
  // status text.
  EXPECT_EQ(w->property_value("startup_progress").toInt(), 43);
  EXPECT_EQ(w->property_value("startup_status_text").toString(), QStringLiteral("Updating the database (43 %)"));

  // Busy replaces the opening phase that was reported before it. The percent goes back to -1, so
  // the 43 of the previous step does not linger under a phase that has no progress to show.
  cell->record_busy();
  app::shell::apply_startup_status(*w, cell->db_status_snapshot());
  EXPECT_EQ(w->property_value("startup_phase").toInt(), 3);
  EXPECT_EQ(w->property_value("startup_progress").toInt(), -1);

  cell->record_startup_finished(std::nullopt);
  app::shell::apply_startup_status(*w, cell->db_status_snapshot());
  EXPECT_TRUE(w->get_database_ready());
  EXPECT_EQ(loaded(w->window(), "startup_slot"), nullptr);
}

// The end of the start-up is looked at before an opening error: a status
// that carries both is the end, not a failure.
TEST(StartupPollTest, TheStartUpsEndComesBeforeAnOpeningError) {
  auto w = new_main_window();
  auto cell = core::state::db_cell_new();
  cell->record_open_failure(core::CoreError::message("disque plein"));
  cell->record_startup_finished(std::nullopt);
  // Nothing is applied between the two records, so the view meets both in a single snapshot and
  // the order of its own checks decides the outcome.
  app::shell::apply_startup_status(*w, cell->db_status_snapshot());
  EXPECT_TRUE(w->get_database_ready());
  EXPECT_FALSE(w->property_value("startup_failed").toBool());
}

TEST(StartupPollTest, APollingTaskPostsUntilTheFailure) {
  // This is the window shared by the whole process, not a new one. Flags left by an earlier test
  // could satisfy the waits below too early, so both are reset before the poll starts.
  auto& w = process_main_window();
  w.set_language(1);
  w.set_startup_failed(false);
  w.set_database_ready(false);
  auto cell = core::state::db_cell_new();
  cell->record_busy();
  app::shell::startup_poll_task(cell);
  // The failure is recorded only after the busy phase has reached the window. Without this wait
  // the first look could already find the failure, and the test would not show that intermediate
  // states are posted.
  EXPECT_TRUE(wait_until([&] { return w.property_value("startup_phase").toInt() == 3; }));
  // The kind of error matters: a keyring error also raises the key-unreadable flag and picks its
  // own status text. The message is searched for inside the shown error, which may hold more words
  // around it.
  cell->record_open_failure(core::CoreError::keyring(core::KeyringFailure("the keyring is locked")));
  EXPECT_TRUE(wait_until([&] { return w.property_value("startup_failed").toBool(); }));
  EXPECT_TRUE(w.property_value("startup_key_unreadable").toBool());
  EXPECT_NE(w.property_value("startup_error").toString().indexOf(QStringLiteral("the keyring is locked")), -1);
  EXPECT_NE(w.property_value("startup_status_text").toString().indexOf(QStringLiteral("Key unreadable")), -1);
}

}  // namespace
}  // namespace kelv::test::shell

namespace kelv::test::shell {
namespace {

TEST(StartupPollTest, TheStoresRealOpeningReachesTheWindow) {
  auto& w = process_main_window();
  w.set_database_ready(false);
  w.set_startup_failed(false);
  // mkdtemp replaces the six X in place, so the template has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/kelv-poll-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  auto cell = core::state::db_cell_new();
  app::shell::startup_poll_task(cell);
  open_test_database(std::string(dir) + "/kelv-mails.sqlite", cell, /*key_fails=*/false);
  EXPECT_TRUE(wait_until([&] { return w.get_database_ready(); }, 20000));
  EXPECT_FALSE(w.property_value("startup_failed").toBool());

  // The first opening left the ready flag true. It is cleared here so that the last check on it
  // speaks about the failing opening alone, which also gets a cell of its own.
  w.set_database_ready(false);
  auto failing = core::state::db_cell_new();
  app::shell::startup_poll_task(failing);
  open_test_database(std::string(dir) + "/other.sqlite", failing, /*key_fails=*/true);
  EXPECT_TRUE(wait_until([&] { return w.property_value("startup_failed").toBool(); }, 20000));
  EXPECT_TRUE(w.property_value("startup_key_unreadable").toBool());
  EXPECT_FALSE(w.get_database_ready());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelv::test::shell

namespace kelv::test::shell {
namespace {

// The poll looks every 200 ms and stops at the start-up's end.
TEST(StartupPollTest, PollsEvery200MsUntilTheStartUpIsOver) {
  // Time moves only through advance() from here on. The manual clock is in place before the poll
  // starts, so the poll's sleeps are registered on it.
  shim::ScopedManualClock clock;
  auto& w = process_main_window();
  w.set_database_ready(false);
  w.set_startup_failed(false);
  auto cell = core::state::db_cell_new();
  cell->record_busy();
  app::shell::startup_poll_task(cell);
  std::vector<long long> waits;
  for (int i = 0; i < 4; ++i) {
    // The poll reaches its sleep in its own time, so the next due time is read only once exactly
    // one sleeper is registered. The assertion ends the test if none appears.
    ASSERT_TRUE(wait_until([&] { return clock->pending() == 1; })) << i;
    const auto due = clock->next_due_in();
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(due).count());
    clock->advance(due);
  }
  // Busy is not an end, so the poll goes back to sleep after each look: four rounds of 200 ms, 800
  // ms of manual time in all.
  EXPECT_EQ(waits, (std::vector<long long>{200, 200, 200, 200}));
  cell->record_startup_finished(std::nullopt);
  // The poll may already be asleep again: its next look sees the end.
  EXPECT_TRUE(wait_until([&] {
    // wait_until may evaluate this more than once, and each evaluation that finds a sleeper moves
    // the clock to its due time.
    if (clock->pending() == 1) clock->advance(clock->next_due_in());
    // Ready alone would not be enough: no sleeper left shows that the poll has ended and has not
    // gone to sleep once more.
    return w.get_database_ready() && clock->pending() == 0;
  }));
}

}  // namespace
}  // namespace kelv::test::shell
