// The user's choice to keep the program running in the notification area
// when the main window closes (stored setting "keep_background": "0" off,
// anything else or nothing on).
#pragma once

#include <memory>
#include <string_view>

#include "core/diagnostics/diagnostics.h"

namespace kelv::app::shell {

class MainWindow;

inline constexpr std::string_view kKeepBackgroundSetting = "keep_background";

// Reads the stored choice; a failed read counts as on.
bool read_keep_background(core::diagnostics::SettingsAccess& settings);

// On the user-interface thread: the process flag and the settings page
// follow `keep`.
void show_keep_background(MainWindow& window, bool keep);

// Installs the settings page's toggle: the flag changes at once and the
// choice is stored through `settings` off the user-interface thread (a
// failed store is logged; the flag keeps the new value).
void install_keep_background_toggle(MainWindow& window, std::shared_ptr<core::diagnostics::SettingsAccess> settings);

}  // namespace kelv::app::shell
