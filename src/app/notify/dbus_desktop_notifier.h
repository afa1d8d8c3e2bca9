// The core's desktop notifier over the notification center: a notice's
// title and body, its id as the slot, and the application's open action.
// A conversation's notice that is still on the desktop keeps its example
// lines: a later notice of the same conversation adds its own to them
// instead of replacing them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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
  // show() runs on the watchers' threads.
  std::mutex mutex_;
  // Notice id to the example lines last shown under it.
  std::unordered_map<std::uint32_t, std::vector<core::mail::mime::NoticeExample>> shown_examples_;
};

}  // namespace kelv::app::notify
