// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "app/shell/mailto_apply.h"

#include "app/shell/main_window.h"
#include "app/state/ui_state.h"

namespace kelv::app::shell {

bool apply_mailto(const startup::MailtoLaunch& link, const DraftHooks& hooks) {
  auto log = kelv::log::get("app");
  // This comes first, so an open draft gets the focus even when no account is selected. Each hook
  // is tested before its call because a default DraftHooks holds empty functions.
  if (hooks.focus_open_draft && hooks.focus_open_draft()) {
    log->info("rédaction déjà ouverte : lien mailto non appliqué ({})", startup::describe_launch_for_log(link));
    return false;
  }
  const auto account = state::open_message_key();
  if (!account) return false;
  if (!hooks.open_new_draft) {
    log->info("mailto non appliqué, pas de rédaction possible : {}", startup::describe_launch_for_log(link));
    return false;
  }
  log->info("mailto : rédaction ({})", startup::describe_launch_for_log(link));
  hooks.open_new_draft(account->account_id, account->address, link.to, link.subject);
  return true;
}

void install_mailto_application(MainWindow& window, std::shared_ptr<const DraftHooks> drafts) {
  window.callbacks().mailto_link.install([drafts = std::move(drafts)](const startup::MailtoLaunch& link) {
    // The hooks are read when a link arrives, not at installation, so those filled in later are
    // seen. A null holder becomes empty hooks, with which apply_mailto returns false.
    apply_mailto(link, drafts ? *drafts : DraftHooks{});
  });
}

}  // namespace kelv::app::shell
