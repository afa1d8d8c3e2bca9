// The theme and language the user chose in the settings window, as stored:
// read once the database is open, on its thread, and handed to the windows.
#pragma once

#include <string>
#include <string_view>

#include "core/diagnostics/diagnostics.h"

namespace kelv::app::startup {

// Keys of the settings store; the settings window writes them.
inline constexpr std::string_view kThemeChoiceSetting = "qt_theme";
inline constexpr std::string_view kLanguageChoiceSetting = "qt_language";

struct WindowChoices {
  // The stored theme text ("system", "light", "dark"), empty when absent.
  std::string theme;
  // 0 automatic, 1 French, 2 English, 3 German.
  int language_choice = 0;
  // `KELV_THEME` is set: the theme chosen at start stays.
  bool theme_from_env = false;
};

// Exactly "fr", "en" or "de" give 1, 2 or 3; anything else 0.
int language_choice_from_text(std::string_view text);
// "dark" 2, "light" 1, anything else 0 (follow the desktop).
int theme_choice_from_text(std::string_view text);

// Whether `KELV_THEME` fixes the theme for the run: set, and its value is
// valid UTF-8 text (a value of stray bytes counts as not set).
bool theme_fixed_by_env();

// Reads both settings (a failed read counts as absent) and the switch.
WindowChoices load_window_choices(core::diagnostics::SettingsAccess& settings);

}  // namespace kelv::app::startup
