// Where the settings synchronisation keeps what it remembers between runs,
// and starting it over. The synchronisation's own library reads and writes
// that state (core/api/settings_sync/state.h); the maker-account code below
// it (sign-in, key replacement) only empties it, so that what was exchanged
// under the former key is taken again from the start.
#pragma once

#include <string_view>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

inline constexpr std::string_view kSyncStateKey = "sync_state";

// The next load of the synchronisation state gives the initial state.
Result<void> reset_sync_state(storage::CacheDb& db);

}  // namespace kelv::core::api::directory
