// The handlers behind the notifications page and its muted conversations
// view: the per-address switches, the switch that archives new mail of
// muted conversations, unmuting with its Undo, and the background and
// start-at-sign-in switches, which are the main window's (the settings
// window shows and asks for them through its own SystemGlobal).
#pragma once

#include "app/settings/general/prefs_controller.h"

namespace kelv::app::ui {
class SystemGlobal;
}

namespace kelv::app::settings::general {

// The handlers of `notify_toggled`, `unmute_conversation` and
// `undo_notifications_requested`.
void install_notification_handlers(PrefsController& prefs);

// The settings window's SystemGlobal shows the main window's values and
// hands its switches' requests to the main window's handlers.
void mirror_system_global(ui::SystemGlobal& main, ui::SystemGlobal& settings);

// Installs the views of the notifications page and its muted conversations
// view into the window.
void install_notification_views(SettingsWindow& window);

}  // namespace kelv::app::settings::general
