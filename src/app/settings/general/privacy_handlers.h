// The handlers behind the privacy page and its two lists: the choice
// preferences, profile pictures (a setting of their own), the trusted
// domains and blocked senders (whose mail then leaves the inboxes), and
// the crash-report consent, which the main window's banner shows too.
#pragma once

#include "app/settings/general/prefs_controller.h"

namespace kelv::app::shell {
class MainWindow;
}

namespace kelv::app::settings::general {

// The switches and choices of every general page (`bool_pref_changed`,
// `int_pref_changed`), the two lists and the crash-report consent.
void install_privacy_handlers(PrefsController& prefs, shell::MainWindow& main);
void install_privacy_view(SettingsWindow& window);

}  // namespace kelv::app::settings::general
