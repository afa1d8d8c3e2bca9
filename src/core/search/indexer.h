// The embedding indexer: a background task that gives every queued cached
// message its hashed vector (oldest queued first, 16 at a time, each stored
// in a transaction of its own), sleeping
// while the queue is empty until the database wakes it or a minute passes.
//
// A message whose vector cannot be written stays queued for another try; a
// batch in which nothing could be written pauses the task like a failed
// query, and a message that failed three times is set aside (logged, left
// without a vector until it is stored again), so one bad row never keeps a
// core busy or holds the head of the queue.
//
// While no vector waits, the task also rewrites, one batch per turn, the
// full-text rows of an older row text (search_backfill.h), once per start
// until none is left; then queues again, one step per turn, the messages
// indexed without a stored vector (search_vector_backfill_step, until its
// walk has gone through the whole index once); then, once no mail has been stored for
// kIndexMergeQuiet, it merges the full-text index's segments, one step per
// turn (search_merge.h), until nothing is left to merge.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/search/search_queue.h"
#include "shim/runtime.h"

namespace kelv::core::search {

// Waiting messages taken per turn.
inline constexpr std::uint64_t kIndexBatch = 16;
inline constexpr std::chrono::seconds kIndexRetryDelay{10};
inline constexpr std::chrono::seconds kIndexIdleWait{60};
inline constexpr unsigned kIndexMaxAttempts = 3;
// How long no write may have been seen before the index is merged.
inline constexpr std::chrono::seconds kIndexMergeQuiet{3};

// Subject, line feed, subject, line feed (with a subject); the sender text
// and a line feed; the body when there is one.
std::string index_document_text(const storage::PendingIndexItem& row);

// Embeds and stores one message's vector; a failure is logged with the
// cache id and returned.
Result<void> index_message(storage::CacheDb& db, const storage::PendingIndexItem& row);
// The same for callers that do not care: the failure is logged and dropped.
void write_message_vector(storage::CacheDb& db, const storage::PendingIndexItem& row);

// Runs until `token` fires. The wake-ups are counted in the database's index
// counter when one is registered, so one raised while a batch runs ends the
// next idle wait at once.
boost::asio::awaitable<void> indexer_task(std::shared_ptr<storage::CacheDb> db,
                                          std::shared_ptr<shim::WakeSignal> wake, shim::CancelToken token);

// Starts indexer_task on the background runtime.
state::IndexerTask spawn_indexer(std::shared_ptr<storage::CacheDb> db, std::shared_ptr<shim::WakeSignal> wake);

// The opening thread's hook: starts the indexer and keeps it in the
// indexer slot of `s`, replacing (and stopping) the previous one.
void start_indexer_into(state::AppState& s, std::shared_ptr<storage::CacheDb> db,
                        std::shared_ptr<shim::WakeSignal> wake);

}  // namespace kelv::core::search
