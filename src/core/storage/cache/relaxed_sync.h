// A connection's log syncs relaxed for the length of one batch of derived
// or refetchable cache rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// For the length of one batch of cached mail, the write-ahead log is synced
// at checkpoints rather than at each commit (SQLite's NORMAL level): a crash
// of the program still loses nothing committed, and what a power loss could
// take back is mail the next sync fetches again. The level the connection
// had comes back at the end, so the next commit at that level (the outbox,
// drafts, settings) syncs the log and every batch before it. SQLite refuses
// the change inside a transaction, hence around it.
//
// The log is also copied back into the file less often during the batch
// (at kBatchCheckpointPages instead of SQLite's 1000): the index and
// full-text pages that every batch rewrites are then copied once per
// checkpoint rather than once per thousand pages, with one disk sync. A
// connection whose log a copier thread copies (log_copier.h) has no
// automatic checkpoint to raise and keeps it so.
inline constexpr std::int64_t kBatchCheckpointPages = 8192;

// A batch can be a single message (a POP3 session stores each one in its
// own commit), so the few statements this runs are kept prepared on the
// connection rather than parsed again at every batch.
class RelaxedSync {
 public:
  explicit RelaxedSync(Connection& c) : c_(c) {
    auto level = query_int64_cached(c_, "PRAGMA synchronous");
    if (level && *level > 1 && run("PRAGMA synchronous = NORMAL")) restore_ = *level;
    auto pages = query_int64_cached(c_, "PRAGMA wal_autocheckpoint");
    if (pages && *pages > 0 && *pages < kBatchCheckpointPages &&
        run("PRAGMA wal_autocheckpoint = " + std::to_string(kBatchCheckpointPages)))
      checkpoint_ = *pages;
  }
  ~RelaxedSync() {
    if (restore_) (void)run(*restore_ >= 3 ? "PRAGMA synchronous = EXTRA" : "PRAGMA synchronous = FULL");
    if (checkpoint_) (void)run("PRAGMA wal_autocheckpoint = " + std::to_string(*checkpoint_));
  }
  RelaxedSync(const RelaxedSync&) = delete;
  RelaxedSync& operator=(const RelaxedSync&) = delete;

 private:
  bool run(std::string_view sql) {
    auto st = c_.prepare_cached(sql);
    return st && st->run();
  }

  Connection& c_;
  std::optional<std::int64_t> restore_;
  std::optional<std::int64_t> checkpoint_;
};

}  // namespace kelv::core::storage
