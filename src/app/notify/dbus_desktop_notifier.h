// The core's desktop notifier over the notification center: a notice's
// title and body, its id as the slot, and the application's open action.
#pragma once

#include <functional>
#include <memory>

#include "app/notify/notification_center.h"
#include "core/sync/new_mail_notify.h"
#include "shim/app_handle.h"

namespace kelv::app::notify {

class DbusDesktopNotifier : public core::sync::DesktopNotifier {
 public:
  // `open` runs on the user-interface thread when a notice is clicked.
  DbusDesktopNotifier(std::shared_ptr<NotificationCenter> center,
                      std::function<void(const core::mail::mime::MailNotice&)> open);
  void show(const core::mail::mime::MailNotice& notice) override;

 private:
  std::shared_ptr<NotificationCenter> center_;
  std::function<void(const core::mail::mime::MailNotice&)> open_;
};

// Registers the application's notifier with the handle: notices go to the
// session bus's notification service, a click hands the notice to `open`
// on the user-interface thread. The returned function ends it (call it
// while the Qt application object still exists); notices after that are
// dropped.
std::function<void()> install_desktop_notifier(const shim::AppHandle& handle, int lang,
                                               std::function<void(const core::mail::mime::MailNotice&)> open);

}  // namespace kelv::app::notify
