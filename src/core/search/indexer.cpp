#include "core/search/indexer.h"

#include <unordered_map>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/log_targets.h"
#include "core/search/hashed.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/cache/search_backfill.h"
#include "core/storage/search/search_merge.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::search {
namespace {

using namespace boost::asio::experimental::awaitable_operators;

// Failed rows remembered at most; past it the memory starts again (the rows
// then get their three attempts anew).
constexpr std::size_t kRememberedFailures = 10'000;

// The indexer's own log target, so that its lines can be filtered apart
// from the rest of the search.
auto logger() { return kelv::log::get(log_targets::kIndexer); }

}  // namespace

std::string index_document_text(const storage::PendingIndexItem& row) {
  std::string text;
  if (row.subject) {
    text.reserve(2 * row.subject->size() + row.from_text.size() + (row.body ? row.body->size() : 0) + 3);
    text += *row.subject;
    text += '\n';
    text += *row.subject;
    text += '\n';
  }
  text += row.from_text;
  text += '\n';
  if (row.body) text += *row.body;
  return text;
}

Result<void> index_message(storage::CacheDb& db, const storage::PendingIndexItem& row) {
  const auto vec = embed_text_hashed(index_document_text(row));
  auto stored = storage::search_vector_store(db, row.cache_id, storage::rows::floats_to_le_bytes(vec));
  if (!stored) logger()->warn("indexer: failed to write embedding {}: {}", row.cache_id, stored.error().text());
  return stored;
}

void write_message_vector(storage::CacheDb& db, const storage::PendingIndexItem& row) { (void)index_message(db, row); }

boost::asio::awaitable<void> indexer_task(std::shared_ptr<storage::CacheDb> db,
                                          std::shared_ptr<shim::WakeSignal> wake, shim::CancelToken token) {
  auto log = logger();
  auto counter = db->index_counter();
  if (!counter) counter = std::make_shared<storage::IndexCounter>();
  if (!wake) wake = std::make_shared<shim::WakeSignal>();
  std::unordered_map<std::string, unsigned> failures;
  bool rewriting = true;
  bool checking_vectors = true;
  // The vector table's index for the vectors stored before it, or for
  // blocks where many were written since: one step per idle turn until
  // every closed block has it, wanted again after vectors are written.
  bool indexing_vectors = true;
  // The full-text index's merge steps: wanted at the start and after any
  // write, run once no write was seen for kIndexMergeQuiet. A write shows
  // as a wake-up or as vectors waiting (every full-text write queues one).
  bool merging = true;
  std::uint64_t writes_seen = counter->wakeups.load();
  std::optional<shim::Clock::Instant> last_write;
  const auto note_writes = [&] {
    if (const auto w = counter->wakeups.load(); w != writes_seen) {
      writes_seen = w;
      last_write = shim::clock().now();
      merging = true;
    }
  };
  auto pause = [&](std::chrono::seconds d) -> boost::asio::awaitable<void> {
    co_await (token.wait() || shim::clock().sleep_for(d));
  };

  // The loop runs without giving its thread back while rows wait: it
  // looks at the runtime's stop as well as its own token, or a program
  // closing during a download would wait for the whole backlog.
  const auto stopping = [&] { return token.fired() || shim::runtime_stopped(); };
  while (!stopping()) {
    const std::uint64_t wakeups_seen = counter->wakeups.load();
    auto batch = storage::search_pending_batch(*db, kIndexBatch);
    if (!batch) {
      log->warn("indexer: failed to pull batch: {}", batch.error().text());
      co_await pause(kIndexRetryDelay);
      continue;
    }
    note_writes();
    if (!batch->empty()) {
      last_write = shim::clock().now();
      merging = true;
      indexing_vectors = true;
    }
    if (batch->empty()) {
      // With no vector waiting, the rows of an older text are rewritten,
      // one batch per turn, so that new mail still goes first.
      if (rewriting) {
        auto more = storage::search_rewrite_step(*db);
        if (!more) log->warn("indexer: failed to rewrite the full-text rows: {}", more.error().text());
        rewriting = more && *more;
        if (rewriting) continue;
      }
      // Then the messages indexed without a vector are queued again, one
      // step of the walk per turn; what a step queues comes in the next
      // batch.
      if (checking_vectors) {
        auto more = storage::search_vector_backfill_step(*db);
        if (!more) log->warn("indexeur : vérification des vecteurs enregistrés impossible : {}", more.error().text());
        checking_vectors = more && *more;
        continue;
      }
      if (indexing_vectors) {
        auto more = storage::search_vector_index_step(*db);
        if (!more) log->warn("indexeur : index des vecteurs impossible à construire : {}", more.error().text());
        indexing_vectors = more && *more;
        continue;
      }
      // Then the index's segments are merged, one step per turn, once the
      // writers have been quiet for a while: while a download's batches
      // keep coming, a merge would rewrite segments that the merges after
      // its last batch rewrite again.
      if (merging) {
        const shim::Clock::Duration quiet =
            last_write ? shim::clock().now() - *last_write : shim::Clock::Duration(kIndexMergeQuiet);
        if (quiet < kIndexMergeQuiet) {
          co_await (token.wait() || wake->wait() || shim::clock().sleep_for(kIndexMergeQuiet - quiet));
          continue;
        }
        auto more = storage::search_merge_step(*db);
        if (!more) log->warn("indexer: failed to merge the full-text index: {}", more.error().text());
        merging = more && *more;
        if (merging) continue;
      }
      // A wake-up raised while the last batch ran is not lost.
      if (counter->wakeups.load() != wakeups_seen) continue;
      co_await (token.wait() || wake->wait() || shim::clock().sleep_for(kIndexIdleWait));
      note_writes();
      continue;
    }
    std::size_t written = 0;
    // Each vector in its own short transaction, so that the database lock
    // is never held across a batch of embeddings and a bad row is counted
    // on its own.
    for (const auto& row : *batch) {
      if (stopping()) break;
      if (index_message(*db, row)) {
        ++written;
        counter->indexed.fetch_add(1);
        failures.erase(row.cache_id);
        continue;
      }
      counter->failures.fetch_add(1);
      if (failures.size() >= kRememberedFailures) failures.clear();
      if (++failures[row.cache_id] < kIndexMaxAttempts) continue;
      failures.erase(row.cache_id);
      if (auto aside = storage::search_vector_set_aside(*db, row.cache_id); !aside) {
        log->warn("indexer: failed to set {} aside: {}", row.cache_id, aside.error().text());
      } else {
        counter->set_aside.fetch_add(1);
        log->warn("indexer: giving up on {} after {} failed attempts", row.cache_id, kIndexMaxAttempts);
      }
    }
    if (written == 0 && !stopping()) co_await pause(kIndexRetryDelay);
  }
  log->debug("embedding indexer stopped");
}

state::IndexerTask spawn_indexer(std::shared_ptr<storage::CacheDb> db, std::shared_ptr<shim::WakeSignal> wake) {
  shim::CancelToken token;
  auto handle = shim::spawn([db = std::move(db), wake = std::move(wake), token]() {
    return indexer_task(db, wake, token);
  });
  return state::IndexerTask{token, std::move(handle)};
}

void start_indexer_into(state::AppState& s, std::shared_ptr<storage::CacheDb> db,
                        std::shared_ptr<shim::WakeSignal> wake) {
  auto task = spawn_indexer(std::move(db), std::move(wake));
  std::optional<state::IndexerTask> old;
  {
    // Called from the opening thread, never from a runtime worker.
    auto guard = shim::block_on([&s]() -> boost::asio::awaitable<shim::AsyncMutex::Guard> {
      co_return co_await s.indexer_lock.lock();
    });
    old = std::exchange(s.indexer, std::move(task));
  }
  if (old) old->cancel.fire();
}

}  // namespace kelv::core::search
