/*
 * Takes the database handle in the calling coroutine, then hands the blocking pool one job that
 * checks smart sorting first and ranks the cached messages only if that passes; the first error
 * met is the result.
 */
#include "core/commands/messages/similar_messages.h"

#include "core/commands/analysis/similarity.h"
#include "core/commands/shared/blocking_job.h"

namespace kelv::core::commands::messages {

boost::asio::awaitable<Result<std::vector<analysis::SimilarItem>>> similar_messages_search(
    state::AppState& state, std::string account_id, std::string folder, std::uint32_t uid, std::size_t requested,
    std::optional<std::filesystem::path> model_dir, collections::EmbedText embed) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  // The job captures this handle and the arguments by value, so it holds no reference into the
  // coroutine's frame while it runs on the pool.
  auto cache = *db;
  // Named job: g++ 12 destroys temporaries of a co_await expression twice.
  auto job = [cache, account_id, folder, uid, requested, model_dir,
              embed]() -> Result<std::vector<analysis::SimilarItem>> {
    // Without a folder from the caller, the installed model's own.
    auto on = model_dir ? analysis::require_smart_categories(*cache, model_dir)
                        : analysis::require_smart_categories(*cache);
    // A failed check ends the job here, before `embed` is passed to the ranking.
    if (!on) return fail(std::move(on.error()));
    return collections::rank_similar_messages(*cache, account_id, folder, uid, requested, embed);
  };
  co_return co_await on_blocking_pool<std::vector<analysis::SimilarItem>>(std::move(job));
}

}  // namespace kelv::core::commands::messages
