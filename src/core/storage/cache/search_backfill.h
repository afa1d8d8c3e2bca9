// Keeping the full-text rows in step with the cached messages:
//  - `search_index_backfill` (start-up, and after the index was emptied)
//    gives every message with a cached body and no row one;
//  - `search_rewrite_step` (the indexer's background task, one step at a
//    time) writes again, under their own row numbers and with their vectors
//    and queue state untouched, the rows written by an older form of the
//    row text (`kSearchTextVersion`, kept in `kvpf_settings` with the row
//    number the rewrite reached, so an interrupted rewrite goes on where it
//    stopped at the next start).
// Each batch is one IMMEDIATE transaction, so the cache lock is never held
// for long. The database's index counter, when one is registered, follows
// the rewrite's progress.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// Raised whenever search_row_text changes what a row holds.
inline constexpr int kSearchTextVersion = 4;
inline constexpr std::int64_t kSearchBackfillBatch = 2000;
inline constexpr std::int64_t kSearchRewriteBatch = 500;

// Returns how many messages got a row, and wakes the indexer when one did.
// A cache that has no row yet is marked as holding the current text.
Result<std::uint64_t> search_index_backfill(CacheDb& db);

// Rewrites the next batch of rows of an older text; true while more remain.
Result<bool> search_rewrite_step(CacheDb& db);

}  // namespace kelv::core::storage
