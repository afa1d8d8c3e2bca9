// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "shim/runtime.h"
#include "app/shell/keep_background.h"

#include "app/shell/main_window.h"
#include "app/shell/window_life.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

bool read_keep_background(core::diagnostics::SettingsAccess& settings) {
  auto value = settings.get(kKeepBackgroundSetting);
  return !(value && *value && **value == "0");
}

void show_keep_background(MainWindow& window, bool keep) {
  keep_in_background.store(keep);
  window.globals().system_global().set_keep_in_background(keep);
}

void install_keep_background_toggle(MainWindow& window, std::shared_ptr<core::diagnostics::SettingsAccess> settings) {
  window.globals().system_global().on_keep_in_background_toggled([&window, settings](bool keep) {
    show_keep_background(window, keep);
    (void)shim::spawn_blocking([settings, keep] {
      if (auto stored = settings->set(kKeepBackgroundSetting, keep ? "1" : "0"); !stored) {
        kelv::log::get("app")->warn("réglage « garder en arrière-plan » non enregistré : {}", stored.error().text());
      }
    });
  });
}

}  // namespace kelv::app::shell
