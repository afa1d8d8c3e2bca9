// Copies the cache's write-ahead log back into its file on a thread of its
// own, so that the connection's commits never wait for the copy.
//
// SQLite copies the log back (a checkpoint) inside the commit that makes it
// pass its size: the writing thread then reads every logged page again,
// writes it into the file and waits for two disk syncs before it can take
// the next batch. During a large download that was a tenth of the writer's
// time and its longest pauses. Here the writing connection only tells this
// copier, after each commit, how many pages its log holds; past `pages`,
// the copier's own connection to the same file (opened with the same key
// the first time it is needed) runs a passive checkpoint, which copies what
// no reader still needs while the writer goes on appending. The next pass
// waits for `pages` more frames: a writer that commits often (a message at
// a time) would otherwise wake a pass, and its two disk syncs, at nearly
// every commit.
//
// SQLite starts the log again from its beginning only at a write that
// begins once all of it has been copied, which a writer that never pauses
// (a download) never gives it: the log grew past 700 MB over 60,000
// messages. So once it holds `most` pages, the commit that sees it waits
// for the copier's pass under way and copies the little that is left
// itself, and the next write starts the log again.
//
// A copier that cannot open its connection says so once in the log and
// hands the work back to the commits, which then copy as SQLite's own
// automatic checkpoint does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// SQLite's own automatic checkpoint size.
inline constexpr int kLogCopyPages = 1000;
// The size at which a commit finishes the copy (32 MiB of 4 KiB pages).
inline constexpr int kLogCopyMostPages = 8192;

class LogCopier {
 public:
  LogCopier(std::filesystem::path path, std::string key, int pages = kLogCopyPages, int most = kLogCopyMostPages);
  // Stops the thread and closes its connection; the writing connection
  // must have stopped watching (unwatch) before.
  ~LogCopier();
  LogCopier(const LogCopier&) = delete;
  LogCopier& operator=(const LogCopier&) = delete;

  // Takes over the automatic checkpoint of `writer` (its log hook).
  void watch(Connection& writer);
  // Gives it back: SQLite's automatic checkpoint at its default size.
  static void unwatch(Connection& writer);

  // Checkpoints run by the copier's own connection so far.
  std::uint64_t copies() const;
  // Whether the copier gave up (no connection of its own) and the commits
  // copy the log themselves.
  bool fell_back() const;

 private:
  static int on_commit(void* self, sqlite3* db, const char* schema, int pages);
  void wake();
  void run();

  const std::filesystem::path path_;
  std::string key_;  // wiped once the copier's connection is open
  const int pages_, most_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool wanted_ = false, stop_ = false, failed_ = false;
  // A pass of the copier under way; a commit finishing the copy.
  bool copying_ = false, commit_copying_ = false;
  std::uint64_t copies_ = 0;
  // The log's frames when the last pass began: the commits after it wake
  // the copier again only once `pages_` more have come.
  int passed_at_ = 0;
  std::thread thread_;  // started at the first copy asked for
};

}  // namespace kelv::core::storage
