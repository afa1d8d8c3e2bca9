// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/commands/messages/cache_upkeep.h"

#include "core/commands/shared/blocking_job.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"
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
  // Each message is parsed as its answer arrives and stored with the others
  // of its batch in one transaction; a message written on its own would cost
  // a durable commit each.
  storage::WriteBatch<records::MailDetail> batch(
      [db, account_id = account.id, folder](std::span<const records::MailDetail> items) {
        return storage::messages_store_full_batch(*db, account_id, folder, items);
      });
  auto fetched = co_await imap::fetch_full_bodies_each(
      imap::imap_target_of(account), std::move(credential), folder, std::move(uids),
      [&batch](records::MailDetail&& m) { return batch.add(std::move(m)); });
  // What arrived before a failure is kept.
  auto flushed = batch.flush();
  if (!fetched) {
    log->warn("body prefetch failed ({} uids) for {}/{}: {}", asked, account.email, folder, fetched.error().text());
    co_return;
  }
  if (!flushed) {
    log->warn("body prefetch could not store into cache for {}/{}: {}", account.email, folder, flushed.error().text());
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
