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

// Start each timer on the calling (user-interface) thread, the 16 ms one
// before the features are wired and the 700 ms one once the list's selection
// is; starting one twice does nothing. They stop when stop_ui_ticks runs or
// the thread ends.
void start_ui_tick_16ms();
void start_ui_tick_700ms();
void stop_ui_ticks();
// Whether the timer of that period (16 or 700) runs on the calling thread.
bool ui_ticks_running(int period_ms);

}  // namespace kelv::app::shell
