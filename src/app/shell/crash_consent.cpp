// The core's headers use names that Qt defines as macros: they go first.
#include "shim/log.h"
#include "shim/runtime.h"
#include "app/shell/crash_consent.h"

#include <QPointer>
#include <QQuickWindow>
#include <QThread>

#include "app/shell/main_window.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

ui::CrashConsent load_crash_report_consent(core::diagnostics::SettingsAccess& settings) {
  switch (core::diagnostics::diagnostics_setting_read(settings)) {
    case core::diagnostics::Consent::On: return ui::CrashConsent::Accepted;
    case core::diagnostics::Consent::Off: return ui::CrashConsent::Refused;
    case core::diagnostics::Consent::NeverChosen: return ui::CrashConsent::NotAsked;
  }
  return ui::CrashConsent::NotAsked;
}

void crash_report_answer(MainWindow& window, int answer) {
  auto& reports = window.globals().crash_reports();
  reports.set_consent(answer == 1 ? ui::CrashConsent::Accepted : ui::CrashConsent::Refused);
  reports.set_consent_banner_visible(false);
  reports.set_details_open(false);
}

namespace {

// Off the user-interface thread: the answer is stored (once the database is
// open) and only then switches the crash reporter; a failed write is logged.
void crash_consent_task(const SettingsOpener& open_settings, bool accepted) {
  auto settings = open_settings();
  if (!settings) return;  // the database never opened: nothing to store
  if (auto stored = core::diagnostics::diagnostics_setting_set(**settings, accepted); !stored) {
    kelv::log::get("app")->warn("diagnostics : enregistrement impossible : {}", stored.error().text());
  }
}

}  // namespace

void install_crash_report_callbacks(MainWindow& window, SettingsOpener open_settings) {
  auto& reports = window.globals().crash_reports();
  QPointer<QQuickWindow> alive(window.window());
  reports.on_answer([&window, alive, open_settings = std::move(open_settings)](bool accepted) {
    // Only on the window's own thread, while its window exists.
    if (!alive || QThread::currentThread() != alive->thread()) return;
    crash_report_answer(window, accepted ? 1 : 0);
    (void)shim::spawn_blocking([open_settings, accepted] { crash_consent_task(open_settings, accepted); });
  });
}

}  // namespace kelv::app::shell
