/*
 * Language codes from the environment, the settings store and the user are parsed here and applied
 * to the process-wide language. At start-up the sources are tried in turn and a code that does not
 * parse passes the choice to the next one; a code picked by the user is instead refused with an
 * error.
 */
#include "core/startup/ui_language.h"

#include <cstdlib>

#include "core/records/json_reader.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"

namespace kelv::core::startup {

namespace {

std::optional<std::uint8_t> stored_language(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  return lang::parse_language_code(*stored);
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  // A value that is not UTF-8 text is not taken: the next source decides.
  const char* v = std::getenv(name);
  if (!v || !records::valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

std::optional<std::uint8_t> locale_language(const EnvLookup& env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"}) {
    auto value = env(name);
    if (!value || value->empty()) continue;
    std::string_view rest = *value;
    while (true) {
      auto colon = rest.find(':');
      std::string_view item = rest.substr(0, colon);
      // Without "@" or "." the search gives npos and the item is kept whole. For "xx:de_DE.UTF-8"
      // the items parsed are "xx", then "de_DE".
      item = item.substr(0, item.find_first_of("@."));
      if (auto lang = lang::parse_language_code(item)) return lang;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

std::uint8_t startup_language(const EnvLookup& env, const std::optional<std::string>& stored) {
  // A forced value that does not parse is ignored, not reported, and the stored setting decides.
  if (auto forced = env("KELV_LANGUE")) {
    if (auto lang = lang::parse_language_code(*forced)) return *lang;
  }
  if (auto lang = stored_language(stored)) return *lang;
  if (auto lang = locale_language(env)) return *lang;
  return 1;
}

void load_ui_language(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, lang::kUiLanguageSetting);
  if (!stored) return;
  if (auto lang = stored_language(*stored)) lang::set_ui_lang(*lang);
}

void apply_startup_language(storage::CacheDb& db, const EnvLookup& env) {
  load_ui_language(db);
  std::optional<std::string> stored;
  // A failed read leaves `stored` empty, which counts as no setting: the locale or the default
  // then decides.
  if (auto r = storage::kv_setting_get(db, lang::kUiLanguageSetting)) stored = std::move(*r);
  lang::set_ui_lang(startup_language(env, stored));
}

Result<void> save_ui_language(const state::AppState& s, std::string_view code) { return save_ui_language(*s.db, code); }

Result<void> save_ui_language(const state::DbCell& cell, std::string_view code) {
  auto lang = lang::parse_language_code(code);
  if (!lang) return fail(CoreError::invalid("langue inconnue : " + std::string(code)));
  // Applied before the wait below, which can last as long as the opening. If the opening or the
  // write fails, the error is returned but the new language stays in use for this run.
  lang::set_ui_lang(*lang);
  auto db = cell.wait_database_open();
  if (!db) return fail(std::move(db.error()));
  return storage::kv_setting_set(**db, lang::kUiLanguageSetting, lang::ui_language_code());
}

}  // namespace kelv::core::startup
