// The accounts page (addresses, one address, its servers) and the sign-in
// repair against reference pictures, light and dark, in French, English
// and German. The same test runs on the software renderer (the default), on
// llvmpipe through OpenGL and at scale 2, each against pictures of its own.

#include "accounts_fixture.h"

#include "app/sidebar/sidebar_handlers.h"
#include "core/storage/db/accounts.h"

#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/globals_record.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::accounts {
namespace {

// At most 0.5 % of the pixels may be off by more than 16 levels.
constexpr int kTolerance = 16;
// At 1100 x 760 and scale 1 that is 4180 of 836000 pixels.
constexpr double kMaxFraction = 0.005;

// The variant becomes a suffix: with KELV_GALLERY_VARIANT set to "x", "servers_en_dark" reads
// servers_en_dark_x.png, and without it servers_en_dark.png. Each renderer or scale therefore
// needs its own variant value to keep its pictures apart.
QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/accounts/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

enum class Screen { List, Address, Servers, Repair, GoogleRepair, Pop3Address };

struct ScreenCase {
  // Serves as the picture's file name and as the test's suffix, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  // 0 is French, 1 English, 2 German.
  int language;
  bool dark;
  Screen screen;
};

// Builds a stored account from the few values the pictures vary. An empty name leaves displayName
// unset.
core::records::Account account(std::string id, std::string email, std::string name, std::string colour, bool pop3 = false,
                               std::optional<std::string> provider = std::nullopt) {
  core::records::Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  if (!name.empty()) a.displayName = std::move(name);
  a.imapHost = pop3 ? "pop.example.org" : "imap.example.org";
  a.imapPort = pop3 ? 995 : 993;
  a.smtpHost = "smtp.example.org";
  a.smtpPort = 465;
  a.protocol = pop3 ? core::records::IncomingProtocol::Pop3 : core::records::IncomingProtocol::Imap;
  a.pop3.leaveOnServer = true;
  a.pop3.deleteAfterDays = 30;
  // Runs after the protocol's defaults and overwrites both hosts but keeps the ports, so a Google
  // account ends with imap.gmail.com and 993.
  if (provider) {
    a.authMethod = core::records::AuthMethod::Oauth;
    a.provider = provider;
    a.imapHost = "imap.gmail.com";
    a.smtpHost = "smtp.gmail.com";
  }
  a.color = std::move(colour);
  return a;
}

class AccountsScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(AccountsScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  AccountsWindow w;
  // The three accounts cover a named IMAP address, an unnamed POP3 one and a Google one. The cases
  // below address them by row index 0, 1 and 2, so changing their order changes what the pictures
  // show.
  for (const auto& a : {account("a1", "camille.martin@example.org", "Camille Martin", "#2563eb"),
                        account("a2", "boutique@atelier-lune.fr", "", "#059669", true),
                        account("a3", "camille.perso@gmail.com", "", "#7c3aed", false, "google")})
    ASSERT_TRUE(core::storage::account_insert(w.db(), a));
  w.reload();
  app::sidebar::mark_sign_in_refused(w.window(), "a3", true);
  w.window().set_language(c.language);
  w.window().set_dark_theme(c.dark);
  auto& acc = w.accounts();
  // Both repair cases are pictured without the editor behind them; the list case needs nothing
  // more than this.
  acc.set_editor_open(c.screen != Screen::Repair && c.screen != Screen::GoogleRepair);
  if (c.screen == Screen::Address) {
    acc.set_edited_display_name(QStringLiteral("Camille Martin"));
    acc.set_edited_address_index(0);
  }
  if (c.screen == Screen::Pop3Address) acc.set_edited_address_index(1);
  // The form's fields are filled directly instead of through the "Edit servers" button. Port 587
  // differs from the stored 465, so the form is pictured with an unsaved change.
  if (c.screen == Screen::Servers) {
    acc.set_edited_address_index(1);
    acc.set_editor_incoming_host(QStringLiteral("pop.example.org"));
    acc.set_editor_incoming_port(QStringLiteral("995"));
    acc.set_editor_outgoing_host(QStringLiteral("smtp.example.org"));
    acc.set_editor_outgoing_port(QStringLiteral("587"));
    acc.set_editor_outgoing_security(1);
    acc.set_servers_open(true);
  }
  if (c.screen == Screen::Repair) {
    acc.set_reauth_account_index(0);
    app::ui::AccountStatus failed;
    failed.kind = 5;
    failed.message = QStringLiteral("IMAP: [AUTHENTICATIONFAILED] Authentication failed.");
    acc.set_reauth_notice(failed);
    acc.set_reauth_certificate_fingerprint(
        QStringLiteral("3F:9A:0C:71:BE:22:D4:58:6E:01:A9:7C:44:F0:13:8B:C2:5D:90:E7:1A:36:BF:08:55:C9:2E:74:D1:6B:A0:FE"));
    // Set after the account index: a repair that opens without a review clears an offer already
    // standing, and the certificate prompt would be absent from the picture.
    acc.set_reauth_certificate_offered(true);
  }
  if (c.screen == Screen::GoogleRepair) {
    acc.set_reauth_account_index(2);
    acc.set_reauth_google_refused(true);
    app::ui::AccountStatus refused;
    refused.kind = 5;
    refused.message = QStringLiteral("authorization denied: access_denied");
    acc.set_reauth_notice(refused);
    // The panel has to exist before its expanded state can be set, because that value is a
    // property of the panel item and not of the accounts global.
    w.settle();
    if (auto* panel = w.item("reauth_panel")) panel->setProperty("google_notice_expanded", true);
  }
  // Longer than the default 50 ms, so that the view has come to rest before it is grabbed.
  w.settle(400);
  // The POP3 options end the editor: shown scrolled to its end.
  if (c.screen == Screen::Pop3Address) {
    // The pointer rests on the backdrop, so that no option shows its hover.
    QQuickWindow* shown = w.window().window();
    QTest::mouseMove(shown, QPoint(shown->width() - 2, shown->height() - 2));
    if (auto* scroll = w.item("accounts_scroll")) {
      // The largest scroll offset is the content's height less the visible height: content of 900
      // in an area of 600 gives 300.
      scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
      w.settle(100);
    }
  }
  // Drops the alpha channel, so the comparison works on opaque pixels.
  QImage shot = w.window().window()->grabWindow().convertToFormat(QImage::Format_RGB32);
  // Written before the comparison, so a picture is available whether the case passes or fails. The
  // file name carries no variant: runs of different variants need different directories to keep
  // all their shots.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// Not every screen is taken in every language and theme. A new entry needs a reference picture
// under its name for each variant that is run. The generator at the end names tests after the
// case, so a failure points straight to its picture.
INSTANTIATE_TEST_SUITE_P(
    Themes, AccountsScreens,
    ::testing::Values(ScreenCase{"accounts_list_fr_light", 0, false, Screen::List},
                      ScreenCase{"accounts_list_en_dark", 1, true, Screen::List},
                      ScreenCase{"accounts_list_de_light", 2, false, Screen::List},
                      ScreenCase{"address_en_light", 1, false, Screen::Address},
                      ScreenCase{"address_de_dark", 2, true, Screen::Address},
                      ScreenCase{"address_fr_dark", 0, true, Screen::Address},
                      ScreenCase{"address_pop3_en_light", 1, false, Screen::Pop3Address},
                      ScreenCase{"address_pop3_de_dark", 2, true, Screen::Pop3Address},
                      ScreenCase{"servers_fr_light", 0, false, Screen::Servers},
                      ScreenCase{"servers_en_dark", 1, true, Screen::Servers},
                      ScreenCase{"repair_en_light", 1, false, Screen::Repair},
                      ScreenCase{"repair_de_dark", 2, true, Screen::Repair},
                      ScreenCase{"repair_fr_light", 0, false, Screen::Repair},
                      ScreenCase{"repair_google_en_light", 1, false, Screen::GoogleRepair},
                      ScreenCase{"repair_google_fr_dark", 0, true, Screen::GoogleRepair}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::test::accounts
