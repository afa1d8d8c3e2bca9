// Choosing, loading and saving the core's interface language (the byte of
// state/ui_lang.h) with its setting "ui_language" in the settings store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/state/app_state.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::startup {

// Reads one environment variable: none when unset (or not text).
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> process_env(const char* name);

// The language of the locale variables LC_ALL, LC_MESSAGES, LANGUAGE and
// LANG, in that order: each value split at ":" into items, each item cut at
// its first "@" or "." and parsed; the first that parses wins.
std::optional<std::uint8_t> locale_language(const EnvLookup& env);

// The start-up choice: KELV_LANGUE (its whole value), then the stored
// setting, then the locale, then English.
std::uint8_t startup_language(const EnvLookup& env, const std::optional<std::string>& stored);

// Applies a stored "ui_language" that names a language; a missing row, an
// unknown code or a read failure changes nothing and is not reported.
void load_ui_language(storage::CacheDb& db);

// Run once the database is open at start-up: decides the language with
// startup_language() and applies it.
void apply_startup_language(storage::CacheDb& db, const EnvLookup& env = process_env);

// The user picked a language: it applies at once, then its canonical code is
// stored once the database is open. An unknown code fails with Invalid
// ("langue inconnue : " and the code as given) and changes nothing.
Result<void> save_ui_language(const state::AppState& s, std::string_view code);
// The same over the database slot alone (the settings window holds no more).
Result<void> save_ui_language(const state::DbCell& cell, std::string_view code);

}  // namespace kelv::core::startup
