// Keeping the full-text rows in step with the cached messages at start-up
// and after the index was emptied:
//  - every message with a cached body and no row gets one;
//  - when the rows were written by an older form of the row text
//    (`kSearchTextVersion`, kept in `kvpf_settings`), every row is written
//    again under its own row number, its vector and queue state untouched.
// Both walk the messages in batches of `kSearchBackfillBatch`, one
// IMMEDIATE transaction each, so the cache lock is never held for long and
// an interrupted rewrite goes on from its last batch at the next start (the
// row number reached is kept with the version). The database's index
// counter, when one is registered, follows the rewrite's progress.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// Raised whenever search_row_text changes what a row holds.
inline constexpr int kSearchTextVersion = 2;
inline constexpr std::int64_t kSearchBackfillBatch = 2000;

// Returns how many messages got a new row or a rewritten one, and wakes the
// indexer when a message was queued.
Result<std::uint64_t> search_index_backfill(CacheDb& db);

}  // namespace kelv::core::storage
