// Detached threads with a stack size of their own (the HTML and PDF engines
// recurse deeply on hostile input, so their threads get large stacks).
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace kelv::shim {

// Starts `body` on a new detached thread named `name` with a stack of
// `stack_bytes`. Returns false when the thread could not be created.
bool spawn_detached_thread(std::string name, std::size_t stack_bytes, std::function<void()> body);

}  // namespace kelv::shim
