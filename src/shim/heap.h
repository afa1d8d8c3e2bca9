// The process's heap setting, made once by the program before its first
// thread starts, and by the tests that measure what the program's threads
// hold so that they measure under the same heap.
#pragma once

namespace kelv::shim {

// glibc gives each thread that allocates its own arena and keeps what is
// freed there, so long sync work on the core's threads grew the process to
// gigabytes it no longer used. A few shared arenas keep it near what it
// holds. MALLOC_ARENA_MAX, when set, still decides.
void use_shared_heap_arenas();

}  // namespace kelv::shim
