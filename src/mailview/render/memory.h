// Gives freed heap memory back to the system (after a page is dropped).
#pragma once

namespace kelv::mailview::render {

void trim_memory();

}  // namespace kelv::mailview::render
