#include "core/storage/db/search_read_ahead.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/storage/db/cache_db.h"
#include "core/storage/db/vec0.h"
#include "shim/log.h"
#include "shim/thread_name.h"
#include "shim/wipe.h"

namespace kelv::core::storage {
namespace {

// Rows between two looks at the stop flag.
constexpr std::int64_t kStopCheckRows = 256;

std::int64_t pages_read(Connection& c) {
  int now = 0, high = 0;
  sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 0);
  return now;
}

// Steps `st` for each of `keys` bound as ?1, reading its first column;
// false once `stop` is set.
template <class Key>
Result<bool> look_up_each(Stmt& st, const std::vector<Key>& keys, const std::atomic<bool>& stop,
                          std::vector<std::int64_t>* found) {
  std::int64_t n = 0;
  for (const auto& k : keys) {
    if (++n % kStopCheckRows == 0 && stop.load(std::memory_order_relaxed)) return false;
    (void)st.reset();
    KELV_TRY(st.bind(1, k));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (row && found) found->push_back(st.int64_or(0, 0));
  }
  return true;
}

}  // namespace

Result<SearchReadAheadCounts> search_read_ahead(Connection& c, std::int64_t rows, const std::atomic<bool>& stop) {
  SearchReadAheadCounts out;
  const std::int64_t before = pages_read(c);
  auto done = [&](bool stopped) {
    out.pages = pages_read(c) - before;
    out.stopped = stopped;
    return out;
  };
  KELV_TRY(c.exec("BEGIN"));
  struct End {
    Connection& c;
    ~End() { rollback_if_open(c); }
  } end{c};
  // The span of the row numbers, which the ranking reads first.
  {
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT (SELECT min(rowid) FROM emails_search_meta), "
                                       "(SELECT max(rowid) FROM emails_search_meta)"));
    KELV_TRY(st.step());
  }
  // The newest rows' full-text row numbers and messages, newest first, as
  // the matches reach them.
  std::vector<std::string> ids;
  std::int64_t oldest = 0;
  {
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT rowid, cache_id FROM emails_search_meta INDEXED BY idx_search_meta_row "
                                       "ORDER BY rowid DESC LIMIT ?1"));
    KELV_TRY(st.bind(1, rows));
    for (;;) {
      KELV_TRY_ASSIGN(const bool row, st.step());
      if (!row) break;
      oldest = st.int64_or(0, 0);
      KELV_TRY_ASSIGN(auto id, st.text(1));
      ids.push_back(std::move(id));
      if (static_cast<std::int64_t>(ids.size()) % kStopCheckRows == 0 && stop.load(std::memory_order_relaxed))
        return done(true);
    }
  }
  out.rows = static_cast<std::int64_t>(ids.size());
  if (ids.empty()) return done(false);
  // Their sizes, which the ranking reads for every match.
  {
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT sum(length(sz)) FROM emails_fts_docsize WHERE id >= ?1"));
    KELV_TRY(st.bind(1, oldest));
    KELV_TRY(st.step());
  }
  // Their messages' owners, in key order so
  // that each page is read once and in the order of the keys.
  std::sort(ids.begin(), ids.end());
  std::vector<std::int64_t> cache_rows;
  cache_rows.reserve(ids.size());
  {
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT rowid FROM emails_cache INDEXED BY idx_emails_owner WHERE id = ?1"));
    KELV_TRY_ASSIGN(const bool go_on, look_up_each(st, ids, stop, &cache_rows));
    if (!go_on) return done(true);
  }
  // One message row in kSearchReadAheadStride: the pages above the rows,
  // which every summary read goes through.
  std::sort(cache_rows.begin(), cache_rows.end());
  std::vector<std::int64_t> probes;
  for (std::size_t i = 0; i < cache_rows.size(); i += static_cast<std::size_t>(kSearchReadAheadStride))
    probes.push_back(cache_rows[i]);
  {
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT rowid FROM emails_cache WHERE rowid = ?1"));
    KELV_TRY_ASSIGN(const bool go_on, look_up_each(st, probes, stop, nullptr));
    if (!go_on) return done(true);
  }
  // The vector index's block heads and the rows of the last block, which
  // every vector search reads whole (substr reads each value to its end);
  // a cache whose vectors came before the index has no heads yet.
  if (stop.load(std::memory_order_relaxed)) return done(true);
  if (auto st = c.prepare("SELECT count(substr(data, -1)) FROM emails_vec_heads")) KELV_TRY(st->step());
  {
    KELV_TRY_ASSIGN(auto st, c.prepare(fmt::format(
        "SELECT count(substr(embedding, -1)) FROM emails_vec_rows "
        "WHERE rowid >= ((SELECT max(rowid) FROM emails_vec_rows) / {0}) * {0}", kVecBlockRows)));
    KELV_TRY(st.step());
  }
  return done(false);
}

SearchReadAhead::SearchReadAhead(std::filesystem::path path, std::string key)
    : thread_([this, p = std::move(path), k = std::move(key)]() mutable { run(std::move(p), std::move(k)); }) {}

SearchReadAhead::~SearchReadAhead() {
  stop_.store(true, std::memory_order_relaxed);
  wait();
}

void SearchReadAhead::wait() {
  if (thread_.joinable()) thread_.join();
}

void SearchReadAhead::run(std::filesystem::path path, std::string key) {
  shim::set_current_thread_name("kelv-readahead");
  const auto started = std::chrono::steady_clock::now();
  auto conn = db_connect_keyed(path, key);
  shim::wipe(key);
  auto log = kelv::log::get("storage");
  if (!conn) {
    log->warn("lecture d'avance de la recherche : connexion non ouverte : {}", conn.error().text());
    return;
  }
  // The pages go to the system's cache; this connection keeps few of them.
  auto ready = conn->exec("PRAGMA query_only = 1; PRAGMA cache_size = -1024;");
  if (!ready) {
    log->warn("lecture d'avance de la recherche non commencée : {}", ready.error().text());
    return;
  }
  auto read = search_read_ahead(*conn, kSearchReadAheadRows, stop_);
  if (!read) {
    log->warn("lecture d'avance de la recherche interrompue : {}", read.error().text());
    return;
  }
  log->debug("lecture d'avance de la recherche{} : {} lignes, {} pages en {} ms", read->stopped ? " arrêtée" : "",
            read->rows, read->pages,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace kelv::core::storage
