// The process's heap: its setting, made once by the program before its
// first thread starts, and the hand-back of freed memory to the system.
// Tests that measure what the program's threads hold use both, so that
// they measure under the same heap.
//
// The program, its benchmarks and its tests link jemalloc (see
// cmake/KelvHeap.cmake): the sync's threads hand messages to each other
// (the reading thread to the parse workers, the workers to the writer),
// and glibc's arenas, capped to keep the process small, made those
// threads wait on each other's arena locks for about a fifth of a
// download's CPU time. A build without it (the sanitizer build, whose
// runtime brings its own allocator) falls back to glibc with a few
// shared arenas. Which one runs is seen at run time.
#pragma once

namespace kelv::shim {

// glibc gives each thread that allocates its own arena and keeps what is
// freed there, so long sync work on the core's threads grew the process to
// gigabytes it no longer used. Under glibc, a few shared arenas keep it
// near what it holds (MALLOC_ARENA_MAX, when set, still decides); jemalloc
// returns what it no longer uses on its own and needs nothing here.
void use_shared_heap_arenas();

// Hands the memory freed so far back to the system now, rather than when
// the allocator would: after a large piece of work whose memory is gone.
void release_free_heap();

// Whether the process runs on jemalloc.
bool heap_is_jemalloc();

}  // namespace kelv::shim
