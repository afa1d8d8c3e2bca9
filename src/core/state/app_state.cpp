/*
 * Builds the shared state and keeps its record of refused credentials. The incoming and outgoing
 * refusals live in two sets under one mutex, so a reader sees both sides at the same moment.
 */
#include "core/state/app_state.h"

#include "shim/data_dir.h"

namespace kelv::core::state {

AppState::AppState(std::filesystem::path data_dir)
    : db_path(shim::join_path(data_dir.string(), kDatabaseFileName)),
      db(db_cell_new()),
      watchers(watcher_registry_shared()) {}

bool AppState::credentials_refused(const std::string& account_id) {
  std::lock_guard lock(refused_mutex);
  return refused_credentials.contains(account_id) || refused_smtp_credentials.contains(account_id);
}

void AppState::mark_credentials_refused(const std::string& account_id, bool outgoing) {
  std::lock_guard lock(refused_mutex);
  (outgoing ? refused_smtp_credentials : refused_credentials).insert(account_id);
}

void AppState::clear_credentials_refused(const std::string& account_id) {
  std::lock_guard lock(refused_mutex);
  refused_credentials.erase(account_id);
  refused_smtp_credentials.erase(account_id);
}

bool AppState::credentials_accepted(const std::string& account_id, bool outgoing) {
  std::lock_guard lock(refused_mutex);
  // erase() gives the number removed, so only the first acceptance after a refusal returns true;
  // repeated successes return false.
  return (outgoing ? refused_smtp_credentials : refused_credentials).erase(account_id) > 0;
}

std::vector<std::string> refused_credential_accounts(AppState& s) {
  std::lock_guard lock(s.refused_mutex);
  // Merging into a set lists an account refused by both servers once.
  std::unordered_set<std::string> all = s.refused_credentials;
  all.insert(s.refused_smtp_credentials.begin(), s.refused_smtp_credentials.end());
  return {all.begin(), all.end()};
}

Result<DbCell::DbPtr> database_handle(const AppState& s) { return s.db->wait_database_open(); }

void on_window_active_changed(AppState& s, bool active) {
  // Stored before the wake-up, so that a woken watcher does not read the old value.
  s.in_foreground.store(active);
  if (active) wake_watchers();
}

}  // namespace kelv::core::state
