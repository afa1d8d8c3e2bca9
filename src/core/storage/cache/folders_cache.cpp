/*
 * Keeps each account's folder list as one JSON text in a table row, serialised and upserted by the
 * put side and parsed back by the get side, both running their SQL under the database lock.
 */
#include "core/storage/cache/folders_cache.h"

#include "core/records/codec.h"
#include "core/storage/cache/messages.h"

namespace kelv::core::storage {

Result<std::optional<std::vector<records::Folder>>> folders_cache_get(CacheDb& db, std::string_view account_id) {
  using Out = std::optional<std::vector<records::Folder>>;
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT json FROM folders_cache WHERE account_id = ?1"));
  KELV_TRY(st.bind(1, account_id));
  KELV_TRY_ASSIGN(const bool row, st.step());
  // No row gives an empty optional, whereas a stored "[]" gives a present but empty list, so a
  // caller can tell the two apart.
  if (!row) return Out{};
  KELV_TRY_ASSIGN(auto text, st.text(0));
  auto list = records::read_json<std::vector<records::Folder>>(text);
  if (!list) return Out{};
  return Out(std::move(*list));
}

std::string write_folders_json(const std::vector<records::Folder>& folders) { return records::write_json(folders); }

Result<void> folders_cache_put(CacheDb& db, std::string_view account_id, const std::vector<records::Folder>& folders) {
  // Serialising before db.lock() keeps the lock down to the SQL work.
  const std::string json = write_folders_json(folders);
  const std::int64_t now = unix_now();
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      "INSERT INTO folders_cache (account_id, json, updated_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(account_id) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at"));
  KELV_TRY(st.bind_all(account_id, json, now));
  return st.run();
}

}  // namespace kelv::core::storage
