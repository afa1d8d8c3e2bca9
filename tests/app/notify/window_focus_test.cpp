#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>

#include "app/notify/window_focus.h"
#include "core/state/watcher_slot.h"
#include "shim/clock.h"

namespace kelv::app::notify {
namespace {

// Events reach filters only while an application object exists; one for the
// whole test program, whichever test makes it.
void ensure_application() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "notify_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The hook as an event filter ahead of the window's own handling, which
// still receives every event. (The start-up's test checks that the program
// installs it on its main window.)
class CountingWindow : public QObject {
 public:
  int events = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut || e->type() == QEvent::User) ++events;
    return QObject::event(e);
  }
};

TEST(WindowFocusHook, FocusChangesSetTheFlagAndEveryEventGoesOn) {
  ensure_application();
  core::state::AppState state(std::filesystem::temp_directory_path());
  CountingWindow window;
  window.installEventFilter(new WindowFocusHook(state, &window));
  struct Case {
    QEvent::Type type;
    bool foreground;
  } cases[] = {{QEvent::FocusOut, false},
               {QEvent::User, false},
               {QEvent::WindowActivate, false},
               {QEvent::FocusIn, true},
               {QEvent::FocusIn, true},
               {QEvent::FocusOut, false}};
  int delivered = 0;
  for (const auto& c : cases) {
    if (c.type == QEvent::FocusIn || c.type == QEvent::FocusOut) {
      QFocusEvent e(c.type, Qt::ActiveWindowFocusReason);
      QCoreApplication::sendEvent(&window, &e);
      ++delivered;
    } else {
      QEvent e(c.type);
      QCoreApplication::sendEvent(&window, &e);
      if (c.type == QEvent::User) ++delivered;
    }
    EXPECT_EQ(state.in_foreground.load(), c.foreground) << c.type;
  }
  EXPECT_EQ(window.events, delivered);
}

TEST(WindowFocusHook, GainingTheFocusWakesAWaitingWatcher) {
  core::state::AppState state(std::filesystem::temp_directory_path());
  auto slot = core::state::register_watcher_slot();
  {
    std::lock_guard lock(slot->mutex);
    slot->deadline = shim::clock().now() + std::chrono::hours(1);
  }
  auto woken = [&] {
    std::lock_guard lock(slot->mutex);
    return slot->advanced;
  };
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  EXPECT_FALSE(window_focus_hook(state, &out));
  EXPECT_FALSE(woken()) << "losing the focus wakes nobody";
  QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  EXPECT_FALSE(window_focus_hook(state, &in));
  EXPECT_TRUE(woken()) << "the retry waiting for an hour runs now";
}

}  // namespace
}  // namespace kelv::app::notify
