/*
 * Joins two optional strings, and gathers message, body and image figures with three queries under
 * one database lock.
 */
#include "core/storage/db/upkeep.h"

namespace kelv::core::storage {

std::string join_with_space(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // An empty string still counts as present: "" and "x" give " x".
  if (a && b) return *a + " " + *b;
  if (a) return *a;
  if (b) return *b;
  return {};
}

Result<StorageFigures> storage_figures(CacheDb& db) {
  auto g = db.lock();
  StorageFigures f;
  KELV_TRY_ASSIGN(auto m, query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache"));
  KELV_TRY_ASSIGN(auto b, query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache WHERE body_cached_at IS NOT NULL"));
  // SUM over no rows is NULL, which the strict int64 reader below would refuse, so COALESCE makes
  // an empty table read as 0.
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM image_cache"));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  auto n = st.int64(0), bytes = st.int64(1);
  KELV_TRY(all_read(n, bytes));
  f.messages = m;
  f.bodies = b;
  f.images = *n;
  f.image_bytes = *bytes;
  return f;
}

}  // namespace kelv::core::storage
