#include "mailview/render/memory.h"

#include <malloc.h>

namespace kelv::mailview::render {

void trim_memory() { malloc_trim(0); }

}  // namespace kelv::mailview::render
