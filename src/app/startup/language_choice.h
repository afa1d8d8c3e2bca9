// The interface language at start: `KELV_LANGUE` first, else the locale
// variables; once the database is open the stored "ui_language" comes
// between the two. Numbers: 0 French, 1 English, 2 German.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelv::app::startup {

// Trimmed, lower-cased, cut at the first "_" or "-": "fr", "en" or "de".
std::optional<std::uint8_t> parse_language_code(std::string_view text);
std::optional<std::uint8_t> ui_language_from_env();
// LC_ALL, LC_MESSAGES, LANGUAGE (a ":" list), LANG; English when none says.
std::uint8_t ui_language_from_locale();
// The language once the stored preference is known.
std::uint8_t ui_language_after_open(std::optional<std::string_view> stored);

// Exactly "sombre" selects the dark theme at start.
bool dark_theme_from_env();

}  // namespace kelv::app::startup
