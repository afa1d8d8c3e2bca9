#include "app/notify/dbus_desktop_notifier.h"

#include <mutex>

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

namespace {

// Forwards to the bus notifier until closed, so that the notification
// center (its thread and bus connection) ends before the application
// object does, while watchers may still be running.
class ClosableNotifier : public core::sync::DesktopNotifier {
 public:
  explicit ClosableNotifier(std::shared_ptr<core::sync::DesktopNotifier> inner) : inner_(std::move(inner)) {}
  void show(const core::mail::mime::MailNotice& notice) override {
    std::shared_ptr<core::sync::DesktopNotifier> inner;
    {
      std::lock_guard lock(mutex_);
      inner = inner_;
    }
    if (inner) inner->show(notice);
  }
  void close() {
    std::shared_ptr<core::sync::DesktopNotifier> gone;
    std::lock_guard lock(mutex_);
    gone = std::exchange(inner_, nullptr);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<core::sync::DesktopNotifier> inner_;
};

}  // namespace

std::function<void()> install_desktop_notifier(const shim::AppHandle& handle, int lang,
                                               std::function<void(const core::mail::mime::MailNotice&)> open) {
  auto center = std::make_shared<NotificationCenter>(QDBusConnection::sessionBus(), lang);
  auto notifier = std::make_shared<ClosableNotifier>(std::make_shared<DbusDesktopNotifier>(center, std::move(open)));
  center.reset();
  if (!handle.manage(std::make_shared<core::sync::DesktopNotifierCell>(core::sync::DesktopNotifierCell{notifier})))
    return [] {};
  return [notifier] { notifier->close(); };
}

}  // namespace kelv::app::notify
