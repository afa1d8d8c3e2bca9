// Watches the opening of the cache database from the background runtime
// and reports it to the main window's start-up view every 200 ms (the
// first polls sooner, from 10 ms, doubling): the
// phase and percent while it opens, the failure once, or the ready state
// once (then `on_ready` runs on the user-interface thread).
#pragma once

#include <functional>
#include <memory>

#include "core/state/db_cell.h"

namespace kelv::app::shell {

class MainWindow;

inline constexpr std::chrono::milliseconds kStartupPollPeriod{200};
inline constexpr std::chrono::milliseconds kStartupFirstPollPeriod{10};

void spawn_startup_poll(std::shared_ptr<core::state::DbCell> cell, std::function<void(MainWindow&)> on_ready = {});

// What one poll posts, applied to the window (user-interface thread).
void apply_startup_status(MainWindow& window, const core::state::DbStatus& status);

}  // namespace kelv::app::shell
