/*
 * Hands the request on to the shim and keeps no state.
 */
#include "mailview/render/memory.h"

#include "shim/heap.h"

namespace kelv::mailview::render {

void trim_memory() { shim::release_free_heap(); }

}  // namespace kelv::mailview::render
