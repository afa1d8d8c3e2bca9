#include "core/state/app_state.h"

#include "shim/data_dir.h"

namespace kelv::core::state {

AppState::AppState(std::filesystem::path data_dir)
    : db_path(shim::join_path(data_dir.string(), kDatabaseFileName)),
      db(db_cell_new()),
      watchers(watcher_registry_shared()) {}

bool AppState::credentials_refused(const std::string& account_id) {
  std::lock_guard lock(refused_mutex);
  return refused_credentials.contains(account_id);
}

void AppState::mark_credentials_refused(const std::string& account_id) {
  std::lock_guard lock(refused_mutex);
  refused_credentials.insert(account_id);
}

void AppState::clear_credentials_refused(const std::string& account_id) {
  std::lock_guard lock(refused_mutex);
  refused_credentials.erase(account_id);
}

std::vector<std::string> refused_credential_accounts(AppState& s) {
  std::lock_guard lock(s.refused_mutex);
  return {s.refused_credentials.begin(), s.refused_credentials.end()};
}

Result<DbCell::DbPtr> database_handle(const AppState& s) { return s.db->wait_database_open(); }

void on_window_active_changed(AppState& s, bool active) {
  s.in_foreground.store(active);
  if (active) wake_watchers();
}

}  // namespace kelv::core::state
