// Stops the process on a programming error that must never happen.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kelv::shim {

// Writes the message to stderr (and the log) and aborts.
[[noreturn]] void fatal(std::string_view message);

// The text of a caught exception, as the crash reporter and task boundaries
// show it: what() for standard exceptions, "panique" for anything else.
std::string panic_text(const std::exception_ptr& e);

// The panic hook: told of every exception that a boundary caught and turned
// into an ordinary failure (a task or a blocking job that threw, a step of
// the database-opening thread or of a render thread), but not of a task
// stopped by abort(). The crash reporter installs it; until then, and in a
// program without one, a caught panic is only the failure it became.
using PanicHook = void (*)(const std::exception_ptr&);
void set_panic_hook(PanicHook hook);
void report_panic(const std::exception_ptr& e);

}  // namespace kelv::shim
