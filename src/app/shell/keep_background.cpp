// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "shim/runtime.h"
#include "app/shell/keep_background.h"

#include "app/shell/main_window.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

bool load_keep_background(core::diagnostics::SettingsAccess& settings) {
  auto value = settings.get(kKeepBackgroundSetting);
  if (!value) return true;
  const auto& stored = *value;
  // Only the exact text "0" turns it off: an absent value, "" or "false" all give true.
  return !(stored && *stored == "0");
}

void show_keep_background(MainWindow& window, bool keep) {
  keep_in_background.store(keep);
  window.globals().system_global().set_keep_in_background(keep);
}

std::function<void(bool)> install_keep_background_toggle(MainWindow& window, SettingsOpener open_settings) {
  // Shared by the toggle handler, which sets it, and the returned function, which reads it; it has
  // no lock, so both must run on the same thread.
  auto chosen = std::make_shared<bool>(false);
  // Until the stored choice is read, the page shows the flag in force.
  window.globals().system_global().set_keep_in_background(keep_in_background.load());
  window.globals().system_global().on_keep_in_background_toggled([&window, chosen, open_settings](bool keep) {
    *chosen = true;
    show_keep_background(window, keep);
    (void)shim::spawn_blocking([open_settings, keep] {
      // The worker captures the opener and the value but not the window, which it must not touch
      // from its thread.
      auto settings = open_settings();
      // A store that fails to open becomes the same result type as a failed write, so one branch
      // logs both.
      auto stored = settings ? (*settings)->set(kKeepBackgroundSetting, keep ? "1" : "0")
                             : core::Result<void>(std::unexpected(settings.error()));
      if (!stored) {
        kelv::log::get("app")->warn("réglage « garder en arrière-plan » non enregistré : {}", stored.error().text());
      }
    });
  });
  return [&window, chosen](bool stored) {
    // If the user switches off before the database opens and the stored choice is on, this late
    // call changes nothing.
    if (!*chosen) show_keep_background(window, stored);
  };
}

}  // namespace kelv::app::shell
