/*
 * Empties the stored synchronisation state by writing an empty text under its key.
 */
#include "core/api/directory/sync_reset.h"

#include "core/storage/db/settings.h"

namespace kelv::core::api::directory {

Result<void> reset_sync_state(storage::CacheDb& db) { return storage::kv_setting_set(db, kSyncStateKey, ""); }

}  // namespace kelv::core::api::directory
