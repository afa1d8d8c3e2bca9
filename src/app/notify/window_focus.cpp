#include "app/notify/window_focus.h"

#include <QEvent>

namespace kelv::app::notify {

WindowFocusHook::WindowFocusHook(core::state::AppState& state, QObject* parent) : QObject(parent), state_(state) {}

bool WindowFocusHook::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate: core::state::on_window_active_changed(state_, true); break;
    case QEvent::WindowDeactivate: core::state::on_window_active_changed(state_, false); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelv::app::notify
