// Hands the memory freed by a batch of sync work back to the system. The
// allocator otherwise keeps it in its per-thread arenas, and long runs of
// batches (a full download, a refresh of every page) grew the process far
// past what it ever holds at once. At most one trim per quarter second:
// calls closer together than that return at once.
#pragma once

namespace kelv::core::sync {

void release_freed_memory();

}  // namespace kelv::core::sync
