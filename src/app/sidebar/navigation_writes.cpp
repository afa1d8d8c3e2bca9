#include "app/sidebar/navigation_writes.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

namespace kelv::app::sidebar {

namespace {

// Writes not yet done, so that the end of the program (or of a test) can
// wait for them before the database closes.
struct PendingWrites {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};

PendingWrites& pending_writes() {
  static PendingWrites p;
  return p;
}

}  // namespace

std::shared_ptr<core::state::DbCell>& store_cell() {
  static std::shared_ptr<core::state::DbCell> cell;
  return cell;
}

void with_store(std::function<void(core::storage::CacheDb&)> work) {
  auto cell = store_cell();
  if (!cell) return;
  auto db = cell->cache_db();
  if (!db) return;
  {
    std::lock_guard lock(pending_writes().mutex);
    ++pending_writes().count;
  }
  (void)shim::spawn_blocking([db, work = std::move(work)]() mutable {
    work(*db);
    auto& p = pending_writes();
    std::lock_guard lock(p.mutex);
    if (--p.count == 0) p.done.notify_all();
  });
}

bool wait_for_navigation_writes(std::chrono::milliseconds limit) {
  auto& p = pending_writes();
  std::unique_lock lock(p.mutex);
  return p.done.wait_for(lock, limit, [&] { return p.count == 0; });
}

}  // namespace kelv::app::sidebar
