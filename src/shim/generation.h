// Deferred actions that must not run once something newer has started: the
// action captures the counter's value when it is made and runs only if the
// counter still holds it when it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace kelv::shim {

class Generation {
 public:
  // Starts something newer: every action captured before becomes stale.
  std::uint64_t bump() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  std::uint64_t current() const { return value_.load(std::memory_order_acquire); }

  // Wraps `action` so that it runs only while the generation is unchanged.
  // Returns whether it ran when called.
  template <class F>
  auto guard(F action) {
    return [this, at = current(), action = std::move(action)]() mutable {
      if (current() != at) return false;
      action();
      return true;
    };
  }

 private:
  std::atomic<std::uint64_t> value_{0};
};

}  // namespace kelv::shim
