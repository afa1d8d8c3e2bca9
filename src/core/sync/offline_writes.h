// The writes of an offline download: the summary chunks and the batches of
// bodies stored on the pass's writer thread while the next ones come over
// the wire, in order, one write at a time, several batches to a commit.
// After each write the same thread assigns the conversations of the rows
// it stored while that stays cheap, and merges the full-text segments the
// writes made, so that the merge does not wait for the end of the pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/search/search_merge.h"
#include "shim/runtime.h"
#include "shim/serial_thread.h"

namespace kelv::core::sync {

// Rows to store, in one transaction per write: the summaries of a chunk,
// or the whole messages of a batch of bodies.
struct WholeBatch {
  std::vector<records::MailListItem> rows;
  std::vector<records::MailDetail> details;
};

// What the writer thread keeps from one write to the next.
//
// A write's conversations are assigned incrementally: the conversations its
// rows touch are read whole and grouped again with them. Where many
// messages share a subject name within the window of the subject rule (a
// list's recurring subjects), those are most of the account at every
// write, and the assignment after each write grows with the account. Once
// the assignments have cost more than half as much as the writes they
// followed, counted from the pass's start, the pass stops assigning after
// its writes: what waits then is assigned at the end of a folder's
// previews when a rebuild is due (past kIncrementalLimit rows), else at
// the pass's end. Either way each row ends in the conversation one
// assignment of every row gives.
struct WriterState {
  storage::SearchMergePacer merge;
  bool assign_per_write = true;
  std::chrono::steady_clock::duration writing{}, assigning{};  // so far
};

// A write starts once kGatherMessages messages or kGatherBytes message
// bytes are queued (or when the folder's phase ends); batches that arrive
// while a write is under way wait and go together in the next one (up to
// kMergedMessages messages). A commit costs about as much for one batch as
// for several: the same interior and index pages are written once instead
// of once per batch, and each write leaves one full-text segment, so larger
// writes leave fewer segments to merge. A fetch that fails keeps what
// arrived before it: that part is queued all the same. Every write of a
// pass runs on the same thread, so the pass's writes grow one heap, not one
// per pool thread.
class BatchWriter {
 public:
  BatchWriter(shim::SerialThread& thread, storage::CacheDb& db, WriterState& state, std::string account_id,
              std::string folder)
      : thread_(thread), db_(db), state_(state), account_id_(std::move(account_id)), folder_(std::move(folder)) {}

  // Queues `batch` (of `bytes` message bytes) behind the write under way,
  // waiting for that write once enough is queued.
  boost::asio::awaitable<Result<void>> write(WholeBatch batch, std::uint64_t bytes);
  // Every queued batch written; the first failure, if any.
  boost::asio::awaitable<Result<void>> wait();

 private:
  void start();
  // The result of the write under way (none: success).
  boost::asio::awaitable<Result<void>> joined();

  shim::SerialThread& thread_;
  storage::CacheDb& db_;
  WriterState& state_;
  std::string account_id_, folder_;
  std::optional<shim::JoinHandle<Result<void>>> pending_;
  WholeBatch waiting_;
  std::uint64_t waiting_bytes_ = 0;
};

}  // namespace kelv::core::sync
