// One watcher per mail account: a long-lived task that runs one watch session
// after another and, between two, waits as the back-off decides and reports
// the account's connection status. A nudge (wake_watchers) shortens a pause
// after a lost or unreachable connection, never one after a refusal.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/account.h"
#include "core/state/watcher_registry.h"
#include "core/sync/watch_backoff.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::sync {

// What a watch session is lent by its supervisor.
struct WatchContext {
  shim::AppHandle handle;
  records::Account account;
  shim::CancelToken cancel;
  WatchBackoff& backoff;
  // Set by the first authenticated connection of the session (through
  // mark_watcher_connected); tells a lost connection from a failed one.
  std::optional<shim::Clock::Instant>& connected_at;
};

// A watch session: success only once the token fired, otherwise the error
// that ended it.
using WatchSession = std::function<boost::asio::awaitable<Result<void>>(WatchContext&)>;

// Called by a session each time it holds an authenticated connection.
void mark_watcher_connected(WatchContext& ctx);

// The supervisor task; returns when the token fires or the credentials are
// refused.
boost::asio::awaitable<void> watcher_supervisor(shim::AppHandle handle, records::Account account,
                                                shim::CancelToken cancel, WatchSession session);

// Spawns a supervisor on the runtime with a fresh token.
state::WatcherHandle watcher_supervisor_spawn(shim::AppHandle handle, records::Account account,
                                              WatchSession session);

}  // namespace kelv::core::sync
