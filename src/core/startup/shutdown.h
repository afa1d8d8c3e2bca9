// The end of the program's background work, as the process closes: the
// offline downloads are asked to stop, the core's tasks stop (waited for up
// to a limit), and the store's write-ahead log is written into the database
// and emptied, so that the next start opens a store with nothing left to
// take in.
#pragma once

#include <chrono>

#include "core/state/app_state.h"

namespace kelv::core::startup {

inline constexpr std::chrono::milliseconds kShutdownLimit{1000};

struct ShutdownReport {
  bool tasks_stopped = false;  // every task thread ended within the limit
  bool checkpointed = false;   // the log was emptied
};

// Once per process, from the thread that ends it. `checkpoint` false
// leaves the log to the next opening (a start that failed).
ShutdownReport stop_background_work(state::AppState& state, bool checkpoint = true,
                                    std::chrono::milliseconds limit = kShutdownLimit);

}  // namespace kelv::core::startup
