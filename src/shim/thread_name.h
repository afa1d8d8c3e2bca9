// Thread names. Linux keeps 15 bytes of a thread's name; the full name is
// kept for the log lines of this thread.
#pragma once

#include <string>
#include <string_view>

namespace kelv::shim {

void set_current_thread_name(std::string name);
// The full name given to this thread, or "" when it was never named.
const std::string& current_thread_name();
// The name as the OS keeps it: at most 15 bytes, cut on a UTF-8 boundary.
std::string os_thread_name(std::string_view name);

}  // namespace kelv::shim
