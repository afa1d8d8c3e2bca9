/*
 * Reads and writes three cache tables through short SQL statements, each run under the guard that
 * db.lock() returns. Images go in by URL hash with their byte size and fetch time, and pruning
 * relies on those two columns to choose what to drop. Image tokens are stocked per week_start,
 * taken out one at a time, and cleared once their week is no longer the one asked for.
 */
#include "core/storage/features/images.h"

namespace kelv::core::storage {

std::optional<CachedImage> image_cache_get(CacheDb& db, std::string_view url_hash) {
  auto g = db.lock();
  auto st = g->prepare("SELECT mime, bytes FROM image_cache WHERE url_hash = ?1");
  if (!st || !st->bind(1, url_hash)) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto mime = st->text(0);
  auto bytes = st->blob(1);
  if (!mime || !bytes) return std::nullopt;
  return CachedImage{std::move(*mime), std::move(*bytes)};
}

Result<void> image_cache_put(CacheDb& db, std::string_view url_hash, std::string_view url, std::string_view mime,
                             std::string_view bytes, std::int64_t fetched_at_ms) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "INSERT OR REPLACE INTO image_cache (url_hash, url, mime, bytes, size, fetched_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  // Each later bind runs only while r still holds success, so the first error is the one returned
  // and a half-bound row is never inserted.
  Result<void> r = st.bind_all(url_hash, url, mime);
  if (r) r = st.bind_blob(4, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (r) r = st.bind(5, static_cast<std::int64_t>(bytes.size()));
  if (r) r = st.bind(6, fetched_at_ms);
  if (!r) return r;
  return st.run();
}

Result<std::int64_t> image_cache_prune(CacheDb& db, std::int64_t limit) {
  auto g = db.lock();
  if (limit > 0) {
    // The window sums sizes from newest to oldest. With a limit of 100 and sizes 60, 30, 20 the
    // running totals are 60, 90, 110, so only the third image goes. Ordering also by url_hash
    // gives images with the same fetched_at separate totals; without it they would share one sum
    // and be kept or dropped together. A newest image larger than the limit empties the table.
    KELV_TRY_ASSIGN(auto st, g->prepare(
        "DELETE FROM image_cache WHERE url_hash IN ("
        "SELECT url_hash FROM ("
        "SELECT url_hash, SUM(size) OVER (ORDER BY fetched_at DESC, url_hash) AS running FROM image_cache"
        ") WHERE running > ?1)"));
    KELV_TRY(st.bind(1, limit));
    KELV_TRY(st.run());
  }
  return query_int64(g.conn(), "SELECT COALESCE(SUM(size), 0) FROM image_cache");
}

Result<std::int64_t> image_cache_clear(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY(g->exec("DELETE FROM image_cache"));
  KELV_TRY(g->exec("DELETE FROM avatar_cache"));
  return 0;
}

Result<void> image_token_store(CacheDb& db, std::int64_t week_start, const std::vector<std::string>& tokens) {
  if (tokens.empty()) return {};
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("INSERT OR IGNORE INTO img_tokens (token, week_start) VALUES (?1, ?2)"));
  // One prepared statement serves the whole list, so it is reset before each new pair is bound. OR
  // IGNORE lets a token that is already stored pass without an error.
  for (const auto& t : tokens) {
    (void)st.reset();
    KELV_TRY(st.bind_all(t, week_start));
    KELV_TRY(st.run());
  }
  return {};
}

Result<std::optional<std::string>> image_token_take(CacheDb& db, std::int64_t week_start) {
  auto g = db.lock();
  // The token outlives the inner block, whose end finalizes the SELECT before the DELETE is
  // prepared. Both run under the same guard, so no other holder of the lock can take the same
  // token in between.
  std::string token;
  {
    KELV_TRY_ASSIGN(auto st, g->prepare("SELECT token FROM img_tokens WHERE week_start = ?1 LIMIT 1"));
    KELV_TRY(st.bind(1, week_start));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return std::optional<std::string>{};
    KELV_TRY_ASSIGN(token, st.text(0));
  }
  KELV_TRY_ASSIGN(auto del, g->prepare("DELETE FROM img_tokens WHERE token = ?1"));
  KELV_TRY(del.bind(1, token));
  KELV_TRY(del.run());
  return std::optional<std::string>(std::move(token));
}

Result<std::int64_t> image_token_count(CacheDb& db, std::int64_t week_start) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT COUNT(*) FROM img_tokens WHERE week_start = ?1"));
  KELV_TRY(st.bind(1, week_start));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  return st.int64(0);
}

Result<void> image_tokens_discard_other_weeks(CacheDb& db, std::int64_t week_start) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("DELETE FROM img_tokens WHERE week_start <> ?1"));
  KELV_TRY(st.bind(1, week_start));
  return st.run();
}

}  // namespace kelv::core::storage
