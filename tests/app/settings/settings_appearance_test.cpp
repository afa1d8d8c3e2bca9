// The appearance page on its real handlers: the theme choice stored and
// applied to both windows (the system's through a stand-in desktop portal
// on a private bus), and the interface language switched live.

#include "general_fixture.h"

#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"

#include <gtest/gtest.h>

#include "app/settings/general/appearance_handlers.h"
#include "app/shell/appearance.h"
#include "app/startup/window_choices.h"
#include "app/ui/globals_record.h"
#include "support/env_guard.h"
#include "support/ui/accessibility_dump.h"
#include "support/temp_dir.h"
#include "../shell/test_database.h"
#include "support/ui/private_bus.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::test::settings {
namespace {

TEST(AppearancePage, ThemeFollowsThePortalUntilAFixedChoice) {
  ui::PrivateBus bus;
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  ui::FakePortal portal(bus.connect(QStringLiteral("fake-portal")), 1);  // prefers dark
  GeneralFixture f;
  app::shell::follow_desktop_scheme(f.main(), bus.connect(QStringLiteral("kelvaran")));
  f.open_at(7, 0);
  ASSERT_NE(f.item("appearance_page"), nullptr);

  // System: the portal's preference, in both windows.
  f.state().invoke_theme_choice_changed(0);
  ASSERT_TRUE(f.wait_for([&] { return f.setting(app::startup::kThemeChoiceSetting) == "system"; }));
  ASSERT_TRUE(f.wait_for([&] { return f.main().globals().theme().get_dark() && f.settings().globals().theme().get_dark(); }));
  EXPECT_EQ(f.item("theme_choice")->property("current_index").toInt(), 0);
  // The settings window's own state knows the reported scheme too.
  EXPECT_TRUE(f.state().get_scheme_dark());
  portal.set_scheme(2);  // prefers light
  ASSERT_TRUE(f.wait_for([&] { return !f.settings().globals().theme().get_dark(); }));
  EXPECT_FALSE(f.state().get_scheme_dark());

  // Dark, picked on the page: stored, then both windows and the control.
  press(in(f.item("theme_choice"), "segment_2"));
  ASSERT_TRUE(f.wait_for([&] { return f.item("theme_choice")->property("current_index").toInt() == 2; }));
  EXPECT_TRUE(f.settings().globals().theme().get_dark());
  EXPECT_EQ(f.setting(app::startup::kThemeChoiceSetting), "dark");
  // The desktop no longer decides.
  portal.set_scheme(2);
  portal.set_scheme(1);
  portal.set_scheme(2);
  f.settle(200);
  EXPECT_TRUE(f.settings().globals().theme().get_dark());
  f.state().invoke_theme_choice_changed(1);
  ASSERT_TRUE(f.wait_for([&] { return f.main().globals().settings_state().get_theme_choice() == 1; }));
  EXPECT_FALSE(f.main().globals().theme().get_dark());
  EXPECT_EQ(f.setting(app::startup::kThemeChoiceSetting), "light");
}

// The sidebar's theme button is a choice like the page's: each press is
// stored as the other of light and dark, both windows take it and the
// appearance page shows it, also when the desktop's own preference was
// followed before.
TEST(AppearancePage, TheSidebarsThemeButtonIsStoredAndShownInTheSettings) {
  GeneralFixture f;
  f.state().invoke_theme_choice_changed(0);
  ASSERT_TRUE(f.wait_for([&] { return f.setting(app::startup::kThemeChoiceSetting) == "system"; }));
  QQuickItem* button = in(f.main().window()->contentItem(), "theme_button");
  ASSERT_NE(button, nullptr);
  struct Case {
    bool dark_before;
    const char* stored;
    int choice;
  } cases[] = {{false, "dark", 2}, {true, "light", 1}, {false, "dark", 2}};
  for (const Case& c : cases) {
    f.main().globals().theme().set_dark(c.dark_before);
    f.settle();
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_TRUE(f.wait_for([&] { return f.setting(app::startup::kThemeChoiceSetting) == c.stored; })) << c.stored;
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_theme_choice() == c.choice; })) << c.stored;
    EXPECT_EQ(f.main().globals().settings_state().get_theme_choice(), c.choice);
    EXPECT_EQ(f.main().globals().theme().get_dark(), !c.dark_before);
    EXPECT_EQ(f.settings().globals().theme().get_dark(), !c.dark_before);
    f.open_at(7, 0);
    ASSERT_NE(f.item("theme_choice"), nullptr);
    EXPECT_EQ(f.item("theme_choice")->property("current_index").toInt(), c.choice) << c.stored;
  }
}

// Every control a screen reader reaches on the settings pages of the inbox,
// writing and general sections has a name, in each language; a control
// without one is reported by its role and object name. Each page is opened
// from the open window, as its navigation entry does, and its title is
// checked first, so the walk reads that page and not the one shown before.
// The language drop-down alone has no name: the appearance page leaves it
// unnamed, its line's title standing beside it and the chosen language
// being its description (AppearancePage.AccessibilityTree checks it so).
TEST(SettingsPages, EveryControlIsNamedInEachLanguage) {
  GeneralFixture f(true, true);
  f.set_addresses({"ana@example.org", "ben@example.org"});
  const QString page_without_name = QStringLiteral("ComboBox language_select in language_line in appearance_card");
  f.open_at(3, 0);
  for (int language : {0, 1, 2}) {
    f.main().set_language(language);
    QStringList titles;
    for (int page = 3; page <= 10; ++page) {
      f.state().invoke_go_to_settings_page(page, 0);
      f.settle(80);
      const QString title = text_of(f.item("settings_page_title"));
      EXPECT_FALSE(titles.contains(title)) << "page " << page << " still shows " << title.toStdString();
      titles << title;
      const auto seen = ui::control_names(f.window());
      QStringList unnamed;
      for (const QString& u : seen.unnamed)
        if (!u.startsWith(page_without_name)) unnamed << u;
      EXPECT_EQ(unnamed.join(" | ").toStdString(), "") << "page " << page << " in language " << language;
      EXPECT_TRUE(seen.named.contains(title)) << "page " << page << " in language " << language << ": "
                                              << title.toStdString() << " not among " << seen.named.join(" | ").toStdString();
      // The page's own controls are walked, not only the window's frame
      // and its navigation (the close button, the search field and the
      // eleven entries).
      EXPECT_GT(seen.named.size(), 13) << "page " << page << " in language " << language << ": "
                                       << seen.named.join(" | ").toStdString();
    }
  }
}

TEST(AppearancePage, LanguageSwitchesLiveAndIsStored) {
  EnvGuard env;
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.set(v, std::nullopt);
  env.set("LANG", "de_DE.UTF-8");
  GeneralFixture f;
  f.main().set_language(0);
  f.main().globals().settings_state().set_language_choice(app::ui::LanguageChoice::French);
  f.open_at(7, 0);
  EXPECT_EQ(text_of(f.item("language_row"), "title"), QStringLiteral("Langue"));
  const auto help_tip = [&] {
    QQuickItem* loader = in(f.item("language_row"), "setting_help");
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  };
  // A fixed language: no help tip.
  EXPECT_EQ(help_tip(), nullptr);

  struct Case {
    int choice;
    int language;
    const char* code;
    const char* stored_choice;
    const char* title;
  } cases[] = {
      {2, 1, "en", "en", "Language"},
      {3, 2, "de", "de", "Sprache"},
      {1, 0, "fr", "fr", "Langue"},
      // The system's: the locale says German.
      {0, 2, "de", "auto", "Sprache"},
  };
  for (const Case& c : cases) {
    f.state().invoke_language_choice_changed(c.choice);
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_language_choice() == static_cast<app::ui::LanguageChoice>(c.choice); })) << c.choice;
    EXPECT_EQ(f.settings().globals().language().get_language(), c.language);
    EXPECT_EQ(core::lang::ui_lang(), c.language);
    EXPECT_EQ(f.setting(core::lang::kUiLanguageSetting), c.code);
    EXPECT_EQ(f.setting(app::startup::kLanguageChoiceSetting), c.stored_choice);
    EXPECT_EQ(text_of(f.item("language_row"), "title"), QString::fromUtf8(c.title));
    EXPECT_EQ(text_of(f.item("settings_page_title")),
              c.language == 1   ? QStringLiteral("Appearance and language")
              : c.language == 2 ? QStringLiteral("Darstellung und Sprache")
                                : QStringLiteral("Apparence et langue"));
  }
  // The system entry offers the help tip; its sentence says which language
  // the system gave, under the line once the tip is opened.
  const QString note = QStringLiteral("Aktuell: Deutsch. Ist die Systemsprache nicht verfügbar, wird Englisch verwendet.");
  ASSERT_NE(help_tip(), nullptr);
  EXPECT_FALSE(f.item("language_hint")->property("shown").toBool());
  EXPECT_FALSE(ui::accessibility_dump(f.window()).contains(note));
  f.click(help_tip());
  f.settle();
  EXPECT_TRUE(f.item("language_hint")->property("shown").toBool());
  f.expect_accessible({"StaticText \"Aktuell: Deutsch. Ist die Systemsprache nicht verfügbar, wird Englisch verwendet.\""});
  // A fixed choice takes the tip and the sentence away; the open flag
  // stays, so the system entry brings the sentence back without a click.
  f.state().invoke_language_choice_changed(2);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_language_choice() == app::ui::LanguageChoice::English; }));
  f.settle();
  EXPECT_EQ(help_tip(), nullptr);
  EXPECT_FALSE(f.item("language_hint")->property("shown").toBool());
  EXPECT_FALSE(ui::accessibility_dump(f.window()).contains(QStringLiteral("Currently:")));
  f.state().invoke_language_choice_changed(0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_language_choice() == app::ui::LanguageChoice::System; }));
  f.settle();
  EXPECT_NE(help_tip(), nullptr);
  EXPECT_TRUE(f.item("language_hint")->property("shown").toBool());
  EXPECT_TRUE(ui::accessibility_dump(f.window()).contains(note));
  // The sentence, the language it names and the system entry of the list
  // follow the interface language.
  struct Shown {
    int language;
    const char* note;
    const char* system_entry;
  } shown[] = {
      {1, "Currently: English. If the system language is not available, English is used.", "System language"},
      {0, "Actuellement : Français. Si la langue du système n'est pas proposée, l'anglais est utilisé.",
       "Celle du système"},
      {2, "Aktuell: Deutsch. Ist die Systemsprache nicht verfügbar, wird Englisch verwendet.", "Systemsprache"},
  };
  for (const Shown& s : shown) {
    f.main().set_language(s.language);
    f.settle();
    EXPECT_EQ(text_of(f.item("language_hint")), QString::fromUtf8(s.note)) << s.language;
    const QStringList options = f.item("language_select")->property("options").toStringList();
    EXPECT_EQ(options, (QStringList{QString::fromUtf8(s.system_entry), QStringLiteral("Français"),
                                    QStringLiteral("English"), QStringLiteral("Deutsch")}))
        << s.language;
  }
}

// The drop-down shows the stored choice, not the last pick: after a pick in
// its list it still follows the choice the application applies.
TEST(AppearancePage, LanguageListFollowsTheAppliedChoice) {
  GeneralFixture f;
  f.main().globals().settings_state().set_language_choice(app::ui::LanguageChoice::French);
  f.open_at(7, 0);
  QQuickItem* select = f.item("language_select");
  ASSERT_NE(select, nullptr);
  press(select);
  f.settle();
  press(in(f.window().contentItem(), "select_option_2"));
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_language_choice() == app::ui::LanguageChoice::English; }));
  f.settle();
  EXPECT_EQ(text_of(in(select, "select_value")), QStringLiteral("English"));
  struct Case {
    int choice;
    const char* shown;
  } cases[] = {{3, "Deutsch"}, {1, "Français"}};
  for (const Case& c : cases) {
    f.state().invoke_language_choice_changed(c.choice);
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_language_choice() == static_cast<app::ui::LanguageChoice>(c.choice); })) << c.choice;
    f.settle();
    EXPECT_EQ(select->property("current_index").toInt(), c.choice);
    EXPECT_EQ(text_of(in(select, "select_value")), QString::fromUtf8(c.shown));
  }
}

TEST(AppearancePage, ChoiceBeforeTheDatabaseAppliesWithoutStoring) {
  GeneralFixture f;
  auto cell = core::state::db_cell_new();
  app::settings::general::install_appearance_handlers(f.settings(), f.main(), cell);
  f.state().invoke_theme_choice_changed(2);
  ASSERT_TRUE(f.wait_for([&] { return f.main().globals().theme().get_dark(); }));
  EXPECT_EQ(f.setting(app::startup::kThemeChoiceSetting), "");
}

// The language is the user's at once; it is stored when the database has
// opened, not dropped for having come too early.
TEST(AppearancePage, LanguageBeforeTheDatabaseIsStoredOnceItOpens) {
  GeneralFixture f;
  TempDir later;
  auto cell = core::state::db_cell_new();
  app::settings::general::install_appearance_handlers(f.settings(), f.main(), cell);
  core::lang::set_ui_lang(0);
  f.state().invoke_language_choice_changed(3);
  ASSERT_TRUE(f.wait_for([&] { return f.settings().globals().language().get_language() == 2; }));
  EXPECT_EQ(core::lang::ui_lang(), 2);
  shell::open_test_database((later.path() / "kelv-mails.sqlite").string(), cell, false);
  ASSERT_TRUE(f.wait_for([&] { return cell->cache_db() != nullptr; }, 20000));
  const auto stored = [&](std::string_view key) {
    auto v = core::storage::kv_setting_get(*cell->cache_db(), key);
    return v && *v ? **v : std::string();
  };
  // The language and the choice are two writes, one after the other.
  EXPECT_TRUE(f.wait_for([&] {
    return stored(core::lang::kUiLanguageSetting) == "de" && stored(app::startup::kLanguageChoiceSetting) == "de";
  }));
  EXPECT_EQ(stored(core::lang::kUiLanguageSetting), "de");
  EXPECT_EQ(stored(app::startup::kLanguageChoiceSetting), "de");
  EXPECT_EQ(core::lang::ui_lang(), 2);
}

TEST(AppearancePage, AccessibilityTree) {
  GeneralFixture f;
  f.main().globals().settings_state().set_theme_choice(1);
  f.main().globals().settings_state().set_language_choice(app::ui::LanguageChoice::English);
  f.open_at(7, 0);
  f.expect_accessible({"StaticText \"Theme\"", "Grouping \"Theme\"", "StaticText \"Language\"",
                           "ComboBox (\"English\")", "RadioButton \"Light\" checked"});
  // The drop-down has no name of its own, in any language.
  for (const int language : {0, 1, 2}) {
    f.main().set_language(language);
    f.settle();
    EXPECT_EQ(f.item("language_select")->property("accessible_label").toString(), QString()) << language;
    EXPECT_FALSE(ui::accessibility_dump(f.window()).contains(QStringLiteral("ComboBox \""))) << language;
  }
}

// The card is as tall as its two lines, the divider between them and its
// border. The sentence of the system's language is the Language line's
// help: the line keeps its height, and the sentence opens under it; the
// drop-down takes the line's height less 8 px above and below, its box at
// the top.
TEST(AppearancePage, CardHeightFollowsItsTwoLines) {
  GeneralFixture f;
  f.main().set_language(0);
  f.main().globals().settings_state().set_language_choice(app::ui::LanguageChoice::English);
  f.open_at(7, 0);
  f.lay_out();
  QQuickItem* card = f.item("appearance_card");
  QQuickItem* line = f.item("language_line");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->height(), 52);
  EXPECT_EQ(f.item("language_divider")->height(), 1);
  EXPECT_EQ(line->mapToItem(card, QPointF(0, 0)).y(), 1 + 52 + 1);
  EXPECT_EQ(card->height(), 52 + 1 + 52 + 2);
  EXPECT_EQ(f.item("language_select")->height(), 36);
  // The theme choice sits at the top of its cell, 8 px into its line.
  EXPECT_EQ(f.item("theme_choice")->y(), 8);
  EXPECT_EQ(f.item("theme_choice")->height(), 32);

  f.main().globals().settings_state().set_language_choice(app::ui::LanguageChoice::System);
  f.settle();
  f.lay_out();
  EXPECT_EQ(line->height(), 52);
  EXPECT_EQ(card->height(), 52 + 1 + 52 + 2);
  QQuickItem* tip = in(f.item("language_row"), "setting_help");
  ASSERT_NE(tip, nullptr);
  f.click(tip->property("item").value<QQuickItem*>());
  f.settle();
  f.lay_out();
  QQuickItem* hint = f.item("language_hint");
  EXPECT_GT(hint->height(), 14);
  EXPECT_EQ(card->height(), 52 + 1 + 52 + hint->height() + 2);
  QQuickItem* select = f.item("language_select");
  EXPECT_EQ(select->y(), 8);
  EXPECT_EQ(select->height(), line->height() - 16);
  EXPECT_EQ(f.item("language_select")->findChild<QQuickItem*>(QStringLiteral("select_box"))->height(), 36);
}

// The language drop-down is 200 px wide at the right end of its line; in
// the one-column layout of a window too narrow for it, it keeps its width
// and starts where its cell does, after the 16 px margin and the 12 px gap
// that follows the title's cell.
TEST(AppearancePage, LanguageDropDownKeepsItsWidthWhereTheLineIsNarrow) {
  GeneralFixture f;
  f.open_at(7, 0);
  f.lay_out();
  QQuickItem* line = f.item("language_line");
  QQuickItem* select = f.item("language_select");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->width(), 200);
  EXPECT_EQ(select->x(), line->width() - 16 - 200);

  ui::ToleratedWarnings tolerated;  // the size hints of a window without a minimum
  f.state().set_narrow_layout(true);
  f.state().set_narrow_page_shown(true);
  f.window().resize(240, 600);
  ASSERT_TRUE(f.wait_for([&] { return f.window().contentItem()->width() == 240; }));
  f.settle();
  f.lay_out();
  ASSERT_LT(line->width(), 16 + 12 + 200 + 16);
  EXPECT_EQ(select->width(), 200);
  EXPECT_EQ(select->x(), 16 + 12);
  f.state().set_narrow_layout(false);
}

class AppearanceLook : public ::testing::TestWithParam<Look> {};

TEST_P(AppearanceLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  f.show_look(c);
  f.main().globals().settings_state().set_theme_choice(c.dark ? 2 : 0);
  f.main().globals().settings_state().set_language_choice(static_cast<app::ui::LanguageChoice>(c.variant));
  f.open_at(7, 0);
  f.expect_reference(QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(Themes, AppearanceLook,
                         ::testing::Values(Look{"settings_appearance_fr_light", 0, false, 0},
                                           Look{"settings_appearance_en_dark", 1, true, 2},
                                           Look{"settings_appearance_de_light", 2, false, 0},
                                           Look{"settings_appearance_en_light", 1, false, 0}),
                         look_name);

}  // namespace
}  // namespace kelv::test::settings
