// The desktop integration's key screens against reference pictures, light
// and dark, in French, English and German: the tour's privacy and search
// pages, the banner stack with every kind of notice, and the shortcuts
// dialog. The same test runs on llvmpipe and at scale 2 against pictures of
// their own.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include "app/desktop/desktop_views.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "shell/shell_fixture.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::app::desktop {
namespace {

constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/desktop/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

enum class Screen { TourSearch, TourPrivacy, TourNotifications, Banners, Shortcuts };

struct ScreenCase {
  // Names the test, the reference picture and the saved shot, so it has to be unique and made only
  // of characters that suit both a test name and a file name.
  const char* name;
  // 0 is French, 1 English and 2 German.
  int language;
  bool dark;
  Screen screen;
};

// All cases share one window, built by whichever runs first. What a case sets stays on the globals
// for the next one, and the settings provider yields a null pointer, so no store backs the views.
shell::MainWindow& screens_window() {
  static shell::MainWindow* w = [] {
    auto& window = test::shell::process_main_window();
    install_desktop_views(window, [] { return std::shared_ptr<core::diagnostics::SettingsAccess>(); });
    window.window()->resize(1000, 700);
    (void)window.show();
    return &window;
  }();
  return *w;
}

ui::AccountRow row(const char* id, const char* label, bool needs_sign_in, int problem = 0) {
  ui::AccountRow r;
  r.id = QString::fromLatin1(id);
  r.email = QString::fromLatin1(label);
  r.label = QString::fromLatin1(label);
  r.needs_sign_in = needs_sign_in;
  r.sign_in_problem = problem;
  return r;
}

class DesktopScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DesktopScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  auto& w = screens_window();
  auto& g = w.globals();
  // From here to the branch, the state a previous case may have left is cleared, so each picture
  // is the same whether its case runs alone or after others.
  w.set_language(c.language);
  w.set_dark_theme(c.dark);
  g.tour().set_visible(false);
  g.mail_list().set_shortcuts_open(false);
  g.accounts().set_reauth_account_index(-1);
  // Two rows need a sign-in and differ in their problem code: 0 asks for the password, 2 for a
  // Microsoft sign-in.
  g.accounts().set_accounts(new ui::RowModel<ui::AccountRow>(
      {row("a1", "camille.martin@example.org", false), row("a2", "boutique@atelier-lune.fr", true),
       row("a3", "camille.perso@outlook.com", true, 2)},
      &g.accounts()));
  auto* problems = dynamic_cast<ui::RowModel<ui::ServerProblem>*>(g.accounts().get_server_problems());
  ASSERT_TRUE(problems);
  problems->set_rows({});
  g.apt_source().set_apt_offer_state(app::ui::AptOfferState::Hidden);
  g.updater().set_update_state(app::ui::UpdateState::None);
  g.crash_reports().set_consent(app::ui::CrashConsent::Accepted);
  if (c.screen == Screen::Banners) {
    ui::ServerProblem unreachable;
    unreachable.account_label = QStringLiteral("camille.martin@example.org");
    // Kind 0 is an unreachable server; kind 2 below is a refused connection, whose line also shows
    // the detail.
    unreachable.kind = 0;
    ui::ServerProblem refused;
    refused.account_label = QStringLiteral("boutique@atelier-lune.fr");
    refused.kind = 2;
    refused.detail = QStringLiteral("[UNAVAILABLE] Maximum number of connections from user+IP exceeded");
    refused.can_sign_in = true;
    // Index into the accounts set above: the line's sign-in button repairs a2.
    refused.account_index = 1;
    problems->set_rows({unreachable, refused});
    g.apt_source().set_apt_offer_state(app::ui::AptOfferState::Offered);
    g.apt_source().set_banner_step(app::ui::AptBannerStep::None);
    g.updater().set_new_version(QStringLiteral("0.4.0"));
    g.updater().set_update_state(app::ui::UpdateState::Installing);
    g.updater().set_update_phase_index(0);
    // Amounts arrive as finished text, so the decimal sign has to be picked here: a point in
    // English, a comma in French and German.
    g.updater().set_downloaded_amount(c.language == 1 ? QStringLiteral("4.2") : QStringLiteral("4,2"));
    g.updater().set_downloaded_unit(2);
    g.updater().set_total_amount(c.language == 1 ? QStringLiteral("12.5") : QStringLiteral("12,5"));
    g.updater().set_total_unit(2);
    // Agrees with the amounts shown: 4.2 / 12.5 = 0.336.
    g.updater().set_update_progress(0.34f);
    // The crash question appears only when there is an account as well, which the rows above
    // provide.
    g.crash_reports().set_consent(app::ui::CrashConsent::NotAsked);
    g.crash_reports().set_details_open(true);
  } else if (c.screen == Screen::Shortcuts) {
    g.mail_list().set_shortcuts_open(true);
  } else {
    // The tour's page order is search 0, privacy 1, notifications 2.
    g.tour().set_step(c.screen == Screen::TourSearch ? 0 : c.screen == Screen::TourPrivacy ? 1 : 2);
    g.tour().set_visible(true);
  }
  // Runs the event loop long enough for bindings and short animations to settle; an earlier grab
  // could catch a half-drawn state.
  QTest::qWait(400);
  QImage shot = w.window()->grabWindow().convertToFormat(QImage::Format_RGB32);
  // Saved before the comparison, so the picture is there to look at when the case fails.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = test::ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
  EXPECT_EQ(test::ui::non_plain_texts(*w.window()->contentItem()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Themes, DesktopScreens,
    ::testing::Values(ScreenCase{"tour_privacy_fr_light", 0, false, Screen::TourPrivacy},
                      ScreenCase{"tour_privacy_en_dark", 1, true, Screen::TourPrivacy},
                      ScreenCase{"tour_search_de_light", 2, false, Screen::TourSearch},
                      ScreenCase{"tour_notifications_en_light", 1, false, Screen::TourNotifications},
                      ScreenCase{"banners_en_light", 1, false, Screen::Banners},
                      ScreenCase{"banners_fr_dark", 0, true, Screen::Banners},
                      ScreenCase{"banners_de_light", 2, false, Screen::Banners},
                      ScreenCase{"shortcuts_en_light", 1, false, Screen::Shortcuts},
                      ScreenCase{"shortcuts_de_dark", 2, true, Screen::Shortcuts},
                      ScreenCase{"shortcuts_fr_light", 0, false, Screen::Shortcuts}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::app::desktop
