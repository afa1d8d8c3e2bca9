// Timed follow-ups of the user-interface thread: a body that runs once,
// after a delay measured by the process clock, on the user-interface thread.
// The timer is never cancelled; a body that fires late checks what it needs.
#pragma once

#include <chrono>

#include "app/runtime/ui_post.h"

namespace kelv::app::runtime {

void ui_call_after(std::chrono::milliseconds delay, UiClosure body);

}  // namespace kelv::app::runtime
