/*
 * Keeps, for each account, a JSON map from folder to the unseen messages that the cache does not
 * hold, stored as one settings value, with a folder validity record under a second key. Entries go
 * stale when their message gets cached, so loading filters them out of its result without writing
 * back, while updating removes them from the stored map. An update reads, changes and writes
 * inside one immediate transaction; the unread counts are derived from a load.
 */
#include "core/storage/cache/uncached_unseen.h"

#include "core/records/codec.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/settings.h"

namespace kelv::core::storage {

std::string uncached_unseen_key(std::string_view account_id) {
  return "uncached_unseen:" + std::string(account_id);
}

Result<UncachedUnseenMap> uncached_unseen_load(CacheDb& db, std::string_view account_id) {
  KELV_TRY_ASSIGN(auto stored, kv_setting_get(db, uncached_unseen_key(account_id)));
  if (!stored) return UncachedUnseenMap{};
  // Text that does not parse counts as no entries, whereas a failed database read is returned as
  // an error.
  auto parsed = records::read_json<UncachedUnseenMap>(*stored);
  if (!parsed) return UncachedUnseenMap{};
  UncachedUnseenMap out;
  for (auto& [folder, entries] : *parsed) {
    std::vector<std::uint32_t> uids;
    uids.reserve(entries.size());
    for (const auto& e : entries) uids.push_back(e.uid);
    KELV_TRY_ASSIGN(auto cached, cached_uids_with_kind(db, account_id, folder, uids));
    std::vector<UncachedUnseen> kept;
    for (auto& e : entries)
      if (!cached.contains(e.uid)) kept.push_back(std::move(e));
    if (!kept.empty()) out.emplace(folder, std::move(kept));
  }
  return out;
}

namespace {

Result<void> write_on(Connection& c, std::string_view account_id, const UncachedUnseenMap& map) {
  return kv_setting_write(c, uncached_unseen_key(account_id), records::write_json(map));
}

// Drops, inside the caller's transaction, the entries whose message the
// cache now holds, whatever its kind, and the folders left without one.
Result<void> drop_cached_on(Connection& c, std::string_view account_id, UncachedUnseenMap& map) {
  // One statement serves every entry. It is reset before each bind because SQLite refuses new
  // bindings on a statement that still stands on a row.
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT 1 FROM emails_cache WHERE account_id = ?1 AND folder = ?2 AND uid = ?3"));
  for (auto it = map.begin(); it != map.end();) {
    std::vector<UncachedUnseen> kept;
    for (auto& e : it->second) {
      (void)st.reset();
      KELV_TRY(st.bind_all(account_id, it->first, static_cast<std::int64_t>(e.uid)));
      KELV_TRY_ASSIGN(const bool cached, st.step());
      if (!cached) kept.push_back(std::move(e));
    }
    if (kept.empty()) {
      // Erasing gives the next folder's iterator, so only the other branch advances.
      it = map.erase(it);
    } else {
      it->second = std::move(kept);
      ++it;
    }
  }
  return {};
}

}  // namespace

// Replaces the account's whole map as given, without checking it against the cache; entries
// already cached are filtered at the next load.
Result<void> uncached_unseen_save(CacheDb& db, std::string_view account_id, const UncachedUnseenMap& map) {
  auto g = db.lock();
  return write_on(g.conn(), account_id, map);
}

namespace {

std::string validity_key(std::string_view account_id) { return "uncached_unseen_validity:" + std::string(account_id); }

}  // namespace

// A failed read, a missing value and unparseable text all give the default record, so a caller
// cannot tell them apart.
FolderValidity uncached_unseen_validity(CacheDb& db, std::string_view account_id) {
  auto stored = kv_setting_get(db, validity_key(account_id));
  if (!stored) return {};
  const std::optional<std::string>& text = *stored;
  if (!text) return {};
  return records::read_json<FolderValidity>(*text).value_or(FolderValidity{});
}

Result<void> uncached_unseen_update(CacheDb& db, std::string_view account_id,
                                    const std::function<void(UncachedUnseenMap&)>& change,
                                    const FolderValidity* validity) {
  const std::string key = uncached_unseen_key(account_id);
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    UncachedUnseenMap map;
    {
      KELV_TRY_ASSIGN(auto st, c.prepare("SELECT value FROM kvpf_settings WHERE key = ?1"));
      KELV_TRY(st.bind(1, key));
      KELV_TRY_ASSIGN(const bool row, st.step());
      if (row) {
        KELV_TRY_ASSIGN(auto v, st.text(0));
        if (auto parsed = records::read_json<UncachedUnseenMap>(v)) map = std::move(*parsed);
      }
    }
    // Runs before the callback, which therefore sees only entries still uncached. What the
    // callback adds is not checked here but at the next load or update.
    KELV_TRY(drop_cached_on(c, account_id, map));
    change(map);
    // Written in the same transaction as the map, so the two records change together. A null
    // pointer leaves the stored record as it is.
    if (validity) {
      KELV_TRY(kv_setting_write(c, validity_key(account_id), records::write_json(*validity)));
    }
    return write_on(c, account_id, map);
  });
}

Result<std::map<std::string, std::uint32_t>> hidden_uncached_unread_counts(CacheDb& db, std::string_view account_id) {
  KELV_TRY_ASSIGN(auto map, uncached_unseen_load(db, account_id));
  std::map<std::string, std::uint32_t> out;
  for (const auto& [folder, entries] : map) {
    std::uint32_t n = 0;
    for (const auto& e : entries) n += e.hidden ? 1 : 0;
    // A folder with no hidden entry is left out instead of being listed with 0: three entries of
    // which two are hidden give 2.
    if (n) out[folder] = n;
  }
  return out;
}

}  // namespace kelv::core::storage
