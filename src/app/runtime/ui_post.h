// Hand-off of work to the user-interface thread.
//
// `post_to_ui` always queues: the closure runs on a later turn of the
// user-interface event loop, also when the caller is that thread. Closures
// posted from one thread run in the order they were posted. When there is
// no event loop to queue on (before the pump exists, or after it is gone)
// the closure is released without running, and so is everything it holds.
#pragma once

#include <functional>

namespace kelv::app::runtime {

using UiClosure = std::move_only_function<void()>;

// Creates the receiver of posted closures on the calling thread, which must
// be the thread that runs the Qt event loop. Later calls do nothing.
void install_ui_pump();
// Drops the receiver: closures still queued are released unrun.
void remove_ui_pump();

// Queues `fn` on the user-interface event loop; returns false when it was
// released instead.
bool post_to_ui(UiClosure fn);

// Whether the calling thread is the one that installed the pump.
bool on_ui_thread();

}  // namespace kelv::app::runtime
