// The periodic journal report: every five minutes, a passive checkpoint of
// the open database's write-ahead log and one line in the program's log.
// The task finds the database through a process-wide slot that holds it
// weakly, so it survives the database being closed and opened anew.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

inline constexpr std::chrono::seconds kJournalReportPeriod{300};

// Points the journal report at `db` (held weakly); the first call also
// starts the report task through `start_task`. Later calls only replace
// the database the running task sees.
void journal_report_start(const std::shared_ptr<CacheDb>& db, const std::function<void()>& start_task);
// The same, starting wal_report_task on the background runtime.
void journal_report_start(const std::shared_ptr<CacheDb>& db);
// The database of the journal slot, while it is alive.
std::shared_ptr<CacheDb> journal_report_db();

// Runs until cancelled: wait a period (through the process clock), then
// checkpoint the database `find_db` gives (by default the slot's) on the
// blocking pool and log the outcome. No database: the cycle is skipped.
boost::asio::awaitable<void> wal_report_task(std::function<std::shared_ptr<CacheDb>()> find_db = journal_report_db);

// One cycle's outcome: the checkpoint's three columns and the size left in
// the "-wal" file (0 when there is none).
struct CheckpointReport {
  std::int64_t busy = 0;
  std::int64_t log_pages = 0;
  std::int64_t copied_pages = 0;
  std::uint64_t wal_bytes = 0;
};

CheckpointReport checkpoint_report(const CheckpointResult& r, std::uint64_t wal_bytes);

// "journal : {copied}/{log} pages recopiées (occupée : {busy}), {KiB} Ko".
std::string wal_report_line(const CheckpointReport& r);

}  // namespace kelv::core::storage
