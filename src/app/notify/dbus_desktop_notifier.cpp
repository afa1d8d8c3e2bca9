#include "app/notify/dbus_desktop_notifier.h"

namespace kelv::app::notify {

DbusDesktopNotifier::DbusDesktopNotifier(std::shared_ptr<NotificationCenter> center,
                                         std::function<void(const core::mail::mime::MailNotice&)> open)
    : center_(std::move(center)), open_(std::move(open)) {}

void DbusDesktopNotifier::show(const core::mail::mime::MailNotice& notice) {
  auto [title, body] = core::mail::mime::notice_texts(notice);
  std::function<void()> action;
  if (open_) action = [open = open_, notice] { open(notice); };
  center_->submit(QString::fromStdString(title), QString::fromStdString(body), notice.notice_id, std::move(action));
}

}  // namespace kelv::app::notify
