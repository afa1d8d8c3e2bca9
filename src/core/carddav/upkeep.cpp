/*
 * Runs the periodic care of the contacts as one endless coroutine. Each cycle finishes its refresh
 * and rebuild before the next wait starts, so cycles never overlap.
 */
#include "core/carddav/upkeep.h"

#include "core/carddav/sources.h"
#include "core/storage/features/contacts_rebuild.h"
#include "shim/clock.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::carddav {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> rebuild(std::shared_ptr<storage::CacheDb> db) {
  auto log = kelv::log::get("contacts");
  // The job captures the shared pointer by value, which keeps the database alive while the worker
  // runs.
  auto job = [db] { return storage::contacts_rebuild(*db); };
  auto handle = shim::spawn_blocking(std::move(job));
  auto r = co_await handle.join();
  // Two failures are nested here: the outer one is the worker's, the inner one the rebuild's. Both
  // are just logged, so the upkeep loop goes on.
  if (!r) {
    log->warn("carnet d'adresses : tâche interrompue ({})", r.error().text());
  } else if (!*r) {
    log->warn("carnet d'adresses non recalculé : {}", r->error().text());
  } else {
    log->debug("carnet d'adresses : {} adresse(s)", **r);
  }
}

}  // namespace

asio::awaitable<void> refresh_address_books(std::shared_ptr<storage::CacheDb> db, CardDavClientOptions options) {
  if (load_carddav_sources(*db).empty()) co_return;
  (void)co_await sync_carddav_sources(db, std::move(options));
}

asio::awaitable<void> contacts_upkeep_task(std::shared_ptr<storage::CacheDb> db, CardDavClientOptions options) {
  co_await shim::clock().sleep_for(kUpkeepFirstWait);
  for (std::uint32_t cycle = 0;; ++cycle) {
    // Cycle 0 refreshes at once, then 12, 24 and so on: 12 waits of 1800 seconds make six hours,
    // plus the time the work takes.
    if (cycle % kRefreshEveryCycles == 0) co_await refresh_address_books(db, options);
    co_await rebuild(db);
    co_await shim::clock().sleep_for(kUpkeepPeriod);
  }
}

}  // namespace kelv::core::carddav
