// Handlers that a window's globals call only on the interface's thread and
// only while their owner lives.
#pragma once

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QThread>

namespace kelv::app::runtime {

// `handler`, run only on the thread of the Qt application, while `alive`
// holds and `usable()` is true (the window's globals are still there); a
// call from any other thread, or after the owner went, does nothing.
template <class Usable, class Handler>
auto ui_guarded(std::weak_ptr<bool> alive, Usable usable, Handler handler) {
  return [alive = std::move(alive), usable = std::move(usable), handler = std::move(handler)](auto&&... args) {
    if (alive.expired() || QThread::currentThread() != QCoreApplication::instance()->thread() || !usable()) return;
    handler(std::forward<decltype(args)>(args)...);
  };
}

// The same for an owner whose flag says whether it is there: a task still
// running may hold the flag after the owner went and cleared it, so its
// value counts, not only its life.
template <class Handler>
auto ui_guarded(const std::shared_ptr<bool>& alive, Handler handler) {
  std::weak_ptr<bool> flag = alive;
  return ui_guarded(flag, [flag] {
    auto held = flag.lock();
    return held && *held;
  }, std::move(handler));
}

}  // namespace kelv::app::runtime
