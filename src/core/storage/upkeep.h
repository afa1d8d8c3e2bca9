// Small services around the open database: the readable-key test, the
// figures of the storage settings page, the sender text of the search index
// and the slot through which the journal report task finds the database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/storage/cache_db.h"

namespace kelv::core::storage {

// True when "PRAGMA user_version" runs and gives a row.
bool db_is_readable(Connection& c);

// Both present: "a b"; one present: a copy of it; none: "".
std::string join_with_space(const std::optional<std::string>& a, const std::optional<std::string>& b);

struct StorageFigures {
  std::int64_t messages = 0;
  std::int64_t bodies = 0;
  std::int64_t images = 0;
  std::int64_t image_bytes = 0;
};
Result<StorageFigures> storage_figures(CacheDb& db);

// Points the journal report at `db` (held weakly); the first call also
// starts the report task through `start_task`. Later calls only replace
// the database the running task sees.
void journal_report_start(const std::shared_ptr<CacheDb>& db, const std::function<void()>& start_task);
// The database of the journal slot, while it is alive.
std::shared_ptr<CacheDb> journal_report_db();

}  // namespace kelv::core::storage
