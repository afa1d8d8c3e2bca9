/*
 * A coroutine loops for ever: it sleeps one period, runs the release on a blocking thread and
 * waits for it, so its passes never overlap.
 */
#include "core/startup/idle_memory.h"

#include "shim/clock.h"
#include "shim/heap.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::core::startup {

boost::asio::awaitable<void> idle_memory_task(std::shared_ptr<storage::CacheDb> db) {
  for (;;) {
    co_await shim::clock().sleep_for(kIdleMemoryPeriod);
    auto job = [db] {
      const std::int64_t released = db->release_idle_pages();
      // Without released pages the heap is left alone, sparing an idle pass that work.
      if (released > 0) shim::release_free_heap();
      return released;
    };
    auto r = co_await shim::spawn_blocking(std::move(job)).join();
    if (r && *r > 0) kelv::log::get("storage")->debug("mémoire inactive rendue : {} Kio de pages", *r / 1024);
  }
}

}  // namespace kelv::core::startup
