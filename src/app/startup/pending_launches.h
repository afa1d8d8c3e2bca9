// The process-wide queue of launch actions waiting for the user-interface
// thread, and the drain that applies them: a message file at once, a link
// once the mailbox is ready and an account is selected, for at most 30
// seconds. Producers may run on any thread; the drain holds the lock only to
// take the list out and to put the kept entries back, so actions queued
// meanwhile are neither lost nor put before the kept ones.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "app/startup/launch.h"
#include "shim/clock.h"

namespace kelv::app::startup {

inline constexpr std::chrono::seconds kMailtoWait{30};

struct PendingLaunch {
  Launch launch;
  shim::Clock::Instant queued;
};

class PendingLaunchQueue {
 public:
  void stamp_launch_actions(std::vector<Launch> launches, shim::Clock::Instant now);
  std::vector<PendingLaunch> take_all();
  // Kept entries go before whatever was queued since take_all.
  void put_back(std::vector<PendingLaunch> kept);
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<PendingLaunch> items_;
};

PendingLaunchQueue& pending_launches();

struct DrainHooks {
  std::function<bool()> mailto_ready;
  std::function<void(const EmlLaunch&)> open_eml;
  std::function<void(const MailtoLaunch&)> apply_mailto;
};

// One tick of the drain; true when entries are left for a later tick.
bool drain_pending_launches(PendingLaunchQueue& queue, const DrainHooks& hooks, shim::Clock::Instant now);

}  // namespace kelv::app::startup
