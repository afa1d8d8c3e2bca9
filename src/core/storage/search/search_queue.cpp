#include "core/storage/search/search_queue.h"

#include <chrono>
#include <optional>
#include <string>

#include "base/text/index_text.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/upkeep.h"
#include "core/storage/db/vec0.h"

namespace kelv::core::storage {

// schema.h (its width constant clashes with this file's).
std::string search_vector_table_sql(int width);

namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<PendingIndexItem> pending_index_item_from_row(const Stmt& s) {
  PendingIndexItem it;
  KELV_TRY_ASSIGN(auto id, rows::col_text(s, 0));
  KELV_TRY_ASSIGN(auto subject, rows::col_opt_text(s, 1));
  auto text = rows::col_opt_text(s, 2);
  if (!text) return fail(text.error());
  KELV_TRY_ASSIGN(auto html, rows::col_opt_text(s, 3));
  KELV_TRY_ASSIGN(auto name, rows::col_opt_text(s, 4));
  KELV_TRY_ASSIGN(auto addr, rows::col_opt_text(s, 5));
  it.cache_id = std::move(id);
  it.subject = std::move(subject);
  if (*text) {
    it.body = std::move(*text);
  } else if (html) {
    auto plain = base::text::html_to_index_text(*html);
    if (!plain.empty()) it.body = std::move(plain);
  }
  it.from_text = join_with_space(name, addr);
  return it;
}

}  // namespace

Result<std::int64_t> search_index_reset(CacheDb& db, const SearchBackfill& backfill) {
  {
    auto g = db.lock();
    // 'delete-all' empties the full-text table at once; a DELETE would take
    // its rows out one by one. So would a DELETE on the vector table (its
    // module is asked for each row in turn, reading every vector first):
    // the table is dropped and made again empty instead, which also gives
    // up the vectors its connection held in memory.
    const std::string batch = "BEGIN IMMEDIATE; INSERT INTO emails_fts(emails_fts) VALUES ('delete-all');"
                              " DROP TABLE IF EXISTS emails_vec; " +
                              search_vector_table_sql(static_cast<int>(kSearchVectorWidth)) +
                              "; DELETE FROM emails_search_meta; COMMIT;";
    if (auto r = g->exec(batch); !r) {
      if (g->in_transaction()) (void)g->exec("ROLLBACK");
      return fail(r.error());
    }
  }
  if (!backfill) return 0;
  return backfill(db);
}

Result<std::vector<PendingIndexItem>> search_pending_batch(CacheDb& db, std::uint64_t max) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare_cached(
      // The HTML body only when there is no plain one: it is not used
      // then, and reading it would load its pages for nothing.
      "SELECT m.cache_id, c.subject, c.body_text, CASE WHEN c.body_text IS NULL THEN c.body_html END, c.from_name,"
      " c.from_addr "
      "FROM emails_search_meta m "
      "JOIN emails_cache c ON c.id = m.cache_id "
      "WHERE m.indexed_at IS NULL "
      "ORDER BY m.queued_at ASC "
      "LIMIT ?1"));
  // SQLite's integers are signed; a larger count asks for everything.
  const auto limit = static_cast<std::int64_t>(std::min<std::uint64_t>(max, INT64_MAX));
  KELV_TRY(st.bind(1, limit));
  return rows::collect_list(st, pending_index_item_from_row);
}

namespace {

Result<void> store_one_vector(Connection& c, std::string_view cache_id, std::string_view embedding, std::int64_t now) {
  KELV_TRY_ASSIGN(auto look, c.prepare_cached("SELECT rowid FROM emails_search_meta WHERE cache_id = ?1"));
  KELV_TRY(look.bind(1, cache_id));
  KELV_TRY_ASSIGN(auto rowid, rows::collect_one(look, [](const Stmt& s) { return rows::col_int(s, 0); }));
  KELV_TRY_ASSIGN(auto del, c.prepare_cached("DELETE FROM emails_vec WHERE rowid = ?1"));
  KELV_TRY(del.bind(1, rowid));
  KELV_TRY(del.run());
  KELV_TRY_ASSIGN(auto ins, c.prepare_cached("INSERT INTO emails_vec(rowid, embedding) VALUES (?1, ?2)"));
  KELV_TRY(ins.bind(1, rowid));
  KELV_TRY(ins.bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(embedding.data()), embedding.size())));
  KELV_TRY(ins.run());
  KELV_TRY_ASSIGN(auto up, c.prepare_cached("UPDATE emails_search_meta SET indexed_at = ?1 WHERE rowid = ?2"));
  KELV_TRY(up.bind_all(now, rowid));
  return up.run();
}

}  // namespace

Result<void> search_vector_store(CacheDb& db, std::string_view cache_id, std::string_view embedding) {
  const std::int64_t now = now_seconds();
  auto g = db.lock();
  return with_immediate_transaction(
      g.conn(), [&](Connection& c) -> Result<void> { return store_one_vector(c, cache_id, embedding, now); });
}

Result<void> search_vectors_store(CacheDb& db, const std::vector<std::pair<std::string, std::string>>& vectors) {
  const std::int64_t now = now_seconds();
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<void> {
    for (const auto& [id, vec] : vectors)
      KELV_TRY(store_one_vector(c, id, vec, now));
    return {};
  });
}

Result<void> search_vector_set_aside(CacheDb& db, std::string_view cache_id) {
  auto g = db.lock();
  KELV_TRY(exec_bound(g.conn(), "UPDATE emails_search_meta SET indexed_at = 0 WHERE cache_id = ?1 AND indexed_at IS NULL",
                      cache_id));
  return {};
}

namespace {

// The row number the vector walk reached: absent before its first step,
// nullopt once it is done.
Result<std::optional<std::int64_t>> vector_walk_reached(Connection& c) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT value FROM kvpf_settings WHERE key = ?1"));
  KELV_TRY(st.bind(1, kSearchVectorCheckKey));
  KELV_TRY_ASSIGN(const bool has, st.step());
  if (!has) return std::optional<std::int64_t>{0};
  KELV_TRY_ASSIGN(auto v, st.text(0));
  if (v == "done") return std::optional<std::int64_t>{};
  try {
    return std::optional<std::int64_t>{std::stoll(v)};
  } catch (...) {
    // An unreadable position walks again from the start: queuing a message
    // twice costs one more vector, never a wrong one.
    return std::optional<std::int64_t>{0};
  }
}

Result<void> vector_walk_keep(Connection& c, const std::string& value) {
  KELV_TRY(exec_bound(c, "INSERT OR REPLACE INTO kvpf_settings (key, value) VALUES (?1, ?2)", kSearchVectorCheckKey,
                      value));
  return {};
}

}  // namespace

Result<bool> search_vector_backfill_step(CacheDb& db, std::int64_t batch) {
  const std::int64_t now = now_seconds();
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<bool> {
    KELV_TRY_ASSIGN(const auto reached, vector_walk_reached(c));
    if (!reached) return false;
    KELV_TRY_ASSIGN(auto span, c.prepare_cached(
        "SELECT count(*), max(rowid) FROM (SELECT rowid FROM emails_search_meta WHERE rowid > ?1 ORDER BY rowid "
        "LIMIT ?2)"));
    KELV_TRY(span.bind_all(*reached, batch));
    KELV_TRY_ASSIGN(const bool row, span.step());
    const std::int64_t walked = row ? span.int64_or(0, 0) : 0;
    if (walked == 0) {
      KELV_TRY(vector_walk_keep(c, "done"));
      return false;
    }
    const std::int64_t last = span.int64_or(1, *reached);
    KELV_TRY(exec_bound(c,
                        "UPDATE emails_search_meta SET indexed_at = NULL, queued_at = ?3 "
                        "WHERE rowid > ?1 AND rowid <= ?2 AND indexed_at > 0 "
                        "AND NOT EXISTS (SELECT 1 FROM emails_vec v WHERE v.rowid = emails_search_meta.rowid)",
                        *reached, last, now));
    const bool more = walked == batch;
    KELV_TRY(vector_walk_keep(c, more ? std::to_string(last) : std::string("done")));
    return more;
  });
}

Result<bool> search_vector_index_step(CacheDb& db, std::int64_t blocks) {
  auto g = db.lock();
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<bool> {
    KELV_TRY(c.exec(vec0_index_tables_sql("emails_vec")));
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT vec_index_step('emails_vec', ?1)"));
    KELV_TRY(st.bind(1, blocks));
    KELV_TRY_ASSIGN(const bool row, st.step());
    return row && st.int64_or(0, 0) > 0;
  });
}

}  // namespace kelv::core::storage
