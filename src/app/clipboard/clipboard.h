// Puts a text on the desktop clipboard (the regular selection, not the
// primary one). Called on the user-interface thread; failures are logged
// and never reach the caller.
#pragma once
#include <cstddef>
#include <string_view>

namespace kelv::app::clipboard {

void copy_to_clipboard(std::string_view text);

// Unicode scalar values of a UTF-8 text (a malformed byte counts as one).
std::size_t scalar_count(std::string_view text);

}  // namespace kelv::app::clipboard
