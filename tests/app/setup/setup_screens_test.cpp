// Every page and state of the setup view against reference pictures, light
// and dark, in French, English and German; and the accessibility tree of
// each page, with the keyboard on its first field.
#include <gtest/gtest.h>

#include "setup_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>

#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/plain_text_walker.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::setup {
namespace {

// Drives one table of named setup states through two parameterised suites. A state's apply
// function puts a freshly opened SetupWindow into the wanted condition, the window settles, and
// only then is the result read. The picture suite crosses the table with languages and themes and
// compares a grab of the window with a stored PNG. The accessibility suite takes chosen states in
// English and light only, compares a text dump with a stored file and checks where the keyboard
// focus sits. The state's name ties it together, as it forms both the test name and the reference
// file name.
constexpr const char* kFingerprint =
    "40:4E:EC:44:9E:9E:33:11:6D:1F:7C:93:5B:9E:3C:69:AD:D2:A7:57:86:BE:5F:1A:6B:54:9B:71:55:18:72:60";

app::ui::Notice make(int kind, const char* text = "", const char* detail = "") {
  app::ui::Notice n;
  n.kind = kind;
  n.text = QString::fromUtf8(text);
  n.detail = QString::fromUtf8(detail);
  return n;
}

// The detector's notes as the setup holds them, a row each.
void set_log(SetupWindow& w, std::initializer_list<const char*> notes) {
  std::vector<app::ui::TextLine> rows;
  for (const char* n : notes) {
    app::ui::TextLine line;
    line.text = QString::fromUtf8(n);
    rows.push_back(line);
  }
  w.accounts().set_detection_log(new app::ui::RowModel<app::ui::TextLine>(std::move(rows), &w.accounts()));
}

// Common ground of the states on the password page: address, step, lookup phase and server fields.
// The phase is a DetectionPhase given as its number: 1 is the lookup running, 2 both servers
// found, 4 an estimate, 5 a recognised provider. The password stays unset, so a state that needs
// one adds it after this call.
void password_page(SetupWindow& w, int phase) {
  w.set("setup_email", QStringLiteral("ana@cabinet-martin.example"));
  w.accounts().set_setup_step(app::ui::SetupStep::Password);
  w.accounts().set_detection_phase(static_cast<app::ui::DetectionPhase>(phase));
  w.set("setup_imap_host", QStringLiteral("imap.cabinet-martin.example"));
  w.set("setup_imap_port", QStringLiteral("993"));
  w.set("setup_smtp_host", QStringLiteral("smtp.cabinet-martin.example"));
  w.set("setup_smtp_port", QStringLiteral("465"));
}

struct State {
  const char* name;
  // An empty string, not null, means no focus check: the test reads its first character.
  const char* first_field;  // objectName of the field that takes the keyboard, or ""
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
  // comes through the window.
  void (*apply)(SetupWindow&);
};

// The accessibility suite picks its states by index, so a new state belongs at the end; one
// inserted earlier shifts the picks without a build error. Names must be unique and hold only
// letters, digits and underscores, as GoogleTest requires of test names.
const State kStates[] = {
    {"providers", "", [](SetupWindow&) {}},
    {"learn_more", "", [](SetupWindow& w) { w.accounts().set_learn_more_open(true); }},
    {"address_invalid", "setup_email_field",
     [](SetupWindow& w) {
       w.accounts().set_other_address_chosen(true);
       w.set("setup_email", QStringLiteral("ana.example.org"));
       w.set("setup_notice", QVariant::fromValue(make(19)));
     }},
    {"detecting", "setup_password_field", [](SetupWindow& w) { password_page(w, 1); }},
    {"estimated", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 4);
       // The angle brackets matter: the note has to appear as written, not be read as markup.
       set_log(w, {"autoconfig: no <clientConfig> for cabinet-martin.example"});
       w.set("accounts_notice", QVariant::fromValue(make(25)));
       w.set("setup_server_form_open", true);
     }},
    {"pop3_found", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 2);
       w.accounts().set_setup_protocol(app::ui::SetupProtocol::Pop3);
     }},
    {"certificate", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 2);
       w.set("setup_password", QStringLiteral("secret"));
       w.set("setup_notice",
             QVariant::fromValue(make(28, "IMAP",
                                      "IMAP: TLS: certificate verify failed: self-signed certificate")));
       w.accounts().set_certificate_fingerprint(QStringLiteral("IMAP ") + QString::fromLatin1(kFingerprint));
       w.accounts().set_certificate_rejected(true);
     }},
    {"confirm_servers", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 2);
       w.set("setup_password", QStringLiteral("secret"));
       w.accounts().set_foreign_servers_warning(QStringLiteral("mail.hoster.example.net"));
       w.accounts().set_unencrypted_warning(true);
     }},
    {"connecting", "",
     [](SetupWindow& w) {
       password_page(w, 2);
       w.set("setup_password", QStringLiteral("secret"));
       // The running test locks the password field, which is why this state names no first field.
       w.set("setup_busy", true);
     }},
    {"google_address", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 2);
       w.accounts().set_oauth_provider(QStringLiteral("google"));
     }},
    {"microsoft_unavailable", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 5);
       w.accounts().set_detected_provider_name(QStringLiteral("Outlook.com / Office 365"));
       w.accounts().set_microsoft_sign_in_unavailable(true);
     }},
    {"browser", "", [](SetupWindow& w) {
       w.accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn);
       w.accounts().set_sign_in_provider(QStringLiteral("microsoft"));
     }},
    {"google_refused", "", [](SetupWindow& w) { w.accounts().set_oauth_state(app::ui::OauthState::Refused); }},
    {"organisation", "", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::OrganisationRefused); }},
    {"added", "", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::Added); }},
    {"estimated_log", "setup_password_field",
     [](SetupWindow& w) {
       password_page(w, 4);
       set_log(w, {"autoconfig: no <clientConfig> for cabinet-martin.example",
                   "SRV _imaps._tcp.cabinet-martin.example: no record",
                   "imap.cabinet-martin.example:993: connection refused"});
       w.accounts().set_detection_source(QStringLiteral("probe"));
       w.accounts().set_detection_flag(true);
       w.accounts().set_detection_details_open(true);
       w.accounts().set_detection_log_open(true);
     }},
    {"google_waiting", "",
     [](SetupWindow& w) {
       // The Password step set here is the one the setup returns to if the sign-in ends.
       w.accounts().set_setup_step(app::ui::SetupStep::Password);
       // Must precede the sign-in: with this state the Google page shows the waiting rows, without
       // it the general browser page would appear.
       w.accounts().set_oauth_state(app::ui::OauthState::GooglePage);
       w.controller().begin_browser_sign_in(QStringLiteral("google"));
     }},
};

struct Shot {
  // Points into kStates, whose static storage outlives the parameters GoogleTest keeps.
  const State* state;
  int language;
  bool dark;
};

// For example, the certificate state with language 2 and dark gives "certificate_de_dark". The
// language indexes the array unchecked, so it must be 0 to 2.
std::string shot_name(const Shot& s) {
  static const char* langs[] = {"fr", "en", "de"};
  return std::string(s.state->name) + "_" + langs[s.language] + (s.dark ? "_dark" : "_light");
}

class SetupScreens : public ::testing::TestWithParam<Shot> {};

TEST_P(SetupScreens, MatchTheReference) {
  const auto& p = GetParam();
  SetupWindow w(p.language, p.dark);
  // A steady text cursor, so that the picture does not depend on the moment.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  w.open();
  p.state->apply(w);
  w.settle(300);
  // An expectation rather than an assertion, so the picture is still taken and compared when a
  // text fails.
  EXPECT_EQ(ui::non_plain_texts(*w.window().window()->contentItem()), QStringList());
  // RGB32 leaves out the alpha channel, so the comparison sees opaque colours only.
  const QImage shot = w.window().window()->grabWindow().convertToFormat(QImage::Format_RGB32);
  const QString name = QString::fromStdString(shot_name(p));
  // Saved before the comparison, so the picture is there to look at when the test fails.
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  const auto result = ui::compare_with_reference(
      shot, qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/setup/") + name + QStringLiteral(".png"), 16,
      0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

// Full product of the table: 17 states, 3 languages and 2 themes make 102 shots.
std::vector<Shot> all_shots() {
  std::vector<Shot> out;
  for (const auto& s : kStates)
    for (int lang : {0, 1, 2})
      for (bool dark : {false, true}) out.push_back({&s, lang, dark});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Pages, SetupScreens, ::testing::ValuesIn(all_shots()),
                         [](const auto& info) { return shot_name(info.param); });

class SetupAccessibility : public ::testing::TestWithParam<const State*> {};

TEST_P(SetupAccessibility, RolesNamesAndFocus) {
  SetupWindow w(1, false);
  w.open();
  w.window().window()->show();
  // The focus check at the end reads the window's active focus item, so the window is shown and
  // activated before the state is applied.
  w.window().window()->requestActivate();
  GetParam()->apply(w);
  w.settle(300);
  const QString dump = ui::accessibility_dump(*w.window().window());
  const QString path = qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/setup/") +
                       QString::fromLatin1(GetParam()->name) + QStringLiteral(".a11y.txt");
  QFile f(path);
  // Writes a reference only where none exists. To renew one, delete the file first, then run with
  // the variable set to 1; that run reads back its own dump and passes the comparison.
  if (!f.exists() && qEnvironmentVariable("KELV_UPDATE_SCREENSHOTS") == QStringLiteral("1")) {
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dump.toUtf8());
    f.close();
  }
  // Without a reference file the test stops here and prints the path it looked for.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(dump.toStdString(), QString::fromUtf8(f.readAll()).toStdString());
  if (*GetParam()->first_field) {
    auto* field = w.item(GetParam()->first_field);
    ASSERT_NE(field, nullptr);
    auto* focused = w.window().window()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    // The keyboard is held by an input inside the named field. isAncestorOf is false for the item
    // itself, so focus on the outer field alone would fail.
    EXPECT_TRUE(field->isAncestorOf(focused)) << GetParam()->first_field;
  }
}

// Indices into kStates: 2, 4, 6, 7 and 15 name a first field and so also get the focus check.
INSTANTIATE_TEST_SUITE_P(Pages, SetupAccessibility,
                         ::testing::Values(&kStates[0], &kStates[1], &kStates[2], &kStates[4], &kStates[6],
                                           &kStates[7], &kStates[11], &kStates[12], &kStates[13], &kStates[14],
                                           &kStates[15], &kStates[16]),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace kelv::test::setup
