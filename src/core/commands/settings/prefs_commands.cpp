/*
 * Passes preferences to and from the local store and wakes the synchronisation after a save.
 */
#include "core/commands/settings/prefs_commands.h"

#include "core/storage/features/local_prefs.h"

namespace kelv::core::commands::settings {

Result<std::optional<nlohmann::json>> load_prefs_command(storage::CacheDb& db) {
  return storage::load_local_prefs(db);
}

Result<void> save_prefs_command(storage::CacheDb& db, const nlohmann::json& prefs, const nlohmann::json& device_only,
                                const std::function<void()>& request_sync) {
  if (!prefs.is_object())
    return fail(CoreError::invalid(base::texts::CoreText::CommandsSettings_settings_object_expected));
  std::optional<nlohmann::json> additions;
  // Null or an array leaves the additions unset, which is not an error.
  if (device_only.is_object()) additions = device_only;
  if (auto saved = storage::save_local_prefs(db, prefs, additions); !saved) return saved;
  // Tested because calling an empty std::function throws.
  if (request_sync) request_sync();
  return {};
}

}  // namespace kelv::core::commands::settings
