// A connection's log syncs relaxed for the length of one batch of derived
// or refetchable cache rows.
#pragma once

#include <cstdint>
#include <optional>

#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// For the length of one batch of cached mail (or of conversation ids, which
// assignment works out again from the rows), the write-ahead log is synced
// at checkpoints rather than at each commit (SQLite's NORMAL level): a crash
// of the program still loses nothing committed, and what a power loss could
// take back is mail the next sync fetches again. The level the connection
// had comes back at the end, so the next commit at that level (the outbox,
// drafts, settings) syncs the log and every batch before it. SQLite refuses
// the change inside a transaction, hence around it.
class RelaxedSync {
 public:
  explicit RelaxedSync(Connection& c) : c_(c) {
    auto level = query_int64(c_, "PRAGMA synchronous");
    if (level && *level > 1 && c_.exec("PRAGMA synchronous = NORMAL")) restore_ = *level;
  }
  ~RelaxedSync() {
    if (restore_) (void)c_.exec(*restore_ >= 3 ? "PRAGMA synchronous = EXTRA" : "PRAGMA synchronous = FULL");
  }
  RelaxedSync(const RelaxedSync&) = delete;
  RelaxedSync& operator=(const RelaxedSync&) = delete;

 private:
  Connection& c_;
  std::optional<std::int64_t> restore_;
};

}  // namespace kelv::core::storage
