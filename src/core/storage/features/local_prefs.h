// The user's preferences as one object kept in two settings: "prefs", the
// part carried to the user's other devices, and "prefs_local", entries of
// trustedDomains, blockedSenders, mutedThreads (and their mutedSince times)
// kept on this device only. Readers see both merged; a save takes the whole
// object and splits it again. Each save reads and writes inside one
// BEGIN IMMEDIATE transaction, so concurrent changes are not lost.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

inline constexpr std::string_view kPrefsLocalSetting = "prefs_local";
inline constexpr std::string_view kSenderOriginsMarker = "sender_origins_v1";

// The user's preferences: one JSON object, members as the settings window,
// reader, composer, list and notifications read them.
using LocalPrefs = nlohmann::json;

// The setting as a JSON object; none when absent, not JSON or not an object.
Result<std::optional<nlohmann::json>> read_json_object_setting(CacheDb& db, std::string_view key);
// The merged object; none when neither setting gives anything.
Result<std::optional<LocalPrefs>> load_local_prefs(CacheDb& db);
// Stores `prefs` (a complete object). `device_only_additions` may name, in
// its three lists, entries to keep on this device only.
Result<void> save_local_prefs(CacheDb& db, const LocalPrefs& prefs,
                              const std::optional<nlohmann::json>& device_only_additions = std::nullopt);
// The device-only entries that the synchronised part does not also hold.
Result<nlohmann::json> local_only_prefs(CacheDb& db);
// Once per database: per-sender category decisions without an origin are
// marked as coming from the synchronisation.
Result<void> ensure_sender_origins_marked(CacheDb& db);

}  // namespace kelv::core::storage
