#include "shim/heap.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>

namespace kelv::shim {
namespace {

using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);

// jemalloc's control entry, when jemalloc is the process's allocator.
Mallctl jemalloc_control() {
  static const auto ctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  return ctl;
}

}  // namespace

bool heap_is_jemalloc() { return jemalloc_control() != nullptr; }

void use_shared_heap_arenas() {
  if (heap_is_jemalloc()) return;
  if (!std::getenv("MALLOC_ARENA_MAX")) (void)mallopt(M_ARENA_MAX, 4);
}

void release_free_heap() {
  if (auto ctl = jemalloc_control()) {
    // Every arena's unused pages (4096 stands for all arenas).
    (void)ctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  ::malloc_trim(0);
}

}  // namespace kelv::shim
