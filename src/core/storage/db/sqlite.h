// A thin RAII layer over the SQLCipher C API: connections, statements, a
// small cache of prepared statements, and the transaction helpers every
// storage operation shares. Failures become CoreError values of kind
// Database whose detail is SQLite's own message and whose cause holds
// SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...), so
// that callers can tell a busy file from a wrong key without parsing text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kelv::core::storage {

inline constexpr std::string_view kNoRowsText = "Query returned no rows";

// Database error from a result code and SQLite's message.
CoreError sqlite_error(int code, std::string message);
// Database error from a result code alone, with SQLite's text for the code
// (for calls that leave no message on the connection, and where the
// connection's message could quote the statement).
CoreError sqlite_code_error(int code);
// The database error of a query that needs a row and found none.
CoreError no_rows_error();
// SQLite's primary result code carried by a Database error; 0 for any other error.
int sqlite_primary_code(const CoreError& e);
bool is_busy_or_locked(const CoreError& e);
bool is_no_rows(const CoreError& e);

// Settings of the SQLite library for the whole process, made once before
// it starts (the library refuses them later): its memory statistics, which
// take one process-wide mutex around every allocation and free and which
// nothing here reads (no heap limit is set), are turned off; a full-text
// insert allocates thousands of times. Every open calls it, and so must any
// other first use of the library.
void sqlite_library_settings();

class StmtCache;

// One prepared statement. Binding indexes start at 1, columns at 0.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3_stmt* s, sqlite3* db, StmtCache* home = nullptr, std::string sql = {})
      : stmt_(s), db_(db), home_(home), sql_(std::move(sql)) {}
  Stmt(Stmt&& o) noexcept { *this = std::move(o); }
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Result<void> bind(int i, std::int64_t v);
  Result<void> bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Result<void> bind(int i, double v);
  Result<void> bind(int i, std::string_view v);
  Result<void> bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Result<void> bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Result<void> bind(int i, std::nullopt_t);
  Result<void> bind_blob(int i, std::span<const std::uint8_t> v);
  template <class T>
  Result<void> bind(int i, const std::optional<T>& v) {
    if (!v) return bind(i, std::nullopt);
    return bind(i, *v);
  }
  // Binds each argument to ?1, ?2, ... in turn.
  template <class... A>
  Result<void> bind_all(const A&... a) {
    int i = 0;
    Result<void> r;
    ((r = r ? bind(++i, a) : r), ...);
    return r;
  }

  // True when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Result<void> run();
  Result<void> reset();

  int column_count() const;
  // SQLITE_INTEGER, SQLITE_TEXT, ... of column i of the current row.
  int column_type(int i) const;
  bool is_null(int i) const;
  // Strict readers: a NULL or another storage class fails the read.
  Result<std::int64_t> int64(int i) const;
  Result<std::string> text(int i) const;
  Result<std::string> blob(int i) const;
  // NULL gives absent; another storage class fails.
  Result<std::optional<std::int64_t>> opt_int64(int i) const;
  Result<std::optional<std::string>> opt_text(int i) const;
  // A REAL or INTEGER column as a double.
  Result<double> real(int i) const;
  // Lenient readers for aggregate results.
  std::int64_t int64_or(int i, std::int64_t fallback) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  void release();
  Result<void> check(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  StmtCache* home_ = nullptr;
  std::string sql_;
};

// Success when every column read of a row succeeded; otherwise the first
// read's failure, the reader's own account of the column it could not
// read. For rows whose columns are read together and checked at once.
template <class... R>
Result<void> all_read(const R&... reads) {
  Result<void> out;
  ((out = !out || reads ? out : Result<void>(std::unexpected(reads.error()))), ...);
  return out;
}

// Steps `s` to its end and calls `f(s)` on each row, in row order. `f`
// returns void, Result<void>, or Result<bool> whose false stops the walk
// after that row (the statement then stays on it). The first failure, of a
// step or of `f`, ends the walk and is returned as it is.
template <class F>
Result<void> for_each_row(Stmt& s, F&& f) {
  for (;;) {
    auto has = s.step();
    if (!has) return std::unexpected(std::move(has.error()));
    if (!*has) return {};
    using R = decltype(f(static_cast<const Stmt&>(s)));
    if constexpr (std::is_void_v<R>) {
      f(static_cast<const Stmt&>(s));
    } else {
      auto r = f(static_cast<const Stmt&>(s));
      if (!r) return std::unexpected(std::move(r.error()));
      if constexpr (std::is_same_v<R, Result<bool>>) {
        if (!*r) return {};
      }
    }
  }
}

// Prepared statements kept for reuse. Work that cycles through more
// statements than the cache holds would
// find none of them left if the least recently used went first: each
// would push out the one needed next. A statement beyond the capacity
// therefore makes room, in this order, by finalising one that was taken
// again but then left unused while several times as many other statements
// as the cache holds had to be prepared (work that has moved on), else the
// latest one prepared that was never taken again, else the least recently
// used; the one just given back stays. A steady cycle then keeps all but
// one of its places.
class StmtCache {
 public:
  explicit StmtCache(std::size_t capacity) : capacity_(capacity) {}
  ~StmtCache();
  StmtCache(const StmtCache&) = delete;
  StmtCache& operator=(const StmtCache&) = delete;

  // Takes the cached statement for `sql` out of the cache, or null.
  sqlite3_stmt* take(std::string_view sql);
  // Puts a reset statement back, a statement beyond the capacity finalised.
  void give_back(std::string sql, sqlite3_stmt* s);
  std::size_t size() const { return idle_.size(); }
  std::size_t capacity() const { return capacity_; }
  void clear();

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool taken_again = false;
    std::uint64_t prepared_at = 0;  // counts of statements prepared
    std::uint64_t used_at = 0;      // (cache misses) at those times
  };
  std::size_t victim() const;

  std::size_t capacity_;
  std::uint64_t misses_ = 0;
  std::vector<Entry> idle_;
  // Statements taken out, until they come back.
  std::vector<Entry> lent_;
};

class Connection {
 public:
  // A page of a folder refresh runs about thirty statements (its rows, their
  // conversations, then the page's reads for the list): all of them stay
  // prepared from one page to the next.
  static constexpr std::size_t kStatementCacheSize = 48;

  Connection() = default;
  Connection(Connection&& o) noexcept { *this = std::move(o); }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens with the given flags; a path with a NUL byte is refused.
  static Result<Connection> open(const std::filesystem::path& path, int flags);

  bool valid() const { return db_ != nullptr; }
  void close();

  // Runs a batch of statements separated by semicolons (fixed text only).
  Result<void> exec(std::string_view batch);
  // A fresh statement, finalised when the Stmt goes.
  Result<Stmt> prepare(std::string_view sql);
  // A statement from the connection's cache of 16; it returns to the cache
  // (reset, bindings cleared) when the Stmt goes.
  Result<Stmt> prepare_cached(std::string_view sql);
  std::size_t cached_statements() const { return cache_ ? cache_->size() : 0; }

  bool in_transaction() const;
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // The connection's current error as a CoreError.
  CoreError last_error(int rc) const;

  sqlite3* raw() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<StmtCache> cache_;
};

// Runs "COMMIT"; when the connection is still inside a transaction after
// it, runs "ROLLBACK" (its own failure ignored). Returns the COMMIT's result.
Result<void> transaction_commit(Connection& c);
// "ROLLBACK" when the connection is inside a transaction; failure ignored.
void rollback_if_open(Connection& c);

// BEGIN IMMEDIATE, then f(c), then transaction_commit; on any failure
// after BEGIN the transaction is rolled back and the first error returned.
template <class F>
auto with_immediate_transaction(Connection& c, F&& f) -> decltype(f(c)) {
  KELV_TRY(c.exec("BEGIN IMMEDIATE"));
  auto r = f(c);
  if (!r) {
    rollback_if_open(c);
    return r;
  }
  KELV_TRY(transaction_commit(c));
  return r;
}

// Inside an open transaction: "SAVEPOINT <name>", then f(c); on failure
// the savepoint is rolled back, so that only f's writes are undone, and
// f's error returned; the savepoint is released either way. `name` is fixed
// text. When the failure ended the whole transaction (SQLite rolls back on
// some errors, a full disk among them), or f's writes cannot be undone
// alone, the whole transaction is rolled back and the caller's commit
// fails: nothing of f is ever kept half done.
template <class F>
auto with_savepoint(Connection& c, std::string_view name, F&& f) -> decltype(f(c)) {
  const std::string at(name);
  KELV_TRY(c.exec("SAVEPOINT " + at));
  auto r = f(c);
  if (!r && c.in_transaction() && !c.exec("ROLLBACK TO " + at)) rollback_if_open(c);
  if (c.in_transaction() && !c.exec("RELEASE " + at)) rollback_if_open(c);
  return r;
}

// One-row helpers.
Result<std::int64_t> query_int64(Connection& c, std::string_view sql);
// The same through the connection's prepared statements, for a query run
// at every batch.
Result<std::int64_t> query_int64_cached(Connection& c, std::string_view sql);
// True when the query gives at least one row.
Result<bool> query_exists(Connection& c, std::string_view sql);

}  // namespace kelv::core::storage
