/*
 * Reads and writes two fixed keys of the settings store, going to the store on each call that
 * needs a value and caching nothing.
 */
#include "core/api/directory/pairing_settings.h"

#include "core/storage/db/settings.h"

namespace kelv::core::api::directory {

namespace {
constexpr const char* kAccountId = "directory_account_id";
constexpr const char* kBackupStale = "key_backup_stale";
}  // namespace

std::optional<std::string> directory_account_id_get(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, kAccountId);
  if (!stored) return std::nullopt;
  auto& id = *stored;
  // An empty value counts as absent, so a caller that receives an id need not check its length.
  if (!id || id->empty()) return std::nullopt;
  return std::move(*id);
}

Result<std::string> directory_account_id_read(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, kAccountId);
  if (!stored) return fail(stored.error());
  return stored->value_or("");
}

bool key_backup_stale_get(storage::CacheDb& db, bool asked) {
  if (!asked) return false;
  auto stored = storage::kv_setting_get(db, kBackupStale);
  // The first test is for a failed read; a setting that is merely missing compares unequal to "1".
  return stored && *stored == "1";
}

Result<void> mark_key_backup_stale(storage::CacheDb& db) { return storage::kv_setting_set(db, kBackupStale, "1"); }

}  // namespace kelv::core::api::directory
