/*
 * Converts between the interface language byte, which base::texts holds, and its two-letter code.
 * Nothing is stored here: the getter and setter pass straight through, and parse_language_code
 * only normalises outside text before the exact lookup in ui_lang_from_code.
 */
#include "core/lang/ui_lang.h"

#include <atomic>
#include <string>

#include "base/text/unicode.h"

namespace kelv::core::lang {

std::uint8_t ui_lang() { return base::texts::interface_lang(); }
void set_ui_lang(std::uint8_t lang) { base::texts::set_interface_lang(lang); }

// Exact match only: "FR" or "fr_FR" gives nullopt here and has to go through parse_language_code
// first.
std::optional<std::uint8_t> ui_lang_from_code(std::string_view code) {
  if (code == "fr") return 0;
  if (code == "en") return 1;
  if (code == "de") return 2;
  return std::nullopt;
}

std::string_view ui_lang_code(std::uint8_t lang) {
  switch (lang) {
    case 1: return "en";
    case 2: return "de";
    default: return "fr";
  }
}

std::string_view ui_language_code() { return ui_lang_code(ui_lang()); }

std::optional<std::uint8_t> parse_language_code(std::string_view text) {
  std::string_view t = base::text::trim_unicode_space(text);
  auto cut = t.find_first_of("_-");
  std::string_view head = cut == std::string_view::npos ? t : t.substr(0, cut);
  // "fr.UTF-8" holds neither separator, so head is all eight bytes and is refused here.
  if (head.size() != 2) return std::nullopt;
  std::string code(head);
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ui_lang_from_code(code);
}

Result<void> set_ui_lang_code(std::string_view code) {
  auto lang = ui_lang_from_code(code);
  if (!lang) return fail(CoreError::message("langue inconnue : " + std::string(code)));
  set_ui_lang(*lang);
  return {};
}

}  // namespace kelv::core::lang
