// Reference pictures of the settings window's key screens: the navigation
// with a notice and its Undo, and the search results, light and dark, in
// the three languages.

#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::settings {
namespace {

// At most 0.5 % of the pixels may be off by more than 16 levels.
constexpr int kTolerance = 16;
// At 1190 by 700 the window has 833000 pixels, so 4165 of them may be off.
constexpr double kMaxFraction = 0.005;

// Gives the whole path of the reference. With a variant "x", "settings_nav_fr_dark" leads to
// ui/settings/settings_nav_fr_dark_x.png under KELV_TEST_DATA; without one the underscore is
// dropped too.
QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/settings/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

enum class Screen { Navigation, Search, ErrorNotice };

// name serves as picture stem and as test name, so it has to be unique and keep to letters, digits
// and underscores.
struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

class SettingsScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SettingsScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  SettingsFixture f;
  // Two default-constructed accounts give the window an account list of fixed length, with nothing
  // in it that varies between runs.
  std::vector<app::ui::AccountRow> rows(2);
  f.main().globals().accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>(rows));
  f.main().set_language(c.language);
  f.main().set_dark_theme(c.dark);
  // Page, language and theme are chosen before the window opens; the search case starts from a
  // page of its own.
  f.main().globals().settings_state().invoke_open_settings_page(c.screen == Screen::Search ? 8 : 3, 0);
  f.open();
  f.window().resize(1190, 700);
  // A resize may take effect later than the call, and a grab made too early would have the old
  // size and could not match.
  f.wait_for([&] { return f.window().contentItem()->width() == 1190 && f.window().contentItem()->height() == 700; });
  f.state().set_theme_choice(2);
  switch (c.screen) {
    case Screen::Navigation:
      app::settings::show_settings_notice(f.settings(), {15, QStringLiteral("camille.martin@example.org"),
                                                         QStringLiteral("camille.martin@example.org"), 0}, 600000);
      break;
    case Screen::ErrorNotice:
      app::settings::show_settings_notice(
          f.settings(), {1, QStringLiteral("IMAP: [AUTHENTICATIONFAILED] Authentication failed."), QString(), 0}, 600000);
      break;
    case Screen::Search: {
      // The query is a word of the window's language, since the search has to find entries in the
      // texts as they are shown.
      const QString query = c.language == 2 ? QStringLiteral("absender") : c.language == 1 ? QStringLiteral("senders")
                                                                                            : QStringLiteral("expéditeurs");
      f.state().set_search_text(query);
      // Setting the text and reporting the change are two calls here: the first fills the field,
      // the second runs the handler that searches.
      f.state().invoke_search_changed(query);
      break;
    }
  }
  f.settle(400);
  QImage shot = f.window().grabWindow().convertToFormat(QImage::Format_RGB32);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
  // The notice is taken away once the picture has been compared, before the fixture goes.
  f.state().set_toast({});
}

// Navigation is covered in the three languages and both themes, search once in each language, and
// the error notice once.
INSTANTIATE_TEST_SUITE_P(
    Themes, SettingsScreens,
    ::testing::Values(ScreenCase{"settings_nav_fr_light", 0, false, Screen::Navigation},
                      ScreenCase{"settings_nav_fr_dark", 0, true, Screen::Navigation},
                      ScreenCase{"settings_nav_en_light", 1, false, Screen::Navigation},
                      ScreenCase{"settings_nav_en_dark", 1, true, Screen::Navigation},
                      ScreenCase{"settings_nav_de_light", 2, false, Screen::Navigation},
                      ScreenCase{"settings_nav_de_dark", 2, true, Screen::Navigation},
                      ScreenCase{"settings_search_en_light", 1, false, Screen::Search},
                      ScreenCase{"settings_search_de_dark", 2, true, Screen::Search},
                      ScreenCase{"settings_search_fr_light", 0, false, Screen::Search},
                      ScreenCase{"settings_error_en_dark", 1, true, Screen::ErrorNotice}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::test::settings
