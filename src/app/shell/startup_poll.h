// Watches the opening of the cache database from the background runtime
// and reports it to the main window's start-up view every 200 ms: the
// phase and percent while it opens, the failure once, or the ready state
// once (then `on_ready` runs on the user-interface thread).
#pragma once

#include <functional>
#include <memory>

#include "core/state/db_cell.h"

namespace kelv::app::shell {

class MainWindow;

inline constexpr std::chrono::milliseconds kStartupPollPeriod{200};

void startup_poll_task(std::shared_ptr<core::state::DbCell> cell, std::function<void(MainWindow&)> on_ready = {});

// What one poll posts, applied to the window (user-interface thread): the
// ready state once the start-up is over, else the failure, else the phase
// and its percent.
void apply_startup_status(MainWindow& window, const core::state::DbStatus& status);
void complete_db_ready(MainWindow& window);
void complete_db_progress(MainWindow& window, int phase, int percent);
// The failure text with the two flags the opening reported beside it.
void complete_db_failed(MainWindow& window, const core::state::DbStatus& failed);

}  // namespace kelv::app::shell
