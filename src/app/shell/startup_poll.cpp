// The core's headers use names that Qt defines as macros: they go first.
#include "shim/clock.h"
#include "shim/runtime.h"

#include "app/shell/startup_poll.h"

#include <QString>

#include "app/shell/main_window.h"

namespace kelv::app::shell {

void complete_db_ready(MainWindow& window) { window.set_database_ready(true); }

void complete_db_progress(MainWindow& window, int phase, int percent) {
  window.set_startup_phase(phase);
  window.set_startup_progress(percent);
}

void complete_db_failed(MainWindow& window, const core::state::DbStatus& failed) {
  window.set_startup_failed(true);
  window.set_startup_error(QString::fromStdString(failed.open_error.value_or(std::string())));
  window.set_startup_key_unreadable(failed.keyring_failure);
  window.set_startup_cache_unreadable(failed.cache_unreadable);
}

void apply_startup_status(MainWindow& window, const core::state::DbStatus& status) {
  if (status.startup_done) {
    window.set_startup_failed(false);
    window.set_startup_cache_unreadable(false);
    complete_db_ready(window);
    return;
  }
  if (status.open_error) {
    complete_db_failed(window, status);
    return;
  }
  window.set_startup_failed(false);
  window.set_startup_cache_unreadable(false);
  auto [phase, percent] = core::state::startup_screen_phase(status);
  complete_db_progress(window, phase, percent);
}

void startup_poll_task(std::shared_ptr<core::state::DbCell> cell, std::function<void(MainWindow&)> on_ready) {
  shim::spawn_detached([cell = std::move(cell), on_ready = std::move(on_ready)]() -> shim::asio::awaitable<void> {
    while (true) {
      core::state::DbStatus status = cell->db_status_snapshot();
      const bool ready = status.startup_done;
      const bool final = ready || status.open_error.has_value();
      main_window_cell().post([status, on_ready, ready](MainWindow& w) {
        apply_startup_status(w, status);
        if (ready && on_ready) on_ready(w);
      });
      if (final) co_return;
      co_await shim::clock().sleep_for(kStartupPollPeriod);
    }
  });
}

}  // namespace kelv::app::shell
