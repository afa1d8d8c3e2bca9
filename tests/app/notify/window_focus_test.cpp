#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "app/notify/window_focus.h"

namespace kelv::app::notify {
namespace {

TEST(WindowFocusHook, ActivationSetsTheFlagAndNeverConsumes) {
  core::state::AppState state(std::filesystem::temp_directory_path());
  WindowFocusHook hook(state);
  QObject window;
  struct Case {
    QEvent::Type type;
    bool foreground;
  } cases[] = {{QEvent::WindowDeactivate, false},
               {QEvent::FocusIn, false},
               {QEvent::WindowActivate, true},
               {QEvent::WindowActivate, true},
               {QEvent::WindowDeactivate, false}};
  for (const auto& c : cases) {
    QEvent e(c.type);
    EXPECT_FALSE(hook.eventFilter(&window, &e));
    EXPECT_EQ(state.window_focused.load(), c.foreground) << c.type;
  }
}

}  // namespace
}  // namespace kelv::app::notify
