#include "core/sync/offline_writes.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "core/log_targets.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages_batch.h"
#include "core/state/offline_registry.h"
#include "core/sync/offline_download.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;

constexpr std::size_t kMergedMessages = kWriteMergedMessages;
constexpr std::uint64_t kMergedBytes = kWriteMergedBytes;
constexpr std::size_t kGatherMessages = 500;
constexpr std::uint64_t kGatherBytes = 8ull << 20;

// Nothing is written once the program closes: its last step empties the
// store's log, which a write after it would fill again.
Result<void> write_whole_batch(storage::CacheDb& db, const std::string& account_id, const std::string& folder,
                               const WholeBatch& batch) {
  if (!state::begin_offline_write()) return fail(CoreError::message("arrêt du programme : lot non écrit"));
  auto written = storage::messages_store_with_rows_batch(db, account_id, folder, batch.rows, batch.details);
  state::end_offline_write();
  return written;
}

// What follows each write on the writer thread: the conversations, then the
// full-text merge the write owes. Their failures are logged and the pass
// goes on (its end assigns what is still waiting, the indexer's idle merge
// takes the segments).
void after_write(storage::CacheDb& db, const std::string& account_id, WriterState& state, std::size_t messages,
                 std::chrono::steady_clock::duration write_time) {
  auto log = log::get(log_targets::kOffline);
  // Each piece is a write of its own: none starts once the program closes.
  if (state.assign_per_write && state::begin_offline_write()) {
    const auto start = std::chrono::steady_clock::now();
    auto assigned = storage::assign_conversations(db, account_id);
    state::end_offline_write();
    if (!assigned) log->warn("boîte complète : fils de discussion non calculés : {}", assigned.error().text());
    state.writing += write_time;
    state.assigning += std::chrono::steady_clock::now() - start;
    if (state.assigning * 2 > state.writing) {
      state.assign_per_write = false;
      log->info("boîte complète : fils de discussion calculés après les aperçus ou en fin de passage");
    }
  }
  state.merge.owe(messages);
  while (state::begin_offline_write()) {
    auto more = state.merge.step(db);
    state::end_offline_write();
    if (!more) log->warn("boîte complète : index plein texte non fusionné : {}", more.error().text());
    if (!more || !*more) break;
  }
}

}  // namespace

asio::awaitable<Result<void>> BatchWriter::write(WholeBatch batch, std::uint64_t bytes) {
  std::move(batch.rows.begin(), batch.rows.end(), std::back_inserter(waiting_.rows));
  std::move(batch.details.begin(), batch.details.end(), std::back_inserter(waiting_.details));
  waiting_bytes_ += bytes;
  const std::size_t queued = waiting_.rows.size() + waiting_.details.size();
  const bool room = queued < kMergedMessages && waiting_bytes_ < kMergedBytes;
  const bool gathered = queued >= kGatherMessages || waiting_bytes_ >= kGatherBytes;
  if (room && (!gathered || (pending_ && !pending_->is_finished()))) co_return Result<void>{};
  if (auto w = co_await joined(); !w) co_return w;
  start();
  co_return Result<void>{};
}

asio::awaitable<Result<void>> BatchWriter::wait() {
  if (auto w = co_await joined(); !w) co_return w;
  if (waiting_.rows.empty() && waiting_.details.empty()) co_return Result<void>{};
  start();
  co_return co_await joined();
}

void BatchWriter::start() {
  auto shared = std::make_shared<WholeBatch>(std::exchange(waiting_, WholeBatch{}));
  waiting_bytes_ = 0;
  pending_.emplace(
      thread_.run([&db = db_, &state = state_, account_id = account_id_, folder = folder_, shared]() mutable {
        const auto start = std::chrono::steady_clock::now();
        auto written = write_whole_batch(db, account_id, folder, *shared);
        const auto write_time = std::chrono::steady_clock::now() - start;
        const std::size_t messages = shared->details.size();
        shared.reset();  // the batches are freed here, before the next ones arrive
        if (written) after_write(db, account_id, state, messages, write_time);
        return written;
      }));
}

asio::awaitable<Result<void>> BatchWriter::joined() {
  if (!pending_) co_return Result<void>{};
  auto done = co_await pending_->join();
  pending_.reset();
  if (!done) co_return fail(CoreError::message(done.error().text()));
  co_return std::move(*done);
}

}  // namespace kelv::core::sync
