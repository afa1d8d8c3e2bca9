/*
 * Stores one process-wide set of hooks behind a mutex.
 */
#include "core/storage/cache/cache_hooks.h"

#include <mutex>

namespace kelv::core::storage {
namespace {
std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}
CacheHooks& hooks_slot() {
  static CacheHooks h;
  return h;
}
}  // namespace

// Returns a copy, so hooks are called without the lock held, and a later set_cache_hooks does not
// alter a set already fetched.
CacheHooks cache_hooks() {
  std::lock_guard l(hooks_mutex());
  return hooks_slot();
}

void set_cache_hooks(CacheHooks hooks) {
  std::lock_guard l(hooks_mutex());
  hooks_slot() = std::move(hooks);
}

}  // namespace kelv::core::storage
