// The theme and language chosen in the settings, as stored, reaching the
// main window once the database is open; `KELV_THEME` keeps the theme of
// the start; the desktop's scheme is followed only while the choice says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "app/shell/appearance.h"
#include "app/startup/window_choices.h"
#include "app/ui/globals_record.h"
#include "memory_settings.h"
#include "shell_fixture.h"

namespace kelv::test::shell {
namespace {

using app::startup::WindowChoices;

TEST(WindowChoices, StoredTextsAndTheEnvironmentSwitch) {
  const struct {
    std::map<std::string, std::string> stored;
    bool fail_reads;
    const char* kelv_theme;  // null: unset
    int theme_choice;
    int language_choice;
    bool theme_from_env;
  } cases[] = {
      {{}, false, nullptr, 0, 0, false},
      {{{"qt_theme", "dark"}, {"qt_language", "de"}}, false, nullptr, 2, 3, false},
      {{{"qt_theme", "light"}, {"qt_language", "fr"}}, false, nullptr, 1, 1, false},
      {{{"qt_theme", "system"}, {"qt_language", "en"}}, false, nullptr, 0, 2, false},
      // Only exact texts count.
      {{{"qt_theme", "Dark"}, {"qt_language", "FR"}}, false, nullptr, 0, 0, false},
      {{{"qt_language", "fr-FR"}}, false, nullptr, 0, 0, false},
      // A failed read is an absent value.
      {{{"qt_theme", "dark"}, {"qt_language", "de"}}, true, nullptr, 0, 0, false},
      // Any value of the variable, even one that did not choose dark at start.
      {{{"qt_theme", "dark"}}, false, "dark", 2, 0, true},
      {{}, false, "", 0, 0, true},
      {{{"qt_theme", "dark"}}, false, "sombre \xc3\xa9", 2, 0, true},
      // Set to bytes that are not text, it is still set: the stored
      // choice does not apply.
      {{{"qt_theme", "dark"}}, false, "sombre\xff", 2, 0, true},
      {{{"qt_theme", "dark"}}, false, "\xc0\xaf", 2, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "theme variable " << (c.kelv_theme ? c.kelv_theme : "(unset)"));
    MemorySettings settings(c.stored);
    settings.fail_reads(c.fail_reads);
    const char* old = std::getenv("KELV_THEME");
    const std::string saved = old ? old : "";
    if (c.kelv_theme) ::setenv("KELV_THEME", c.kelv_theme, 1); else ::unsetenv("KELV_THEME");
    const WindowChoices got = app::startup::load_window_choices(settings);
    if (old) ::setenv("KELV_THEME", saved.c_str(), 1); else ::unsetenv("KELV_THEME");
    EXPECT_EQ(app::startup::theme_choice_from_text(got.theme), c.theme_choice);
    EXPECT_EQ(got.language_choice, c.language_choice);
    EXPECT_EQ(got.theme_from_env, c.theme_from_env);
  }
}

// The stored choice against the window: light and dark ignore the desktop,
// "system" follows it; with the variable set the theme of the start stays
// and the settings page shows it.
TEST(WindowChoices, AppliedToTheMainWindow) {
  const struct {
    const char* theme;
    bool from_env;
    bool dark_at_start;
    bool desktop_dark;
    bool dark;
    int shown_choice;
  } cases[] = {
      {"dark", false, false, false, true, 2},  {"light", false, true, true, false, 1},
      {"", false, false, true, true, 0},       {"system", false, true, false, false, 0},
      {"dark", true, false, true, false, 1},   {"light", true, true, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.theme << (c.from_env ? " with the variable" : ""));
    auto w = new_main_window();
    w->set_dark_theme(c.dark_at_start);
    w->globals().settings_state().set_system_dark(c.desktop_dark);
    app::shell::apply_stored_appearance(*w, WindowChoices{c.theme, 3, c.from_env});
    EXPECT_EQ(w->get_dark_theme(), c.dark);
    EXPECT_EQ(w->globals().theme().get_dark(), c.dark);
    EXPECT_EQ(w->globals().settings_state().get_theme_choice(), c.shown_choice);
    EXPECT_EQ(w->globals().settings_state().get_language_choice(), app::ui::LanguageChoice::German);
  }
}

TEST(WindowChoices, OnlyTheDesktopChoiceFollowsASchemeChange) {
  ::unsetenv("KELV_THEME");
  auto w = new_main_window();
  auto& settings = w->globals().settings_state();
  app::shell::follow_desktop_scheme(*w);
  app::shell::apply_theme_choice(*w, 0);
  settings.set_system_dark(!settings.get_system_dark());
  EXPECT_EQ(w->get_dark_theme(), settings.get_system_dark());
  settings.set_system_dark(!settings.get_system_dark());
  EXPECT_EQ(w->get_dark_theme(), settings.get_system_dark());
  app::shell::apply_theme_choice(*w, 1);
  settings.set_system_dark(true);
  EXPECT_FALSE(w->get_dark_theme());
}

}  // namespace
}  // namespace kelv::test::shell
