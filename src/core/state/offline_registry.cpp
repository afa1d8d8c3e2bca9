/*
 * Keeps two process-wide records, each behind its own mutex: a stop flag per account whose offline
 * download runs, and a count of the store writes under way. Cancelling only sets the shared flag;
 * the run has to read it and stop by itself. At closing, cancel_all_offline_downloads comes first
 * and wait_for_offline_writes second: once the first has refused new writes, the count can only
 * fall while the second waits.
 */
#include "core/state/offline_registry.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace kelv::core::state {

namespace {

struct OfflineRegistry {
  std::mutex mutex;
  std::map<std::string, StopFlag, std::less<>> runs;
};

OfflineRegistry& registry() {
  static OfflineRegistry r;
  return r;
}

std::atomic<bool> g_categories_dirty{false};

// The writes under way and whether the program closes, under one lock so
// that a write either starts before the closing (and is waited for) or
// sees it.
struct OfflineWrites {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
  bool closing = false;
};

OfflineWrites& writes() {
  static OfflineWrites w;
  return w;
}

}  // namespace

StopFlag register_offline_download(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.runs.contains(account_id)) return nullptr;
  // The map and the run share ownership of the flag, so the run's pointer stays valid after the
  // entry is erased.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  r.runs.emplace(std::string(account_id), flag);
  return flag;
}

void unregister_offline_download(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.runs.find(account_id); it != r.runs.end()) r.runs.erase(it);
}

void cancel_offline_download(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.runs.find(account_id); it != r.runs.end()) it->second->store(true);
}

void cancel_all_offline_downloads() {
  {
    auto& w = writes();
    std::lock_guard lock(w.mutex);
    // Nothing in this code sets it back to false, so every later begin_offline_write is refused.
    w.closing = true;
  }
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [account, flag] : r.runs) flag->store(true);
}

bool begin_offline_write() {
  auto& w = writes();
  std::lock_guard lock(w.mutex);
  if (w.closing) return false;
  ++w.running;
  return true;
}

// Call it once for each begin_offline_write that returned true, and not after a refusal: that
// would take another write's place out of the count and could end the wait too early.
void end_offline_write() {
  auto& w = writes();
  {
    std::lock_guard lock(w.mutex);
    if (w.running > 0) --w.running;
  }
  w.ended.notify_all();
}

bool wait_for_offline_writes(std::chrono::milliseconds limit) {
  auto& w = writes();
  std::unique_lock lock(w.mutex);
  // The count is tested before sleeping, so zero returns true at once, and an end that was
  // notified before this call is not missed.
  return w.ended.wait_for(lock, limit, [&] { return w.running == 0; });
}

bool offline_download_running(std::string_view account_id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.runs.contains(account_id);
}

void flag_categories_dirty() { g_categories_dirty.store(true); }

// The exchange leaves no gap between reading and clearing in which a new change could be lost;
// several changes flagged before one take count as one.
bool take_categories_dirty() { return g_categories_dirty.exchange(false); }

}  // namespace kelv::core::state
