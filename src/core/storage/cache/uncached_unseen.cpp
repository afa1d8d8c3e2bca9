#include "core/storage/cache/uncached_unseen.h"

#include "core/records/codec.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/settings.h"

namespace kelv::core::storage {

std::string uncached_unseen_key(std::string_view account_id) {
  return "uncached_unseen:" + std::string(account_id);
}

Result<UncachedUnseenMap> uncached_unseen_load(CacheDb& db, std::string_view account_id) {
  auto stored = kv_setting_get(db, uncached_unseen_key(account_id));
  if (!stored) return fail(stored.error());
  if (!*stored) return UncachedUnseenMap{};
  auto parsed = records::read_json<UncachedUnseenMap>(**stored);
  if (!parsed) return UncachedUnseenMap{};
  UncachedUnseenMap out;
  for (auto& [folder, entries] : *parsed) {
    std::vector<std::uint32_t> uids;
    uids.reserve(entries.size());
    for (const auto& e : entries) uids.push_back(e.uid);
    auto cached = cached_uids_with_kind(db, account_id, folder, uids);
    if (!cached) return fail(cached.error());
    std::vector<UncachedUnseen> kept;
    for (auto& e : entries)
      if (!cached->contains(e.uid)) kept.push_back(std::move(e));
    if (!kept.empty()) out.emplace(folder, std::move(kept));
  }
  return out;
}

Result<void> uncached_unseen_save(CacheDb& db, std::string_view account_id, const UncachedUnseenMap& map) {
  return kv_setting_set(db, uncached_unseen_key(account_id), records::write_json(map));
}

Result<void> uncached_unseen_update(CacheDb& db, std::string_view account_id,
                                    const std::function<void(UncachedUnseenMap&)>& change) {
  const std::string key = uncached_unseen_key(account_id);
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    UncachedUnseenMap map;
    {
      auto st = c.prepare("SELECT value FROM kvpf_settings WHERE key = ?1");
      if (!st) return fail(st.error());
      if (auto r = st->bind(1, key); !r) return r;
      auto row = st->step();
      if (!row) return fail(row.error());
      if (*row) {
        auto v = st->text(0);
        if (!v) return fail(v.error());
        if (auto parsed = records::read_json<UncachedUnseenMap>(*v)) map = std::move(*parsed);
      }
    }
    change(map);
    auto put = c.prepare("INSERT OR REPLACE INTO kvpf_settings (key, value) VALUES (?1, ?2)");
    if (!put) return fail(put.error());
    if (auto r = put->bind_all(key, records::write_json(map)); !r) return r;
    return put->run();
  });
}

Result<std::map<std::string, std::uint32_t>> hidden_uncached_unread_counts(CacheDb& db, std::string_view account_id) {
  auto map = uncached_unseen_load(db, account_id);
  if (!map) return fail(map.error());
  std::map<std::string, std::uint32_t> out;
  for (const auto& [folder, entries] : *map) {
    std::uint32_t n = 0;
    for (const auto& e : entries) n += e.hidden ? 1 : 0;
    if (n) out[folder] = n;
  }
  return out;
}

}  // namespace kelv::core::storage
