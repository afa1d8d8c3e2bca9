// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "shim/runtime.h"
#include "app/shell/crash_consent.h"

#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

void install_crash_report_callbacks(MainWindow& window, SettingsOpener open_settings) {
  auto& reports = window.globals().crash_reports();
  reports.on_answer([&reports, open_settings = std::move(open_settings)](bool accepted) {
    reports.set_consent(accepted ? 1 : 2);
    reports.set_consent_banner_visible(false);
    reports.set_details_open(false);
    (void)shim::spawn_blocking([open_settings, accepted] {
      auto settings = open_settings();
      if (!settings) return;  // the database never opened: nothing to store
      if (auto stored = core::diagnostics::diagnostics_setting_set(**settings, accepted); !stored) {
        kelv::log::get("app")->warn("diagnostics : enregistrement impossible : {}", stored.error().text());
      }
    });
  });
}

}  // namespace kelv::app::shell
