/*
 * Both functions take the database from the cell, wrap it in a settings adapter that lives only
 * for the call and pass that to the diagnostics code; a failed opening returns before any setting
 * is touched.
 */
#include "core/startup/diagnostics_state.h"

#include "core/startup/settings_access.h"

namespace kelv::core::startup {

Result<diagnostics::Consent> diagnostics_get(const state::AppState& s) {
  auto db = state::database_handle(s);
  if (!db) return fail(db.error());
  auto access = cache_settings_access(*db);
  return diagnostics::diagnostics_setting_read(*access);
}

Result<void> diagnostics_setting_set(const state::AppState& s, bool enabled) {
  auto db = state::database_handle(s);
  if (!db) return fail(db.error());
  auto access = cache_settings_access(*db);
  return diagnostics::diagnostics_setting_set(*access, enabled);
}

}  // namespace kelv::core::startup
