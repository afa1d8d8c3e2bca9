/*
 * Wraps SQLite's C handles in owning C++ objects and turns its result codes into CoreError values.
 * A connection prepares statements and keeps a cache of idle ones; a statement that came through
 * the cache goes back to it on release, and any other is finalized. Parameters are bound from
 * index 1, and columns are read from index 0 while step() has a row. A cached statement holds a
 * plain pointer to its connection's cache, so it must be released before that connection is
 * destroyed or assigned over.
 */
#include "core/storage/db/sqlite.h"

#include <algorithm>
#include <mutex>

#include <sqlite3.h>

namespace kelv::core::storage {

CoreError sqlite_error(int code, std::string message) {
  return CoreError::database(DatabaseFailure(code, std::move(message)));
}

CoreError sqlite_code_error(int code) { return sqlite_error(code, sqlite3_errstr(code)); }

// The primary code is 0 here, the same value sqlite_primary_code gives for errors outside the
// database, so only the no_rows flag tells this case apart.
CoreError no_rows_error() {
  return CoreError::database(DatabaseFailure(SqliteCode{.primary = 0, .no_rows = true}, std::string(kNoRowsText)));
}

int sqlite_primary_code(const CoreError& e) {
  if (e.kind != ErrorKind::Database) return 0;
  const auto code = e.classification.as<SqliteCode>();
  return code ? code->primary : 0;
}

bool is_busy_or_locked(const CoreError& e) {
  int c = sqlite_primary_code(e);
  return c == SQLITE_BUSY || c == SQLITE_LOCKED;
}

bool is_no_rows(const CoreError& e) {
  if (e.kind != ErrorKind::Database) return false;
  const auto code = e.classification.as<SqliteCode>();
  return code && code->no_rows;
}

// ---- Stmt ----

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this != &o) {
    // The statement held so far has to go first, or its handle would be lost. Emptying `o` then
    // keeps its destructor from releasing the same handle again.
    release();
    stmt_ = std::exchange(o.stmt_, nullptr);
    db_ = std::exchange(o.db_, nullptr);
    home_ = std::exchange(o.home_, nullptr);
    sql_ = std::move(o.sql_);
  }
  return *this;
}

Stmt::~Stmt() { release(); }

void Stmt::release() {
  if (!stmt_) return;
  if (home_) {
    // An idle statement left mid-row could hold a read transaction open, and old bindings would
    // show up in the next use of the same SQL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    home_->give_back(std::move(sql_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

Result<void> Stmt::check(int rc) const {
  if (rc == SQLITE_OK) return {};
  return fail(sqlite_error(rc, sqlite3_errmsg(db_)));
}

Result<void> Stmt::bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(stmt_, i, v)); }
Result<void> Stmt::bind(int i, double v) { return check(sqlite3_bind_double(stmt_, i, v)); }
Result<void> Stmt::bind(int i, std::string_view v) {
  return check(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
Result<void> Stmt::bind(int i, std::nullopt_t) { return check(sqlite3_bind_null(stmt_, i)); }
Result<void> Stmt::bind_blob(int i, std::span<const std::uint8_t> v) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t empty = 0;
  // An empty span may carry a null pointer, which SQLite binds as NULL whatever length is given.
  const void* p = v.empty() ? &empty : v.data();
  return check(sqlite3_bind_blob64(stmt_, i, p, v.size(), SQLITE_TRANSIENT));
}

Result<bool> Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // With extended codes on, sqlite3_step returns the specific code itself.
  return fail(sqlite_error(rc, sqlite3_errmsg(db_)));
}

// Steps to the end and drops any rows, so it also suits statements that return some.
Result<void> Stmt::run() {
  while (true) {
    KELV_TRY_ASSIGN(auto r, step());
    if (!r) return {};
  }
}

Result<void> Stmt::reset() {
  // The code sqlite3_reset returns repeats the failure of the last step, which step() has already
  // reported. Bindings survive a reset.
  sqlite3_reset(stmt_);
  return {};
}

int Stmt::column_count() const { return sqlite3_column_count(stmt_); }
int Stmt::column_type(int i) const { return sqlite3_column_type(stmt_, i); }
bool Stmt::is_null(int i) const { return column_type(i) == SQLITE_NULL; }

namespace {
CoreError column_error(sqlite3_stmt* s, int i, const char* want) {
  const char* name = sqlite3_column_name(s, i);
  std::string msg = "Invalid column type at index " + std::to_string(i);
  if (name) msg += std::string(" (") + name + ")";
  msg += std::string(": ") + want + " expected";
  return sqlite_error(SQLITE_MISMATCH, std::move(msg));
}
}  // namespace

// The readers check the stored type first because SQLite would otherwise convert silently, for
// example the text "abc" to 0. NULL is refused too; the opt_ readers accept it.
Result<std::int64_t> Stmt::int64(int i) const {
  if (column_type(i) != SQLITE_INTEGER) return fail(column_error(stmt_, i, "INTEGER"));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

Result<std::string> Stmt::text(int i) const {
  if (column_type(i) != SQLITE_TEXT) return fail(column_error(stmt_, i, "TEXT"));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // The length is asked for after the text pointer, since fetching the text may convert the value
  // and change its size. Using it keeps any zero bytes inside the text.
  int n = sqlite3_column_bytes(stmt_, i);
  return std::string(p ? p : "", static_cast<std::size_t>(n));
}

Result<std::string> Stmt::blob(int i) const {
  if (column_type(i) != SQLITE_BLOB) return fail(column_error(stmt_, i, "BLOB"));
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  int n = sqlite3_column_bytes(stmt_, i);
  // SQLite returns a null pointer for a zero-length blob, which becomes an empty string.
  return std::string(p ? p : "", p ? static_cast<std::size_t>(n) : 0);
}

Result<double> Stmt::real(int i) const {
  int t = column_type(i);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return fail(column_error(stmt_, i, "REAL"));
  return sqlite3_column_double(stmt_, i);
}

Result<std::optional<std::int64_t>> Stmt::opt_int64(int i) const {
  if (is_null(i)) return std::optional<std::int64_t>{};
  KELV_TRY_ASSIGN(auto v, int64(i));
  return std::optional<std::int64_t>(v);
}

Result<std::optional<std::string>> Stmt::opt_text(int i) const {
  if (is_null(i)) return std::optional<std::string>{};
  KELV_TRY_ASSIGN(auto v, text(i));
  return std::optional<std::string>(std::move(v));
}

// Anything but an INTEGER gives the fallback, including NULL, text and reals, so a wrong type goes
// unnoticed here.
std::int64_t Stmt::int64_or(int i, std::int64_t fallback) const {
  if (column_type(i) != SQLITE_INTEGER) return fallback;
  return sqlite3_column_int64(stmt_, i);
}

// ---- StmtCache ----

StmtCache::~StmtCache() { clear(); }

void StmtCache::clear() {
  for (auto& e : idle_) sqlite3_finalize(e.stmt);
  idle_.clear();
  // Lent statements are finalised by their holders.
  lent_.clear();
}

// Matches the SQL text exactly. The entry leaves the idle list while it is in use, so a second
// request for the same SQL meanwhile misses and gets a statement of its own. Misses also serve as
// the clock by which victim() measures age.
sqlite3_stmt* StmtCache::take(std::string_view sql) {
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if (it->sql == sql) {
      lent_.push_back(std::move(*it));
      idle_.erase(it);
      return lent_.back().stmt;
    }
  }
  ++misses_;
  return nullptr;
}

void StmtCache::give_back(std::string sql, sqlite3_stmt* s) {
  Entry e;
  // A statement found among the lent ones has been reused at least once, which marks it as worth
  // keeping. Otherwise this is its first return, and its entry is made now.
  auto lent = std::find_if(lent_.begin(), lent_.end(), [s](const Entry& l) { return l.stmt == s; });
  if (lent != lent_.end()) {
    e = std::move(*lent);
    lent_.erase(lent);
    e.taken_again = true;
  } else {
    e.sql = std::move(sql);
    e.stmt = s;
    e.prepared_at = misses_;
  }
  e.used_at = misses_;
  idle_.push_back(std::move(e));
  while (idle_.size() > capacity_) {
    const auto v = victim();
    sqlite3_finalize(idle_[v].stmt);
    idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(v));
  }
}

namespace {
// A statement taken again keeps its place until this many times the
// capacity of other statements were prepared without it being used.
constexpr std::uint64_t kStaleMisses = 4;
}  // namespace

// Chooses what to evict: first the least recently used of the stale reused entries, then the most
// recently prepared entry never reused, then the least recently used of all. One-off statements
// thus push out each other rather than the reused ones. The list must not be empty; with a single
// entry the result is 0, the entry itself.
std::size_t StmtCache::victim() const {
  // The last entry is the one just given back.
  const std::size_t others = idle_.size() - 1;
  std::optional<std::size_t> stale, fresh, oldest;
  for (std::size_t i = 0; i < others; ++i) {
    const auto& e = idle_[i];
    // With a capacity of 10, an entry last used at miss 100 becomes stale at miss 141, when the
    // difference first exceeds 40.
    if (e.taken_again && misses_ - e.used_at > kStaleMisses * capacity_ &&
        (!stale || e.used_at < idle_[*stale].used_at))
      stale = i;
    if (!e.taken_again && (!fresh || e.prepared_at >= idle_[*fresh].prepared_at)) fresh = i;
    if (!oldest || e.used_at < idle_[*oldest].used_at) oldest = i;
  }
  if (stale) return *stale;
  if (fresh) return *fresh;
  return oldest ? *oldest : 0;
}

// ---- Connection ----

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  // Idle statements are finalized first. sqlite3_close_v2 accepts statements still in use and
  // frees the database once the last of them is finalized.
  if (cache_) cache_->clear();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// sqlite3_config works only before the library is initialized, which the first open does, and is
// not thread-safe, hence the single call ahead of it. Turning the memory statistics off spares
// their bookkeeping on each allocation.
void sqlite_library_settings() {
  static std::once_flag once;
  std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite_library_settings();
  const std::string& p = path.native();
  // c_str() would end at the nul byte and a different file would be opened.
  if (p.find('\0') != std::string::npos)
    return fail(sqlite_error(SQLITE_MISUSE, "path contains a nul byte"));
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(p.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed.
    // The text is copied before that.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(sqlite_error(rc, std::move(msg)));
  }
  sqlite3_extended_result_codes(db, 1);
  Connection c;
  c.db_ = db;
  c.cache_ = std::make_unique<StmtCache>(kStatementCacheSize);
  return c;
}

CoreError Connection::last_error(int rc) const {
  return sqlite_error(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
}

// The copy supplies the terminating nul that sqlite3_exec needs. A batch stops at its first
// failing statement; without an enclosing transaction, the earlier ones stay in effect.
Result<void> Connection::exec(std::string_view batch) {
  std::string sql(batch);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return {};
  std::string msg = err ? err : sqlite3_errmsg(db_);
  sqlite3_free(err);
  return fail(sqlite_error(sqlite3_extended_errcode(db_), std::move(msg)));
}

namespace {
// Compiles only the first statement in `sql`; text after it is ignored. Blank or comment-only SQL
// compiles to no statement without an error, so that case is turned into one.
Result<sqlite3_stmt*> prepare_raw(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return fail(sqlite_error(rc, sqlite3_errmsg(db)));
  }
  if (!s) return fail(sqlite_error(SQLITE_MISUSE, "empty statement"));
  return s;
}
}  // namespace

Result<Stmt> Connection::prepare(std::string_view sql) {
  KELV_TRY_ASSIGN(auto s, prepare_raw(db_, sql));
  return Stmt(s, db_);
}

Result<Stmt> Connection::prepare_cached(std::string_view sql) {
  sqlite3_stmt* s = cache_->take(sql);
  if (!s) {
    KELV_TRY_ASSIGN(s, prepare_raw(db_, sql));
  }
  // The cache is a heap object, so this pointer stays valid when the connection is moved.
  return Stmt(s, db_, cache_.get(), std::string(sql));
}

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

Result<void> transaction_commit(Connection& c) {
  auto r = c.exec("COMMIT");
  // A COMMIT refused as busy leaves the transaction open, and the next BEGIN would then fail. The
  // caller still gets the COMMIT's own error.
  if (c.in_transaction()) (void)c.exec("ROLLBACK");
  return r;
}

void rollback_if_open(Connection& c) {
  // SQLite rolls back by itself on some errors, such as a full disk, and a ROLLBACK after that
  // would fail.
  if (c.in_transaction()) (void)c.exec("ROLLBACK");
}

namespace {
Result<std::int64_t> first_int64(Stmt& st) {
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return fail(no_rows_error());
  // A row holding NULL is a type error, not "no rows": SELECT max(x) on an empty table ends here.
  return st.int64(0);
}
}  // namespace

Result<std::int64_t> query_int64(Connection& c, std::string_view sql) {
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  return first_int64(st);
}

Result<std::int64_t> query_int64_cached(Connection& c, std::string_view sql) {
  KELV_TRY_ASSIGN(auto st, c.prepare_cached(sql));
  return first_int64(st);
}

// Only the presence of a row counts, not its value, so a SELECT COUNT(*) would give true even for
// a count of 0.
Result<bool> query_exists(Connection& c, std::string_view sql) {
  KELV_TRY_ASSIGN(auto st, c.prepare(sql));
  KELV_TRY_ASSIGN(const bool row, st.step());
  return row;
}

}  // namespace kelv::core::storage
