// The encrypted cache database: one SQLCipher file in the data directory,
// opened once per process, and the one connection every storage operation
// that writes locks for its whole statement or transaction. Two more
// connections to the same file: the log copier's, which only copies the
// write-ahead log back into the file, and a read-only one for the look-ups
// a folder refresh makes for every page it shows (read_lock), so that they
// do not wait behind a download's batch being committed. A read there sees
// what was last committed, as a read that waited for the commit would have
// seen it a moment later.
//
// The key is 64 hexadecimal digits (32 random bytes) applied as a raw key;
// it is checked before it reaches SQLCipher and never logged. A file the
// key cannot read is never replaced behind the user's back: the open stops
// with a clear error and leaves file and key as they are; moving the file
// aside is the explicit reset `db_set_aside_unreadable`.
#pragma once

#include <chrono>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/log_copier.h"
#include "core/storage/db/progress.h"
#include "core/storage/db/search_read_ahead.h"
#include "core/storage/db/sqlite.h"
#include "shim/runtime.h"

namespace kelv::core::storage {

inline constexpr std::string_view kEncMigrateExtension = "sqlite.enc-migrate";
inline constexpr std::int64_t kJournalSizeLimit = 33554432;
inline constexpr int kBusyTimeoutMs = 5000;

// What the open needs of the message content analysis, which lives in
// another part of the core. The defaults change nothing: no kind found, the
// subject kept, no text from HTML, the core's interface language.
// Shared by the database and the search indexer: wake-ups the database
// raised (so that one raised while the indexer was busy is not lost),
// messages indexed, failed vector writes, and messages set aside after
// failing every attempt.
struct IndexCounter {
  std::atomic<std::uint64_t> wakeups{0};
  std::atomic<std::uint64_t> indexed{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> set_aside{0};
  // The start-up rewrite of the full-text rows: rows written and rows to
  // write (both 0 when none runs).
  std::atomic<std::uint64_t> rewrite_done{0};
  std::atomic<std::uint64_t> rewrite_total{0};
};

struct ContentHooks {
  std::function<std::optional<std::string>(const std::optional<std::string>& from_addr,
                                            const std::optional<std::string>& subject, bool notice)>
      message_kind_classify;
  std::function<std::string(std::string_view subject)> base_subject_for_index;
  std::function<std::optional<std::string>(std::string_view html)> html_to_index_text;
};

// The hooks the program installed (set once at start-up by the content
// analysis), or the defaults.
ContentHooks content_hooks();
void set_content_hooks(ContentHooks hooks);

class CacheDb {
 public:
  // The connection, locked for one storage operation.
  class Guard {
   public:
    Guard(Guard&&) = default;
    // A transaction left open by an exception is rolled back, so that the
    // next user never works on a connection left mid-operation.
    ~Guard();
    Connection& conn() { return *conn_; }
    Connection* operator->() { return conn_; }
    Connection& operator*() { return *conn_; }

   private:
    friend class CacheDb;
    Guard(std::unique_lock<std::mutex> l, Connection* c);
    std::unique_lock<std::mutex> lock_;
    Connection* conn_;
    int uncaught_;
  };

  CacheDb(std::filesystem::path path, Connection conn) : path_(std::move(path)), conn_(std::move(conn)) {}
  ~CacheDb();
  CacheDb(const CacheDb&) = delete;
  CacheDb& operator=(const CacheDb&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Waits for the connection.
  Guard lock();
  // For a long job that takes the connection in many short turns: returns
  // once nobody is waiting in lock(), so that a write asked for during one
  // turn (a mark, a move from the window) goes before the job's next turn
  // instead of after the whole job (a thread that frees the lock and takes
  // it again at once nearly always gets it back first). Gives up after
  // `most`, for a stream of waiters that never ends.
  void let_waiters_in(std::chrono::milliseconds most = std::chrono::milliseconds(200));
  // The connection when nobody holds it, else nothing.
  std::optional<Guard> try_lock();
  // Waits for the read-only connection, or for the connection when the
  // read-only one could not be opened. Only for statements that write
  // nothing and that no open transaction of the caller's must see.
  Guard read_lock();
  // Opens the read-only connection with `key`; on failure, says so in the
  // log and read_lock() keeps using the connection.
  void open_reader(std::string_view key);
  bool has_reader() const { return reader_.has_value(); }
  // Empties the page cache of each connection that has rested since the
  // previous call (no more than a few small reads) and that nobody holds
  // now, so that the pages a background scan read do not stay with an
  // idle program. Returns the bytes let go. The first call only takes note
  // of each connection's use.
  std::int64_t release_idle_pages();

  // Set once; a second signal is dropped.
  void set_index_signal(std::shared_ptr<shim::WakeSignal> signal);
  // Empty until set.
  std::shared_ptr<shim::WakeSignal> index_signal() const;
  // Wakes the indexer once the slot is filled, counting the wake-up in the
  // index counter when one is registered.
  void notify_indexer() const;
  // Kept only when the signal slot is filled; the first counter stays.
  void set_index_counter(std::shared_ptr<IndexCounter> counter);
  std::shared_ptr<IndexCounter> index_counter() const;

  // Keeps the conversation-threading pass to one run at a time (try-lock).
  std::mutex& thread_assign_lock() { return thread_assign_lock_; }

  // From now on the write-ahead log is copied back into the file by a
  // thread of its own (log_copier.h), which opens the file with `key`.
  void copy_log_in_background(std::string key);
  // The copier, when one was started.
  const LogCopier* log_copier() const { return log_copier_.get(); }

  // Reads the pages a first search reads into memory, on a thread and a
  // connection of their own opened with `key` (search_read_ahead.h).
  void read_ahead_search(std::string key);
  // Waits for that read, when one was started.
  void wait_read_ahead();

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  // Threads inside lock(), waiting for mutex_.
  std::atomic<int> waiting_{0};
  Connection conn_;
  std::mutex reader_mutex_;
  std::optional<Connection> reader_;
  // Each connection's page look-ups at the last release_idle_pages, read
  // and written under that connection's own lock.
  std::int64_t conn_lookups_seen_ = -1;
  std::int64_t reader_lookups_seen_ = -1;
  mutable std::mutex signal_mutex_;
  std::shared_ptr<shim::WakeSignal> index_signal_;
  std::shared_ptr<IndexCounter> index_counter_;
  std::mutex thread_assign_lock_;
  // After the connection: it stops, and closes its own, first.
  std::unique_ptr<LogCopier> log_copier_;
  std::unique_ptr<SearchReadAhead> read_ahead_;
};

struct OpenOptions {
  bool truncate_journal = true;
  // Tests shorten the wait for another process's lock.
  int busy_timeout_ms = kBusyTimeoutMs;
  // Empty: content_hooks().
  std::optional<ContentHooks> hooks;
};

// True when the key is exactly 64 hexadecimal digits.
bool cache_key_is_valid(std::string_view key);

// Read-write, create, URI names, no SQLite-internal mutex; extended result
// codes, the busy timeout, a statement cache of 16, SQLCipher's logging off.
Result<Connection> db_connect(const std::filesystem::path& path, int busy_timeout_ms = kBusyTimeoutMs);
// True only when the first 16 bytes are "SQLite format 3\0". Never fails.
bool is_plain_database_file(const std::filesystem::path& path);
// Applies the raw key (refused unless it is 64 hex digits).
Result<void> db_apply_key(Connection& c, std::string_view key);
Result<std::int64_t> db_user_version(Connection& c);
// True when "PRAGMA user_version" runs and gives a row: the key in use opens
// the file.
bool db_is_readable(Connection& c);
// A second connection to an open cache file: db_connect, the key, and the
// check that the key opens the file.
Result<Connection> db_connect_keyed(const std::filesystem::path& path, std::string_view key);
// Turns a plain SQLite file into an SQLCipher file in place (search tables
// are not carried over; the open recreates them).
Result<void> db_encrypt_plain_file(const std::filesystem::path& path, std::string_view key);
// The temporary file of the encryption: the extension replaced.
std::filesystem::path db_enc_migrate_path(const std::filesystem::path& path);

// The open: encrypt a plain file, apply the key, prove it, schema,
// migrations, journal truncation.
Result<std::shared_ptr<CacheDb>> db_open(std::filesystem::path path, std::string_view key, OpenProgress progress,
                        const OpenOptions& options);
// db_open with truncate_journal true and the default options.
Result<std::shared_ptr<CacheDb>> db_open_entry(std::filesystem::path path, std::string_view key, OpenProgress progress);

// The explicit reset of a file the current key cannot read: renames it and
// its -wal and -shm files to "<path>.unreadable-<unix seconds><suffix>".
// Returns the new name of the main file (absent when it did not exist).
Result<std::optional<std::filesystem::path>> db_set_aside_unreadable(const std::filesystem::path& path);

void db_set_index_signal(CacheDb& db, std::shared_ptr<shim::WakeSignal> signal);
// Shares `counter` between the database and the search indexer.
void register_index_counter(CacheDb& db, std::shared_ptr<IndexCounter> counter);

struct CheckpointResult {
  std::int64_t busy = 0;
  std::int64_t log_frames = 0;
  std::int64_t checkpointed = 0;
};
Result<CheckpointResult> db_wal_checkpoint(CacheDb& db, bool truncate);
// Nothing when the connection is in use.
std::optional<Result<CheckpointResult>> db_wal_checkpoint_try(CacheDb& db, bool truncate);
// The same, waiting up to `wait` for a connection in use (a write that
// ends meanwhile); nothing when it is still in use then.
std::optional<Result<CheckpointResult>> db_wal_checkpoint_within(CacheDb& db, bool truncate,
                                                                 std::chrono::milliseconds wait);
Result<CheckpointResult> db_journal_truncate(Connection& c);
std::uint64_t db_wal_size(const CacheDb& db);
Result<void> db_vacuum(CacheDb& db);

// The mark of the open's failure on a file the key cannot read (a Message
// error carrying this cause), so that the start-up screen can offer to set
// the file aside.
inline constexpr StoreCause kCacheUnreadable = StoreCause::CacheUnreadable;
inline bool is_cache_unreadable(const CoreError& e) {
  return e.kind == ErrorKind::Message && e.classification.as<StoreCause>() == kCacheUnreadable;
}

// The texts of the open's own failures, rendered where they are shown.
base::texts::CodedText text_cache_unreadable();
base::texts::CodedText text_cache_init_failed();
base::texts::CodedText text_bad_key();

}  // namespace kelv::core::storage
