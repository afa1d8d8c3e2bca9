/*
 * A one-way latch: both flags change under the mutex, are never reset, and waiters are notified
 * once the mutex is released.
 */
#include "core/startup/first_paint_gate.h"

namespace kelv::core::startup {

void FirstPaintGate::open() {
  {
    std::lock_guard l(mutex_);
    open_ = true;
  }
  cv_.notify_all();
}

void FirstPaintGate::stop() {
  {
    std::lock_guard l(mutex_);
    // wait_open() tests only this flag, so it must be set here too; a released waiter asks
    // stopped() to tell the two cases apart.
    open_ = true;
    stopped_ = true;
  }
  cv_.notify_all();
}

bool FirstPaintGate::stopped() const {
  std::lock_guard l(mutex_);
  return stopped_;
}

bool FirstPaintGate::is_open() const {
  std::lock_guard l(mutex_);
  return open_;
}

bool FirstPaintGate::wait_open(std::chrono::milliseconds limit) const {
  std::unique_lock l(mutex_);
  return cv_.wait_for(l, limit, [this] { return open_; });
}

FirstPaintGate& first_paint_gate() {
  static FirstPaintGate gate;
  return gate;
}

}  // namespace kelv::core::startup
