// Language and theme from the environment, and the language once the stored
// preference is known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/startup/language_choice.h"

namespace kelv::app::startup {
namespace {

// Checks how the interface language and the dark theme are picked from the environment, which the
// whole test process shares. Tests that read it first build an Environment, which clears the
// variables listed here and sets its own, then call the choice functions while that object lives.
// Its destructor puts the earlier values back, so results don't depend on the machine's locale.
// Languages are numbers: 0 French, 1 English, 2 German.
const char* const kVars[] = {"KELV_LANGUE", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG", "KELV_THEME"};

// Sets exactly the given variables among those the choice reads.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& vars) {
    for (const char* v : kVars) {
      if (const char* old = std::getenv(v)) saved_[v] = old;
      ::unsetenv(v);
    }
    // Names given here must be in kVars too, since the destructor clears only those.
    for (const auto& [k, val] : vars) ::setenv(k.c_str(), val.c_str(), 1);
  }
  ~Environment() {
    for (const char* v : kVars) ::unsetenv(v);
    for (const auto& [k, val] : saved_) ::setenv(k.c_str(), val.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

struct LanguageCase {
  std::map<std::string, std::string> env;
  std::optional<std::string> stored;
  int at_start;
  int after_open;
};

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, ChoosesInOrder) {
  const auto& c = GetParam();
  Environment env(c.env);
  EXPECT_EQ(ui_language_from_env().value_or(ui_language_from_locale()), c.at_start);
  EXPECT_EQ(ui_language_after_open(c.stored), c.after_open);
}

// KELV_LANGUE beats the stored preference only when it names a known language: "de_DE" keeps 2
// over "en", while "es" gives way to LANG (0) at start and to "en" (1) after opening. "C",
// "POSIX", an empty value or an unknown code passes the choice on; with nothing left it is
// English.
INSTANTIATE_TEST_SUITE_P(
    Sources, LanguageTest,
    ::testing::Values(
        LanguageCase{{{"KELV_LANGUE", "de_DE"}, {"LANG", "fr_FR.UTF-8"}}, "en", 2, 2},
        LanguageCase{{{"KELV_LANGUE", "es"}, {"LANG", "fr_FR.UTF-8"}}, "en", 0, 1},
        LanguageCase{{{"LANGUAGE", "es:de"}}, std::nullopt, 2, 2},
        LanguageCase{{}, std::nullopt, 1, 1},
        LanguageCase{{{"LANG", "C"}}, "FR ", 1, 0},
        LanguageCase{{{"LC_ALL", "POSIX"}, {"LC_MESSAGES", "de_AT@euro"}}, std::nullopt, 2, 2},
        LanguageCase{{{"LC_ALL", ""}, {"LANG", "fr_CA.UTF-8"}}, "xx", 0, 0}));

TEST(LanguageCodeTest, ReadsTheTwoLetterPrefix) {
  EXPECT_EQ(parse_language_code(" EN-gb "), 1);
  EXPECT_EQ(parse_language_code("fr"), 0);
  EXPECT_EQ(parse_language_code("deu"), std::nullopt);
  EXPECT_EQ(parse_language_code(""), std::nullopt);
}

TEST(ThemeTest, OnlySombreSelectsTheDarkThemeAtStart) {
  {
    Environment env(std::map<std::string, std::string>{{"KELV_THEME", "sombre"}});
    EXPECT_TRUE(dark_theme_from_env());
  }
  {
    Environment env(std::map<std::string, std::string>{{"KELV_THEME", "dark"}});
    EXPECT_FALSE(dark_theme_from_env());
  }
  Environment env(std::map<std::string, std::string>{});
  EXPECT_FALSE(dark_theme_from_env());
}

}  // namespace
}  // namespace kelv::app::startup
