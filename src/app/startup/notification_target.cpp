/*
 * Moves the window towards the message of a clicked notification, deciding from one snapshot of
 * the view per call. A call that changes the account or folder returns Keep, because the snapshot
 * is then out of date; the next call reads a new one and goes on from there.
 */
#include "app/startup/notification_target.h"

#include "shim/log.h"

namespace kelv::app::startup {

std::string uid_text(const std::optional<std::uint32_t>& uid) {
  return uid ? "Some(" + std::to_string(*uid) + ")" : std::string("None");
}

TargetStep drain_notification_target(const NotificationTarget& t, const TargetHooks& hooks,
                                     shim::Clock::Instant now) {
  auto log = kelv::log::get("app");
  if (now - t.received > kNotificationTargetWait) {
    log->warn("notification : message introuvable ({} / {} / {})", t.account_id, t.folder, uid_text(t.uid));
    return TargetStep::Done;
  }
  // The list features not installed yet: the target waits.
  if (!hooks.view) return TargetStep::Keep;
  const TargetView v = hooks.view();
  if (v.account_ids.empty()) return TargetStep::Keep;  // accounts not loaded yet
  std::optional<std::size_t> entry;
  for (std::size_t i = 0; i < v.account_ids.size(); ++i) {
    if (v.account_ids[i] == t.account_id) {
      entry = i;
      break;
    }
  }
  // An account that is not in the list ends the wait without a log line.
  if (!entry) return TargetStep::Done;
  if (v.unified) {
    hooks.leave_unified();
    hooks.select_entry(*entry);
    return TargetStep::Keep;
  }
  if (v.selected != entry) {
    hooks.select_entry(*entry);
    return TargetStep::Keep;
  }
  if (v.shown_folder == t.folder) {
    // Without a UID, showing the folder is enough.
    if (!t.uid) return TargetStep::Done;
    return hooks.open_row(t.folder, *t.uid) ? TargetStep::Done : TargetStep::Keep;
  }
  for (std::size_t i = 0; i < v.folders.size(); ++i) {
    if (v.folders[i] == t.folder) {
      hooks.select_folder(i);
      return TargetStep::Keep;
    }
  }
  // An empty list may still be loading; only a filled one shows that the folder is unknown.
  if (v.folders.empty()) return TargetStep::Keep;
  log->warn("notification : dossier {} inconnu", t.folder);
  return TargetStep::Done;
}

}  // namespace kelv::app::startup
