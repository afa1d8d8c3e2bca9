// The preferences document (setting "prefs", a JSON object) read, changed
// and written back in one write transaction, so that two updates made at
// the same time (a blocked sender from the list, a rule from the settings
// window, an item from the synchronisation) never lose one another.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

inline constexpr std::string_view kPrefsSetting = "prefs";

// The stored object; a missing, unreadable or non-object value gives {}.
Result<nlohmann::json> prefs_load(CacheDb& db);
// Calls `change` with the stored object (or {} as above) inside
// BEGIN IMMEDIATE and writes its result back as compact JSON; returns the
// object written. A failing change or write leaves the setting as it was.
Result<nlohmann::json> prefs_update(CacheDb& db, const std::function<Result<void>(nlohmann::json&)>& change);

}  // namespace kelv::core::storage
