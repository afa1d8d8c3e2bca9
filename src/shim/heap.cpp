#include "shim/heap.h"

#include <malloc.h>

#include <cstdlib>

namespace kelv::shim {

void use_shared_heap_arenas() {
  if (!std::getenv("MALLOC_ARENA_MAX")) (void)mallopt(M_ARENA_MAX, 4);
}

}  // namespace kelv::shim
