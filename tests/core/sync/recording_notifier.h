// The desktop notifier of the watcher's tests: it keeps every notice it is
// asked to show.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/sync/new_mail_notify.h"

namespace kelv::core::sync::watch_support {

struct RecordingNotifier : DesktopNotifier {
  std::mutex mutex;
  std::vector<mail::mime::MailNotice> shown;
  void show(const mail::mime::MailNotice& n) override {
    std::lock_guard lock(mutex);
    shown.push_back(n);
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return shown.size();
  }
  // The subjects of the notices shown so far, in their order.
  std::vector<std::string> subjects() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& n : shown) out.push_back(n.subject);
    return out;
  }
};

}  // namespace kelv::core::sync::watch_support
