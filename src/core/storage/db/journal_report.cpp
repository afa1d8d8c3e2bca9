#include "core/storage/db/journal_report.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::storage {
namespace {

std::mutex g_journal_mutex;
std::weak_ptr<CacheDb> g_journal_db;
std::atomic<bool> g_journal_task_started{false};

struct CycleOutcome {
  Result<CheckpointResult> checkpoint;
  std::uint64_t wal_bytes = 0;
};

}  // namespace

void journal_report_start(const std::shared_ptr<CacheDb>& db, const std::function<void()>& start_task) {
  {
    std::lock_guard l(g_journal_mutex);
    g_journal_db = db;
  }
  if (!g_journal_task_started.exchange(true) && start_task) start_task();
}

void journal_report_start(const std::shared_ptr<CacheDb>& db) {
  journal_report_start(db, [] { shim::spawn_detached([] { return wal_report_task(); }); });
}

std::shared_ptr<CacheDb> journal_report_db() {
  std::lock_guard l(g_journal_mutex);
  return g_journal_db.lock();
}

CheckpointReport checkpoint_report(const CheckpointResult& r, std::uint64_t wal_bytes) {
  return CheckpointReport{r.busy, r.log_frames, r.checkpointed, wal_bytes};
}

std::string wal_report_line(const CheckpointReport& r) {
  return fmt::format("journal : {}/{} pages recopiées (occupée : {}), {} Ko", r.copied_pages, r.log_pages, r.busy,
                     r.wal_bytes / 1024);
}

boost::asio::awaitable<void> wal_report_task(std::function<std::shared_ptr<CacheDb>()> find_db) {
  auto log = kelv::log::get("storage");
  for (;;) {
    co_await shim::clock().sleep_for(kJournalReportPeriod);
    // The strong reference lives for this cycle only.
    auto db = find_db();
    if (!db) continue;
    // The job lets go of the database when it returns, not when the pool
    // gets round to destroying its closure: a database closed meanwhile
    // must not be found again by the next cycle.
    auto job = shim::spawn_blocking([db]() mutable {
      const std::shared_ptr<CacheDb> held = std::move(db);
      CycleOutcome out{db_wal_checkpoint(*held, false), 0};
      out.wal_bytes = db_wal_size(*held);
      return out;
    });
    db.reset();
    auto outcome = co_await job.join();
    if (!outcome) continue;  // the job itself failed: nothing to say
    if (!outcome->checkpoint) {
      log->warn("journal non ramené : {}", outcome->checkpoint.error().text());
      continue;
    }
    log->debug("{}", wal_report_line(checkpoint_report(*outcome->checkpoint, outcome->wal_bytes)));
  }
}

}  // namespace kelv::core::storage
