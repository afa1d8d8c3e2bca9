#include "core/storage/db/upkeep.h"

namespace kelv::core::storage {

std::string join_with_space(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a && b) return *a + " " + *b;
  if (a) return *a;
  if (b) return *b;
  return {};
}

Result<StorageFigures> storage_figures(CacheDb& db) {
  auto g = db.lock();
  StorageFigures f;
  auto m = query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache");
  if (!m) return fail(m.error());
  auto b = query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache WHERE body_cached_at IS NOT NULL");
  if (!b) return fail(b.error());
  auto st = g->prepare("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM image_cache");
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(no_rows_error());
  auto n = st->int64(0), bytes = st->int64(1);
  if (!n) return fail(n.error());
  if (!bytes) return fail(bytes.error());
  f.messages = *m;
  f.bodies = *b;
  f.images = *n;
  f.image_bytes = *bytes;
  return f;
}

}  // namespace kelv::core::storage
