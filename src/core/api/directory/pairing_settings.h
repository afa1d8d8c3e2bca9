// The two settings the directory client keeps around pairing and the
// account-key backup: the maker account id and the mark that the backup of
// the account key must be made again. The readers never fail: a store that
// cannot be read counts as holding nothing.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

// The stored maker account id; nothing when it is missing or empty.
std::optional<std::string> directory_account_id_get(storage::CacheDb& db);

// The same, for a step that must not go on without knowing it: a store
// that cannot be read is the error; a missing id is the empty text.
Result<std::string> directory_account_id_read(storage::CacheDb& db);

// Whether the account-key backup is marked stale. With `asked` false the
// answer is false and nothing is read; otherwise only the exact value "1"
// counts.
bool key_backup_stale_get(storage::CacheDb& db, bool asked);

Result<void> mark_key_backup_stale(storage::CacheDb& db);

}  // namespace kelv::core::api::directory
