// A WriteBatch whose writes run on a thread of their own, so that a fetch
// goes on reading the next messages while the previous batch commits: the
// time of a download becomes the longer of the wire and the disk instead of
// their sum.
//
// Batches are written one at a time, in the order they were closed. At most
// one batch is being written while the next one fills; closing a batch
// while the previous one is still being written waits for it, so memory
// stays at two batches. A failed write comes back from the next add or from
// flush, and nothing after it is written (the failed batch and those after
// it are fetched again by the next refresh, as after a crash).
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/storage/cache/messages_batch.h"

namespace kelv::core::storage {

template <class T>
class StreamingWriteBatch {
 public:
  using Write = typename WriteBatch<T>::Write;

  explicit StreamingWriteBatch(Write write, BatchLimits limits = {})
      : write_(std::move(write)), limits_(limits), thread_([this] { run(); }) {}
  StreamingWriteBatch(const StreamingWriteBatch&) = delete;
  StreamingWriteBatch& operator=(const StreamingWriteBatch&) = delete;

  // A batch being written is finished; one still waiting is dropped.
  ~StreamingWriteBatch() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  Result<void> add(T item) {
    KELV_TRY(error());
    if (items_.empty()) first_at_ = shim::clock().now();
    items_.push_back(std::move(item));
    if (items_.size() >= limits_.max_items || shim::clock().now() - first_at_ >= limits_.max_wait) return close();
    return {};
  }

  // Closes the batch that is filling and waits until every batch is written.
  Result<void> flush() {
    KELV_TRY(close());
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !next_ && !busy_; });
    return failed_ ? Result<void>(fail(*failed_)) : Result<void>{};
  }

  std::size_t written() const {
    std::lock_guard lock(m_);
    return written_;
  }

 private:
  Result<void> error() const {
    std::lock_guard lock(m_);
    return failed_ ? Result<void>(fail(*failed_)) : Result<void>{};
  }

  Result<void> close() {
    if (items_.empty()) return error();
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !next_ || failed_; });
    if (failed_) return fail(*failed_);
    next_ = std::exchange(items_, {});
    lock.unlock();
    cv_.notify_all();
    return {};
  }

  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return stopping_ || next_; });
      if (stopping_) return;
      std::vector<T> batch = std::move(*next_);
      next_.reset();
      busy_ = true;
      lock.unlock();
      cv_.notify_all();
      // After a failure nothing more is written, or counted.
      const bool skip = failed_.has_value();
      auto r = skip ? Result<void>{} : write_(std::span<const T>(batch));
      lock.lock();
      busy_ = false;
      if (!r) failed_ = r.error();
      else if (!skip) written_ += batch.size();
      cv_.notify_all();
    }
  }

  Write write_;
  BatchLimits limits_;
  std::vector<T> items_;  // filling, touched by the caller only
  shim::Clock::Instant first_at_{};
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::optional<std::vector<T>> next_;
  bool busy_ = false;
  bool stopping_ = false;
  std::optional<CoreError> failed_;
  std::size_t written_ = 0;
  std::thread thread_;
};

}  // namespace kelv::core::storage
