/*
 * Collects the stored theme and language and the environment switch into one struct. The theme
 * stays text while the language becomes its number at once, with unknown text falling back to
 * automatic.
 */
#include "app/startup/window_choices.h"

#include <cstdlib>

namespace kelv::app::startup {

namespace {

std::string stored(core::diagnostics::SettingsAccess& settings, std::string_view key) {
  auto value = settings.get(key);
  // Two levels: the outer one is empty when the read failed, the inner one when the key has no
  // value.
  if (!value) return {};
  const auto& stored = *value;
  if (!stored) return {};
  return *stored;
}

}  // namespace

bool theme_fixed_by_env() {
  // Any value, even one that did not choose the dark theme at start.
  return std::getenv("KELV_THEME") != nullptr;
}

int language_choice_from_text(std::string_view text) {
  if (text == "fr") return 1;
  if (text == "en") return 2;
  if (text == "de") return 3;
  return 0;
}

int theme_choice_from_text(std::string_view text) {
  if (text == "dark") return 2;
  if (text == "light") return 1;
  return 0;
}

WindowChoices load_window_choices(core::diagnostics::SettingsAccess& settings) {
  WindowChoices out;
  out.theme = stored(settings, kThemeChoiceSetting);
  out.language_choice = language_choice_from_text(stored(settings, kLanguageChoiceSetting));
  out.theme_from_env = theme_fixed_by_env();
  return out;
}

}  // namespace kelv::app::startup
