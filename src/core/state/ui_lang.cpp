/*
 * Holds the interface language as one process-wide byte (0 fr, 1 en, 2 de) and converts it to and
 * from its code, with French as the start value and the fallback.
 */
#include "core/state/ui_lang.h"

#include <atomic>
#include <string>

namespace kelv::core::state {

namespace {
std::atomic<std::uint8_t> g_lang{0};
}

// Relaxed order is enough because the byte stands alone: no other data is published through it.
std::uint8_t ui_lang() { return g_lang.load(std::memory_order_relaxed); }
void set_ui_lang(std::uint8_t lang) { g_lang.store(lang, std::memory_order_relaxed); }

// The match is exact, so "EN" or "en-US" gives nothing.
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

// An unknown code fails before the store, leaving the current language in place.
Result<void> set_ui_lang_code(std::string_view code) {
  auto lang = ui_lang_from_code(code);
  if (!lang) return fail(CoreError::message("langue inconnue : " + std::string(code)));
  set_ui_lang(*lang);
  return {};
}

}  // namespace kelv::core::state
