#include "core/state/watcher_registry.h"

#include <mutex>

#include "core/state/app_state.h"
#include "core/state/watcher_slot.h"
#include "shim/log.h"

namespace kelv::core::state {

namespace asio = shim::asio;

std::shared_ptr<WatcherRegistry> watcher_registry_shared() {
  static std::shared_ptr<WatcherRegistry> registry = std::make_shared<WatcherRegistry>();
  return registry;
}

const shim::WakeSignal& watcher_wake_signal() {
  static shim::WakeSignal signal;
  return signal;
}

std::size_t wake_watchers() {
  const std::size_t moved = nudge_watcher_slots();
  watcher_wake_signal().notify_all();
  if (moved != 0) log::get("kelvaran_core::mail::nudge")->debug("réveil des veilles : {} nouvel(s) essai(s) avancé(s)", moved);
  return moved;
}

asio::awaitable<void> stop_watcher_task(WatcherHandle handle) {
  handle.cancel.fire();
  if (handle.task.valid()) (void)co_await handle.task.join();
}

asio::awaitable<void> restart_account_watcher(AppState& state, std::string account_id,
                                              SupervisorStart start) {
  state.clear_credentials_refused(account_id);
  auto& reg = *state.watchers;
  auto guard = co_await reg.mutex_.lock();
  if (auto node = reg.map_.extract(account_id)) {
    shim::spawn_detached([old = std::move(node.mapped())]() mutable { return stop_watcher_task(std::move(old)); });
  }
  reg.map_.emplace(account_id, start());
}

asio::awaitable<void> stop_account_watcher(AppState& state, std::string account_id) {
  state.clear_credentials_refused(account_id);
  std::optional<WatcherHandle> old;
  {
    auto& reg = *state.watchers;
    auto guard = co_await reg.mutex_.lock();
    if (auto node = reg.map_.extract(account_id)) old.emplace(std::move(node.mapped()));
  }
  if (old) co_await stop_watcher_task(std::move(*old));
}

asio::awaitable<bool> has_account_watcher(AppState& state, std::string account_id) {
  auto& reg = *state.watchers;
  auto guard = co_await reg.mutex_.lock();
  co_return reg.map_.contains(account_id);
}

}  // namespace kelv::core::state
