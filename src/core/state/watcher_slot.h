// The retry wait of a watcher or live session that a nudge can shorten.
// Each waiter owns a WatcherSlot entered in a process-wide list; a nudge
// (wake_watchers) brings every registered deadline forward to now, but never
// to less than `min_gap` after the slot's last early wake, so a flapping
// network cannot turn retries into a busy loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::state {

struct WatcherSlot {
  std::mutex mutex;
  std::optional<shim::Clock::Instant> deadline;  // a nudgeable wait is registered
  bool advanced = false;                         // a nudge moved the deadline
  std::optional<shim::Clock::Instant> last_early_wake;
  shim::Clock::Duration min_gap = std::chrono::seconds(30);
  // Fired by the nudge that moved the deadline; replaced by each sleep.
  shim::CancelToken notifier;
};

// A new slot (min_gap 30 s) entered in the list the nudge walks; it leaves
// the list when its last owner drops it.
std::shared_ptr<WatcherSlot> register_watcher_slot();

// Moves the deadline of every registered wait forward as described above
// and tells how many it moved; slots whose owner is gone leave the list.
// Called by wake_watchers().
std::size_t nudge_watcher_slots();

// Clears the slot's deadline and advanced flag (the wait ended or was dropped).
void release_wait_slot(WatcherSlot& slot);

// Sleeps `delay` on the core's clock. Nudgeable: registered in the slot, so
// a nudge can end it early; returns true when it did. Not nudgeable: the
// full delay, false. An abandoned wait (its task cancelled) releases the
// slot too.
boost::asio::awaitable<bool> wait_or_nudge(shim::Clock::Duration delay, std::shared_ptr<WatcherSlot> slot,
                                           bool nudgeable);

}  // namespace kelv::core::state
