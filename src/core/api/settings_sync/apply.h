// Applying one item pulled from the service to this device: open it,
// check that it sits under its own item id, and store, replace or delete the
// local thing it names, keeping the sync state's entries in step.
//
// What cannot be read (a sealed text that does not open, a plaintext or a
// record that does not parse, an item moved under another id, an item
// without content) is set aside and counted rather than failing the run:
// otherwise one bad item would stop every later run at the same place. Only
// local storage failures end the run.
#pragma once

#include "core/api/settings_sync/format.h"
#include "core/api/settings_sync/item_crypto.h"
#include "base/error.h"
#include "core/records/sync.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::settings_sync {

enum class ApplyOutcome : std::uint8_t {
  Changed,   // local data written or deleted; entry recorded or removed
  Recorded,  // same content as last exchanged: only the entry refreshed
  Ignored,   // nothing to do and nothing recorded (unknown deletion, ...)
  Orphan,    // a signature whose account is not here (yet): not recorded
  SetAside,  // unreadable: counted in setAside, not recorded
  Foreign,   // sealed under another account key: counted in undecryptable
};

Result<ApplyOutcome> apply_sync_item(storage::CacheDb& db, const SyncKeys& keys, records::sync::State& state,
                                     const records::sync::SyncItemOut& item, SyncSummary& summary);

}  // namespace kelv::core::api::settings_sync
