// The crash-report question's answer: the banner follows at once, the
// choice is stored (waiting for the database when needed) and the running
// process's reporting switch follows the stored choice.
#pragma once

#include <functional>
#include <memory>

#include "core/diagnostics/diagnostics.h"
#include "core/error.h"

namespace kelv::app::shell {

class MainWindow;

// Gives the settings store once the database is open; called off the
// user-interface thread, so it may wait.
using SettingsOpener = std::function<core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>>()>;

void install_crash_report_callbacks(MainWindow& window, SettingsOpener open_settings);

}  // namespace kelv::app::shell
