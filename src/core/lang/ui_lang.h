// The core's interface language: one process-wide byte read whenever the
// core builds a user-visible text. 1 English, 2 German, anything else French.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/texts/core_texts.h"

namespace kelv::core::lang {

inline constexpr std::string_view kUiLanguageSetting = "ui_language";

std::uint8_t ui_lang();
void set_ui_lang(std::uint8_t lang);

// "fr" → 0, "en" → 1, "de" → 2; anything else is unknown.
std::optional<std::uint8_t> ui_lang_from_code(std::string_view code);
std::string_view ui_lang_code(std::uint8_t lang);
// Sets the language from a code; an unknown code fails with
// "langue inconnue : " followed by the code and leaves the language as it was.
Result<void> set_ui_lang_code(std::string_view code);

// The code of the current language: "fr", "en" or "de".
std::string_view ui_language_code();

// Reads a language code as users and locales write it: white space trimmed,
// ASCII letters lower-cased, then the part before the first "_" or "-" must
// be exactly "fr", "en" or "de" ("fr_FR", " en-US ", "DE"). Anything else
// ("fra", "pt_BR", "fr.UTF-8", "") is no language.
std::optional<std::uint8_t> parse_language_code(std::string_view text);

// A text of the core's tables in the current language.
inline std::string_view text(base::texts::CoreText key) { return base::texts::text(key, ui_lang()); }
// The same with its {} placeholders filled in order.
template <class... Args>
std::string format(base::texts::CoreText key, const Args&... args) {
  return base::texts::format(key, ui_lang(), args...);
}
using base::texts::CoreText;

}  // namespace kelv::core::lang
