// The merges of the full-text index, run apart from the writes that make
// its segments.
//
// Every write transaction of `emails_fts` leaves its new entries as one new
// segment, and the writes merge none of them (schema.h). These steps bring
// them down to a few. The table's merge takes every segment of one level
// (the level with the most, once it holds at least the table's `usermerge`,
// 4) into one segment of the next: merged as they come, the segments stay
// in size tiers, each entry rewritten once per level (a handful of levels
// at a million messages). Merged only at the end, a level holds every
// write's segment, and each step of the one merge that takes them in
// rereads the first page left of all of them: the work per step grew with
// the mailbox, and the whole merge faster than it (16 s at 300,000
// messages, 334 s at 1,000,000). So the offline download merges behind its
// writes (SearchMergePacer), which leaves its end a few small segments to
// merge; the embedding indexer runs the same steps on its idle turn once no
// mail has been stored for a while (indexer.h).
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

// The merge work a run of writes owes, done behind them on the writer's
// thread: each write that stored `messages` whole messages adds
// kSearchMergePagesPerMessage pages per message to what is owed, and steps
// (sized by time, as SearchMergeSteps) pay it until nothing is owed or
// nothing is left to merge (what is left over is not carried: the segments
// the next write makes are paid by that write). A level's merge is thus
// spread over the writes that filled the level, and the levels never hold
// more than the table lets them before a merge is due. Not thread-safe: one
// writer thread uses it.
inline constexpr std::int64_t kSearchMergePagesPerMessage = 8;

class SearchMergePacer {
 public:
  explicit SearchMergePacer(std::chrono::milliseconds target = kSearchMergeStepTime) : steps_(target) {}
  // A write stored `messages` whole messages.
  void owe(std::size_t messages);
  // One step, when something is owed; true while more is owed.
  Result<bool> step(CacheDb& db);
  // owe, then steps until nothing is owed; the number of steps.
  Result<std::size_t> after_write(CacheDb& db, std::size_t messages);
  // The pages owed now (none once a run of steps found nothing to merge).
  std::int64_t owed() const { return owed_; }

 private:
  SearchMergeSteps steps_;
  std::int64_t owed_ = 0;
};

// The segments the index holds now (each has at least one entry in the
// table's `_idx` shadow table).
Result<std::int64_t> search_segment_count(Connection& c);

}  // namespace kelv::core::storage
