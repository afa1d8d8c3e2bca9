#include "app/runtime/ui_post.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <thread>

namespace kelv::app::runtime {
namespace {

const QEvent::Type kClosureEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The event owns the closure: a discarded event releases it unrun.
class ClosureEvent final : public QEvent {
 public:
  explicit ClosureEvent(UiClosure fn) : QEvent(kClosureEvent), fn_(std::move(fn)) {}
  void run() {
    UiClosure fn = std::move(fn_);
    if (fn) fn();
  }

 private:
  UiClosure fn_;
};

class Pump final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kClosureEvent) {
      static_cast<ClosureEvent*>(e)->run();
      return true;
    }
    return QObject::event(e);
  }
};

std::mutex g_mutex;
Pump* g_pump = nullptr;  // guarded by g_mutex; deleted only under it
std::atomic<std::thread::id> g_ui_thread{};

}  // namespace

void install_ui_pump() {
  std::lock_guard lock(g_mutex);
  if (g_pump) return;
  g_pump = new Pump;
  g_ui_thread = std::this_thread::get_id();
}

void remove_ui_pump() {
  Pump* pump = nullptr;
  {
    std::lock_guard lock(g_mutex);
    pump = g_pump;
    g_pump = nullptr;
  }
  // Deleting the receiver removes its pending events, which frees them.
  delete pump;
}

bool post_to_ui(UiClosure fn) {
  std::lock_guard lock(g_mutex);
  if (!g_pump || !QCoreApplication::instance()) return false;
  QCoreApplication::postEvent(g_pump, new ClosureEvent(std::move(fn)));
  return true;
}

bool on_ui_thread() {
  return g_ui_thread.load() == std::this_thread::get_id();
}

}  // namespace kelv::app::runtime
