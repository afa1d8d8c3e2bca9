#include "app/notify/window_focus.h"

#include <QEvent>
#include <QWindow>

namespace kelv::app::notify {

bool window_focus_hook(core::state::AppState& state, QEvent* event) {
  // A window's focus events are its activation changes: Qt sends them to the
  // window that gains and to the one that loses the input focus.
  switch (event->type()) {
    case QEvent::FocusIn: core::state::on_window_active_changed(state, true); break;
    case QEvent::FocusOut: core::state::on_window_active_changed(state, false); break;
    default: break;
  }
  return false;
}

WindowFocusHook::WindowFocusHook(core::state::AppState& state, QObject* parent) : QObject(parent), state_(state) {}

bool WindowFocusHook::eventFilter(QObject* watched, QEvent* event) {
  if (window_focus_hook(state_, event)) return true;
  return QObject::eventFilter(watched, event);
}

void install_window_focus_hook(QWindow& window, core::state::AppState& state) {
  window.installEventFilter(new WindowFocusHook(state, &window));
}

}  // namespace kelv::app::notify
