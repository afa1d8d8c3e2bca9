#include "core/storage/search/search_merge.h"

#include "core/storage/cache/relaxed_sync.h"

namespace kelv::core::storage {

Result<bool> search_merge_step(CacheDb& db, std::int64_t pages) {
  db.let_waiters_in();
  auto g = db.lock();
  RelaxedSync relaxed(g.conn());
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<bool> {
    KELV_TRY_ASSIGN(auto before, query_int64(c, "SELECT total_changes()"));
    KELV_TRY_ASSIGN(auto st, c.prepare_cached("INSERT INTO emails_fts(emails_fts, rank) VALUES ('merge', ?1)"));
    KELV_TRY(st.bind(1, pages));
    KELV_TRY(st.run());
    KELV_TRY_ASSIGN(auto after, query_int64(c, "SELECT total_changes()"));
    // The command itself counts one change; a step that merged also wrote
    // index pages and the new structure record.
    return after - before >= 2;
  });
}

Result<std::int64_t> search_segment_count(Connection& c) {
  return query_int64(c, "SELECT count(DISTINCT segid) FROM emails_fts_idx");
}

}  // namespace kelv::core::storage
