// One value for each cached message among a folder's UIDs, read in pieces
// of kUidChunk under one lock of the read-only connection (a statement never
// binds more than 402 parameters whatever the length of the caller's list).
// Several pieces are read in one read transaction, so that the map holds one
// state of the cache even when a write commits between two of them.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/cache/cache_keys.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// `expr` is fixed SQL text read as column 1 beside the UID; `read` takes the
// statement on a row and gives that value (e.g. `st.text(1)`).
template <class Value, class Read>
Result<std::map<std::uint32_t, Value>> cached_uid_values(CacheDb& db, std::string_view account_id,
                                                         std::string_view folder,
                                                         std::span<const std::uint32_t> uids, std::string_view expr,
                                                         Read read) {
  std::map<std::uint32_t, Value> out;
  if (uids.empty()) return out;
  // Read for every page a folder refresh shows: on the read-only connection.
  auto g = db.read_lock();
  const auto chunks = chunks_of(uids);
  const bool snapshot = chunks.size() > 1 && !g->in_transaction();
  if (snapshot)
    KELV_TRY(g->exec("BEGIN"));
  auto read_all = [&]() -> Result<void> {
    for (auto chunk : chunks) {
      KELV_TRY_ASSIGN(auto st, g->prepare_cached("SELECT uid, " + std::string(expr) +
                                                 " FROM emails_cache WHERE account_id = ? AND folder = ? AND uid IN (" +
                                                 placeholders(chunk.size()) + ")"));
      KELV_TRY(st.bind_all(account_id, folder));
      int i = 2;
      for (auto u : chunk)
        KELV_TRY(st.bind(++i, static_cast<std::int64_t>(u)));
      KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
        KELV_TRY_ASSIGN(auto uid, cur.int64(0));
        KELV_TRY_ASSIGN(out[static_cast<std::uint32_t>(uid)], read(cur));
        return {};
      }));
    }
    return {};
  };
  auto done = read_all();
  // A read transaction: its end only lets the next write's pages be seen.
  if (snapshot) (void)transaction_commit(g.conn());
  if (!done) return fail(done.error());
  return out;
}

}  // namespace kelv::core::storage
