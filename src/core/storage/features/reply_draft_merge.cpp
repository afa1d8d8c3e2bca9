/*
 * Settles whether a reply draft stays on this device before it is stored, by first reading the
 * draft already kept under the same key, and reads the settings-sync switch.
 */
#include "core/storage/features/reply_draft_merge.h"

#include "core/storage/features/reply_drafts.h"
#include "core/storage/db/settings.h"

namespace kelv::core::storage {

Result<records::ReplyDraft> save_reply_draft_merged(CacheDb& db, std::string_view account_id,
                                                    records::ReplyDraft draft) {
  auto read = reply_draft_read(db, account_id, draft.key);
  if (!read) return fail(std::move(read.error()));
  const auto& stored = *read;
  // This function only ever sets localOnly, so a later save without an encryption choice cannot
  // undo it.
  if (stored && stored->localOnly) {
    draft.localOnly = true;
    if (!draft.encrypted) draft.encrypted = stored->encrypted;
  } else if (draft.encrypted) {
    draft.localOnly = true;
  }
  if (auto r = reply_draft_save(db, account_id, draft); !r) return fail(std::move(r.error()));
  return draft;
}

bool settings_sync_enabled(CacheDb& db) {
  auto v = kv_setting_get(db, "sync_enabled");
  return !(v && *v == "0");
}

}  // namespace kelv::core::storage
