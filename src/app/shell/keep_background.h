// The user's choice to keep the program running in the notification area
// when the main window closes (stored setting "keep_background": "0" off,
// anything else or nothing on).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/shell/crash_consent.h"
#include "core/diagnostics/diagnostics.h"

namespace kelv::app::shell {

class MainWindow;

inline constexpr std::string_view kKeepBackgroundSetting = "keep_background";

// Reads the stored choice; a failed read counts as on.
bool load_keep_background(core::diagnostics::SettingsAccess& settings);

// On the user-interface thread: the process flag and the settings page
// follow `keep`.
void show_keep_background(MainWindow& window, bool keep);

// Installs the settings page's toggle, from the start (the settings window
// opens before the database does): the flag changes at once and the choice
// is stored off the user-interface thread once `open_settings` gives the
// store (a failed store is logged; the flag keeps the new value). The
// result applies the stored choice read when the database opened, unless
// the user chose meanwhile.
std::function<void(bool stored)> install_keep_background_toggle(MainWindow& window, SettingsOpener open_settings);

}  // namespace kelv::app::shell
