/*
 * Implements a retry wait that can be cut short from outside. wait_or_nudge writes its deadline
 * into a slot and sleeps on a timer and a notifier together; nudge_watcher_slots finds the slots
 * through a process-wide list of weak pointers, brings deadlines forward and fires the notifiers.
 * The list's mutex and a slot's mutex are never held at the same time. A slot serves one nudgeable
 * wait at a time, as each wait overwrites the deadline and clears it at its end.
 */
#include "core/state/watcher_slot.h"

#include <algorithm>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "shim/fatal.h"

namespace kelv::core::state {

namespace {

struct SlotList {
  std::mutex mutex;
  std::vector<std::weak_ptr<WatcherSlot>> slots;
};

SlotList& slot_list() {
  static SlotList list;
  return list;
}

// Releases the slot when the wait ends by any path, the task's
// cancellation included.
struct ReleaseOnExit {
  WatcherSlot& slot;
  ~ReleaseOnExit() { release_wait_slot(slot); }
};

}  // namespace

std::shared_ptr<WatcherSlot> register_watcher_slot() {
  auto slot = std::make_shared<WatcherSlot>();
  auto& list = slot_list();
  std::lock_guard lock(list.mutex);
  std::erase_if(list.slots, [](const auto& w) { return w.expired(); });
  list.slots.push_back(slot);
  return slot;
}

std::size_t nudge_watcher_slots() {
  // Owning pointers keep the slots alive once the list's lock is released.
  std::vector<std::shared_ptr<WatcherSlot>> live;
  {
    auto& list = slot_list();
    std::lock_guard lock(list.mutex);
    std::erase_if(list.slots, [](const auto& w) { return w.expired(); });
    for (const auto& w : list.slots)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  std::size_t moved = 0;
  const auto now = shim::clock().now();
  for (const auto& slot : live) {
    std::optional<shim::CancelToken> to_fire;
    {
      std::lock_guard lock(slot->mutex);
      auto& deadline = slot->deadline;
      if (!deadline) continue;
      auto earliest = now;
      // With a last early wake at 100 s, a gap of 30 s and a nudge at 110 s, the earliest retry is
      // 130 s: a deadline of 200 s moves to 130 s, one of 120 s stays. A second nudge at 115 s
      // moves nothing and is not counted.
      if (const auto& woken = slot->last_early_wake) earliest = std::max(earliest, *woken + slot->min_gap);
      if (earliest < *deadline) {
        deadline = earliest;
        slot->advanced = true;
        to_fire = slot->notifier;
      }
    }
    if (to_fire) {
      // Fired after the slot's mutex is released, since the woken wait takes that mutex itself.
      to_fire->fire();
      ++moved;
    }
  }
  return moved;
}

// Leaves last_early_wake alone, so the minimum gap also holds across successive waits.
void release_wait_slot(WatcherSlot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.deadline.reset();
  slot.advanced = false;
}

boost::asio::awaitable<bool> wait_or_nudge(shim::Clock::Duration delay, std::shared_ptr<WatcherSlot> slot,
                                           bool nudgeable) {
  using namespace boost::asio::experimental::awaitable_operators;
  // This path does not touch the slot, so no nudge can reach it.
  if (!nudgeable) {
    co_await shim::clock().sleep_for(delay);
    co_return false;
  }
  {
    std::lock_guard lock(slot->mutex);
    slot->deadline = shim::clock().now() + delay;
    slot->advanced = false;
  }
  ReleaseOnExit release{*slot};
  for (;;) {
    // A fresh notifier is put in place under the lock together with reading
    // the deadline: a nudge after this point fires it, one before it has
    // already moved the deadline we read.
    shim::CancelToken notifier;
    shim::Clock::Instant deadline;
    {
      std::lock_guard lock(slot->mutex);
      const auto& current = slot->deadline;
      // The deadline stays set from registration to release, so an empty one means the slot was
      // released during the wait.
      if (!current) shim::fatal("attente en cours");
      deadline = *current;
      slot->notifier = notifier;
    }
    auto left = deadline - shim::clock().now();
    if (left > shim::Clock::Duration::zero()) {
      auto first = co_await (notifier.wait() || shim::clock().sleep_for(left));
      // A nudge may have moved the deadline to a moment still ahead, so the loop reads it again
      // and sleeps for the rest.
      if (first.index() == 0) continue;
    }
    // Scoped to the loop body, so it unlocks before `release` is destroyed; that destructor locks
    // the same mutex.
    std::lock_guard lock(slot->mutex);
    const auto now = shim::clock().now();
    if (const auto& current = slot->deadline; current && now >= *current) {
      const bool advanced = slot->advanced;
      // Noted only for nudged waits; a wait that ran its full time does not delay the next nudge.
      if (advanced) slot->last_early_wake = now;
      co_return advanced;
    }
  }
}

}  // namespace kelv::core::state
