/*
 * Checks how the interface language is picked, applied and saved, with the languages as numbers: 0
 * is French, 1 English, 2 German. Code parsing and the startup choice run on plain values, the
 * environment being a lookup function that a map can replace. One test changes the real process
 * environment and puts it back. The last one goes through a database and the current language,
 * which is global to the process, so its steps build on each other and their order matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/startup/ui_language.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"
#include "support/temp_dir.h"

namespace kelv::test {
namespace {

using namespace core;
using namespace core::startup;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The lookup owns its map, so it can outlive the temporary it was built from. A missing name gives
// nullopt, while a name set to "" gives an empty string: the two cases stay distinct.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(UiLanguage, ParseLanguageCode) {
  // The two letters before "_" or "-" decide, in either case: "De-AT" gives 2. The whole part must
  // match, so "fra" and "fr.UTF-8" give nothing.
  const std::tuple<std::string, std::optional<std::uint8_t>> cases[] = {
      {"fr_FR", 0}, {"FR", 0}, {"  en-US\t", 1}, {"de", 2}, {"De-AT", 2},
      {"\u00a0en\u3000", 1},  // Unicode white space trimmed
      {"fra", std::nullopt}, {"f", std::nullopt}, {"", std::nullopt}, {"_fr", std::nullopt},
      {"pt_BR", std::nullopt}, {"fr.UTF-8", std::nullopt}, {"it", std::nullopt}, {"C", std::nullopt},
      {"\xc3\xa9n", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(lang::parse_language_code(text), want) << text;
}

// A locale variable whose value is not UTF-8 text is skipped as a whole,
// even when one of its items would name a language: the next variable
// decides.
TEST(UiLanguage, AVariableThatIsNotTextIsSkipped) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // Copied before the unsetenv below, since getenv's pointer may not survive a change to the
    // environment. nullopt records a variable that was not set, so that it ends up unset again and
    // not empty.
    saved[n] = v ? std::optional<std::string>(v) : std::nullopt;
    ::unsetenv(n);
  }
  ::setenv("LC_ALL", "fr:\xff", 1);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(process_env("LC_ALL"), std::nullopt);
  EXPECT_EQ(process_env("LANG"), "de_DE.UTF-8");
  // Had the valid item "fr" of LC_ALL been used, this would be 0; 2 shows that LANG decided.
  EXPECT_EQ(locale_language(process_env), 2);
  ::setenv("LC_ALL", "", 1);
  EXPECT_EQ(process_env("LC_ALL"), "");
  // The checks above are EXPECT and not ASSERT, so a failed one still reaches this restore.
  for (const auto& [n, v] : saved) {
    if (v) ::setenv(n.c_str(), v->c_str(), 1); else ::unsetenv(n.c_str());
  }
}

TEST(UiLanguage, StartupChoice) {
  using Vars = std::map<std::string, std::string>;
  // The override variable comes first, then the stored setting, then the locale, and English when
  // none of them names a known language. An unknown value passes the choice on: with LC_MESSAGES
  // "C" and LANGUAGE "es:fr_BE", both "C" and "es" are passed over and "fr_BE" gives 0 before
  // LANG's "de" is considered.
  const std::tuple<Vars, std::optional<std::string>, std::uint8_t, const char*> cases[] = {
      {{{"LANG", "C.UTF-8"}}, std::nullopt, 1, "C locale: English"},
      {{}, std::nullopt, 1, "nothing at all: English"},
      {{{"LANGUAGE", "pt:de"}}, std::nullopt, 2, "second item of LANGUAGE"},
      {{{"LANG", "de_AT@euro"}}, std::nullopt, 2, "modifier cut"},
      {{{"KELV_LANGUE", "en"}}, "fr", 1, "the variable over the stored setting"},
      {{{"KELV_LANGUE", "klingon"}, {"LANG", "de_DE.UTF-8"}}, "fr", 0, "unknown override skipped"},
      {{{"LANG", "de_DE.UTF-8"}}, "fr", 0, "stored setting over the locale"},
      {{{"LANG", "de_DE.UTF-8"}}, "it", 2, "unknown stored setting skipped"},
      {{{"LC_ALL", "fr_CA.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_GB"}}, std::nullopt, 0, "LC_ALL first"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_GB"}}, std::nullopt, 2, "empty skipped"},
      {{{"LC_MESSAGES", "C"}, {"LANGUAGE", "es:fr_BE"}, {"LANG", "de"}}, std::nullopt, 0, "LANGUAGE before LANG"},
  };
  for (const auto& [vars, stored, want, why] : cases) {
    EXPECT_EQ(startup_language(env_of(vars), stored), want) << why;
  }
}

TEST(UiLanguage, LoadApplyAndSave) {
  TempDir dir;
  state::AppState app(dir.path());
  auto db = storage::db_open(app.db_path, kKey, {}, {});
  ASSERT_TRUE(db);

  lang::set_ui_lang(0);
  ASSERT_TRUE(storage::kv_setting_set(**db, "ui_language", "it"));
  load_ui_language(**db);
  EXPECT_EQ(lang::ui_lang(), 0) << "a stored Italian is ignored";
  ASSERT_TRUE(storage::kv_setting_set(**db, "ui_language", "de"));
  load_ui_language(**db);
  EXPECT_EQ(lang::ui_lang(), 2);

  apply_startup_language(**db, env_of({{"KELV_LANGUE", "en"}}));
  EXPECT_EQ(lang::ui_lang(), 1);
  apply_startup_language(**db, env_of({{"LANG", "fr_FR.UTF-8"}}));
  // Also shows that the override "en" applied just before was not written to the settings.
  EXPECT_EQ(lang::ui_lang(), 2) << "stored German wins over the locale";

  // save_ui_language gets the app and not the database, so the app's cell must hold it first.
  ASSERT_TRUE(app.db->publish(*db));
  ASSERT_TRUE(save_ui_language(app, "EN_us"));
  EXPECT_EQ(lang::ui_lang(), 1);
  EXPECT_EQ(lang::ui_language_code(), "en");
  // The setting holds the normalized code, not the "EN_us" that was passed in.
  EXPECT_EQ(*storage::kv_setting_get(**db, "ui_language"), "en");

  auto bad = save_ui_language(app, "xx");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(bad.error().text(), "invalid: langue inconnue : xx");
  EXPECT_EQ(lang::ui_lang(), 1);
  EXPECT_EQ(*storage::kv_setting_get(**db, "ui_language"), "en");

  // An out-of-range number falls back to 0. The language was 1 until here, so the 0 is not left
  // over.
  lang::set_ui_lang(7);
  EXPECT_EQ(lang::ui_lang(), 0);
  EXPECT_EQ(lang::ui_language_code(), "fr");
  lang::set_ui_lang(0);
}

}  // namespace
}  // namespace kelv::test
