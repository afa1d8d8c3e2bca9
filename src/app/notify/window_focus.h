// The main window's focus hook: stores whether the window is active (new
// mail raises no desktop notification meanwhile) and, when it becomes
// active, wakes the watchers waiting before a retry. Installed as an event
// filter on the main window; it never consumes an event.
#pragma once

#include <QObject>

#include "core/state/app_state.h"

namespace kelv::app::notify {

class WindowFocusHook : public QObject {
 public:
  explicit WindowFocusHook(core::state::AppState& state, QObject* parent = nullptr);

 public:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  core::state::AppState& state_;
};

}  // namespace kelv::app::notify
