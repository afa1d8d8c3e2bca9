// The core's desktop notifier over the notification center: a notice's
// title and body, its id as the slot, and the application's open action.
// A conversation's notice that is still on the desktop keeps its example
// lines: a later notice of the same conversation adds its own to them
// instead of replacing them.
#pragma once

#include <cstddef>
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
  // What was last shown under a notice id: its example lines and the
  // number of new messages its title counted.
  struct Shown {
    std::vector<core::mail::mime::NoticeExample> examples;
    std::size_t messages = 0;
  };
  std::unordered_map<std::uint32_t, Shown> shown_examples_;
};

}  // namespace kelv::app::notify
