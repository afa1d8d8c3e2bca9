// The composer's key screens against reference pictures, light and dark, in
// French, English and German; the accessibility tree of the filled panel
// against its reference text. The pictures run again on llvmpipe through
// OpenGL and at scale 2, each against pictures of its own.
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "composer_view_fixture.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::composer_ui {
namespace {

using app::ui::ComposerNotice;

// At most 0.5 % of the pixels may be off by more than 16 levels.
constexpr int kTolerance = 16;
// For a 1000 × 720 picture this allows 3,600 of the 720,000 pixels to exceed the tolerance.
constexpr double kMaxFraction = 0.005;

// With KELV_TEST_DATA unset the prefix is empty and the path starts at /ui/composer/, so a
// reference can only be found when the variable points to the data folder.
QString data_path(const QString& name) {
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/composer/") + name;
}

// A variant run looks for pictures of its own by suffix: filled_fr_dark becomes
// filled_fr_dark_x.png when the variable holds x, and filled_fr_dark.png when it is unset or
// empty.
QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return data_path(name + (variant.isEmpty() ? QString() : QLatin1Char('_') + variant) + QStringLiteral(".png"));
}

// Apart from Empty, every state starts from the same half-written draft in fill() and then adds to
// it or replaces parts of it. A change to that common draft therefore alters the pictures of all
// the other screens.
enum class Screen { Empty, Filled, Confirmation, Minimised, Notices, Newsletter, DomainCheck };

// A draft as a user has it half-way: two identities, recipients (one not a
// valid address), a Cc row, subject, body, attachments (one in error), the
// read receipt asked, and the suggestions of a name being typed.
void fill(ComposerView& view, Screen screen) {
  auto& c = view.composer();
  // This branch returns before the common draft and before the settling at the end of the
  // function, so the caller has to let the view settle before taking a picture.
  if (screen == Screen::Empty) {
    view.set_identities({QStringLiteral("Ana Lima <ana.lima@exemple.fr>")});
    c.set_can_send(false);
    view.open();
    return;
  }
  view.set_identities({QStringLiteral("Ana Lima <ana.lima@exemple.fr>"), QStringLiteral("Ana <contact@atelier-lima.fr>")});
  c.set_selected_identity(0);
  c.set_can_send(true);
  c.set_event_allowed(true);
  c.set_identity_option(true);
  c.set_request_read_receipt(true);
  c.set_cc_visible(true);
  c.set_subject(QStringLiteral("Devis cuisine — version 2"));
  c.set_composer_body(QStringLiteral("Bonjour Marc,\n\nVoici le devis révisé avec les plans. Dites-moi si la date du "
                                     "14 vous convient pour la pose.\n\nBien à vous,\nAna"));
  c.set_info_line_text(QStringLiteral("Marc Dubois a répondu à ce fil il y a 2 heures"));
  view.open();
  // Row 0 is To and row 1 is Cc. The second argument marks the chip whose address is not valid.
  view.set_chips(0, {address_chip("Marc Dubois"), address_chip("chantier@", true)});
  view.set_chips(1, {address_chip("Julie Roy")});
  // Sizes are handed over as finished text beside a unit number, so "2,4" is passed with its
  // decimal comma whatever the language of the run. The last argument puts the archive in error.
  view.set_attachments({attachment("devis-cuisine-v2.pdf", "184", 1, app::ui::DraftFileKind::Document),
                        attachment("plans.png", "2,4", 2, app::ui::DraftFileKind::Image),
                        attachment("photos-chantier.zip", "31", 2, app::ui::DraftFileKind::Archive, true)});
  if (screen == Screen::Filled) {
    // The typed letters fit the suggestions given below: "so" begins both Sophie and solene.
    c.set_to_text(QStringLiteral("so"));
    // The target is set before the serial changes, so that whatever reacts to the new serial
    // already reads To.
    c.set_focus_target(app::ui::FocusTarget::To);
    c.set_focus_request_serial(1);
    // The view settles between the focus request and the suggestions, so the list arrives at a
    // field that has had time to take the focus.
    view.settle();
    // One suggestion of each shape: a contact with a name, a list, and a contact known by address
    // alone.
    view.set_suggestions(0, {contact("Sophie Martin", "sophie.martin@exemple.fr"), list_suggestion("Clients atelier"),
                             contact("", "solene@exemple.fr")});
  }
  if (screen == Screen::Confirmation) c.set_composer_confirmation(1);
  if (screen == Screen::Newsletter) {
    // Only the To chips are replaced. The Cc chip and the attachments of the common draft stay,
    // which is what the flags for other recipients and attachments below report. The 214 of the
    // chip and the subscriber count are set separately and have to be kept equal by hand.
    view.set_chips(0, {address_chip("Marc Dubois"), list_chip("Clients atelier", 214)});
    c.set_newsletter_mode(true);
    c.set_newsletter_list_name(QStringLiteral("Clients atelier"));
    c.set_newsletter_subscriber_count(214);
    c.set_newsletter_sender_name(QStringLiteral("Atelier Lima"));
    c.set_newsletter_sender_address(QStringLiteral("ana.lima@exemple.fr"));
    c.set_newsletter_other_recipients(true);
    c.set_newsletter_has_attachments(true);
    c.set_newsletter_domain_check(1);
  }
  if (screen == Screen::DomainCheck) {
    // A newsletter ready to go but for its domain, whose checks are open.
    view.set_chips(0, {list_chip("Clients atelier", 214)});
    // The common draft's attachments are taken away again, since this state does not raise the
    // attachment flag that Newsletter does.
    view.set_attachments({});
    // The composer is passed as the parent and owns the model under Qt's rules, so nothing here
    // deletes it.
    auto* rows = new app::ui::RowModel<app::ui::DomainCheckRow>(&c);
    auto row = [](const char* label, int status, const char* detail) {
      app::ui::DomainCheckRow r;
      r.label = QString::fromUtf8(label);
      r.status = status;
      r.detail = QString::fromUtf8(detail);
      return r;
    };
    // The rows carry statuses 0, 1 and 2, so a single picture shows how each of these values is
    // drawn.
    rows->set_rows({row("SPF", 0, "include:_spf.exemple.fr"), row("DKIM", 1, "RSA 1024"), row("DMARC", 2, "p=none")});
    // One model serves as labels, states and details alike. The three properties therefore have
    // the same number of rows in the same order.
    c.set_newsletter_dns_labels(rows);
    c.set_newsletter_dns_states(rows);
    c.set_newsletter_dns_details(rows);
    c.set_newsletter_mode(true);
    c.set_newsletter_list_name(QStringLiteral("Clients atelier"));
    c.set_newsletter_subscriber_count(214);
    c.set_newsletter_sender_name(QStringLiteral("Atelier Lima"));
    c.set_newsletter_sender_address(QStringLiteral("ana.lima@exemple.fr"));
    c.set_newsletter_list_address(QStringLiteral("news@atelier-lima.fr"));
    c.set_newsletter_domain_check(2);
    c.set_newsletter_domain_name(QStringLiteral("exemple.fr"));
    c.set_newsletter_domain_ok(false);
    c.set_domain_checks_expanded(true);
  }
  // The whole draft stays in place; only the panel's minimised flag differs from the common state.
  if (screen == Screen::Minimised) c.set_composer_minimised(true);
  if (screen == Screen::Notices) {
    view.set_attachments({});
    // Each of the four notices has a property of its own, so they are all set at once instead of
    // replacing one another. The server's reply is fixed text and stays French in every language.
    c.set_composer_warning_notice(notice(app::ui::ComposerNoticeKind::QuoteRemoved));
    c.set_composer_notice(notice(app::ui::ComposerNoticeKind::MessageNotSent, QStringLiteral("550 5.7.1 relais refusé")));
    c.set_editor_notice(notice(app::ui::ComposerNoticeKind::SavingDraft));
    c.set_notice(notice(app::ui::ComposerNoticeKind::SendCancelled));
    c.set_notice_cancellable(true);
    // Visibility is a separate switch from the notice itself, which lets the accessibility test
    // below hide this one without clearing it.
    c.set_notice_visible(true);
  }
  view.settle(200);
}

// The name serves three times: as the reference picture's file name, as the name of a saved shot
// and as the test's parameter name. GoogleTest needs the last to be unique and made of letters,
// digits and underscores. The language is 0 for French, 1 for English and 2 for German.
struct ScreenCase {
  const char* name;
  Screen screen;
  int language;
  bool dark;
};

class ComposerScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ComposerScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  // Created before the view, so that it is already there while the view loads and fills. The last
  // check expects it to have counted no connection.
  ui::CanaryListener canary;
  ComposerView view(1000, 720);
  ASSERT_TRUE(view.loaded());
  view.set_language(c.language);
  view.set_dark(c.dark);
  fill(view, c.screen);
  // This wait is the only one the Empty state gets after opening; the others have already settled
  // once in fill().
  view.settle(300);
  // A fixed format without alpha makes the comparison independent of the format the grab happens
  // to return.
  const QImage shot = view.window().grabWindow().convertToFormat(QImage::Format_RGB32);
  // The shot is saved before the comparison, so a picture that fails is kept too. The result of
  // save() is not checked: a folder that cannot be written does not change the test's outcome.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  // Not fatal, so the connection check below still runs when the picture differs.
  EXPECT_TRUE(result.same) << result.detail.toStdString();
  EXPECT_EQ(canary.connections_after(50), 0);
}

// Empty and Filled run in all six pairs of language and theme. The other five screens run once per
// language with alternating themes, which makes 12 + 15 = 27 cases.
INSTANTIATE_TEST_SUITE_P(
    Themes, ComposerScreens,
    ::testing::Values(ScreenCase{"empty_fr_light", Screen::Empty, 0, false}, ScreenCase{"empty_fr_dark", Screen::Empty, 0, true},
                      ScreenCase{"empty_en_light", Screen::Empty, 1, false}, ScreenCase{"empty_en_dark", Screen::Empty, 1, true},
                      ScreenCase{"empty_de_light", Screen::Empty, 2, false}, ScreenCase{"empty_de_dark", Screen::Empty, 2, true},
                      ScreenCase{"filled_fr_light", Screen::Filled, 0, false}, ScreenCase{"filled_fr_dark", Screen::Filled, 0, true},
                      ScreenCase{"filled_en_light", Screen::Filled, 1, false}, ScreenCase{"filled_en_dark", Screen::Filled, 1, true},
                      ScreenCase{"filled_de_light", Screen::Filled, 2, false}, ScreenCase{"filled_de_dark", Screen::Filled, 2, true},
                      ScreenCase{"confirm_fr_light", Screen::Confirmation, 0, false},
                      ScreenCase{"confirm_en_dark", Screen::Confirmation, 1, true},
                      ScreenCase{"confirm_de_light", Screen::Confirmation, 2, false},
                      ScreenCase{"minimised_fr_dark", Screen::Minimised, 0, true},
                      ScreenCase{"minimised_en_light", Screen::Minimised, 1, false},
                      ScreenCase{"minimised_de_dark", Screen::Minimised, 2, true},
                      ScreenCase{"notices_fr_light", Screen::Notices, 0, false},
                      ScreenCase{"notices_en_dark", Screen::Notices, 1, true},
                      ScreenCase{"notices_de_light", Screen::Notices, 2, false},
                      ScreenCase{"newsletter_fr_dark", Screen::Newsletter, 0, true},
                      ScreenCase{"newsletter_en_light", Screen::Newsletter, 1, false},
                      ScreenCase{"newsletter_de_dark", Screen::Newsletter, 2, true},
                      ScreenCase{"domain_check_fr_light", Screen::DomainCheck, 0, false},
                      ScreenCase{"domain_check_en_dark", Screen::DomainCheck, 1, true},
                      ScreenCase{"domain_check_de_light", Screen::DomainCheck, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The accessibility tree of the filled panel: roles, names, descriptions
// and states as the reference text lists them.
TEST(ComposerAccessibility, FilledPanelTree) {
  ComposerView view(1000, 720);
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  // The tree is built from the Notices state; the cancellable notice is then hidden and one
  // attachment put back, so the dump has both the remaining notices and an attachment to list.
  fill(view, Screen::Notices);
  view.composer().set_notice_visible(false);
  view.set_attachments({attachment("devis-cuisine-v2.pdf", "184", 1, app::ui::DraftFileKind::Document)});
  const QString dump = ui::accessibility_dump(view.window());
  const QString path = data_path(QStringLiteral("accessibility_filled_en.txt"));
  QFile file(path);
  // An existing reference is never overwritten. To renew it, delete the file and run with the
  // variable set to 1; that run writes the dump and then compares it with itself.
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    // The same QFile is opened again for reading below, which needs it closed first; closing also
    // flushes what was written.
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  // Compared as std::string, so that GoogleTest prints the lines that differ.
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

}  // namespace
}  // namespace kelv::test::composer_ui
