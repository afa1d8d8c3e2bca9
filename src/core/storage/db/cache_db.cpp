#include "core/storage/db/cache_db.h"

#include <openssl/crypto.h>

#include <chrono>
#include <thread>

#include "core/storage/db/search_index.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/storage/db/bound_exec.h"
#include "core/storage/db/migrations.h"
#include "core/storage/db/open_errors.h"
#include "core/storage/db/schema.h"
#include "core/storage/db/vec0.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace fs = std::filesystem;

namespace {

std::mutex g_hooks_mutex;
ContentHooks g_hooks;

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// fsync of a file by path; the new database must be on disk before the
// rename makes it the only copy.
// The system's error when the file cannot be opened or flushed to disk.
std::error_code fsync_path(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code out;
  if (::fsync(fd) != 0) out = {errno, std::generic_category()};
  ::close(fd);
  return out;
}

void fsync_dir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

ContentHooks content_hooks() {
  std::lock_guard l(g_hooks_mutex);
  return g_hooks;
}

void set_content_hooks(ContentHooks hooks) {
  std::lock_guard l(g_hooks_mutex);
  g_hooks = std::move(hooks);
}

base::texts::CodedText text_cache_unreadable() { return base::texts::CoreText::StorageDb_the_encrypted_cache_cannot_be_read; }

base::texts::CodedText text_cache_init_failed() { return base::texts::CoreText::StorageDb_unable_to_initialize_an_encrypted_cache; }

base::texts::CodedText text_bad_key() { return base::texts::CoreText::StorageDb_the_cache_key_is_not_64; }

// ---- CacheDb ----

CacheDb::Guard::Guard(std::unique_lock<std::mutex> l, Connection* c)
    : lock_(std::move(l)), conn_(c), uncaught_(std::uncaught_exceptions()) {}

CacheDb::Guard::~Guard() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_) rollback_if_open(*conn_);
}

// The copier, declared after the connection, is stopped before it closes.
CacheDb::~CacheDb() {
  if (log_copier_) LogCopier::unwatch(conn_);
}

void CacheDb::copy_log_in_background(std::string key) {
  auto g = lock();
  if (log_copier_) LogCopier::unwatch(conn_);
  log_copier_ = std::make_unique<LogCopier>(path_, std::move(key));
  log_copier_->watch(conn_);
}

void CacheDb::read_ahead_search(std::string key) {
  read_ahead_.reset();
  read_ahead_ = std::make_unique<SearchReadAhead>(path_, std::move(key));
}

void CacheDb::wait_read_ahead() {
  if (read_ahead_) read_ahead_->wait();
}

CacheDb::Guard CacheDb::lock() {
  waiting_.fetch_add(1);
  std::unique_lock l(mutex_);
  waiting_.fetch_sub(1);
  return Guard(std::move(l), &conn_);
}

void CacheDb::let_waiters_in(std::chrono::milliseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  // Short sleeps rather than a spin: the waiter may itself wait behind
  // another holder for a while.
  while (waiting_.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

CacheDb::Guard CacheDb::read_lock() {
  if (!reader_) return lock();
  return Guard(std::unique_lock(reader_mutex_), &*reader_);
}

void CacheDb::open_reader(std::string_view key) {
  auto opened = db_connect_keyed(path_, key);
  Result<void> ready;
  if (!opened) ready = fail(opened.error());
  // Its pages are the few a page of the list needs: a small page cache.
  else ready = opened->exec("PRAGMA query_only = 1; PRAGMA cache_size = -8192;");
  if (!ready) {
    kelv::log::get("storage")->warn("connexion de lecture non ouverte, les lectures passent par la connexion principale : {}",
                                    ready.error().text());
    return;
  }
  std::lock_guard l(reader_mutex_);
  reader_ = std::move(*opened);
}

std::optional<CacheDb::Guard> CacheDb::try_lock() {
  std::unique_lock l(mutex_, std::try_to_lock);
  if (!l.owns_lock()) return std::nullopt;
  return Guard(std::move(l), &conn_);
}

namespace {

// Page look-ups between two looks below which a connection counts as
// resting: the few small reads an idle program makes (a count, a setting)
// take tens of them, a scan or a sync batch thousands.
constexpr std::int64_t kRestingLookups = 2000;

// Hits and misses so far.
std::int64_t page_lookups(sqlite3* db) {
  int hit = 0, miss = 0, high = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &hit, &high, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &miss, &high, 0);
  return std::int64_t{hit} + miss;
}

std::int64_t page_cache_bytes(sqlite3* db) {
  int used = 0, high = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0);
  return used;
}

std::int64_t shrink_if_resting(Connection& c, std::int64_t& seen) {
  const std::int64_t lookups = page_lookups(c.raw());
  const bool resting = seen >= 0 && lookups - seen < kRestingLookups;
  seen = lookups;
  if (!resting) return 0;
  const std::int64_t before = page_cache_bytes(c.raw());
  if (before == 0 || !c.exec("PRAGMA shrink_memory;")) return 0;
  seen = page_lookups(c.raw());
  return before - page_cache_bytes(c.raw());
}

}  // namespace

std::int64_t CacheDb::release_idle_pages() {
  std::int64_t released = 0;
  if (auto g = try_lock()) released += shrink_if_resting(g->conn(), conn_lookups_seen_);
  std::unique_lock l(reader_mutex_, std::try_to_lock);
  if (l.owns_lock() && reader_) released += shrink_if_resting(*reader_, reader_lookups_seen_);
  return released;
}

void CacheDb::set_index_signal(std::shared_ptr<shim::WakeSignal> signal) {
  std::lock_guard l(signal_mutex_);
  if (!index_signal_) index_signal_ = std::move(signal);
}

std::shared_ptr<shim::WakeSignal> CacheDb::index_signal() const {
  std::lock_guard l(signal_mutex_);
  return index_signal_;
}

void CacheDb::notify_indexer() const {
  auto s = index_signal();
  if (!s) return;
  if (auto c = index_counter()) c->wakeups.fetch_add(1);
  s->notify_all();
}

void CacheDb::set_index_counter(std::shared_ptr<IndexCounter> counter) {
  std::lock_guard l(signal_mutex_);
  if (index_signal_ && !index_counter_) index_counter_ = std::move(counter);
}

std::shared_ptr<IndexCounter> CacheDb::index_counter() const {
  std::lock_guard l(signal_mutex_);
  return index_counter_;
}

void register_index_counter(CacheDb& db, std::shared_ptr<IndexCounter> counter) {
  db.set_index_counter(std::move(counter));
}

void db_set_index_signal(CacheDb& db, std::shared_ptr<shim::WakeSignal> signal) {
  db.set_index_signal(std::move(signal));
}

// ---- helpers of the open ----

bool cache_key_is_valid(std::string_view key) {
  if (key.size() != 64) return false;
  for (char ch : key) {
    bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
    if (!hex) return false;
  }
  return true;
}

namespace {

// kelv_sender_key(address): the sender key the category tables store (full
// Unicode lower-casing). SQL's LOWER folds ASCII only, so queries compare
// keys through this function, never through LOWER.
void fn_sender_key(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  try {
    std::string key = sender_key(std::string_view(text ? text : "", static_cast<std::size_t>(n)), false);
    sqlite3_result_text(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  } catch (...) {
    sqlite3_result_error_nomem(ctx);
  }
}

}  // namespace

Result<Connection> db_connect(const fs::path& path, int busy_timeout_ms) {
  register_vector_extension();
  auto c = Connection::open(path, kOpenFlags);
  if (!c) return c;
  sqlite3_busy_timeout(c->raw(), busy_timeout_ms);
  sqlite3_create_function_v2(c->raw(), "kelv_sender_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                             nullptr, fn_sender_key, nullptr, nullptr, nullptr);
  // SQLCipher would otherwise write its own diagnostics (a failed HMAC check
  // for a wrong key, for instance) to stderr.
  (void)c->exec("PRAGMA cipher_log_source = NONE; PRAGMA cipher_log_level = NONE;");
  return c;
}

bool is_plain_database_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buf[16];
  in.read(buf, 16);
  if (in.gcount() != 16) return false;
  static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                       'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  return std::equal(buf, buf + 16, kHeader);
}

Result<void> db_apply_key(Connection& c, std::string_view key) {
  // Checked before it reaches SQL text: 64 hex digits cannot change what the
  // statement does. The raw-key form skips passphrase derivation.
  if (!cache_key_is_valid(key)) return fail(CoreError::message(text_bad_key()));
  std::string batch = "PRAGMA key = \"x'";
  batch.append(key);
  batch += "'\";";
  auto r = c.exec(batch);
  // A plain fill of a string about to go may be left out by the compiler.
  OPENSSL_cleanse(batch.data(), batch.size());
  // SQLite's text for the code, not the connection's message: a message
  // about the statement could quote the key.
  if (!r) return fail(sqlite_code_error(sqlite_primary_code(r.error())));
  return {};
}

Result<std::int64_t> db_user_version(Connection& c) { return query_int64(c, "PRAGMA user_version"); }

bool db_is_readable(Connection& c) { return db_user_version(c).has_value(); }

Result<Connection> db_connect_keyed(const fs::path& path, std::string_view key) {
  auto opened = db_connect(path);
  if (!opened) return opened;
  KELV_TRY(db_apply_key(*opened, key));
  // A key that does not open the file shows in the first read: SQLite
  // calls the file not a database.
  KELV_TRY(db_user_version(*opened));
  return opened;
}

fs::path db_enc_migrate_path(const fs::path& path) {
  fs::path p = path;
  p.replace_extension(std::string(kEncMigrateExtension));
  return p;
}

Result<void> db_encrypt_plain_file(const fs::path& path, std::string_view key) {
  if (!cache_key_is_valid(key)) return fail(CoreError::message(text_bad_key()));
  auto log = kelv::log::get("storage");
  log->info("cache en clair détecté — chiffrement en cours…");
  const fs::path tmp = db_enc_migrate_path(path);
  remove_quietly(tmp);
  remove_quietly(with_suffix(tmp, "-journal"));
  {
    KELV_TRY_ASSIGN(auto c, db_connect(path));
    auto fail_with = [&](CoreError e) -> Result<void> {
      c.close();
      remove_quietly(tmp);
      remove_quietly(with_suffix(tmp, "-journal"));
      return fail(std::move(e));
    };
    if (auto r = c.exec("DROP TABLE IF EXISTS emails_fts;"
                         "DROP TABLE IF EXISTS emails_vec;"
                         "DROP TABLE IF EXISTS emails_search_meta;");
        !r)
      return fail_with(r.error());
    {
      auto st = c.prepare("ATTACH DATABASE ?1 AS enc KEY ?2");
      if (!st) return fail_with(st.error());
      std::string literal = "x'" + std::string(key) + "'";
      auto b = st->bind_all(tmp.string(), literal);
      OPENSSL_cleanse(literal.data(), literal.size());
      if (!b) return fail_with(b.error());
      if (auto r = st->run(); !r) return fail_with(r.error());
    }
    {
      auto st = c.prepare("SELECT sqlcipher_export('enc')");
      if (!st) return fail_with(st.error());
      if (auto r = st->run(); !r) return fail_with(r.error());
    }
    auto v = db_user_version(c);
    if (!v) return fail_with(v.error());
    if (auto r = c.exec(fmt::format("PRAGMA enc.user_version = {};", *v)); !r) return fail_with(r.error());
    if (auto r = c.exec("DETACH DATABASE enc"); !r) return fail_with(r.error());
    c.close();
  }
  if (std::error_code synced = fsync_path(tmp)) {
    log->warn("chiffrement du cache : {} non écrit sur le disque : {}", tmp.filename().string(), synced.message());
    remove_quietly(tmp);
    return fail(CoreError::io(synced));
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    log->warn("chiffrement du cache : {} non renommé : {}", tmp.filename().string(), ec.message());
    return fail(CoreError::io(ec));
  }
  fsync_dir(path.parent_path());
  // The plain file's journal files belong to the old content; the open
  // above checkpointed the log into the plain file before the export.
  remove_quietly(with_suffix(path, "-wal"));
  remove_quietly(with_suffix(path, "-shm"));
  remove_quietly(with_suffix(path, "-journal"));
  log->info("cache chiffré avec succès");
  return {};
}

Result<std::optional<fs::path>> db_set_aside_unreadable(const fs::path& path) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  std::optional<fs::path> main_new;
  for (std::string_view suffix : {std::string_view(""), std::string_view("-wal"), std::string_view("-shm")}) {
    fs::path from = with_suffix(path, suffix);
    std::error_code ec;
    if (!fs::exists(from, ec)) continue;
    fs::path to = with_suffix(path, fmt::format(".unreadable-{}{}", stamp, suffix));
    fs::rename(from, to, ec);
    if (ec) {
      if (suffix.empty()) {
        kelv::log::get("storage")->warn("base illisible : {} non mise de côté : {}", from.filename().string(),
                                        ec.message());
        return fail(CoreError::io(ec));
      }
      continue;
    }
    if (suffix.empty()) main_new = to;
  }
  return main_new;
}

Result<CheckpointResult> db_journal_truncate(Connection& c) {
  KELV_TRY_ASSIGN(auto st, c.prepare("PRAGMA wal_checkpoint(TRUNCATE)"));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  return CheckpointResult{st.int64_or(0, 0), st.int64_or(1, 0), st.int64_or(2, 0)};
}

namespace {
Result<CheckpointResult> checkpoint_on(Connection& c, bool truncate) {
  KELV_TRY_ASSIGN(auto st, c.prepare(truncate ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(PASSIVE)"));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  return CheckpointResult{st.int64_or(0, 0), st.int64_or(1, 0), st.int64_or(2, 0)};
}
}  // namespace

Result<CheckpointResult> db_wal_checkpoint(CacheDb& db, bool truncate) {
  auto g = db.lock();
  return checkpoint_on(g.conn(), truncate);
}

std::optional<Result<CheckpointResult>> db_wal_checkpoint_try(CacheDb& db, bool truncate) {
  auto g = db.try_lock();
  if (!g) return std::nullopt;
  return checkpoint_on(g->conn(), truncate);
}

std::optional<Result<CheckpointResult>> db_wal_checkpoint_within(CacheDb& db, bool truncate,
                                                                 std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto g = db.try_lock()) return checkpoint_on(g->conn(), truncate);
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::uint64_t db_wal_size(const CacheDb& db) {
  std::error_code ec;
  auto n = fs::file_size(with_suffix(db.path(), "-wal"), ec);
  return ec ? 0 : n;
}

Result<void> db_vacuum(CacheDb& db) {
  auto g = db.lock();
  return g->exec("VACUUM;");
}

// ---- the open ----

namespace {

Result<std::shared_ptr<CacheDb>> open_checked(fs::path path, std::string_view key, OpenProgress progress,
                                              const OpenOptions& options, const ContentHooks& hooks) {
  if (is_plain_database_file(path))
    KELV_TRY(db_encrypt_plain_file(path, key));

  StartupStopwatch startup_stopwatch = startup_stopwatch_start();
  KELV_TRY_ASSIGN(auto conn, db_connect(path, options.busy_timeout_ms));
  // SQLite falls back to reading only when the file refuses writes; such a
  // database would look ready and then fail every change.
  if (sqlite3_db_readonly(conn.raw(), "main") == 1)
    return fail(sqlite_error(SQLITE_READONLY, "attempt to write a readonly database"));
  KELV_TRY(db_apply_key(conn, key));

  if (auto v = db_user_version(conn); !v) {
    if (sqlite_primary_code(v.error()) != SQLITE_NOTADB) return fail(v.error());
    // Recovery: a file that turned plain in between is encrypted and tried
    // again. Any other unreadable file stays where it is, with the key that
    // belongs to it: it may hold mail that exists nowhere else.
    conn.close();
    if (!is_plain_database_file(path)) {
      kelv::log::get("storage")->warn("cache illisible avec la clé courante — fichier et clé conservés");
      CoreError unreadable = CoreError::message(text_cache_unreadable());
      unreadable.classification = kCacheUnreadable;
      return fail(std::move(unreadable));
    }
    KELV_TRY(db_encrypt_plain_file(path, key));
    KELV_TRY_ASSIGN(conn, db_connect(path, options.busy_timeout_ms));
    KELV_TRY(db_apply_key(conn, key));
    if (!db_is_readable(conn)) {
      conn.close();
      return fail(CoreError::message(text_cache_init_failed()));
    }
  }
  startup_log_lap(startup_stopwatch, "clé appliquée, en-tête lu");

  KELV_TRY(conn.exec(fmt::format("PRAGMA journal_size_limit = {};", kJournalSizeLimit)));
  // Every page read from the encrypted file is decrypted and checked; with
  // SQLite's 2 MB default the conversation grouping and the full-text
  // ranking decrypt the same pages again and again. 48 MiB keeps a large
  // mailbox's working set: at 100,000 cached messages the store and the
  // grouping run as fast as with 64 MiB, and a full download, which fills
  // the cache with pages it writes once, peaks 20 MB lower (32 MiB makes
  // adding 5,000 messages to their conversations 60 % slower).
  KELV_TRY(conn.exec("PRAGMA cache_size = -49152;"));
  KELV_TRY(schema_create(conn));
  startup_log_lap(startup_stopwatch, "schéma");

  KELV_TRY(run_migrations(conn, progress, startup_stopwatch, hooks));

  if (options.truncate_journal) {
    auto log = kelv::log::get("storage");
    auto t = db_journal_truncate(conn);
    if (!t) log->warn("démarrage : journal non ramené : {}", t.error().text());
    else if (t->busy != 0) log->warn("démarrage : journal non ramené (base occupée)");
    startup_log_lap(startup_stopwatch, "journal ramené");
  }
  startup_log_total(startup_stopwatch, "ouverture de la base");
  auto db = std::make_shared<CacheDb>(std::move(path), std::move(conn));
  db->copy_log_in_background(std::string(key));
  db->open_reader(key);
  return db;
}

}  // namespace

Result<std::shared_ptr<CacheDb>> db_open(fs::path path, std::string_view key, OpenProgress progress, const OpenOptions& options) {
  register_vector_extension();
  const ContentHooks hooks = options.hooks ? *options.hooks : content_hooks();
  if (!cache_key_is_valid(key)) return fail(CoreError::message(text_bad_key()));
  // A file or folder that refuses writes is named before anything is
  // opened: SQLite would open it for reading and report "ready".
  KELV_TRY(db_check_writable(path));
  db_files_owner_only(path);
  auto opened = open_checked(path, key, std::move(progress), options, hooks);
  if (!opened) return fail(db_open_error_for_user(opened.error(), path));
  return opened;
}

Result<std::shared_ptr<CacheDb>> db_open_entry(fs::path path, std::string_view key, OpenProgress progress) {
  return db_open(std::move(path), key, std::move(progress), OpenOptions{});
}

}  // namespace kelv::core::storage
