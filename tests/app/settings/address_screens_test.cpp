// Reference pictures of the e-mail address pages: the list of addresses,
// the page of one address (identity, signatures, certificate, offline
// copy with its progress), the signature editor with its note, and an
// imported certificate with its details, light and dark, in the three
// languages.

#include "address_fixture.h"

#include "core/storage/features/signatures.h"

#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::settings {
namespace {

// At most 0.5 % of the pixels may be off by more than 16 levels.
constexpr int kTolerance = 16;
// A grab of 1190 by 700 has 833000 pixels, so up to 4165 of them may exceed the tolerance.
constexpr double kMaxFraction = 0.005;

// The variant adds a suffix only when it is set: "x" turns addresses_list_fr_light.png into
// addresses_list_fr_light_x.png, so one case can have a separate picture for each variant.
QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/settings/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

// Says how far the test navigates before the grab. List stays where open_list leads; the others
// open the first address and then prepare their own state.
enum class Screen { List, Page, Editor, Certificate };

// The name serves three times: as the test's name, as the reference file and as the saved shot. It
// therefore has to be unique and made of letters, digits and underscores. Language 0 is French, 1
// English and 2 German.
struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

// Both servers point to the loopback address, so a connection attempt made by the window under
// test stays on this machine.
core::records::Account account(const std::string& id, const std::string& email, std::optional<std::string> name,
                               core::records::IncomingProtocol protocol = core::records::IncomingProtocol::Imap) {
  core::records::Account a;
  a.id = id;
  a.email = email;
  a.displayName = std::move(name);
  a.imapHost = "127.0.0.1";
  a.imapPort = 1;
  a.smtpHost = "127.0.0.1";
  a.smtpPort = 1;
  a.protocol = protocol;
  return a;
}

class AddressScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(AddressScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  AddressWindow w;
  w.show_accounts({account("acc-1", "camille.martin@example.org", "Camille Martin"),
                   account("acc-2", "c.martin@sarvena.example", std::nullopt),
                   account("acc-3", "camille@pop.example", std::nullopt, core::records::IncomingProtocol::Pop3)},
                  {0, 1, 3});
  // The second address must sign in again, the third is unreachable.
  if (auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(w.f().main().globals().accounts().get_accounts())) {
    // The edits go to a copy, which set_rows hands back as a whole. The indices rely on the order
    // given to show_accounts.
    auto r = rows->rows();
    r[1].needs_reconnect = true;
    r[2].status = 2;
    r[0].initials = QStringLiteral("CM");
    r[1].initials = QStringLiteral("CS");
    r[2].initials = QStringLiteral("CP");
    r[0].color = QColor(0x04, 0x78, 0x57);
    r[2].color = QColor(0xb4, 0x53, 0x09);
    rows->set_rows(r);
  }
  // Both signatures belong to acc-1, the address opened below, and are stored before any page
  // opens. Their bodies start with a separator line, which a preview has to skip.
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s1", "acc-1", "Work", "-- \nCamille Martin\nSarvena", true, 5}));
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s2", "acc-1", "Short", "--\nC.", false, 6}));
  w.f().main().set_language(c.language);
  w.f().main().set_dark_theme(c.dark);
  w.open_list();
  w.f().window().resize(1190, 700);
  // A resize may take effect only after events have run; grabbing earlier could give a picture of
  // another size than the reference.
  w.f().wait_for([&] { return w.f().window().contentItem()->width() == 1190 && w.f().window().contentItem()->height() == 700; });
  // Index 0 is acc-1, which owns the signatures and is named in the progress event.
  if (c.screen != Screen::List) w.open_address(0);
  switch (c.screen) {
    case Screen::List: break;
    case Screen::Page:
      // The text is set directly, since no 1532 messages are stored here; it has to agree with the
      // language of the case.
      w.state().set_offline_cache_text(
          c.language == 2 ? QStringLiteral("Im Cache: 1532 Nachrichten, davon 1200 offline lesbar.")
          : c.language == 1 ? QStringLiteral("Cached: 1532 messages, 1200 of them readable offline.")
                            : QStringLiteral("En cache : 1532 messages, dont 1200 lisibles hors connexion."));
      // Freezes a download midway: the first of five folders, with 900 of 1532 messages done,
      // about 59 %. The account must be the one whose page is open.
      w.pages().offline_download_progress({{"accountId", "acc-1"}, {"phase", "bodies"}, {"folder", "INBOX"}, {"folderIndex", 0},
                                {"folderCount", 5}, {"done", 900}, {"total", 1532}});
      break;
    case Screen::Editor:
      // The button is looked up inside the first row, so the other signature's button cannot be
      // taken instead.
      press(AddressWindow::within(w.f().item("signature_row_0"), "signature_edit_button"));
      // The editor's fields are looked up next, so the page gets time to build them.
      w.f().settle();
      // The name is emptied before saving, so the picture shows how the editor answers a signature
      // without a name.
      w.f().item("signature_name_field")->setProperty("text", QString());
      press(w.f().item("signature_save_button"));
      break;
    case Screen::Certificate: {
      // The row is put straight into the page's model, which needs no certificate file or import.
      auto* m = dynamic_cast<app::ui::RowModel<app::ui::CertificateItem>*>(w.state().get_certificates());
      ASSERT_NE(m, nullptr);
      app::ui::CertificateItem item;
      item.addresses = QStringLiteral("camille.martin@example.org");
      item.fingerprint = QStringLiteral(
          "3F:0A:9C:41:7E:22:B8:5D:10:C4:6F:93:AB:07:E2:58:19:D6:3B:CA:74:0F:E1:92:5A:48:B3:6C:0D:F7:21:8E");
      item.subject = QStringLiteral("Camille Martin");
      item.issuer = QStringLiteral("Sarvena Mail CA");
      // The certificate screen is listed only in French and English, so two texts are enough; a
      // German case would need its own here and in the status below.
      item.summary = c.language == 1 ? QStringLiteral("Sarvena Mail CA \u00b7 until 05/03/2027")
                                     : QStringLiteral("Sarvena Mail CA \u00b7 jusqu'au 05/03/2027");
      item.validity = QStringLiteral("05/03/2026 \u2192 05/03/2027");
      m->set_rows({item});
      // The delegate for certificate_0 exists only once the view has taken up the new row.
      w.f().settle();
      // Opens the details by property instead of a click, so they are part of the picture.
      AddressWindow::within(w.f().item("certificate_0"), "certificate_row")->setProperty("help_open", true);
      w.state().set_offline_status(c.language == 1 ? QStringLiteral("The whole mailbox is on this device.")
                                                   : QStringLiteral("Toute la bo\u00eete est sur cet appareil."));
      break;
    }
  }
  w.f().settle(400);
  // One fixed pixel format without alpha keeps the comparison independent of what the grab
  // returns.
  QImage shot = w.f().window().grabWindow().convertToFormat(QImage::Format_RGB32);
  // Saved before the comparison, so the shot is there even when the case fails.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// The lambda names each test after its case instead of its index, so a failure points to the
// picture concerned. A new case needs a reference file of the same name.
INSTANTIATE_TEST_SUITE_P(
    Themes, AddressScreens,
    ::testing::Values(ScreenCase{"addresses_list_fr_light", 0, false, Screen::List},
                      ScreenCase{"addresses_list_en_dark", 1, true, Screen::List},
                      ScreenCase{"addresses_list_de_light", 2, false, Screen::List},
                      ScreenCase{"address_page_en_light", 1, false, Screen::Page},
                      ScreenCase{"address_page_de_dark", 2, true, Screen::Page},
                      ScreenCase{"address_page_fr_dark", 0, true, Screen::Page},
                      ScreenCase{"address_editor_en_light", 1, false, Screen::Editor},
                      ScreenCase{"address_editor_de_dark", 2, true, Screen::Editor},
                      ScreenCase{"address_certificate_fr_light", 0, false, Screen::Certificate},
                      ScreenCase{"address_certificate_en_dark", 1, true, Screen::Certificate}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::test::settings
