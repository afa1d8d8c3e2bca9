// Keeps the process's memory to itself: no core file, no other process of
// the same user reading it (see private_memory.cpp for why).
#pragma once

namespace kelv::shim {

// Marks the process not dumpable. Called first thing in main, before any
// secret is read; true when the kernel accepted it.
bool keep_memory_private();

}  // namespace kelv::shim
