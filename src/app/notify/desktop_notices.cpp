/*
 * Joins the core's new-mail notices to the desktop: a notice goes through the notifier to the
 * notification center, and a click comes back as the target passed to `open`.
 */
#include "app/notify/desktop_notices.h"

#include "core/sync/new_mail_notify.h"
#include "app/notify/dbus_desktop_notifier.h"
#include "app/notify/notification_center.h"
#include "app/runtime/ui_post.h"

namespace kelv::app::notify {

startup::NotificationTarget notice_target(const core::mail::mime::MailNotice& notice) {
  return {.account_id = notice.open_account_id, .folder = notice.open_folder, .uid = notice.open_uid};
}

bool install_desktop_notices(const shim::AppHandle& handle,
                             std::function<void(startup::NotificationTarget)> open) {
  auto center = std::make_shared<NotificationCenter>(
      QDBusConnection::sessionBus(), [](std::function<void()> fn) { runtime::post_to_ui(std::move(fn)); });
  // The notifier takes over the center and the cell takes over the notifier, so both live as long
  // as the cell registered with the handle.
  auto notifier = std::make_shared<DbusDesktopNotifier>(
      std::move(center), [open = std::move(open)](const core::mail::mime::MailNotice& notice) { open(notice_target(notice)); });
  return handle.manage(std::make_shared<core::sync::DesktopNotifierCell>(core::sync::DesktopNotifierCell{std::move(notifier)}));
}

}  // namespace kelv::app::notify
