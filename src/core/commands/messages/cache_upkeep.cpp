// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/commands/messages/cache_upkeep.h"

#include "core/commands/shared/blocking_job.h"
#include "core/mail/imap/connect.h"
#include "core/mail/imap/detail.h"
#include "core/state/ui_lang.h"
#include "core/sync/body_store.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/search/search_queue.h"
#include "shim/log.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;

asio::awaitable<void> prefetch_bodies(records::Account account, imap::SessionCredential credential,
                                      std::string folder, std::vector<std::uint32_t> uids,
                                      std::shared_ptr<storage::CacheDb> db) {
  if (uids.empty() || !db) co_return;
  const auto asked = uids.size();
  auto log = log::get("commands");
  const auto failed = [&](const CoreError& e) {
    log->warn("body prefetch failed ({} uids) for {}/{}: {}", asked, account.email, folder, e.text());
  };
  // A connection of its own, ended with LOGOUT; the fetch and the batched
  // writes are those of the folder refresh's background download.
  const imap::FullBodyOptions limits;
  auto session = co_await imap::connect_imap(imap::imap_target_of(account), credential, limits.connect);
  if (!session) {
    failed(session.error());
    co_return;
  }
  auto selected = co_await session->select(folder, limits.select);
  if (!selected) {
    failed(imap::imap_error_text(selected.error(), state::ui_lang()));
    co_return;
  }
  // What arrived before a failure is kept.
  auto stored = co_await sync::store_bodies_on(*session, *db, account.id, folder, uids);
  if (!session->broken()) (void)co_await session->logout(limits.logout);
  if (!stored) {
    log->warn("body prefetch could not store into cache for {}/{}: {}", account.email, folder, stored.error().text());
    co_return;
  }
  if (stored->fetch_error) {
    failed(*stored->fetch_error);
    co_return;
  }
  log->debug("prefetched {} bodies into cache for {}/{}", asked, account.email, folder);
}

asio::awaitable<Result<std::int64_t>> rebuild_search_index(state::AppState& state) {
  auto db = state::database_handle(state);
  if (!db) co_return fail(std::move(db.error()));
  auto cache = *db;
  auto job = [cache]() -> Result<std::int64_t> {
    return storage::search_index_reset(*cache, [](storage::CacheDb& d) -> Result<std::int64_t> {
      auto indexed = storage::search_index_backfill(d);
      if (!indexed) return fail(std::move(indexed.error()));
      return static_cast<std::int64_t>(*indexed);
    });
  };
  co_return co_await on_blocking_pool<std::int64_t>(std::move(job));
}

}  // namespace kelv::core::commands::messages
