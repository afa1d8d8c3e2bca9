/*
 * Wires the settings window's general pages: a preference controller is attached to the window
 * first, since the handlers installed after it take it by reference, and a later change from
 * outside is passed on by looking that controller up from the window.
 */
#include "app/settings/general/general_install.h"

#include "app/settings/general/appearance_handlers.h"
#include "app/settings/general/contacts_handlers.h"
#include "app/settings/general/help_handlers.h"
#include "app/settings/general/notifications_handlers.h"
#include "app/settings/general/privacy_handlers.h"
#include "app/settings/general/storage_handlers.h"
#include "app/settings/general/updates_handlers.h"
#include "app/settings/settings_window.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"

namespace kelv::app::settings::general {

void install_settings_callbacks(SettingsWindow& window, shell::MainWindow& main, PrefsCore core,
                           update_client::UpdaterCell& updates) {
  // Copied before the next line moves `core` away: the appearance handlers take the database cell
  // itself, not the controller, and would otherwise be given a moved-from one.
  auto db = core.db;
  PrefsController& prefs = PrefsController::attach(window, std::move(core));
  mirror_system_global(main.globals().system_global(), window.globals().system_global());
  install_notification_handlers(prefs);
  install_notification_views(window);
  install_appearance_handlers(window, main, db);
  install_appearance_view(window);
  install_privacy_handlers(prefs, main);
  install_privacy_view(window);
  install_storage_handlers(prefs);
  install_storage_view(window);
  install_updates_handlers(prefs, main, updates);
  install_help_handlers(prefs);
  install_help_view(window);
  install_contacts_handlers(prefs);
  install_contacts_view(window);
}

void prefs_changed_elsewhere(SettingsWindow& window) {
  // With no controller found for the window the call does nothing, and the change is not kept here
  // for a later one.
  if (auto* prefs = PrefsController::find(window)) prefs->changed_elsewhere();
}

}  // namespace kelv::app::settings::general
