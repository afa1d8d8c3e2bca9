// The core's headers use names that Qt defines as macros: they go first.
#include "shim/clock.h"
#include "shim/runtime.h"

#include "app/shell/startup_poll.h"

#include <QString>

#include <algorithm>

#include "app/shell/main_window.h"

namespace kelv::app::shell {

void apply_startup_status(MainWindow& window, const core::state::DbStatus& status) {
  if (status.open_error) {
    window.set_startup_failed(true);
    window.set_startup_error(QString::fromStdString(*status.open_error));
    window.set_startup_key_unreadable(status.keyring_failure);
    window.set_startup_cache_unreadable(status.cache_unreadable);
    return;
  }
  window.set_startup_failed(false);
  window.set_startup_cache_unreadable(false);
  if (status.startup_done) {
    window.set_database_ready(true);
    return;
  }
  auto [phase, percent] = core::state::startup_screen_phase(status);
  window.set_startup_phase(phase);
  window.set_startup_percent(percent);
}

void spawn_startup_poll(std::shared_ptr<core::state::DbCell> cell, std::function<void(MainWindow&)> on_ready) {
  shim::spawn_detached([cell = std::move(cell), on_ready = std::move(on_ready)]() -> shim::asio::awaitable<void> {
    // The first polls come quickly, while a plain open is finishing, so that
    // the ready state reaches the window without waiting out a full period.
    auto period = kStartupFirstPollPeriod;
    while (true) {
      core::state::DbStatus status = cell->snapshot();
      const bool final = status.open_error.has_value() || status.startup_done;
      main_window_cell().post([status, on_ready, ready = status.startup_done && !status.open_error](MainWindow& w) {
        apply_startup_status(w, status);
        if (ready && on_ready) on_ready(w);
      });
      if (final) co_return;
      co_await shim::clock().sleep_for(period);
      period = std::min(period * 2, kStartupPollPeriod);
    }
  });
}

}  // namespace kelv::app::shell
