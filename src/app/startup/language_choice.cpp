#include "app/startup/language_choice.h"

#include <cstdlib>
#include <string>

#include "app/helpers/trim.h"
#include "core/mail/text/charsets.h"

namespace kelv::app::startup {
namespace {

std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string_view s(v);
  if (!core::mail::text::is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace

std::optional<std::uint8_t> parse_language_code(std::string_view text) {
  std::string s(helpers::trim_whitespace(text));
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  s = s.substr(0, s.find_first_of("_-"));
  if (s == "fr") return 0;
  if (s == "en") return 1;
  if (s == "de") return 2;
  return std::nullopt;
}

std::optional<std::uint8_t> ui_language_from_env() {
  auto v = env_text("KELV_LANGUE");
  if (!v) return std::nullopt;
  return parse_language_code(*v);
}

std::uint8_t ui_language_from_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"}) {
    auto v = env_text(name);
    if (!v || v->empty()) continue;
    std::string_view rest = *v;
    while (true) {
      auto colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      entry = entry.substr(0, entry.find_first_of("@."));
      if (auto lang = parse_language_code(entry)) return *lang;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return 1;
}

std::uint8_t ui_language_after_open(std::optional<std::string_view> stored) {
  if (auto env = ui_language_from_env()) return *env;
  if (stored) {
    if (auto lang = parse_language_code(*stored)) return *lang;
  }
  return ui_language_from_locale();
}

bool dark_theme_from_env() {
  const char* v = std::getenv("KELV_THEME");
  return v && std::string_view(v) == "sombre";
}

}  // namespace kelv::app::startup
