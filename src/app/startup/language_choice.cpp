#include "app/startup/language_choice.h"

#include <cstdlib>
#include <string>

#include "core/startup/ui_language.h"
#include "core/lang/ui_lang.h"

// The language rules are the core's (the same choice runs on the database
// thread); the window asks them before the database is open.
namespace kelv::app::startup {

std::optional<std::uint8_t> parse_language_code(std::string_view text) {
  return core::lang::parse_language_code(text);
}

std::optional<std::uint8_t> ui_language_from_env() {
  auto v = core::startup::process_env("KELV_LANGUE");
  if (!v) return std::nullopt;
  return parse_language_code(*v);
}

std::uint8_t ui_language_from_locale() {
  return core::startup::locale_language(core::startup::process_env).value_or(1);
}

std::uint8_t ui_language_after_open(std::optional<std::string_view> stored) {
  std::optional<std::string> s;
  if (stored) s = std::string(*stored);
  return core::startup::startup_language(core::startup::process_env, s);
}

bool dark_theme_from_env() {
  const char* v = std::getenv("KELV_THEME");
  return v && std::string_view(v) == "sombre";
}

}  // namespace kelv::app::startup
