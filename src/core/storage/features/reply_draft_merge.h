// Saving a reply draft over an earlier one, and the settings-sync switch.
#pragma once

#include <string_view>

#include "base/error.h"
#include "core/records/reply_draft.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// A draft with an encryption choice, or saved over one kept on this device
// only, stays on this device (keeping the earlier choice when it states
// none). A failed read of the earlier draft is returned and nothing is
// written. Returns the draft as stored.
Result<records::ReplyDraft> save_reply_draft_merged(CacheDb& db, std::string_view account_id,
                                                    records::ReplyDraft draft);

// Settings synchronisation is off only when "sync_enabled" is exactly "0";
// a missing value or a failed read means on.
bool settings_sync_enabled(CacheDb& db);

}  // namespace kelv::core::storage
