// The main window's window-event hook, installed on the window at start-up,
// sees every event of the window before Qt Quick does. A focus change stores
// whether the window is in the foreground (new mail raises no desktop
// notification meanwhile) and, when the window gains the focus, wakes the
// watchers waiting before a retry. It never consumes an event: drops, hovers
// and everything else go on to the window's own handling.
#pragma once

#include <QObject>

#include "core/state/app_state.h"

class QEvent;
class QWindow;

namespace kelv::app::notify {

// Always false: the event continues to the window.
bool window_focus_hook(core::state::AppState& state, QEvent* event);

class WindowFocusHook : public QObject {
 public:
  explicit WindowFocusHook(core::state::AppState& state, QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  core::state::AppState& state_;
};

// The hook lives as long as the window.
void install_window_focus_hook(QWindow& window, core::state::AppState& state);

}  // namespace kelv::app::notify
