#include "core/sync/memory_trim.h"

#include <atomic>
#include <chrono>

#include "shim/heap.h"

namespace kelv::core::sync {

namespace {

// Trimming walks every arena and hands each free page back one system
// call at a time: tens of milliseconds on a large heap. Called once per
// folder of a pass with nothing to fetch, it was most of that pass's time;
// batches that do allocate come far less often than this.
constexpr std::chrono::milliseconds kTrimInterval{250};
std::atomic<std::int64_t> last_trim_ms{0};

}  // namespace

void release_freed_memory() {
  using namespace std::chrono;
  const std::int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  std::int64_t last = last_trim_ms.load(std::memory_order_relaxed);
  if (last != 0 && now - last < kTrimInterval.count()) return;
  if (!last_trim_ms.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  shim::release_free_heap();
}

}  // namespace kelv::core::sync
