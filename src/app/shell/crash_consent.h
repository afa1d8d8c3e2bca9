// The crash-report question's answer: the banner follows at once, the
// choice is stored (waiting for the database when needed) and the running
// process's reporting switch follows the stored choice.
#pragma once

#include <functional>
#include <memory>

#include "core/diagnostics/diagnostics.h"
#include "base/error.h"

#include "app/ui/enums.h"

namespace kelv::app::shell {

class MainWindow;

// Gives the settings store once the database is open; called off the
// user-interface thread, so it may wait.
using SettingsOpener = std::function<core::Result<std::shared_ptr<core::diagnostics::SettingsAccess>>()>;

void install_crash_report_callbacks(MainWindow& window, SettingsOpener open_settings);

// The banner's choice for the stored answer: Accepted ("on"), Refused
// ("off"), NotAsked (absent, any other text, or unreadable).
ui::CrashConsent load_crash_report_consent(core::diagnostics::SettingsAccess& settings);

// An answer of the banner (1 yes, 0 no): the choice becomes Accepted or
// Refused and the banner hides, before anything is stored.
void crash_report_answer(MainWindow& window, int answer);

}  // namespace kelv::app::shell
