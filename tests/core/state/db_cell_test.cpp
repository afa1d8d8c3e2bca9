/*
 * Checks the cell through which the thread opening the database hands it, or the reason it failed,
 * to those waiting for it. Publishing and recording a failure both end a wait, while busy and
 * progress reports only change the status. The tests cover the blocking wait with a second thread,
 * then the status left by sequences of calls, then how the startup screen turns a status into a
 * phase number and a percentage.
 */
#include <chrono>
#include <sqlite3.h>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "core/state/db_cell.h"

// The cell only carries pointers to the database; a stand-in type is enough.
namespace kelv::core::storage {
// Complete and not just declared, because make_shared has to build one.
class CacheDb {
 public:
  int marker = 0;
};
}  // namespace kelv::core::storage

namespace kelv::core::state {
namespace {

using namespace std::chrono_literals;
using storage::CacheDb;

TEST(DbCell, PublishedValueIsSeenByEveryReader) {
  auto cell = db_cell_new();
  EXPECT_EQ(cell->cache_db(), nullptr);
  auto db = std::make_shared<CacheDb>();
  EXPECT_TRUE(cell->publish(db));
  EXPECT_EQ(cell->cache_db(), db);
  // Called on the test's own thread, so it must come after publish: before it, the wait would
  // block.
  EXPECT_EQ(cell->wait_database_open().value(), db);
  EXPECT_EQ(cell->db_status_snapshot().phase, DbPhase::Ready);

  // A second publication keeps the first value.
  EXPECT_FALSE(cell->publish(std::make_shared<CacheDb>()));
  EXPECT_EQ(cell->cache_db(), db);
}

TEST(DbCell, WaiterRidesOutBusyPhasesAndGetsTheDatabase) {
  auto cell = db_cell_new();
  // The async policy is needed: a deferred task would not start until get(), and wait_for would
  // report deferred instead of timeout. The lambda holds its own shared_ptr to the cell.
  auto waiter = std::async(std::launch::async, [cell] { return cell->wait_database_open(); });
  for (int i = 0; i < 3; ++i) {
    cell->record_busy();
    EXPECT_EQ(cell->db_status_snapshot().phase, DbPhase::Busy);
    std::this_thread::sleep_for(5ms);
    // A zero wait only polls: timeout means that the waiter is still blocked after the busy
    // report.
    EXPECT_EQ(waiter.wait_for(0ms), std::future_status::timeout);
  }
  cell->report_open_progress(OpenProgress::of(0.5f));
  auto db = std::make_shared<CacheDb>();
  cell->publish(db);
  auto got = waiter.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, db);
}

TEST(DbCell, WaitersGetTheOpeningFailureAndSoDoLaterCalls) {
  auto cell = db_cell_new();
  auto waiter = std::async(std::launch::async, [cell] { return cell->wait_database_open(); });
  // Lets the waiter block first in the usual case. If it starts late it finds the recorded
  // failure, and the result is the same.
  std::this_thread::sleep_for(5ms);
  cell->record_open_failure(CoreError::database(DatabaseFailure(SQLITE_NOTADB, "file is not a database")));
  auto r = waiter.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "base indisponible : database: file is not a database");
  // The failure is kept: a call made after it returns an equal error instead of blocking.
  EXPECT_EQ(cell->wait_database_open().error(), r.error());
  EXPECT_EQ(cell->cache_db(), nullptr);
}

TEST(DbCell, StatusTransitions) {
  struct Case {
    std::function<void(DbCell&)> step;
    DbStatus expected;
  };
  // Builds the expected status from the defaults, so fields a case does not name are compared too.
  // This is how a stale value is caught: after 0.25 of progress, the Busy case expects no progress
  // at all.
  auto base = [](auto f) {
    DbStatus s;
    f(s);
    return s;
  };
  const Case cases[] = {
      {[](DbCell&) {}, DbStatus{}},
      {[](DbCell& c) { c.report_open_progress(OpenProgress::of(0.25f)); },
       base([](DbStatus& s) { s.phase = DbPhase::Updating; s.progress = 0.25f; })},
      {[](DbCell& c) {
         c.report_open_progress(OpenProgress::of(0.25f));
         c.report_open_progress(OpenProgress::finished());
       },
       base([](DbStatus& s) { s.phase = DbPhase::Ready; })},
      {[](DbCell& c) {
         c.report_open_progress(OpenProgress::of(0.25f));
         c.record_busy();
       },
       base([](DbStatus& s) { s.phase = DbPhase::Busy; })},
      {[](DbCell& c) {
         c.report_open_progress(OpenProgress::of(0.25f));
         // Keyring and secret store errors both raise keyring_failure; the database error further
         // down does not.
         c.record_open_failure(CoreError::keyring(KeyringFailure("verrouillé")));
       },
       base([](DbStatus& s) {
         s.phase = DbPhase::Failed;
         s.keyring_failure = true;
         s.open_error = "keyring: verrouillé";
       })},
      {[](DbCell& c) { c.record_open_failure(CoreError::secret_store("absent")); },
       base([](DbStatus& s) {
         s.phase = DbPhase::Failed;
         s.keyring_failure = true;
         s.open_error = "secret store: absent";
       })},
      {[](DbCell& c) { c.record_open_failure(CoreError::database(DatabaseFailure(SQLITE_BUSY, "database is locked"))); },
       base([](DbStatus& s) {
         s.phase = DbPhase::Failed;
         s.open_error = "database: database is locked";
       })},
      {[](DbCell& c) { c.record_spawn_failure("Resource temporarily unavailable"); },
       base([](DbStatus& s) {
         s.phase = DbPhase::Failed;
         // The spawn message is kept as given, with no kind put in front, unlike the errors above.
         s.open_error = "Resource temporarily unavailable";
       })},
      {[](DbCell& c) {
         c.publish(std::make_shared<CacheDb>());
         c.record_startup_finished(std::nullopt);
       },
       base([](DbStatus& s) {
         s.phase = DbPhase::Started;
         s.startup_done = true;
       })},
      {[](DbCell& c) {
         c.publish(std::make_shared<CacheDb>());
         // A startup error still leads to Started with startup_done set: it goes to startup_error,
         // and open_error stays empty because the opening itself succeeded.
         c.record_startup_finished("réindexation impossible");
       },
       base([](DbStatus& s) {
         s.phase = DbPhase::Started;
         s.startup_done = true;
         s.startup_error = "réindexation impossible";
       })},
  };
  int i = 0;
  for (const auto& c : cases) {
    DbCell cell;
    c.step(cell);
    EXPECT_EQ(cell.db_status_snapshot(), c.expected) << "case " << i;
    ++i;
  }
}

TEST(DbCell, StartupScreenPhaseAndPercent) {
  auto status = [](DbPhase p, std::optional<float> progress) {
    DbStatus s;
    s.phase = p;
    s.progress = progress;
    return s;
  };
  // Each row gives a status, its phase number and its percentage, -1 meaning none to show. 0.125
  // is 12.5 percent and rounds up to 13. NaN gives 0, and values too large for an int stop at its
  // limits, since converting them directly is undefined in C++.
  const std::tuple<DbStatus, int, int> cases[] = {
      {status(DbPhase::Updating, 0.5f), 1, 50},
      {status(DbPhase::Updating, 0.125f), 1, 13},
      {status(DbPhase::Updating, 0.0f), 1, 0},
      {status(DbPhase::Updating, 1.0f), 1, 100},
      {status(DbPhase::Updating, std::nullopt), 1, -1},
      {status(DbPhase::Updating, std::numeric_limits<float>::quiet_NaN()), 1, 0},
      {status(DbPhase::Updating, 1e30f), 1, std::numeric_limits<int>::max()},
      {status(DbPhase::Updating, -1e30f), 1, std::numeric_limits<int>::min()},
      {status(DbPhase::Ready, std::nullopt), 2, -1},
      {status(DbPhase::Busy, std::nullopt), 3, -1},
      {status(DbPhase::Opening, std::nullopt), 0, -1},
      {status(DbPhase::Started, std::nullopt), 0, -1},
      {status(DbPhase::Failed, std::nullopt), 0, -1},
  };
  for (const auto& [s, phase, percent] : cases) {
    auto [p, pc] = startup_screen_phase(s);
    EXPECT_EQ(p, phase);
    // In the failure message, -2 stands for a status without progress.
    EXPECT_EQ(pc, percent) << (s.progress ? *s.progress : -2.0f);
  }
}

}  // namespace
}  // namespace kelv::core::state
