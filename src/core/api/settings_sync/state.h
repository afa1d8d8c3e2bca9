// What the settings synchronisation remembers between runs ("sync_state":
// the service version reached and, per exchanged item, its service id,
// content hash and version) and the local keys of what exists now.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/api/directory/sync_reset.h"
#include "base/error.h"
#include "core/records/sync.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api::settings_sync {

// The state is kept under directory::kSyncStateKey, which
// directory::reset_sync_state empties. An absent, empty or unreadable setting
// gives the initial state; only a failing read is an error.
Result<records::sync::State> load_sync_state(storage::CacheDb& db);
Result<void> store_sync_state(storage::CacheDb& db, const records::sync::State& state);
// An unreadable state counts as not known.
bool is_sync_item_known(storage::CacheDb& db, std::string_view collection, std::string_view local_id);
// "collection/id" of every synchronisable thing on this device now.
Result<std::set<std::string>> local_sync_keys(storage::CacheDb& db);
// 32 hex digits: the first 16 bytes of SHA-256 over the compact JSON with
// members in ascending byte order, the same on every device.
std::string sync_content_hash(const nlohmann::json& value);

}  // namespace kelv::core::api::settings_sync
