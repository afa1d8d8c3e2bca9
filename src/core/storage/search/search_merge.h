// The merges of the full-text index, run apart from the writes that make
// its segments.
//
// Every write transaction of `emails_fts` leaves its new entries as one new
// segment, and the writes merge none of them (schema.h): a download of
// 100,000 messages leaves about a hundred, which every search reads. These
// steps bring them down to a few: the offline download runs them to the
// end before it reports done (offline_download.cpp), and the embedding
// indexer runs them on its idle turn once no mail has been stored for a
// while (indexer.h).
// Until then a search reads more segments, finds the same rows and ranks
// them the same (a row's entries are in exactly one segment, deleted rows
// are tombstoned in all), only a little more slowly.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// The index pages one step writes at most: a few tens of milliseconds of
// work under the cache lock, so that a reader waits no longer for a step
// than for a batch of mail.
inline constexpr std::int64_t kSearchMergeStepPages = 256;

// One step of merge work in its own transaction, with the connection's log
// synced as for a batch of cached mail (the merge rewrites entries the
// table already holds; one lost to a power cut is merged again). True when
// it merged something (more may be left), false when nothing was left to
// merge. Whoever is already waiting for the cache lock goes first.
Result<bool> search_merge_step(CacheDb& db, std::int64_t pages = kSearchMergeStepPages);

// The time one step of SearchMergeSteps aims to hold the cache lock: about
// what one write of a large folder's download holds it (80 to 130 ms for
// its writes of up to a thousand messages), so that a write from the window
// waits no longer for a step of the merge than for a write of the fetch.
inline constexpr std::chrono::milliseconds kSearchMergeStepTime{100};

// Merge steps sized by time rather than by a fixed number of pages. Each
// step of the table's merge also rereads and rewrites the first page left
// of every segment it takes in (all the segments of a level, about 600
// after a download of 238 folders): at 256 pages a step, that fixed part
// was most of each step's work. Each step's page budget follows the time
// the last one held the lock, towards `target`, starting from
// kSearchMergeStepPages.
class SearchMergeSteps {
 public:
  explicit SearchMergeSteps(std::chrono::milliseconds target = kSearchMergeStepTime) : target_(target) {}
  // As search_merge_step, with this step's budget.
  Result<bool> step(CacheDb& db);
  // The budget of the next step.
  std::int64_t pages() const { return pages_; }

 private:
  std::chrono::milliseconds target_;
  std::int64_t pages_ = kSearchMergeStepPages;
};

// The segments the index holds now (each has at least one entry in the
// table's `_idx` shadow table).
Result<std::int64_t> search_segment_count(Connection& c);

}  // namespace kelv::core::storage
