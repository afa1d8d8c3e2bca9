#include "app/notify/dbus_desktop_notifier.h"

#include <algorithm>

namespace kelv::app::notify {

DbusDesktopNotifier::DbusDesktopNotifier(std::shared_ptr<NotificationCenter> center,
                                         std::function<void(const core::mail::mime::MailNotice&)> open)
    : center_(std::move(center)), open_(std::move(open)) {}

namespace {

// Example lines remembered for notices that are no longer shown are
// dropped once this many notices are remembered.
constexpr std::size_t kRememberedNotices = 256;

}  // namespace

void DbusDesktopNotifier::show(const core::mail::mime::MailNotice& fresh) {
  namespace mime = core::mail::mime;
  mime::MailNotice notice = fresh;
  // Held until the notice is submitted, so that notices of one conversation
  // reach the desktop in the order their lines were merged.
  std::lock_guard lock(mutex_);
  if (!notice.examples.empty()) {
    notice.message_count = std::max(notice.message_count, notice.examples.size());
    auto it = shown_examples_.find(notice.notice_id);
    if (it != shown_examples_.end() && center_->slot_open(notice.notice_id)) {
      // A message already counted under the notice is not counted again.
      const auto& before = it->second.examples;
      std::size_t again = 0;
      for (const auto& e : notice.examples)
        if (std::any_of(before.begin(), before.end(), [&](const mime::NoticeExample& b) { return b.uid == e.uid; }))
          ++again;
      notice.message_count = it->second.messages + notice.message_count - again;
      notice.examples = mime::merge_notice_examples(before, notice.examples, mime::kNoticeExampleLimit);
    }
    shown_examples_[notice.notice_id] = Shown{notice.examples, notice.message_count};
    if (shown_examples_.size() > kRememberedNotices)
      std::erase_if(shown_examples_, [&](const auto& e) { return e.first != notice.notice_id && !center_->slot_open(e.first); });
  }
  auto [title, body] = mime::notice_texts(notice);
  std::function<void()> action;
  if (open_) action = [open = open_, notice] { open(notice); };
  center_->submit(QString::fromStdString(title), QString::fromStdString(body), notice.notice_id, std::move(action));
}

}  // namespace kelv::app::notify
