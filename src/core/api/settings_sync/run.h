// The settings synchronisation runs: one run pulls what other devices
// pushed, pushes what changed here (in chunks of at most 400 items), and
// pulls again; the background task runs one 5 seconds after it starts,
// again 3 seconds after a change request (requests made meanwhile count as
// one) and at the latest every 120 seconds. Runs never overlap.
//
// Only a device that holds the account's key synchronises; the keys come
// from the identity that holds it. Signatures pulled before their account
// are retried once the run's pulls are done, and the stored cursor never
// passes one that is still waiting, so a later run sees it again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "core/api/directory/account_key.h"
#include "core/api/settings_sync/format.h"
#include "core/api/settings_sync/item_crypto.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"
#include "shim/runtime.h"

namespace kelv::core::api::settings_sync {

namespace asio = boost::asio;

inline constexpr std::chrono::seconds kSyncFirstWait{5};
inline constexpr std::chrono::seconds kSyncBurstWait{3};
inline constexpr std::chrono::seconds kSyncPeriod{120};

// What a run needs of the layers above the core's storage.
struct SyncHooks {
  // The account's row is gone: stop its mail watcher.
  std::function<asio::awaitable<void>(std::string)> stop_watcher;
  // The account was created or changed by a pulled item.
  std::function<asio::awaitable<void>(records::Account)> restart_watcher;
  // "sync:changed" with the run's summary.
  std::function<void(const SyncSummary&)> changed;
};

struct SyncContext {
  std::shared_ptr<storage::CacheDb> db;
  SyncHooks hooks;
};

// The keys of the account key held here, or why there are none.
using KeysOrReason = std::variant<SyncKeys, directory::NoAccountKey>;
asio::awaitable<Result<KeysOrReason>> sync_keys_for_account(storage::CacheDb& db, const DirectoryConfig& config);

// Nothing when the run did nothing (switched off for task runs, not signed
// in, no usable key); otherwise the summary or the failure, whose text is
// also kept as "sync_last_error".
asio::awaitable<Result<std::optional<SyncSummary>>> run_settings_sync(SyncContext ctx, bool force);
// The user's sync-now: a run that did nothing is Invalid "sync unavailable
// on this device".
asio::awaitable<Result<SyncSummary>> sync_now_command(SyncContext ctx);

// Deposits the one stored wake-up of the task; never blocks.
void request_settings_sync();
// Completes at the next wake-up, at once when one is stored.
asio::awaitable<void> settings_sync_wake();

// Runs until `stop` fires.
asio::awaitable<void> settings_sync_task(SyncContext ctx, shim::CancelToken stop);

}  // namespace kelv::core::api::settings_sync
