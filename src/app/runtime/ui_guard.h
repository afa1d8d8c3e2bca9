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

}  // namespace kelv::app::runtime
