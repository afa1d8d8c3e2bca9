/*
 * Turns the theme choice and the desktop's scheme into the window's dark flag, and copies the
 * stored choices to the globals that the settings page reads.
 */
#include "app/shell/appearance.h"

#include <cstdlib>

#include "app/shell/main_window.h"
#include "app/ui/color_scheme.h"
#include "app/ui/globals_record.h"

namespace kelv::app::shell {

void apply_theme_choice(MainWindow& window, int choice) {
  auto& settings = window.globals().settings_state();
  settings.set_theme_choice(choice);
  // On a dark desktop, choice 0 gives true, 1 gives false and 2 gives true; on a light one only 2
  // gives true.
  const bool dark = choice == 2 || (choice != 1 && settings.get_system_dark());
  window.set_dark_theme(dark);
}

void follow_desktop_scheme(MainWindow& window, QDBusConnection bus) {
  auto& settings = window.globals().settings_state();
  // `KELV_THEME` fixes the theme for the whole run.
  const bool fixed = startup::theme_fixed_by_env();
  // Connected before the watch starts, so a scheme reported at once is not missed.
  QObject::connect(&settings, &ui::SettingsState::system_darkChanged, &window, [&window, &settings, fixed] {
    if (!fixed && settings.get_theme_choice() == 0) window.set_dark_theme(settings.get_system_dark());
  });
  ui::watch_color_scheme(window.globals(), std::move(bus));
}

void apply_stored_appearance(MainWindow& window, const startup::WindowChoices& choices) {
  auto& settings = window.globals().settings_state();
  settings.set_language_choice(static_cast<ui::LanguageChoice>(choices.language_choice));
  if (choices.theme_from_env) {
    // The dark flag already holds the fixed theme, so the choice is derived from it and the stored
    // text is ignored.
    settings.set_theme_choice(window.get_dark_theme() ? 2 : 1);
    return;
  }
  apply_theme_choice(window, startup::theme_choice_from_text(choices.theme));
}

void complete_crash_consent(MainWindow& window, ui::CrashConsent consent) { window.globals().crash_reports().set_consent(consent); }

}  // namespace kelv::app::shell
