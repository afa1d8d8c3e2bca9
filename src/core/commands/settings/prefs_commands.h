// The preference commands: how the user interface reads the user's
// preferences and stores a changed preference object. Both go through the
// local preference store, which merges the synchronised and the
// device-only halves on reading and splits them again on saving; a save
// then wakes the settings synchronisation, which carries the synchronised
// half to the user's other devices.
#pragma once

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/api/settings_sync/run.h"
#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::settings {

// The merged preference object; none when nothing is stored. `db` is the
// open cache database (the core's database handle waits until it is).
Result<std::optional<nlohmann::json>> load_prefs_command(storage::CacheDb& db);

// Stores `prefs`, the complete preference object the caller wants: the
// members it does not carry are gone afterwards. `device_only`, when it is
// an object, names in its trustedDomains, blockedSenders and mutedThreads
// entries to keep on this device only; any other value names none.
// A `prefs` that is not an object is refused (Invalid, "settings: object
// expected") before anything is read or written.
// After a successful save, and only then, `request_sync` is called.
Result<void> save_prefs_command(storage::CacheDb& db, const nlohmann::json& prefs,
                                const nlohmann::json& device_only = nullptr,
                                const std::function<void()>& request_sync = api::settings_sync::request_settings_sync);

}  // namespace kelv::core::commands::settings
