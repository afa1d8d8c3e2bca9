// A set-once cell for a window that background work reports to: the
// identity of the thread that built the window and a weak reference to it.
//
// `post_result_to_ui` hands a result to a handler on the user-interface thread.
// The result is released without the handler when the cell is not set yet,
// when no event loop can take the closure, when the closure runs on another
// thread than the window's, or when the window is gone by then.
#pragma once

#include <atomic>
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

  // The first call wins; a later value is released. Returns whether this
  // call set the cell.
  bool set(const std::shared_ptr<W>& window) {
    std::call_once(once_, [&] { weak_ = Weak{std::this_thread::get_id(), window}; set_ = true; });
    return set_ && weak_->window.lock() == window;
  }

  bool is_set() const { return set_.load(std::memory_order_acquire); }

  std::optional<Weak> weak() const {
    if (!is_set()) return std::nullopt;
    return weak_;
  }

  // The window when called on its thread while it exists.
  std::shared_ptr<W> upgrade() const {
    if (!is_set()) return nullptr;
    return weak_->upgrade();
  }

  // Queues handler(window, result) on the user-interface thread.
  template <class T, class Handler>
  void post_result_to_ui(T result, Handler handler) const {
    if (!is_set()) return;  // the result goes with this frame
    Weak w = *weak_;
    post_to_ui([w = std::move(w), r = std::move(result), h = std::move(handler)]() mutable {
      auto window = w.upgrade();
      if (!window) return;
      h(*window, std::move(r));
    });
  }

  // Queues handler(window) under the same guard.
  template <class Handler>
  void post(Handler handler) const {
    if (!is_set()) return;
    Weak w = *weak_;
    post_to_ui([w = std::move(w), h = std::move(handler)]() mutable {
      if (auto window = w.upgrade()) h(*window);
    });
  }

 private:
  std::once_flag once_;
  std::atomic<bool> set_{false};
  std::optional<Weak> weak_;
};

}  // namespace kelv::app::runtime
