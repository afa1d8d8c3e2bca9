// A one-shot abort signal shared between an operation and whoever may stop
// it (a deadline, an owner going away). The operation registers what to do
// when it fires; firing runs that once, from the firing thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace kelv::net {

class AbortToken {
 public:
  static std::shared_ptr<AbortToken> make() { return std::make_shared<AbortToken>(); }

  void fire() {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (fired_) return;
      fired_ = true;
      fn = std::move(on_fire_);
    }
    if (fn) fn();
  }
  bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }
  // Replaces the action; runs it at once when the token has already fired.
  void on_fire(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      if (!fired_) {
        on_fire_ = std::move(fn);
        return;
      }
    }
    if (fn) fn();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    on_fire_ = nullptr;
  }

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;
  std::function<void()> on_fire_;
};

}  // namespace kelv::net
