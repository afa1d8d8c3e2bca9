// Everything the settings window's general pages need, installed once by
// the process entry: their views, the preference record's controller and
// the handlers of their requests.
#pragma once

#include "app/settings/general/prefs_controller.h"

namespace kelv::update_client {
struct UpdaterCell;
}

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::settings::general {

// `updates` is the process's update client.
void install_settings_callbacks(SettingsWindow& window, shell::MainWindow& main, PrefsCore core,
                           update_client::UpdaterCell& updates);
// Tells the window's preference controller, once installed, that the record
// changed outside the window.
void prefs_changed_elsewhere(SettingsWindow& window);

}  // namespace kelv::app::settings::general
