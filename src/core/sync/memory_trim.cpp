#include "core/sync/memory_trim.h"

#include <malloc.h>

namespace kelv::core::sync {

void release_freed_memory() { ::malloc_trim(0); }

}  // namespace kelv::core::sync
