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

}  // namespace kelv::shim
