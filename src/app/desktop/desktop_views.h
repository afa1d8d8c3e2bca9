// Puts the desktop integration views into the main window's slots (banner
// stack, first-run tour, shortcuts dialog, unsupported-version notice) and
// installs the handlers this area owns: the tour and the connection lines.
// It returns the call that forgets an account's connection refusal once
// its sign-in has been repaired.
#pragma once

#include "app/desktop/connection_status.h"
#include "app/desktop/tour.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::desktop {

ForgetAccountStatus install_desktop_views(shell::MainWindow& window, SettingsIfOpen settings_if_open);

}  // namespace kelv::app::desktop
