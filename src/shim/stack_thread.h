// Worker threads with a stack size of their own (the HTML and PDF engines
// recurse deeply on hostile input, so their threads get large stacks).
//
// The caller does not keep a handle: a thread ends when its body returns.
// The process still waits for them before it takes its libraries down: a
// thread that laid out text ends by freeing its font engines (thread-local
// state of the toolkit), and doing that while the toolkit's own statics are
// being destroyed crashes at exit.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace kelv::shim {

// Starts `body` on a new thread named `name` with a stack of `stack_bytes`.
// Returns false when the thread could not be created. Threads that have
// ended are reclaimed at the next start, so a long session keeps no stacks
// of threads gone.
bool spawn_worker_thread(std::string name, std::size_t stack_bytes, std::function<void()> body);

// Waits, at most `limit`, until every thread started above has ended,
// thread-local clean-up included. True when none is left. Also run at exit,
// before the shared libraries' statics go.
bool join_worker_threads(std::chrono::milliseconds limit);

// Has `stop` run at the start of every join_worker_threads, before its wait:
// threads kept waiting for more work (a pool's) are told to end there.
void on_join_worker_threads(std::function<void()> stop);

// Threads started above whose body has not returned yet.
std::size_t worker_threads_running();

}  // namespace kelv::shim
