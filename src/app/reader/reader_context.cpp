/*
 * Loads the stored preferences, turning a closed database, a failed read and absent preferences
 * into the same empty result.
 */
#include "app/reader/reader_context.h"

#include "core/state/app_state.h"
#include "core/storage/features/local_prefs.h"

namespace kelv::app::reader {

std::optional<nlohmann::json> stored_prefs(const shim::AppHandle& handle) {
  auto db = core::state::opened_database_of(handle);
  if (!db) return std::nullopt;
  auto prefs = core::storage::load_local_prefs(*db);
  return prefs ? *prefs : std::nullopt;
}

}  // namespace kelv::app::reader
