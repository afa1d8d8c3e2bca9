// The start-up stopwatch's log lines and the periodic journal report, on a
// manual clock: time moves only when the test says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/storage/db/journal_report.h"
#include "core/storage/db/progress.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "core/storage/db/store_fixture.h"
#include "support/log_capture.h"

namespace kelv::test::store {
namespace {

using namespace core::storage;
using namespace std::chrono_literals;

TEST(StartupStopwatch, LapsAndTotal) {
  shim::ScopedManualClock clock;
  {
    LogCapture log("storage", spdlog::level::info);
    auto w = startup_stopwatch_start();
    clock->advance(5ms);
    startup_log_lap(w, "schéma");
    clock->advance(7ms);
    startup_log_lap(w, "fils");
    startup_log_total(w, "ouverture de la base");
    EXPECT_THAT(log.lines(), ::testing::ElementsAre("info démarrage : schéma en 5 ms", "info démarrage : fils en 7 ms",
                                                    "info démarrage : ouverture de la base en 12 ms au total"));
  }
  // Above info nothing is written, yet each lap still starts the next step.
  auto w = startup_stopwatch_start();
  {
    LogCapture quiet("storage", spdlog::level::warn);
    clock->advance(40ms);
    startup_log_lap(w, "schéma");
    EXPECT_TRUE(quiet.lines().empty());
  }
  LogCapture log("storage", spdlog::level::info);
  clock->advance(3ms);
  startup_log_lap(w, "fils");
  EXPECT_THAT(log.lines(), ::testing::ElementsAre("info démarrage : fils en 3 ms"));
}

TEST(JournalReport, LineRoundsTheLogSizeDown) {
  struct Case {
    std::uint64_t bytes;
    const char* want;
  };
  const Case cases[] = {
      {49152, "journal : 7/12 pages recopiées (occupée : 0), 48 Ko"},
      {1023, "journal : 7/12 pages recopiées (occupée : 0), 0 Ko"},
      {0, "journal : 7/12 pages recopiées (occupée : 0), 0 Ko"},
  };
  for (const auto& c : cases) EXPECT_EQ(wal_report_line(checkpoint_report({0, 12, 7}, c.bytes)), c.want) << c.bytes;
}

// The task sleeps a full period before its first report, reports at debug
// level, and skips a cycle quietly while no database is open.
TEST(JournalReport, TaskChecksPointsEveryPeriod) {
  shim::ScopedManualClock clock;
  TempDir dir;
  auto db = open_db(dir / "kelv-mails.sqlite");
  ASSERT_TRUE(db);
  {
    auto g = db->lock();
    ASSERT_TRUE(g->exec("CREATE TABLE t (x); INSERT INTO t VALUES (randomblob(20000));"));
  }
  LogCapture log("storage", spdlog::level::debug);
  // A slot of the test's own: the process-wide one starts its task once.
  std::weak_ptr<CacheDb> slot = db;
  auto task = shim::spawn([slot] { return wal_report_task([slot] { return slot.lock(); }); });
  auto wait_sleeping = [&] {
    for (int i = 0; i < 1000 && clock->pending() == 0; ++i) std::this_thread::sleep_for(10ms);
    return clock->pending() == 1;
  };
  ASSERT_TRUE(wait_sleeping());
  clock->advance(kJournalReportPeriod - 1s);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(log.lines().empty()) << "nothing before the first period ends";
  clock->advance(1s);
  EXPECT_TRUE(log.wait_for("pages recopiées")) << "the report of the first cycle";
  EXPECT_THAT(log.lines().back(), ::testing::StartsWith("debug journal : "));

  // The database goes: the next cycle says nothing and the task sleeps again.
  ASSERT_TRUE(wait_sleeping());
  db.reset();
  const auto before = log.lines().size();
  clock->advance(kJournalReportPeriod);
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(wait_sleeping());
  EXPECT_EQ(log.lines().size(), before);
  task.abort();
  EXPECT_FALSE(task.wait());
}

}  // namespace
}  // namespace kelv::test::store
