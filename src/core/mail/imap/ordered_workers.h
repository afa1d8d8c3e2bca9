// Slow per-item work (parsing a message, and the gpg process that checks
// its signature) done on the process's bulk pool while the caller goes on
// reading, with every result handed back in the order the work was given,
// on the caller's thread, to one sink.
//
// The bulk pool is shared by every instance and started once: a download
// that opens one instance per batch of bodies reuses the same few threads
// instead of starting and stopping a set of its own each time. An instance
// runs at most `threads` of its items at once on it.
//
// The line of work not yet handed back is bounded both in items and in
// input bytes: a caller that gets ahead waits for the oldest result, so a
// fast server never piles whole messages up in memory. An item alone is
// always let in, however large.
//
// Waking a pool thread costs about as much as parsing a small message, so
// an instance can gather a few items before it wakes one (`gather`): the
// woken runner then takes them one after another. A caller about to wait
// for a result wakes one whatever is gathered.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kelv::core::mail::imap {

// Threads for bulk message work: one per core, at least one, at most eight.
std::size_t bulk_worker_count();

// Runs `job` on the shared bulk pool (bulk_worker_count() threads, started
// on first use, kept for the life of the process). Jobs start in the order
// they were posted.
void bulk_pool_post(std::move_only_function<void()> job);

template <class Out>
class OrderedWorkers {
 public:
  using Sink = std::function<Result<void>(Out&&)>;
  using Work = std::move_only_function<Out()>;

  struct Limits {
    std::size_t threads = 1;
    std::size_t max_items = 2;
    std::size_t max_bytes = 32u << 20;
    // Items waiting before another runner is woken (1: one per item).
    std::size_t gather = 1;
  };

  OrderedWorkers(Limits limits, Sink sink) : limits_(limits), sink_(std::move(sink)) {
    limits_.threads = std::max<std::size_t>(1, limits_.threads);
    limits_.max_items = std::max<std::size_t>(1, limits_.max_items);
    limits_.gather = std::clamp<std::size_t>(limits_.gather, 1, limits_.max_items);
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // Work already started finishes; its results are dropped.
  ~OrderedWorkers() {
    std::unique_lock lock(m_);
    stopping_ = true;
    queue_.clear();
    runners_cv_.wait(lock, [&] { return runners_ == 0; });
  }

  // Hands over the results ready at the head of the line, waits while the
  // line is full, then queues `work` (whose input weighs `bytes`). After the
  // sink failed, nothing more is queued and its error comes back.
  Result<void> push(std::size_t bytes, Work work) {
    if (failed_) return fail(*failed_);
    if (auto r = hand_over(false); !r) return r;
    bool start_runner = false;
    for (;;) {
      {
        std::lock_guard lock(m_);
        const bool fits = line_.empty() || (line_.size() < limits_.max_items && line_bytes_ + bytes <= limits_.max_bytes);
        if (fits) {
          auto slot = std::make_shared<Slot>();
          slot->bytes = bytes;
          line_.push_back(slot);
          line_bytes_ += bytes;
          queue_.push_back({std::move(slot), std::move(work)});
          start_runner = claim_runner(limits_.gather);
          break;
        }
      }
      if (auto r = hand_over_one(); !r) return r;
    }
    if (start_runner) bulk_pool_post([this] { run(); });
    return {};
  }

  // Waits for every queued item and hands each result over, in order.
  Result<void> finish() { return hand_over(true); }

 private:
  struct Slot {
    std::optional<Out> out;
    bool done = false;
    std::size_t bytes = 0;
  };
  struct Task {
    std::shared_ptr<Slot> slot;
    Work work;
  };

  // One of this instance's runners on the pool: takes items until none is
  // waiting, then gives its pool thread back.
  void run() {
    for (;;) {
      Task task;
      {
        std::lock_guard lock(m_);
        if (stopping_ || queue_.empty()) {
          --runners_;
          runners_cv_.notify_all();
          return;
        }
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      std::optional<Out> out;
      // A throwing item gives no result, like an item whose work finds
      // nothing; the others go on.
      try {
        out.emplace(task.work());
      } catch (...) {
      }
      // The caller only ever waits for the head of the line: a result
      // behind it wakes nobody (it is handed over with the head), so the
      // reading thread is not woken once per item for nothing.
      bool head = false;
      {
        std::lock_guard lock(m_);
        task.slot->out = std::move(out);
        task.slot->done = true;
        head = !line_.empty() && line_.front() == task.slot;
      }
      if (head) done_cv_.notify_all();
    }
  }

  // Under the lock: whether a new runner is to be started now that
  // `waiting` items (at least one) are queued; counted as running when so.
  bool claim_runner(std::size_t waiting) {
    if (runners_ >= limits_.threads || queue_.size() < waiting) return false;
    ++runners_;
    return true;
  }

  // The oldest result, waited for; an empty line gives nothing.
  Result<void> hand_over_one() {
    if (failed_) return fail(*failed_);
    std::shared_ptr<Slot> slot;
    {
      std::unique_lock lock(m_);
      if (line_.empty()) return {};
      // Items still gathering get a runner before the wait for them.
      if (!line_.front()->done && runners_ == 0 && claim_runner(1)) {
        lock.unlock();
        bulk_pool_post([this] { run(); });
        lock.lock();
      }
      done_cv_.wait(lock, [&] { return line_.front()->done; });
      slot = std::move(line_.front());
      line_.pop_front();
      line_bytes_ -= slot->bytes;
    }
    return deliver(*slot);
  }

  // Results in order: those already done, or all of them when `wait`.
  Result<void> hand_over(bool wait) {
    for (;;) {
      if (failed_) return fail(*failed_);
      {
        std::lock_guard lock(m_);
        if (line_.empty() || (!wait && !line_.front()->done)) return {};
      }
      if (auto r = hand_over_one(); !r) return r;
    }
  }

  Result<void> deliver(Slot& slot) {
    if (!slot.out) return {};
    if (auto r = sink_(std::move(*slot.out)); !r) {
      failed_ = r.error();
      std::lock_guard lock(m_);
      queue_.clear();
      return r;
    }
    return {};
  }

  Limits limits_;
  Sink sink_;
  std::mutex m_;
  std::condition_variable done_cv_, runners_cv_;
  std::deque<Task> queue_;
  std::deque<std::shared_ptr<Slot>> line_;
  std::size_t line_bytes_ = 0;
  bool stopping_ = false;
  std::optional<CoreError> failed_;
  std::size_t runners_ = 0;
};

}  // namespace kelv::core::mail::imap
