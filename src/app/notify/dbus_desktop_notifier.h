// The core's desktop notifier over the notification center: a notice's
// title and body, its id as the slot, and the application's open action.
#pragma once

#include <functional>
#include <memory>

#include "app/notify/notification_center.h"
#include "core/sync/new_mail_notify.h"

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

}  // namespace kelv::app::notify
