// The cell of the window that background work reports to: the identity of
// the thread that built the window and a weak reference to it. The first
// window set keeps the cell while it lives; once it is gone, the next one
// set takes its place (a process that builds its window again, as the
// tests do, is reported to on the new one).
//
// `post_result_to_ui` hands a result to a handler on the user-interface thread.
// The result is released without the handler when the cell is not set yet,
// when no event loop can take the closure, when the closure runs on another
// thread than the window's, or when the window is gone by then.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/runtime/ui_post.h"

namespace kelv::app::runtime {

template <class W>
class WindowCell {
 public:
  struct Weak {
    std::thread::id thread;
    std::weak_ptr<W> window;

    // The window, only on its own thread and only while it exists.
    std::shared_ptr<W> upgrade() const {
      if (thread != std::this_thread::get_id()) return nullptr;
      return window.lock();
    }
  };

  // The first call wins while its window lives; a later value is released
  // then. Returns whether the cell holds `window` now.
  bool set(const std::shared_ptr<W>& window) {
    std::lock_guard lock(mutex_);
    if (!weak_ || weak_->window.expired()) weak_ = Weak{std::this_thread::get_id(), window};
    return weak_->window.lock() == window;
  }

  bool is_set() const {
    std::lock_guard lock(mutex_);
    return weak_.has_value();
  }

  std::optional<Weak> weak() const {
    std::lock_guard lock(mutex_);
    return weak_;
  }

  // The window when called on its thread while it exists.
  std::shared_ptr<W> upgrade() const {
    const auto w = weak();
    return w ? w->upgrade() : nullptr;
  }

  // Queues handler(window, result) on the user-interface thread.
  template <class T, class Handler>
  void post_result_to_ui(T result, Handler handler) const {
    auto w = weak();
    if (!w) return;  // the result goes with this frame
    post_to_ui([w = std::move(*w), r = std::move(result), h = std::move(handler)]() mutable {
      auto window = w.upgrade();
      if (!window) return;
      h(*window, std::move(r));
    });
  }

  // Queues handler(window) under the same guard.
  template <class Handler>
  void post(Handler handler) const {
    auto w = weak();
    if (!w) return;
    post_to_ui([w = std::move(*w), h = std::move(handler)]() mutable {
      if (auto window = w.upgrade()) h(*window);
    });
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Weak> weak_;
};

}  // namespace kelv::app::runtime
