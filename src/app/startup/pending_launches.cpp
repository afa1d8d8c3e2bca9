/*
 * Holds launch actions with their queue time until a tick can apply them. A tick takes the whole
 * list, runs the hooks with the lock released, so a hook may queue more itself, and puts back the
 * links that still wait.
 */
#include "app/startup/pending_launches.h"

#include "app/helpers/list_filters.h"
#include "shim/log.h"

namespace kelv::app::startup {

void PendingLaunchQueue::stamp_launch_actions(std::vector<Launch> launches, shim::Clock::Instant now) {
  std::vector<PendingLaunch> stamped;
  stamped.reserve(launches.size());
  for (auto& l : launches) stamped.push_back(PendingLaunch{std::move(l), now});
  std::lock_guard lock(mutex_);
  helpers::append_launch_actions(items_, std::move(stamped));
}

std::vector<PendingLaunch> PendingLaunchQueue::take_all() {
  std::lock_guard lock(mutex_);
  std::vector<PendingLaunch> out;
  // The swap leaves the queue empty, so no entry can be taken twice.
  out.swap(items_);
  return out;
}

void PendingLaunchQueue::put_back(std::vector<PendingLaunch> kept) {
  std::lock_guard lock(mutex_);
  // What was kept stands before what arrived meanwhile.
  helpers::append_launch_actions(kept, std::move(items_));
  items_ = std::move(kept);
}

bool PendingLaunchQueue::empty() const {
  std::lock_guard lock(mutex_);
  return items_.empty();
}

PendingLaunchQueue& pending_launches() {
  static PendingLaunchQueue queue;
  return queue;
}

bool drain_pending_launches(PendingLaunchQueue& queue, const DrainHooks& hooks, shim::Clock::Instant now) {
  std::vector<PendingLaunch> kept;
  for (auto& p : queue.take_all()) {
    if (const auto* eml = std::get_if<EmlLaunch>(&p.launch)) {
      hooks.open_eml(*eml);
      continue;
    }
    const auto& mailto = std::get<MailtoLaunch>(p.launch);
    // Asked anew for each link, and before its age: a link 40 seconds old is still applied if the
    // mailbox is ready now.
    if (hooks.mailto_ready()) {
      hooks.apply_mailto(mailto);
    } else if (now - p.queued <= kMailtoWait) {
      kept.push_back(std::move(p));
    } else {
      kelv::log::get("app")->warn("mailto abandonné : aucun compte prêt après {}s", kMailtoWait.count());
    }
  }
  queue.put_back(std::move(kept));
  // Also true for actions queued during this tick.
  return !queue.empty();
}

}  // namespace kelv::app::startup
