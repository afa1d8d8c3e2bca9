#include "shim/heap.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>

// jemalloc's control entry: bound when the program links jemalloc, null
// otherwise (a weak reference, so that a build without it still links).
extern "C" int mallctl(const char* name, void* old, std::size_t* old_size, void* value, std::size_t size)
    __attribute__((weak));

namespace kelv::shim {

bool heap_is_jemalloc() { return &mallctl != nullptr; }

void use_shared_heap_arenas() {
  if (heap_is_jemalloc()) return;
  if (!std::getenv("MALLOC_ARENA_MAX")) (void)mallopt(M_ARENA_MAX, 4);
}

void release_free_heap() {
  if (heap_is_jemalloc()) {
    // Every arena's unused pages (4096 stands for all arenas).
    (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  ::malloc_trim(0);
}

}  // namespace kelv::shim
