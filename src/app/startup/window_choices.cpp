#include "app/startup/window_choices.h"

#include <cstdlib>

namespace kelv::app::startup {

namespace {

std::string stored(core::diagnostics::SettingsAccess& settings, std::string_view key) {
  auto value = settings.get(key);
  if (!value || !*value) return {};
  return **value;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0, least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0) {
      n = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, cp = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

bool theme_fixed_by_env() {
  const char* v = std::getenv("KELV_THEME");
  return v != nullptr && valid_utf8(v);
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
