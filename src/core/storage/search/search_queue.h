// Upkeep of the search index: emptying and rebuilding it, handing the
// embedding indexer the messages still waiting for a vector (oldest queued
// first), and storing one message's vector.
//
// A message is "queued" while its `emails_search_meta` row has `indexed_at`
// NULL; `search_vector_store` marks it indexed. A re-indexed message keeps
// its old vector in `emails_vec` until the indexer replaces it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// Width of the search vectors: 256 floats, stored as 1024 little-endian bytes.
inline constexpr std::size_t kSearchVectorWidth = 256;
// How many pending messages the indexer asks for at a time.
inline constexpr std::uint64_t kSearchPendingBatch = 16;

struct PendingIndexItem {
  std::string cache_id;
  std::optional<std::string> subject;
  // The plain-text body, else the index text of the HTML body (absent when
  // that text is empty), else absent.
  std::optional<std::string> body;
  std::string from_text;
  bool operator==(const PendingIndexItem&) const = default;
};

// The index backfill of the message store: indexes every message with a
// cached body and no index row, queues it and wakes the indexer; gives the
// number of messages indexed.
using SearchBackfill = std::function<Result<std::int64_t>(CacheDb&)>;

// Empties the full-text, vector and link tables (one batch, no transaction:
// a failure may leave some of them emptied and skips the backfill), then
// runs `backfill` outside the lock and returns its count.
Result<std::int64_t> search_index_reset(CacheDb& db, const SearchBackfill& backfill);

// At most `max` messages waiting for a vector, the oldest queued first.
// A row that cannot be read fails the whole call.
Result<std::vector<PendingIndexItem>> search_pending_batch(CacheDb& db, std::uint64_t max);

// Stores the vector of one message (replacing any earlier one) and marks it
// indexed, all or nothing in one IMMEDIATE transaction. A message without an
// index row fails with the no-row error and changes nothing; so does a
// vector the table refuses (it takes exactly 256 floats).
Result<void> search_vector_store(CacheDb& db, std::string_view cache_id, std::string_view embedding);

// Stores the vectors of several messages (cache id, vector bytes) and marks
// them indexed, all or nothing in one IMMEDIATE transaction: any message
// that `search_vector_store` would refuse fails the whole call.
Result<void> search_vectors_store(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& vectors);

// Takes a message that failed every attempt out of the queue without a
// vector (`indexed_at` 0); storing the message again queues it anew.
Result<void> search_vector_set_aside(CacheDb& db, std::string_view cache_id);

// The walk that gives an existing cache every vector its messages lack: a
// message marked indexed whose `emails_vec` row is missing (a cache whose
// vector table was emptied or made again, or whose vectors were dropped) is
// queued again for the indexer. Each step walks the next
// kSearchVectorCheckBatch index rows in row-number order in one IMMEDIATE
// transaction and keeps the row number it reached in `kvpf_settings`
// (kSearchVectorCheckKey), so an interrupted walk goes on where it stopped
// at the next start; once it reaches the end the key says "done" and later
// steps do nothing. A message set aside after failed attempts stays aside.
// True while rows remain to be walked.
inline constexpr std::int64_t kSearchVectorCheckBatch = 2000;
inline constexpr std::string_view kSearchVectorCheckKey = "search_vectors_checked";
Result<bool> search_vector_backfill_step(CacheDb& db, std::int64_t batch = kSearchVectorCheckBatch);

// The vector table's index (core/storage/db/vec0.h) for the vectors stored
// before it, or for blocks where many vectors were written since it was
// built: each step gives the table its index tables when it has none and
// builds the index of at most `blocks` closed blocks of 4,096 vectors
// (about 4 MB read, 1 MB written each) in one IMMEDIATE transaction. Until
// then a search reads a block without its index whole, as every search did
// before the index, and measures exactly each vector written since. True
// while blocks remain.
inline constexpr std::int64_t kSearchVectorIndexBlocks = 2;
Result<bool> search_vector_index_step(CacheDb& db, std::int64_t blocks = kSearchVectorIndexBlocks);

}  // namespace kelv::core::storage
