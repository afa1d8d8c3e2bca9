/*
 * Clears the message cache, the image caches or both, then counts what is left. Images alone are
 * cleared directly; every other mode goes through one job on the blocking pool, which holds its
 * own copy of the database handle.
 */
#include "core/commands/settings/cache_commands.h"

#include "core/commands/shared/blocking_job.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/cache_prune.h"
#include "core/storage/features/images.h"

namespace kelv::core::commands::settings {

namespace asio = boost::asio;

CacheClearMode cache_clear_mode(std::int64_t number) {
  if (number == 0) return CacheClearMode::Messages;
  if (number == 1) return CacheClearMode::Images;
  return CacheClearMode::Both;
}

asio::awaitable<Result<storage::CacheStats>> clear_cache(state::AppState& state, CacheClearMode mode) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  if (mode == CacheClearMode::Images) {
    auto cleared = storage::image_cache_clear(**db);
    if (!cleared) co_return fail(std::move(cleared.error()));
    co_return storage::cache_stats(**db);
  }
  auto cache = *db;
  // Named job: g++ 12 destroys a lambda temporary inside a co_await
  // expression twice, which releases the captured database twice.
  auto job = [cache, mode]() -> Result<storage::CacheStats> {
    // A failure here returns before the images are touched or the file is compacted.
    if (auto cleared = storage::cache_clear_keep_pop3(*cache); !cleared) return fail(std::move(cleared.error()));
    // Runs before the compaction, which can only give back space already freed, and before the
    // count, which must show the final state.
    if (mode == CacheClearMode::Both) (void)storage::image_cache_clear(*cache);
    (void)storage::db_vacuum(*cache);
    return storage::cache_stats(*cache);
  };
  co_return co_await on_blocking_pool<storage::CacheStats>(std::move(job));
}

}  // namespace kelv::core::commands::settings
