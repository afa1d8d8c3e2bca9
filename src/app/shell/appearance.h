// The theme the windows show: the stored choice applied once the database
// is open, and a choice made in the settings window.
#pragma once

#include <QDBusConnection>

#include "app/startup/window_choices.h"
#include "app/ui/enums.h"

namespace kelv::app::shell {

class MainWindow;

// 1 light, 2 dark, anything else follows the desktop's colour scheme. The
// choice is kept for the settings page and the dark flag set on the window.
void apply_theme_choice(MainWindow& window, int choice);

// Keeps the desktop's colour scheme in the window's settings state and,
// while the theme choice follows the desktop, the window's dark flag. The
// desktop portal is asked on `bus`.
void follow_desktop_scheme(MainWindow& window, QDBusConnection bus = QDBusConnection::sessionBus());

// The stored choices: the language choice for the settings page, then the
// stored theme, unless `KELV_THEME` fixed it at start (the settings page
// then shows the theme in effect).
void apply_stored_appearance(MainWindow& window, const startup::WindowChoices& choices);

// The stored crash-report consent for its banner.
void complete_crash_consent(MainWindow& window, ui::CrashConsent consent);

}  // namespace kelv::app::shell
