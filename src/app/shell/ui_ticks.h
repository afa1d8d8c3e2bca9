// The two repeating timers of the user-interface thread that run for the
// life of the program: every 16 ms (settling reader widths) and every
// 700 ms (unread totals, the group selector, the remembered view). Each
// feature installs its step; an empty step does nothing.
#pragma once

#include "app/ui/callback.h"

namespace kelv::app::shell {

struct UiTicks {
  ui::Callback<void()> every_16ms;
  ui::Callback<void()> every_700ms;
};

UiTicks& ui_ticks();

// Starts both timers on the calling (user-interface) thread; they stop when
// stop_ui_ticks runs or the thread ends.
void start_ui_ticks();
void stop_ui_ticks();

}  // namespace kelv::app::shell
