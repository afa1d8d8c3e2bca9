#include "core/storage/cache/effective_category.h"

#include "core/storage/cache/cache_keys.h"

namespace kelv::core::storage {

Result<std::map<std::uint32_t, std::string>> message_categories_for_uids(CacheDb& db, std::string_view account_id,
                                                                          std::string_view folder,
                                                                          const std::vector<std::uint32_t>& uids) {
  std::map<std::uint32_t, std::string> out;
  if (uids.empty()) return out;
  auto g = db.lock();
  for (auto chunk : chunks_of(std::span<const std::uint32_t>(uids))) {
    std::string sql = "SELECT uid, " + std::string(kEffectiveCategoryExpr) +
                      " FROM emails_cache WHERE account_id = ? AND folder = ? AND uid IN (" +
                      placeholders(chunk.size()) + ")";
    auto st = g->prepare(sql);
    if (!st) return fail(st.error());
    if (auto r = st->bind_all(account_id, folder); !r) return fail(r.error());
    int i = 2;
    for (auto u : chunk)
      if (auto r = st->bind(++i, static_cast<std::int64_t>(u)); !r) return fail(r.error());
    while (true) {
      auto more = st->step();
      if (!more) return fail(more.error());
      if (!*more) break;
      auto uid = st->int64(0);
      if (!uid) return fail(uid.error());
      auto cat = st->text(1);
      if (!cat) return fail(cat.error());
      out[static_cast<std::uint32_t>(*uid)] = std::move(*cat);
    }
  }
  return out;
}

}  // namespace kelv::core::storage
