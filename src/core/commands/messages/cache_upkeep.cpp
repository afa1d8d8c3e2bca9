/*
 * Hands a list of message bodies to the sync code for immediate download, and rebuilds the search
 * index on the blocking pool. Both work on the shared cache database; the rebuild gets its handle
 * from the application state, the download from its caller.
 */
#include "core/commands/messages/cache_upkeep.h"

#include "core/commands/shared/blocking_job.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/detail.h"
#include "core/sync/body_store.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/search/search_queue.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;

asio::awaitable<void> prefetch_bodies(records::Account account, imap::SessionCredential credential,
                                      std::string folder, std::vector<std::uint32_t> uids,
                                      std::shared_ptr<storage::CacheDb> db) {
  // The folder refresh's own background download, run at once instead of
  // in the account's turn.
  co_await sync::prefetch_bodies(std::move(db), account.id, account.email, imap::imap_target_of(account),
                                 std::move(credential), std::move(folder), std::move(uids));
}

asio::awaitable<Result<std::int64_t>> rebuild_search_index(state::AppState& state) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto cache = *db;
  // The job owns a copy of the handle, so it depends on no local of this coroutine while it runs
  // on the pool.
  auto job = [cache]() -> Result<std::int64_t> {
    // The refill runs as the reset's callback, on the database the reset passes in; its count or
    // its error becomes the reset's answer.
    return storage::search_index_reset(*cache, [](storage::CacheDb& d) -> Result<std::int64_t> {
      auto indexed = storage::search_index_backfill(d);
      if (!indexed) return fail(std::move(indexed.error()));
      return static_cast<std::int64_t>(*indexed);
    });
  };
  co_return co_await on_blocking_pool<std::int64_t>(std::move(job));
}

}  // namespace kelv::core::commands::messages
