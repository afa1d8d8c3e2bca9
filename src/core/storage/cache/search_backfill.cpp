#include "core/storage/cache/search_backfill.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/storage/db/message_index_row.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"
#include "core/storage/db/search_index.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace {

constexpr std::string_view kVersionKey = "search_text_version";

struct BackfillRow {
  std::int64_t rowid = 0;  // the index row number, 0 for a message without one
  std::string id;
  IndexSource source;
};

// Columns from `first`: subject, from_name, from_addr, body_text, body_html,
// to_json, cc_json, attachments_json.
Result<IndexSource> source_from_row(const Stmt& s, int first) {
  std::optional<std::string> v[8];
  for (int i = 0; i < 8; ++i) {
    KELV_TRY_ASSIGN(v[i], rows::col_opt_text(s, first + i));
  }
  return index_source_from_columns(std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]),
                                   std::move(v[4]), v[5], v[6], v[7]);
}

constexpr std::string_view kSourceColumns =
    "c.subject, c.from_name, c.from_addr, c.body_text, c.body_html, c.to_json, c.cc_json, c.attachments_json";

// The stored version and the row number the rewrite reached: "2" when done,
// "1:4000" while the rewrite to version 2 had reached row 4000. No row is
// version 1 (rows written before the version was kept).
struct VersionState {
  int version = 1;
  std::int64_t reached = 0;
};

Result<VersionState> read_version(Connection& c) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT value FROM kvpf_settings WHERE key = ?1"));
  KELV_TRY(st.bind(1, kVersionKey));
  KELV_TRY_ASSIGN(const bool has, st.step());
  VersionState out;
  if (!has) return out;
  KELV_TRY_ASSIGN(auto v, st.text(0));
  const auto colon = v.find(':');
  try {
    out.version = std::stoi(v.substr(0, colon));
    if (colon != std::string::npos) out.reached = std::stoll(v.substr(colon + 1));
    else if (out.version < kSearchTextVersion) out.reached = 0;
  } catch (...) {
    return VersionState{};
  }
  return out;
}

Result<void> write_version(Connection& c, std::string_view value) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("INSERT OR REPLACE INTO kvpf_settings (key, value) VALUES (?1, ?2)"));
  KELV_TRY(st.bind_all(kVersionKey, value));
  return st.run();
}

// One batch of messages with a body and no index row, after the cache id
// `after` in id order: indexed and queued; `after` moves to the last one.
// Going on from the last id keeps each batch from reading again the rows
// that the batches before it indexed.
Result<std::size_t> index_missing_batch(Connection& c, std::int64_t now, std::string& after) {
  std::vector<BackfillRow> rows;
  {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(fmt::format(
        "SELECT c.id, {} FROM emails_cache c LEFT JOIN emails_search_meta m ON m.cache_id = c.id "
        "WHERE c.body_cached_at IS NOT NULL AND c.id > ?2 AND m.cache_id IS NULL ORDER BY c.id LIMIT ?1",
        kSourceColumns)));
    KELV_TRY(st.bind_all(kSearchBackfillBatch, after));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      BackfillRow r;
      KELV_TRY_ASSIGN(r.id, cur.text(0));
      KELV_TRY_ASSIGN(r.source, source_from_row(cur, 1));
      rows.push_back(std::move(r));
      return {};
    }));
  }
  for (const auto& r : rows)
    KELV_TRY(search_index_upsert(c, r.id, search_row_text(r.source), now));
  if (!rows.empty()) after = rows.back().id;
  return rows.size();
}

// One batch of the rewrite: the rows after `after`, in row-number order.
// Gives the last row number written, or nullopt at the end.
Result<std::optional<std::int64_t>> rewrite_batch(Connection& c, std::int64_t after, std::uint64_t& written) {
  std::vector<BackfillRow> rows;
  {
    KELV_TRY_ASSIGN(auto st, c.prepare_cached(fmt::format(
        "SELECT m.rowid, {} FROM emails_search_meta m JOIN emails_cache c ON c.id = m.cache_id "
        "WHERE m.rowid > ?1 ORDER BY m.rowid LIMIT ?2",
        kSourceColumns)));
    KELV_TRY(st.bind_all(after, kSearchRewriteBatch));
    KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
      BackfillRow r;
      KELV_TRY_ASSIGN(r.rowid, cur.int64(0));
      KELV_TRY_ASSIGN(r.source, source_from_row(cur, 1));
      rows.push_back(std::move(r));
      return {};
    }));
  }
  if (rows.empty()) return std::optional<std::int64_t>{};
  for (const auto& r : rows)
    KELV_TRY(search_index_rewrite(c, r.rowid, search_row_text(r.source)));
  written += rows.size();
  return std::optional<std::int64_t>{rows.back().rowid};
}

Result<std::int64_t> count_before(Connection& c, std::int64_t reached) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached("SELECT count(*) FROM emails_search_meta WHERE rowid <= ?1"));
  KELV_TRY(st.bind(1, reached));
  KELV_TRY(st.step());
  return st.int64(0);
}

// Messages with a body and no row get one, and are queued.
Result<std::uint64_t> index_missing(CacheDb& db) {
  auto log = log::get("storage");
  std::uint64_t queued = 0;
  std::string after;
  for (;;) {
    auto g = db.lock();
    const std::int64_t now = unix_now();
    KELV_TRY_ASSIGN(auto n, with_immediate_transaction(
                                g.conn(), [&](Connection& c) { return index_missing_batch(c, now, after); }));
    queued += n;
    if (n < static_cast<std::size_t>(kSearchBackfillBatch)) break;
  }
  if (queued > 0) {
    db.notify_indexer();
    log->info("indexed {} previously-cached emails", queued);
  }
  return queued;
}

}  // namespace

Result<std::uint64_t> search_index_backfill(CacheDb& db) {
  {
    // A cache without rows has nothing of an older text to rewrite.
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto v, read_version(g.conn()));
    if (v.version < kSearchTextVersion) {
      KELV_TRY_ASSIGN(auto any, query_int64(g.conn(), "SELECT count(*) FROM (SELECT 1 FROM emails_search_meta LIMIT 1)"));
      if (any == 0)
        KELV_TRY(write_version(g.conn(), std::to_string(kSearchTextVersion)));
    }
  }
  return index_missing(db);
}

Result<bool> search_rewrite_step(CacheDb& db) {
  auto counter = db.index_counter();
  auto g = db.lock();
  auto r = with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<bool> {
    KELV_TRY_ASSIGN(auto v, read_version(c));
    if (v.version >= kSearchTextVersion) return false;
    if (counter && counter->rewrite_total.load() == 0) {
      KELV_TRY_ASSIGN(auto total, query_int64(c, "SELECT count(*) FROM emails_search_meta"));
      KELV_TRY_ASSIGN(auto done, count_before(c, v.reached));
      counter->rewrite_total.store(static_cast<std::uint64_t>(total));
      counter->rewrite_done.store(static_cast<std::uint64_t>(done));
      log::get("storage")->info("recherche : réécriture de l'index ({} mails)", total);
    }
    std::uint64_t written = 0;
    KELV_TRY_ASSIGN(auto last, rewrite_batch(c, v.reached, written));
    const std::string value = last ? fmt::format("{}:{}", v.version, *last) : std::to_string(kSearchTextVersion);
    KELV_TRY(write_version(c, value));
    if (counter) counter->rewrite_done.fetch_add(written);
    return last.has_value();
  });
  if (counter && (!r || !*r)) {
    if (r) log::get("storage")->info("recherche : index réécrit ({} mails)", counter->rewrite_done.load());
    counter->rewrite_done.store(0);
    counter->rewrite_total.store(0);
  }
  return r;
}

}  // namespace kelv::core::storage
