// Batch forms of the message-cache writes, for bulk work (folder refresh,
// offline download): N summaries, or N whole messages with their full-text
// rows and extras, in one IMMEDIATE transaction, so that a batch costs one
// commit (and its disk syncs) instead of one per message.
//
// Each row written is the one the single-message form writes. A batch is
// all or nothing: a failure, or a crash before the commit, leaves none of
// its rows, and the next refresh fetches those messages again (nothing
// about them is stored anywhere else first).
//
// The journal stays WAL with `synchronous` as the open leaves it (FULL): a
// batch commit is then durable once it returns, which is what lets a
// refresh go on from the last stored UID after a power cut. With one commit
// per batch the syncs are no longer what bulk writes spend their time on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/db/cache_db.h"
#include "shim/clock.h"

namespace kelv::core::storage {

// Every summary, in order; the rule categories come from the installed
// hook, evaluated before the lock is taken.
Result<void> envelopes_upsert_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                    std::span<const records::MailListItem> items);
// The same with the rule categories already computed (one per item).
Result<void> envelopes_upsert_batch_with_rules(CacheDb& db, std::string_view account_id, std::string_view folder,
                                               std::span<const records::MailListItem> items,
                                               std::span<const std::optional<std::string>> category_rules);

// One page of a folder refresh in one transaction, with one commit: its
// summaries (as envelopes_upsert_batch writes them), then the folder's
// Gmail ids (gmail_ids_write), then the account's conversation assignment
// (as assign_conversations runs it), instead of a commit for each; a
// page's commits were most of what storing it cost. The Gmail ids and the
// assignment each run in a savepoint: their failure undoes only their own
// writes, is returned in their field, and the summaries are committed all
// the same. A failure of the summaries, or of the commit, stores nothing
// and is returned. Readers, who wait for the connection, see the page with
// its conversations or not at all. When more rows wait than an incremental
// run takes, the summaries are committed first and the rebuild runs after
// them, in its own batches.
struct PageWritten {
  Result<std::uint64_t> gmail = 0;     // rows the Gmail ids changed
  Result<std::uint64_t> assigned = 0;  // rows whose conversation was written
};
Result<PageWritten> envelopes_upsert_page(CacheDb& db, std::string_view account_id, std::string_view folder,
                                          std::span<const records::MailListItem> items,
                                          const std::vector<GmailIds>& gmail);

// Every message with its full-text row and its extras in one transaction,
// then the indexer is woken once.
Result<void> messages_store_full_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                       std::span<const records::MailDetail> messages);

// The summaries of a fetch and the whole messages read with them (each
// message with a summary of the same UID, or none), leaving every row that
// envelopes_upsert_batch of `rows` followed by messages_store_full_batch of
// `messages` leaves, in one transaction with one commit: a message whose
// key has no row yet is written by one insert that carries its summary's
// columns too, instead of a summary row rewritten by its full store. All
// or nothing; the indexer is woken once.
Result<void> messages_store_with_rows_batch(CacheDb& db, std::string_view account_id, std::string_view folder,
                                            std::span<const records::MailListItem> rows,
                                            std::span<const records::MailDetail> messages);

// When a batch of the fetch is written: after this many items, or once the
// first pending item has waited this long, whichever comes first.
struct BatchLimits {
  std::size_t max_items = 500;
  shim::Clock::Duration max_wait = std::chrono::milliseconds(250);
};

// Collects items as a fetch hands them over and writes them in batches.
// The wait is measured on the core clock when an item is added; the caller
// flushes what is left at the end of the fetch. A failed write drops the
// batch (nothing of it was stored) and returns the error.
template <class T>
class WriteBatch {
 public:
  using Write = std::function<Result<void>(std::span<const T>)>;

  explicit WriteBatch(Write write, BatchLimits limits = {}) : write_(std::move(write)), limits_(limits) {}

  Result<void> add(T item) {
    if (items_.empty()) first_at_ = shim::clock().now();
    items_.push_back(std::move(item));
    if (items_.size() >= limits_.max_items || shim::clock().now() - first_at_ >= limits_.max_wait) return flush();
    return {};
  }

  Result<void> flush() {
    if (items_.empty()) return {};
    auto batch = std::exchange(items_, {});
    auto r = write_(std::span<const T>(batch));
    if (r) written_ += batch.size();
    return r;
  }

  std::size_t pending() const { return items_.size(); }
  std::size_t written() const { return written_; }

 private:
  Write write_;
  BatchLimits limits_;
  std::vector<T> items_;
  shim::Clock::Instant first_at_{};
  std::size_t written_ = 0;
};

}  // namespace kelv::core::storage
