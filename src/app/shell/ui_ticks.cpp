#include "app/shell/ui_ticks.h"

#include <QTimer>

#include <memory>

#include "app/runtime/ui_cell.h"
#include "app/shell/main_window.h"

namespace kelv::app::shell {
namespace {

struct TickTimers {
  std::unique_ptr<QTimer> fast, slow;
};

std::unique_ptr<QTimer> repeating(int ms, ui::Callback<void()>& step) {
  auto t = std::make_unique<QTimer>();
  t->setInterval(ms);
  QObject::connect(t.get(), &QTimer::timeout, [&step] {
    // Steps act only while the main window exists.
    if (main_window_cell().upgrade()) step.run();
  });
  t->start();
  return t;
}

}  // namespace

UiTicks& ui_ticks() {
  static UiTicks ticks;
  return ticks;
}

void start_ui_tick_16ms() {
  auto& cell = runtime::thread_record<TickTimers>();
  auto t = cell.borrow_mut();
  if (!t->fast) t->fast = repeating(16, ui_ticks().every_16ms);
}

void start_ui_tick_700ms() {
  auto& cell = runtime::thread_record<TickTimers>();
  auto t = cell.borrow_mut();
  if (!t->slow) t->slow = repeating(700, ui_ticks().every_700ms);
}

bool ui_ticks_running(int period_ms) {
  auto& cell = runtime::thread_record<TickTimers>();
  auto t = cell.borrow_mut();
  const auto& timer = period_ms == 16 ? t->fast : t->slow;
  return timer && timer->isActive();
}

void stop_ui_ticks() {
  TickTimers gone;
  runtime::thread_record<TickTimers>().with_mut([&](TickTimers& t) { std::swap(gone, t); });
}

}  // namespace kelv::app::shell
