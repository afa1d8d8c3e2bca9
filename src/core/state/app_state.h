// The core's one shared state object, registered with the application handle
// at start-up. Each member guards itself.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/records/oauth.h"
#include "core/state/db_cell.h"
#include "core/state/watcher_registry.h"
#include "shim/app_handle.h"
#include "shim/async_mutex.h"
#include "shim/runtime.h"

namespace kelv::core::state {

inline constexpr std::string_view kDatabaseFileName = "kelv-mails.sqlite";

struct IndexerTask {
  shim::CancelToken cancel;
  shim::JoinHandle<void> task;
};

// A pending sign-in with the moment (process clock) it was parked.
struct PendingOAuthEntry {
  records::PendingOAuth pending;
  std::chrono::steady_clock::time_point parked_at;
};

struct AppState {
  explicit AppState(std::filesystem::path data_dir);

  const std::filesystem::path db_path;
  const std::shared_ptr<DbCell> db;
  const std::shared_ptr<WatcherRegistry> watchers;

  // The search indexer task, set once the database is open; a new value
  // replaces (and drops) the old one. Guarded by indexer_lock.
  shim::AsyncMutex indexer_lock;
  std::optional<IndexerTask> indexer;

  // Accounts whose incoming server refused the credentials, and those
  // whose outgoing server did: each side's refusal ends only when that
  // server accepts them again (or the account is signed in anew).
  std::mutex refused_mutex;
  std::unordered_set<std::string> refused_credentials;
  std::unordered_set<std::string> refused_smtp_credentials;

  // Finished OAuth sign-ins by pending id, and the cancel signal of the
  // sign-in in progress. Each mutex is held for one insertion, removal or
  // swap only, never across a wait, and never both at once.
  std::mutex pending_oauth_mutex;
  std::unordered_map<std::string, PendingOAuthEntry> pending_oauth;
  std::mutex signin_cancel_mutex;
  std::shared_ptr<shim::CancelToken> signin_cancel;

  // Read by watcher tasks, written on the UI thread.
  std::atomic<bool> in_foreground{true};

  // Refused by either server.
  bool credentials_refused(const std::string& account_id);
  void mark_credentials_refused(const std::string& account_id, bool outgoing = false);
  // Both sides: a new sign-in or a restarted watcher.
  void clear_credentials_refused(const std::string& account_id);
  // One server accepted the credentials: that side's refusal ends. True
  // when it had been refused.
  bool credentials_accepted(const std::string& account_id, bool outgoing);
};

// A copy of the accounts whose credentials the servers refused (in no
// particular order), for the accounts page's sign-in repair.
std::vector<std::string> refused_credential_accounts(AppState& s);

// The database every core command uses: waits while it is being opened.
Result<DbCell::DbPtr> database_handle(const AppState& s);

// The window's active state changed: stored in in_foreground; becoming active
// wakes the sleeping watchers.
void on_window_active_changed(AppState& s, bool active);

}  // namespace kelv::core::state

KELV_REGISTRY_NAME(kelv::core::state::AppState, "kelvaran_core::state::AppState");

namespace kelv::core::state {
// state() for AppState, as the core's commands fetch it.
inline AppState& app_state(const shim::AppHandle& h) { return h.state<AppState>(); }

// The database of the state the handle manages (waiting while it opens), or
// null when the handle manages none or the database could not be opened.
inline DbCell::DbPtr database_of(const shim::AppHandle& h) {
  const AppState* s = h.state_lookup<AppState>();
  if (s == nullptr) return nullptr;
  auto db = database_handle(*s);
  return db ? *db : nullptr;
}
// The same without waiting: null while the database is still opening (or
// when the handle manages none).
inline DbCell::DbPtr opened_database_of(const shim::AppHandle& h) {
  const AppState* s = h.valid() ? h.state_lookup<AppState>() : nullptr;
  return s != nullptr ? s->db->cache_db() : nullptr;
}
}  // namespace kelv::core::state
