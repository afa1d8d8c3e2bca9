// The newsletter question over the composer: a sending domain with problems
// names them, one without a verdict says it could not be checked, in each
// language and with the values put in verbatim; the answers reach the same
// handler by click and by the accessibility action. The newsletter card's
// accessibility tree; then the question against reference pictures, light
// and dark, in the three languages.
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "composer_view_fixture.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/canary_listener.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::newsletter {
namespace {

using composer_ui::ComposerView;

QString text_of(ComposerView& view, const char* name) { return view.item(name)->property("text").toString(); }

TEST(NewsletterQuestion, TheMessageSaysWhetherTheDomainHasProblemsOrNoVerdict) {
  ui::CanaryListener canary;
  ComposerView view;
  ASSERT_TRUE(view.loaded());
  view.open();
  const struct {
    bool unchecked;
    int language;
    const char* domain;
    const char* problems;
    const char* title;
    const char* message;
  } cases[] = {
      {true, 1, "exemple.fr", "", "Send newsletter",
       "The domain exemple.fr could not be checked (the check is still running or its answer was unreadable). Gmail, "
       "Yahoo and others may reject your messages or mark them as spam. Send anyway?"},
      {true, 0, "exemple.fr", "", "Envoyer la newsletter",
       "Le domaine exemple.fr n'a pas pu être vérifié (vérification en cours ou réponse illisible). Gmail, Yahoo et "
       "d'autres risquent de refuser vos messages ou de les classer en spam. Envoyer quand même ?"},
      {true, 2, "%2.example", "", "Newsletter senden",
       "Die Domain %2.example konnte nicht geprüft werden (die Prüfung läuft noch oder ihre Antwort war unlesbar). "
       "Gmail, Yahoo und andere könnten Ihre Nachrichten ablehnen oder als Spam einstufen. Trotzdem senden?"},
      {true, 3, "", "", "Envoyer la newsletter",
       "Le domaine  n'a pas pu être vérifié (vérification en cours ou réponse illisible). Gmail, Yahoo et d'autres "
       "risquent de refuser vos messages ou de les classer en spam. Envoyer quand même ?"},
      {false, 1, "exemple.fr", "SPF, DMARC", "Send newsletter",
       "The domain exemple.fr has DNS problems: SPF, DMARC. Gmail, Yahoo and others may reject your messages or mark "
       "them as spam. Send anyway?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    view.set_language(c.language);
    view.composer().set_newsletter_domain_unchecked(c.unchecked);
    view.composer().set_dns_problem_domain(QString::fromUtf8(c.domain));
    view.composer().set_dns_problems(QString::fromUtf8(c.problems));
    view.composer().set_composer_confirmation(3);
    view.settle();
    EXPECT_EQ(text_of(view, "confirm_title"), QString::fromUtf8(c.title));
    EXPECT_EQ(text_of(view, "confirm_message"), QString::fromUtf8(c.message));
    view.take_calls();
    view.click(view.item("confirm_button"));
    EXPECT_TRUE(ComposerView::press(view.item("confirm_button")));
    EXPECT_EQ(view.take_calls(), (QStringList{"Composer.send_confirmed()", "Composer.send_confirmed()"}));
    view.composer().set_composer_confirmation(0);
    view.settle();
  }
  EXPECT_EQ(canary.connections_after(50), 0);
}

// The newsletter card with every note and its open domain checks, as the
// accessibility layer exposes it: each line a text with its own words, the
// verdict a button reporting its open state.
TEST(NewsletterAccessibility, CardTree) {
  ComposerView view(1000, 900);
  ASSERT_TRUE(view.loaded());
  view.set_language(1);
  view.set_identities({QStringLiteral("Ana Lima <ana.lima@exemple.fr>")});
  auto& composer = view.composer();
  composer.set_subject(QStringLiteral("June news"));
  view.open();
  view.set_chips(0, {composer_ui::address_chip(QStringLiteral("Marc Dubois")),
                     composer_ui::list_chip(QStringLiteral("Workshop clients"), 1)});
  view.set_attachments({composer_ui::attachment("plans.png", "2.4", 2, app::ui::DraftFileKind::Image)});
  composer.set_newsletter_list_name(QStringLiteral("Workshop clients"));
  composer.set_newsletter_subscriber_count(1);
  composer.set_newsletter_sender_name(QStringLiteral("Lima Workshop"));
  composer.set_newsletter_sender_address(QStringLiteral("ana.lima@exemple.fr"));
  composer.set_newsletter_list_address(QStringLiteral("news@atelier-lima.fr"));
  composer.set_newsletter_gmail_sender(true);
  composer.set_newsletter_other_recipients(true);
  composer.set_newsletter_has_attachments(true);
  auto* rows = new app::ui::RowModel<app::ui::DomainCheckRow>(&composer);
  rows->set_rows({{QStringLiteral("SPF"), 0, QStringLiteral("exemple.fr allows this server")},
                  {QStringLiteral("DKIM"), 1, QStringLiteral("1024-bit key")},
                  {QStringLiteral("DMARC"), 2, QStringLiteral("no record")}});
  composer.set_newsletter_dns_labels(rows);
  composer.set_newsletter_dns_states(rows);
  composer.set_newsletter_dns_details(rows);
  composer.set_newsletter_domain_name(QStringLiteral("exemple.fr"));
  composer.set_newsletter_domain_ok(false);
  composer.set_newsletter_domain_check(2);
  composer.set_domain_checks_expanded(true);
  composer.set_newsletter_mode(true);
  view.settle(200);
  const QString dump = ui::accessibility_dump(*view.item("newsletter_panel")->window());
  const QString path = qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/newsletter/accessibility_card_en.txt");
  QFile file(path);
  if (!file.exists() && qEnvironmentVariableIntValue("KELV_UPDATE_SCREENSHOTS") == 1) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
}

// ---- Reference pictures ----

constexpr int kTolerance = 16;
constexpr double kMaxFraction = 0.005;

QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/newsletter/") + name +
         (variant.isEmpty() ? QString() : QLatin1Char('_') + variant) + QStringLiteral(".png");
}

struct QuestionCase {
  const char* name;
  int language;
  bool dark;
};

class NewsletterScreens : public ::testing::TestWithParam<QuestionCase> {};

// A newsletter sent while its domain is still being checked: the card
// behind shows the check running, the question says there is no verdict.
TEST_P(NewsletterScreens, UncheckedDomainQuestion) {
  const auto& c = GetParam();
  ui::CanaryListener canary;
  ComposerView view(1000, 720);
  ASSERT_TRUE(view.loaded());
  view.set_language(c.language);
  view.set_dark(c.dark);
  view.set_identities({QStringLiteral("Ana Lima <ana.lima@exemple.fr>")});
  auto& composer = view.composer();
  composer.set_selected_identity(0);
  composer.set_can_send(true);
  composer.set_subject(QStringLiteral("Nouveautés de l'atelier — juin"));
  composer.set_composer_body(QStringLiteral("Bonjour à toutes et à tous,\n\nL'atelier rouvre lundi avec les cours du "
                                            "soir.\n\nÀ bientôt,\nAna"));
  view.open();
  view.set_chips(0, {composer_ui::list_chip(QStringLiteral("Clients atelier"), 214)});
  composer.set_newsletter_list_name(QStringLiteral("Clients atelier"));
  composer.set_newsletter_subscriber_count(214);
  composer.set_newsletter_sender_name(QStringLiteral("Atelier Lima"));
  composer.set_newsletter_sender_address(QStringLiteral("ana.lima@exemple.fr"));
  composer.set_newsletter_domain_check(1);
  composer.set_newsletter_mode(true);
  composer.set_newsletter_domain_unchecked(true);
  composer.set_dns_problem_domain(QStringLiteral("exemple.fr"));
  composer.set_composer_confirmation(3);
  view.settle(300);
  const QImage shot = view.window().grabWindow().convertToFormat(QImage::Format_RGB32);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/newsletter_%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), kTolerance, kMaxFraction);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
  EXPECT_EQ(canary.connections_after(50), 0);
}

INSTANTIATE_TEST_SUITE_P(Themes, NewsletterScreens,
                         ::testing::Values(QuestionCase{"unchecked_fr_light", 0, false},
                                           QuestionCase{"unchecked_en_dark", 1, true},
                                           QuestionCase{"unchecked_de_light", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::test::newsletter
