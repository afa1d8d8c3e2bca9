// Which account's watcher supervisor is running: account id to the task's
// cancellation token and handle, under an async mutex. Restarting replaces
// an account's supervisor; stopping ends it and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shim/async_mutex.h"
#include "shim/runtime.h"

namespace kelv::core::state {

struct AppState;

struct WatcherHandle {
  shim::CancelToken cancel;
  shim::JoinHandle<void> task;
};

// Starts one supervisor for the account the caller bound in; the watcher
// subsystem provides it.
using SupervisorStart = std::function<WatcherHandle()>;

// Hashes account ids with a key drawn once per process (SipHash-1-3), so the
// map's buckets cannot be predicted from the ids.
struct SeededIdHash {
  SeededIdHash();
  std::size_t operator()(std::string_view id) const;
  std::uint64_t k0;
  std::uint64_t k1;
};

class WatcherRegistry {

 private:
  friend shim::asio::awaitable<void> restart_account_watcher(AppState&, std::string, SupervisorStart);
  friend shim::asio::awaitable<void> stop_account_watcher(AppState&, std::string);
  friend shim::asio::awaitable<bool> has_account_watcher(AppState&, std::string);

  shim::AsyncMutex mutex_;
  std::unordered_map<std::string, WatcherHandle, SeededIdHash> map_;
};

std::shared_ptr<WatcherRegistry> watcher_registry_shared();

// Fires the supervisor's token and waits for its task to end; the task's
// outcome is discarded.
shim::asio::awaitable<void> stop_watcher(WatcherHandle handle);

shim::asio::awaitable<void> restart_account_watcher(AppState& state, std::string account_id,
                                                    SupervisorStart start);
shim::asio::awaitable<void> stop_account_watcher(AppState& state, std::string account_id);
shim::asio::awaitable<bool> has_account_watcher(AppState& state, std::string account_id);

// Wakes every sleeping watcher so that its pending retry runs now (network
// back, window back in the foreground); returns how many waits it shortened.
std::size_t wake_watchers();
// What a sleeping watcher awaits beside its retry timer.
const shim::WakeSignal& watcher_wake_signal();

}  // namespace kelv::core::state
