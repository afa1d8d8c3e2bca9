/*
 * Measures the message cache and empties it except for messages that could not be fetched again.
 * Both operations use the database under its lock; the clearing first collects the ids to keep in
 * a temporary table and then deletes what is not listed there.
 */
#include "core/storage/cache/cache_prune.h"

#include <filesystem>
#include <system_error>

namespace kelv::core::storage {
namespace {

// A file that cannot be measured counts as 0, as when the database has no "-wal" or "-shm" file
// beside it.
std::uint64_t size_or_zero(const std::filesystem::path& p) {
  std::error_code ec;
  auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

// Kept: messages of POP3 accounts and messages whose raw copy is kept
// locally (an IMAP account's local copies exist nowhere else either).
constexpr std::string_view kClear =
    "CREATE TEMP TABLE IF NOT EXISTS keep_ids (id TEXT PRIMARY KEY);"
    "DELETE FROM keep_ids;"
    "INSERT OR IGNORE INTO keep_ids SELECT c.id FROM emails_cache c "
    "JOIN accounts a ON a.id = c.account_id WHERE a.protocol = 'pop3';"
    "INSERT OR IGNORE INTO keep_ids SELECT c.id FROM emails_cache c JOIN local_messages l "
    "ON l.account_id = c.account_id AND l.folder = c.folder AND l.uid = c.uid;"
    "DELETE FROM emails_fts WHERE rowid IN "
    "(SELECT rowid FROM emails_search_meta WHERE cache_id NOT IN (SELECT id FROM keep_ids));"
    "DELETE FROM emails_vec WHERE rowid IN "
    "(SELECT rowid FROM emails_search_meta WHERE cache_id NOT IN (SELECT id FROM keep_ids));"
    "DELETE FROM emails_search_meta WHERE cache_id NOT IN (SELECT id FROM keep_ids);"
    "DELETE FROM emails_cache WHERE id NOT IN (SELECT id FROM keep_ids);"
    "DELETE FROM keep_ids;"
    "DELETE FROM folders_cache;";

}  // namespace

Result<CacheStats> cache_stats(CacheDb& db) {
  CacheStats s;
  {
    auto g = db.lock();
    KELV_TRY_ASSIGN(auto m, query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache"));
    KELV_TRY_ASSIGN(auto b, query_int64(g.conn(), "SELECT COUNT(*) FROM emails_cache WHERE body_cached_at IS NOT NULL"));
    KELV_TRY_ASSIGN(auto st, g->prepare("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM image_cache"));
    KELV_TRY_ASSIGN(const bool row, st.step());
    if (!row) return fail(no_rows_error());
    KELV_TRY_ASSIGN(auto n, st.int64(0));
    s.messages = m;
    s.bodies = b;
    s.images = n;
    // The sum is 0 rather than NULL for an empty image table, thanks to the COALESCE.
    s.image_bytes = st.int64_or(1, 0);
  }
  // The file sizes are read after the lock is released, so they may reflect later writes than the
  // counts do.
  const auto& p = db.path();
  s.database_bytes = size_or_zero(p) + size_or_zero(p.string() + "-wal") + size_or_zero(p.string() + "-shm");
  return s;
}

// Despite the name, locally kept messages of other accounts stay too, while folders_cache is
// emptied for every account.
Result<void> cache_clear_keep_pop3(CacheDb& db) {
  auto g = db.lock();
  // One transaction covers the whole script, whose order matters: the text and vector indexes find
  // their rows through emails_search_meta, so they are cleaned before it. keep_ids is emptied at
  // the start because a temporary table lasts as long as its connection, and old ids would keep
  // too much. With no ids to keep, every message is deleted.
  return with_immediate_transaction(g.conn(), [](Connection& c) { return c.exec(kClear); });
}

}  // namespace kelv::core::storage
