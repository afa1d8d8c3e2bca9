// A mutex for coroutines: waiting for it suspends the task instead of
// blocking a runtime thread. Ownership passes to waiters in arrival order.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "shim/runtime.h"

namespace kelv::shim {

// Guards point back here with a plain pointer, so the AsyncMutex must outlive them.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    // The source is left empty, so one acquisition leads to one unlock.
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      // m_ is cleared before unlock runs, so a second release, or the destructor after a manual
      // release, does nothing.
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns_lock() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  asio::awaitable<Guard> lock() {
    return asio::async_initiate<decltype(asio::use_awaitable), void(Guard)>(
        [this](auto handler) {
          std::unique_lock lk(mutex_);
          if (!locked_) {
            locked_ = true;
            lk.unlock();
            detail::complete_later(std::move(handler), Guard(this));
          } else {
            // Queued under the same hold of mutex_ that saw locked_ true, so an unlock cannot slip
            // in between and miss this waiter.
            waiters_.emplace_back(std::move(handler));
          }
        },
        asio::use_awaitable);
  }

  std::optional<Guard> try_lock() {
    std::lock_guard lk(mutex_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return Guard(this);
  }

 private:
  // With A holding the lock and B and C queued, A's unlock hands B a guard and leaves C waiting.
  // locked_ drops to false only when an unlock finds no waiter, so try_lock cannot jump ahead of
  // B.
  void unlock() {
    std::optional<asio::any_completion_handler<void(Guard)>> next;
    {
      std::lock_guard lk(mutex_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next.emplace(std::move(waiters_.front()));
      waiters_.pop_front();
    }
    // Ownership passes straight to the next waiter: the mutex stays locked.
    detail::complete_later(std::move(*next), Guard(this));
  }

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<asio::any_completion_handler<void(Guard)>> waiters_;
};

}  // namespace kelv::shim
