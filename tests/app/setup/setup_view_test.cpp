// The setup view and its handlers on a scripted core: pages and buttons,
// the checks of the typed fields, stale detections, the confirmations
// asked before the password leaves, the certificate offer and the end of
// an addition.
#include <functional>
#include <gtest/gtest.h>

#include <thread>

#include "setup_window.h"
#include "support/log_capture.h"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/texts/status_texts.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "core/net/tls_stream.h"

namespace kelv::test::setup {
namespace {

using core::records::Security;

// A connection test's text, or the detector's notes, in the words given.
base::texts::CodedText test_text(std::string words) {
  return base::texts::coded(base::texts::CoreText::CommandsAccounts_connection_test_failed, std::move(words));
}
std::vector<base::texts::CodedText> trace(const std::vector<std::string>& lines) {
  std::vector<base::texts::CodedText> out;
  for (const auto& line : lines) out.push_back(base::texts::coded(base::texts::CoreText::CommandsAccounts_detection_trace, line));
  return out;
}

constexpr const char* kFingerprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";

// A connection test whose IMAP side refuses the server's self-signed
// certificate with kFingerprint, its SMTP side passing.
accounts::ConnectionTest certificate_refused() {
  accounts::ConnectionTest bad;
  bad.smtpOk = true;
  auto e = core::CoreError::tls(std::string("certificate verify failed: self-signed certificate (SHA-256 ") +
                                kFingerprint + ")");
  e.classification = core::net::kCertificateRefused;
  bad.incomingError = e;
  bad.error = test_text("IMAP: " + e.text());
  return bad;
}

bool press(QQuickItem* item, const char* signal = "clicked") {
  if (!item) return false;
  return QMetaObject::invokeMethod(item, signal);
}

accounts::DetectedServers found(std::string in_host, std::string out_host, bool in, bool out) {
  accounts::DetectedServers d;
  d.settings.imapHost = std::move(in_host);
  d.settings.smtpHost = std::move(out_host);
  d.settings.smtpPort = 587;
  d.settings.smtpSecurity = Security::Starttls;
  d.incomingFound = in;
  d.smtpFound = out;
  d.notes = trace({"autoconfig: <clientConfig> & \"quoted\""});
  return d;
}

accounts::ConnectionTest passed() {
  accounts::ConnectionTest t;
  t.incomingOk = t.smtpOk = true;
  return t;
}

// The detector's notes as the setup holds them, a row each.
void set_log(app::ui::Accounts& accounts, const std::vector<const char*>& notes) {
  std::vector<app::ui::TextLine> rows;
  for (const char* n : notes) {
    app::ui::TextLine line;
    line.text = QString::fromUtf8(n);
    rows.push_back(line);
  }
  accounts.set_detection_log(new app::ui::RowModel<app::ui::TextLine>(std::move(rows), &accounts));
}

int log_rows(app::ui::Accounts& accounts) {
  auto* model = qobject_cast<app::ui::RowModelBase*>(accounts.get_detection_log());
  return model ? model->rowCount({}) : 0;
}

class SetupViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<SetupWindow>(1);
    w_->open();
  }
  // From the address page to the password page with `address`.
  void to_password_page(const char* address) {
    w_->accounts().set_other_address_chosen(true);
    w_->set("setup_email", QString::fromUtf8(address));
    w_->settle();
    ASSERT_TRUE(press(w_->item("setup_actions"), "primary_clicked"));
    ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(0) >= 1; }));
    w_->settle();
  }
  void answer_detection(std::size_t index, accounts::DetectedServers d) {
    std::lock_guard lock(w_->core().mutex);
    w_->core().detections.at(index).answer->set_value(std::move(d));
  }
  void answer_test(std::size_t index, accounts::ConnectionTest t) {
    std::lock_guard lock(w_->core().mutex);
    w_->core().tests.at(index).answer->set_value(std::move(t));
  }
  TestRequest test_request(std::size_t index) {
    std::lock_guard lock(w_->core().mutex);
    return w_->core().tests.at(index).request;
  }
  // The item's text in French, English and German, the window back in
  // English after.
  void expect_in_languages(const char* name, std::array<const char*, 3> texts) {
    for (int lang = 0; lang < 3; ++lang) {
      w_->window().set_language(lang);
      w_->settle();
      QQuickItem* item = w_->item(name);
      ASSERT_NE(item, nullptr) << lang;
      EXPECT_EQ(item->property("text").toString(), QString::fromUtf8(texts[static_cast<std::size_t>(lang)])) << lang;
    }
    w_->window().set_language(1);
  }
  void sign_in() { ASSERT_TRUE(press(w_->item("setup_actions"), "primary_clicked")); w_->settle(); }
  std::unique_ptr<SetupWindow> w_;
};

TEST_F(SetupViewTest, AddressPageOffersProvidersThenTheFieldAndChecksTheAddress) {
  EXPECT_EQ(w_->page(), 0);
  auto* view = w_->item("account_setup_view");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->property("title").toString(), QStringLiteral("Add your email address"));
  EXPECT_NE(w_->item("setup_other_address"), nullptr);
  EXPECT_EQ(w_->item("setup_email_field"), nullptr);
  EXPECT_EQ(view->property("primary_text").toString(), QString());  // no Continue before the field shows

  ASSERT_TRUE(press(w_->item("setup_other_address")));
  w_->settle();
  ASSERT_NE(w_->item("setup_email_field"), nullptr);
  EXPECT_EQ(w_->item("setup_other_address"), nullptr);

  struct Case {
    const char* typed;
    bool enabled;
  };
  // Four user-perceived characters; combining accents count with their letter.
  for (const Case& c : {Case{"abc", false}, Case{"abcd", true}, Case{"e\xCC\x81" "e\xCC\x81" "e\xCC\x81", false},
                        Case{"a@b.c", true}}) {
    w_->set("setup_email", QString::fromUtf8(c.typed));
    w_->settle(10);
    EXPECT_EQ(view->property("primary_enabled").toBool(), c.enabled) << c.typed;
  }
  for (const char* bad : {"abcd", "@example.org", "ana@"}) {
    w_->set("setup_email", QString::fromUtf8(bad));
    ASSERT_TRUE(press(w_->item("setup_actions"), "primary_clicked"));
    w_->settle();
    EXPECT_EQ(w_->notice_kind(), 19) << bad;
    EXPECT_EQ(w_->page(), 0) << bad;
    ASSERT_NE(w_->item("setup_notice_box"), nullptr);
    EXPECT_EQ(w_->item("setup_notice_box")->property("text").toString(), QStringLiteral("Invalid email address"));
  }
  EXPECT_EQ(w_->core().count(0), 0u);
}

// Each provider button centres its 18 px logo cell and its label as one
// group 10 px apart; a disabled one takes the disabled colours and ignores
// the press of assistive technology.
TEST_F(SetupViewTest, ProviderButtonsCentreLogoAndLabelTogether) {
  w_->accounts().set_microsoft_offered(true);
  w_->settle();
  for (const char* name : {"setup_google_button", "setup_microsoft_button", "setup_other_address"}) {
    SCOPED_TRACE(name);
    QQuickItem* button = w_->item(name);
    ASSERT_NE(button, nullptr);
    auto* row = button->findChild<QQuickItem*>(QStringLiteral("provider_row"));
    auto* logo = button->findChild<QQuickItem*>(QStringLiteral("provider_logo"));
    auto* label = button->findChild<QQuickItem*>(QStringLiteral("provider_label"));
    ASSERT_TRUE(row && logo && label);
    EXPECT_DOUBLE_EQ(button->height(), 44);
    EXPECT_DOUBLE_EQ(logo->width(), 18);
    EXPECT_DOUBLE_EQ(logo->y(), 13);
    EXPECT_DOUBLE_EQ(label->x() - logo->width(), 10);
    EXPECT_DOUBLE_EQ(row->width(), 28 + label->width());
    EXPECT_NEAR(row->x(), (button->width() - row->width()) / 2, 1e-6);
    EXPECT_EQ(button->findChild<QQuickItem*>(QStringLiteral("provider_button_background"))->property("radius").toReal(), 12);
  }
  QQuickItem* other = w_->item("setup_other_address");
  other->setEnabled(false);
  w_->settle();
  EXPECT_EQ(other->findChild<QQuickItem*>(QStringLiteral("provider_button_background"))->property("color").value<QColor>(),
            QColor(QStringLiteral("#f1eee7")));
  EXPECT_EQ(other->findChild<QQuickItem*>(QStringLiteral("provider_label"))->property("color").value<QColor>(),
            QColor(QStringLiteral("#61697a")));
  QAccessible::setActive(true);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(other);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->actionInterface(), nullptr);
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  w_->settle();
  EXPECT_NE(w_->item("setup_other_address"), nullptr);  // still on the buttons: the press did nothing
  EXPECT_EQ(w_->item("setup_email_field"), nullptr);
}

// The remember-password box: ticked in the theme's accent, unticked with
// the plain border, 4 px corners; disabled, only its label fades.
TEST(SetupCheckBox, TicksInTheThemesAccentAndKeepsItsLookWhenDisabled) {
  struct Case {
    bool dark;
    const char* ticked;
    const char* plain;
    const char* border;
    const char* faded_label;
  };
  for (const Case& c : {Case{false, "#1668c9", "#ffffff", "#d5d2ca", "#61697a"},
                        Case{true, "#4a90e2", "#131c2e", "#2d394f", "#8a93a6"}}) {
    SCOPED_TRACE(c.dark);
    SetupWindow w(1, c.dark);
    w.open();
    w.set("setup_email", QStringLiteral("ana@cabinet-martin.example"));
    w.accounts().set_setup_step(app::ui::SetupStep::Password);
    w.accounts().set_detection_phase(app::ui::DetectionPhase::BothFound);
    w.accounts().set_remember_password(true);
    w.settle();
    QQuickItem* check = w.item("setup_remember_password");
    ASSERT_NE(check, nullptr);
    auto* box = check->findChild<QQuickItem*>(QStringLiteral("setup_check_box_square"));
    auto* label = check->findChild<QQuickItem*>(QStringLiteral("setup_check_box_label"));
    ASSERT_TRUE(box && label);
    EXPECT_EQ(box->property("radius").toReal(), 4);
    EXPECT_DOUBLE_EQ(box->y(), 3);
    EXPECT_DOUBLE_EQ(label->y(), 3);
    EXPECT_EQ(box->property("color").value<QColor>(), QColor(QString::fromLatin1(c.ticked)));
    auto* mark = check->findChild<QQuickItem*>(QStringLiteral("setup_check_mark"));
    ASSERT_NE(mark, nullptr);
    auto* tick = mark->property("item").value<QQuickItem*>();
    ASSERT_NE(tick, nullptr);
    EXPECT_DOUBLE_EQ(mark->x(), 2);
    EXPECT_DOUBLE_EQ(tick->width(), 14);
    w.accounts().set_remember_password(false);
    w.settle();
    EXPECT_EQ(box->property("color").value<QColor>(), QColor(QString::fromLatin1(c.plain)));
    // The tick is destroyed with the unticked state, not merely hidden.
    EXPECT_EQ(mark->property("item").value<QQuickItem*>(), nullptr);
    EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor(QString::fromLatin1(c.border)));
    check->setEnabled(false);
    w.settle();
    EXPECT_DOUBLE_EQ(box->opacity(), 1);
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(QString::fromLatin1(c.faded_label)));
  }
}

// A click or the accessible action ticks the box and writes the setting it
// is linked to; the setting changed from outside, even after a click,
// ticks or unticks it again. Disabled, neither reaches it. The touch area
// follows the label's height, at least 24 px.
TEST(SetupCheckBox, ClicksAndOutsideChangesReachBothSides) {
  SetupWindow w(1);
  w.open();
  w.set("setup_email", QStringLiteral("ana@cabinet-martin.example"));
  w.accounts().set_setup_step(app::ui::SetupStep::Password);
  w.accounts().set_detection_phase(app::ui::DetectionPhase::BothFound);
  w.accounts().set_remember_password(false);
  w.settle();
  QQuickItem* check = w.item("setup_remember_password");
  ASSERT_NE(check, nullptr);
  auto* touch = check->findChild<QQuickItem*>(QStringLiteral("setup_check_box_touch"));
  auto* label = check->findChild<QQuickItem*>(QStringLiteral("setup_check_box_label"));
  ASSERT_TRUE(touch && label);
  QQuickWindow* win = w.window().window();
  const auto click = [&] {
    QTest::mouseClick(win, Qt::LeftButton, {}, touch->mapToScene(QPointF(9, 12)).toPoint());
    w.settle();
  };
  const auto action = [&] {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(check);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    w.settle();
  };
  QAccessible::setActive(true);
  struct Step {
    const char* what;
    std::function<void()> run;
    bool expected;
  };
  const Step steps[] = {
      {"click", click, true},
      {"outside", [&] { w.accounts().set_remember_password(false); w.settle(); }, false},
      {"accessible action", action, true},
      {"outside after the action", [&] { w.accounts().set_remember_password(false); w.settle(); }, false},
      {"click again", click, true},
      {"disabled click", [&] { check->setEnabled(false); click(); }, true},
      {"disabled action", action, true},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(check->property("checked").toBool(), s.expected) << s.what;
    EXPECT_EQ(w.accounts().get_remember_password(), s.expected) << s.what;
    EXPECT_EQ(check->findChild<QQuickItem*>(QStringLiteral("setup_check_mark"))->property("item").value<QQuickItem*>() !=
                  nullptr,
              s.expected)
        << s.what;
  }
  struct Label {
    const char* text;
    double width;
  };
  for (const Label& c : {Label{"", 300}, Label{"Remember password", 300},
                         Label{"Remember the password of this address on this device between starts", 120}}) {
    check->setProperty("text", QString::fromUtf8(c.text));
    check->setWidth(c.width);
    w.settle();
    EXPECT_DOUBLE_EQ(touch->height(), std::max(24.0, label->height())) << c.text;
    EXPECT_DOUBLE_EQ(touch->width(), c.width) << c.text;
  }
  EXPECT_GT(label->height(), 24) << "the long label wraps";
}

TEST_F(SetupViewTest, ALateAnswerOfAnEarlierDetectionIsDropped) {
  to_password_page("ana@first.example");
  EXPECT_EQ(w_->page(), 1);
  EXPECT_EQ(w_->accounts().get_detection_phase(), app::ui::DetectionPhase::LookingUp);
  EXPECT_TRUE(w_->accounts().get_setup_detecting());
  EXPECT_NE(w_->item("detection_progress_card"), nullptr);
  // The guess fills the form at once.
  EXPECT_EQ(w_->get("setup_imap_host").toString(), QStringLiteral("imap.first.example"));

  ASSERT_TRUE(press(w_->item("setup_actions"), "secondary_clicked"));  // Back
  w_->settle();
  EXPECT_EQ(w_->page(), 0);
  w_->set("setup_email", QStringLiteral("ana@second.example"));
  ASSERT_TRUE(press(w_->item("setup_actions"), "primary_clicked"));
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(0) == 2; }));

  EXPECT_FALSE(w_->accounts().get_setup_flag()) << "no result while the search runs";
  EXPECT_FALSE(w_->accounts().get_setup_result_flag());
  answer_detection(1, found("in.second.example", "out.second.example", true, true));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::BothFound; }));
  EXPECT_FALSE(w_->accounts().get_setup_detecting());
  EXPECT_TRUE(w_->accounts().get_setup_flag()) << "both servers found";
  answer_detection(0, found("", "", false, false));
  w_->settle(200);
  EXPECT_EQ(w_->accounts().get_detection_phase(), app::ui::DetectionPhase::BothFound);
  EXPECT_TRUE(w_->accounts().get_setup_flag()) << "the late answer changes nothing";
  EXPECT_FALSE(w_->accounts().get_setup_detecting());
  EXPECT_EQ(w_->get("setup_imap_host").toString(), QStringLiteral("in.second.example"));
  EXPECT_EQ(w_->get("setup_smtp_port").toString(), QStringLiteral("587"));
  EXPECT_EQ(w_->get("setup_smtp_security").toInt(), 1);
  EXPECT_FALSE(w_->get("setup_server_form_open").toBool());
}

// The first setup of a wide window puts the brand panel on the left: 44 %
// of the width up to 560, from a window 880 wide; a narrower window or a
// later address keeps the card alone.
TEST_F(SetupViewTest, TheFirstSetupOfAWideWindowShowsTheBrandPanel) {
  const struct {
    int width;
    bool first_run;
    double panel;  // 0: no panel
  } cases[] = {{879, true, 0}, {880, true, 387.2}, {1190, true, 523.6}, {1400, true, 560}, {1400, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    w_->accounts().set_setup_first_address(c.first_run);
    w_->window().window()->resize(c.width, 760);
    w_->settle();
    QQuickItem* panel = w_->item("setup_brand_panel");
    QQuickItem* card = w_->item("account_panel_card");
    ASSERT_NE(card, nullptr);
    if (c.panel == 0) {
      EXPECT_EQ(panel, nullptr);
      EXPECT_DOUBLE_EQ(card->mapToScene(QPointF(0, 0)).x(), (c.width - card->width()) / 2);
      continue;
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(panel->width(), c.panel, 1e-6);
    EXPECT_EQ(panel->height(), 760);
    EXPECT_NEAR(card->mapToScene(QPointF(0, 0)).x(), c.panel + (c.width - c.panel - card->width()) / 2, 1e-6);
  }
  w_->accounts().set_setup_first_address(true);
  expect_in_languages("setup_brand_tagline", {"Sans pistage.", "No tracking.", "Ohne Tracking."});
  // The tile shows the product's logo, its 64-px picture drawn at 28 px.
  QQuickItem* logo = w_->item("setup_brand_logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->property("status").toInt(), 1) << "the logo picture loads";
  EXPECT_EQ(logo->property("sourceSize").toSize(), QSize(64, 64));
  EXPECT_EQ(QRectF(logo->x(), logo->y(), logo->width(), logo->height()), QRectF(4, 4, 28, 28));
}

// An address the window already lists, in any letter case, is refused
// with its own notice before any server hears the password.
TEST_F(SetupViewTest, AnAddressAlreadySetUpIsRefusedWithAClearNotice) {
  app::ui::AccountRow row;
  row.id = QStringLiteral("acc-1");
  row.email = QStringLiteral("ana@example.org");
  auto* rows = new app::ui::RowModel<app::ui::AccountRow>(std::vector<app::ui::AccountRow>{row});
  rows->setParent(w_->window().window());
  w_->accounts().set_accounts(rows);
  to_password_page("ANA@Example.org");
  answer_detection(0, found("imap.example.org", "smtp.example.org", true, true));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::BothFound; }));
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  EXPECT_EQ(w_->notice_kind(), static_cast<int>(app::texts::NoticeKind::AddressInUse));
  EXPECT_EQ(w_->core().count(1), 0u);
  expect_in_languages("setup_notice_box", {"Cette adresse est déjà configurée.", "This address is already set up.",
                                           "Diese Adresse ist bereits eingerichtet."});
  w_->accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>());
}

TEST_F(SetupViewTest, NothingDetectedOpensTheFormWhoseFieldsAreCheckedBeforeAnyTest) {
  to_password_page("ana@nowhere.example");
  auto nothing = found("", "", false, false);
  nothing.canWiden = true;
  answer_detection(0, nothing);
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->settle();
  EXPECT_TRUE(w_->get("setup_server_form_open").toBool());
  EXPECT_NE(w_->item("server_settings_form"), nullptr);
  EXPECT_EQ(w_->notice_kind("accounts_notice"), 25);
  ASSERT_NE(w_->item("detection_notice_line"), nullptr);
  EXPECT_EQ(w_->item("detection_notice_line")->property("text").toString(),
            QStringLiteral("Unknown provider \u2014 estimated configuration"));
  // Servers only estimated: the accounts page is asked for, and the panel
  // follows the window's flag: asked for again, it opens the form the user
  // closed.
  EXPECT_TRUE(w_->get("accounts_page_open").toBool());
  w_->set("setup_server_form_open", false);
  w_->set("accounts_page_open", false);
  w_->settle();
  EXPECT_EQ(w_->item("server_settings_form"), nullptr);
  w_->set("accounts_page_open", true);
  w_->settle();
  EXPECT_TRUE(w_->get("setup_server_form_open").toBool());
  EXPECT_NE(w_->item("server_settings_form"), nullptr);
  // The detector's notes wait behind the details and a toggle, then show
  // as they came.
  EXPECT_EQ(w_->item("setup_detection_log_toggle"), nullptr);
  ASSERT_TRUE(press(w_->item("setup_detection_details_link")));
  w_->settle();
  QQuickItem* toggle = w_->item("setup_detection_log_toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("See how it was detected"));
  // A link as wide as its words at the left of the details, not a line.
  EXPECT_DOUBLE_EQ(toggle->width(), toggle->implicitWidth());
  EXPECT_LT(toggle->width(), w_->item("detection_details_body")->width());
  EXPECT_DOUBLE_EQ(toggle->mapToItem(w_->item("detection_details_body"), QPointF(0, 0)).x(), 0);
  EXPECT_EQ(w_->item("detection_log"), nullptr);
  ASSERT_TRUE(press(toggle));
  w_->settle();
  EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Hide details"));
  // One line of the log per line of the notes (the rows hang on the
  // column as items only).
  auto log_lines = [&] {
    QStringList out;
    if (auto* log = w_->item("detection_log")) {
      for (QQuickItem* line : log->childItems()) {
        if (line->objectName().startsWith(QStringLiteral("detection_log_line_"))) out << line->property("text").toString();
      }
    }
    return out;
  };
  EXPECT_EQ(log_lines(), QStringList{QStringLiteral("autoconfig: <clientConfig> & \"quoted\"")});
  // The wider search keeps them open.
  ASSERT_TRUE(press(w_->item("setup_search_further")));
  w_->settle();
  EXPECT_TRUE(w_->accounts().get_detection_log_open());
  answer_detection(1, found("", "", false, false));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->settle();
  EXPECT_EQ(log_lines().size(), 1);
  ASSERT_TRUE(press(w_->item("setup_detection_log_toggle")));
  w_->settle();
  EXPECT_EQ(w_->item("detection_log"), nullptr);

  w_->set("setup_password", QStringLiteral("secret"));
  struct Case {
    const char* field;
    const char* value;
    int kind;
  };
  const Case cases[] = {{"setup_imap_host", " ", 21}, {"setup_imap_port", "+-993", 22}, {"setup_imap_port", "0", 22},
                        {"setup_smtp_host", "", 23},  {"setup_smtp_port", "65536", 24}, {"setup_smtp_port", "", 24}};
  for (const auto& c : cases) {
    w_->set("setup_imap_host", QStringLiteral("imap.nowhere.example"));
    w_->set("setup_imap_port", QStringLiteral("993"));
    w_->set("setup_smtp_host", QStringLiteral("smtp.nowhere.example"));
    w_->set("setup_smtp_port", QStringLiteral("465"));
    w_->set(c.field, QString::fromUtf8(c.value));
    sign_in();
    EXPECT_EQ(w_->notice_kind(), c.kind) << c.field << "=" << c.value;
  }
  EXPECT_EQ(w_->core().count(1), 0u);

  w_->set("setup_smtp_port", QStringLiteral(" 587 "));
  w_->set("setup_smtp_security", 1);
  // From a worker thread the window's test-and-save starts nothing.
  std::thread([&] { w_->window().callbacks().setup_test_and_save.run(); }).join();
  w_->settle();
  EXPECT_EQ(w_->core().count(1), 0u);
  sign_in();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  const auto r = test_request(0);
  EXPECT_EQ(r.servers.smtpPort, 587);
  EXPECT_EQ(r.servers.smtpSecurity, Security::Starttls);
  EXPECT_EQ(r.password, "secret");
  EXPECT_EQ(w_->notice_kind(), 0);
  auto* view = w_->item("account_setup_view");
  EXPECT_EQ(view->property("primary_text").toString(), QStringLiteral("Connecting\u2026"));
  EXPECT_FALSE(view->property("primary_enabled").toBool());

  // A second request while the first runs starts nothing.
  EXPECT_TRUE(w_->get("setup_open").toBool());
  w_->window().setup_test_and_save();
  w_->settle();
  EXPECT_EQ(w_->core().count(1), 1u);

  accounts::ConnectionTest refused;
  refused.incomingOk = true;
  refused.smtpError = core::CoreError::smtp("535 5.7.8 <b>no</b>");
  refused.error = test_text("SMTP: 535 5.7.8 <b>no</b>");
  kelv::test::LogCapture logs("app", spdlog::level::info);
  answer_test(0, refused);
  ASSERT_TRUE(w_->wait_for([&] { return !w_->get("setup_busy").toBool(); }));
  w_->settle();
  // The failure's line names the kind and the sides; the servers' words
  // follow on a line of their own.
  const auto logged = logs.lines();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "warning ajout de compte : ConnectionRefused SMTP"), logged.end());
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "warning ajout de compte : réponse des serveurs : SMTP: 535 5.7.8 <b>no</b>"),
            logged.end());
  EXPECT_EQ(w_->notice_kind(), 28);
  ASSERT_NE(w_->item("setup_notice_box"), nullptr);
  // What happened and what to do, without the server's reply.
  EXPECT_EQ(w_->item("setup_notice_box")->property("text").toString(),
            QStringLiteral("Connection refused (SMTP): The server refused the user name or password. Check them, then "
                           "try again."));
  EXPECT_EQ(w_->core().count(2), 0u);
  EXPECT_FALSE(w_->added);
  EXPECT_EQ(w_->item("certificate_notice"), nullptr);
  // The try started from no notice: the lookup's word on the guessed
  // servers went with it and does not come back with the failure.
  EXPECT_EQ(w_->notice_kind("accounts_notice"), 0);
  EXPECT_EQ(w_->item("detection_notice_line"), nullptr);
  // The setup stays open after the failure, and its next "Test and save"
  // tests again: the flag that guards a running test is not that one.
  EXPECT_TRUE(w_->get("setup_open").toBool());
  w_->window().setup_test_and_save();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 2; }));
  EXPECT_TRUE(w_->get("setup_busy").toBool());
  // Closed, it is no longer open.
  w_->controller().close_setup(true);
  EXPECT_FALSE(w_->get("setup_open").toBool());
}

// Signing in while the servers are still being looked up waits for the
// lookup: the test then runs on the servers it found, or, when it found
// too little, the form opens for the user to check and nothing is tested.
TEST_F(SetupViewTest, ASignInDuringTheLookupWaitsForItsServers) {
  struct Case {
    const char* address;
    accounts::DetectedServers answer;
    const char* tested_host;  // null: no test, the form opens
  } cases[] = {
      {"ana@wait.example", found("in.wait.example", "out.wait.example", true, true), "in.wait.example"},
      {"ana@half.example", found("in.half.example", "", true, false), nullptr},
      {"ana@none.example", found("", "", false, false), nullptr},
      // A known provider's servers are in the form, still to be checked.
      {"ana@gmx.de", found("", "", false, false), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    w_ = std::make_unique<SetupWindow>(1);
    w_->open();
    to_password_page(c.address);
    w_->set("setup_password", QStringLiteral("secret"));
    sign_in();
    w_->settle(100);
    EXPECT_EQ(w_->core().count(1), 0u) << "nothing is tested before the lookup answers";
    EXPECT_TRUE(w_->get("setup_busy").toBool());
    EXPECT_EQ(w_->notice_kind(), 0);
    answer_detection(0, c.answer);
    if (c.tested_host) {
      ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
      EXPECT_EQ(test_request(0).servers.imapHost, c.tested_host);
      EXPECT_EQ(test_request(0).password, "secret");
      EXPECT_TRUE(w_->get("setup_busy").toBool());
      answer_test(0, accounts::ConnectionTest{});
      ASSERT_TRUE(w_->wait_for([&] { return !w_->get("setup_busy").toBool(); }));
    } else {
      ASSERT_TRUE(w_->wait_for([&] { return !w_->get("setup_busy").toBool(); }));
      w_->settle(100);
      EXPECT_EQ(w_->core().count(1), 0u);
      EXPECT_TRUE(w_->get("setup_server_form_open").toBool());
      EXPECT_EQ(w_->notice_kind(), 0);
    }
    EXPECT_EQ(w_->core().count(0), 1u) << "the lookup under way is the one waited for";
  }
  // The lookup answered before the sign-in: the same rule.
  w_ = std::make_unique<SetupWindow>(1);
  w_->open();
  to_password_page("ana@gmx.de");
  answer_detection(0, found("", "", false, false));
  ASSERT_TRUE(w_->wait_for([&] { return !w_->accounts().get_setup_detecting(); }));
  w_->settle();
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  w_->settle(100);
  EXPECT_EQ(w_->core().count(1), 0u);
  EXPECT_TRUE(w_->get("setup_server_form_open").toBool());
  EXPECT_EQ(w_->get("setup_imap_host").toString(), QStringLiteral("imap.gmx.com"));
  // Signing in from the form tests the servers it shows.
  sign_in();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  EXPECT_EQ(test_request(0).servers.imapHost, "imap.gmx.com");
}

TEST_F(SetupViewTest, ARefusedCertificateIsShownByFingerprintAndOnlyThatOneIsAccepted) {
  to_password_page("ana@self.example");
  answer_detection(0, found("", "", false, false));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  EXPECT_FALSE(test_request(0).options.incoming_pinned_cert);

  answer_test(0, certificate_refused());
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_certificate_rejected(); }));
  w_->settle();
  ASSERT_NE(w_->item("certificate_notice_text"), nullptr);
  const auto text = w_->item("certificate_notice_text")->property("text").toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("TLS certificate can't be verified\n"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("SHA-256 fingerprint:\nIMAP ") + QString::fromLatin1(kFingerprint)))
      << text.toStdString();
  // The certificate's own title heads the step: no "Connection refused"
  // notice above it. Its accept control is drawn as a button, with a border.
  EXPECT_EQ(w_->notice_kind(), 0);
  EXPECT_EQ(w_->item("setup_notice_box"), nullptr);
  ASSERT_NE(w_->item("certificate_accept"), nullptr);
  EXPECT_TRUE(w_->item("certificate_accept")->property("outlined_plain").toBool());

  ASSERT_TRUE(press(w_->item("certificate_accept")));
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 2; }));
  const auto retry = test_request(1);
  EXPECT_EQ(retry.options.incoming_pinned_cert, std::string(kFingerprint));
  EXPECT_FALSE(retry.options.smtp_pinned_cert);
  EXPECT_FALSE(retry.servers.allowInvalidCerts);
  w_->settle();
  EXPECT_EQ(w_->item("certificate_notice"), nullptr);

  answer_test(1, passed());
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(2) == 1; }));
  AddRequest add;
  {
    std::lock_guard lock(w_->core().mutex);
    add = w_->core().adds.at(0).request;
  }
  EXPECT_EQ(add.pins.incoming, std::string(kFingerprint));
  EXPECT_FALSE(add.account.allowInvalidCerts);
  EXPECT_EQ(add.account.email, "ana@self.example");
  EXPECT_EQ(add.account.color, std::string("#") + add.account.color->substr(1));
  EXPECT_TRUE(add.remember);
  {
    std::lock_guard lock(w_->core().mutex);
    auto stored = add.account;
    stored.id = "id-1";
    w_->core().adds.at(0).answer->set_value(stored);
  }
  ASSERT_TRUE(w_->wait_for([&] { return w_->page() == 5; }));
  EXPECT_TRUE(w_->added);
  EXPECT_EQ(w_->get("setup_email").toString(), QString());
  EXPECT_EQ(w_->get("setup_password").toString(), QString());
  ASSERT_TRUE(press(w_->item("setup_actions"), "primary_clicked"));  // Continue
  w_->settle();
  EXPECT_FALSE(w_->get("add_account_open").toBool());
}

// A refused certificate beside a side that failed for another reason: the
// refused connection stays told above the certificate's notice.
TEST_F(SetupViewTest, ACertificateBesideAnotherFailureKeepsTheRefusalNotice) {
  to_password_page("ana@self.example");
  answer_detection(0, found("", "", false, false));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  auto both = certificate_refused();
  both.smtpOk = false;
  both.smtpError = core::CoreError::smtp("535 5.7.8 authentication failed");
  answer_test(0, both);
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_certificate_rejected(); }));
  w_->settle();
  EXPECT_EQ(w_->notice_kind(), static_cast<int>(app::texts::NoticeKind::ConnectionRefused));
  EXPECT_NE(w_->item("certificate_notice_text"), nullptr);
}

// The form's certificate box accepts only a certificate the setup has
// shown: ticked before any refusal it lets no certificate through, and a
// refusal with the box ticked still shows the notice with its fingerprint.
TEST_F(SetupViewTest, TheCertificateBoxAloneAcceptsNoCertificate) {
  to_password_page("ana@ticked.example");
  answer_detection(0, found("", "", false, false));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->accounts().set_allow_invalid_certs(true);
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  const auto first = test_request(0);
  EXPECT_FALSE(first.options.incoming_pinned_cert);
  EXPECT_FALSE(first.options.smtp_pinned_cert);
  EXPECT_FALSE(first.servers.allowInvalidCerts);

  answer_test(0, certificate_refused());
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_certificate_rejected(); }));
  w_->settle();
  EXPECT_TRUE(w_->accounts().get_allow_invalid_certs());
  ASSERT_NE(w_->item("certificate_notice_text"), nullptr);
  EXPECT_TRUE(w_->item("certificate_notice_text")->property("text").toString().endsWith(
      QStringLiteral("IMAP ") + QString::fromLatin1(kFingerprint)));
  EXPECT_NE(w_->item("certificate_accept"), nullptr);
}

// A wider search may name other servers: the certificate refused by the
// earlier ones is offered no more, and accepting it then starts nothing.
TEST_F(SetupViewTest, TheWiderSearchWithdrawsTheRefusedCertificate) {
  to_password_page("ana@self.example");
  auto d = found("", "", false, false);
  d.canWiden = true;
  answer_detection(0, d);
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  answer_test(0, certificate_refused());
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_certificate_rejected(); }));
  w_->accounts().set_detection_details_open(true);
  w_->settle();
  ASSERT_NE(w_->item("certificate_notice"), nullptr);

  ASSERT_TRUE(press(w_->item("setup_search_further")));
  w_->settle();
  EXPECT_EQ(w_->accounts().get_detection_phase(), app::ui::DetectionPhase::WiderSearch);
  EXPECT_FALSE(w_->accounts().get_certificate_rejected());
  EXPECT_EQ(w_->accounts().get_certificate_fingerprint(), QString());
  EXPECT_EQ(w_->item("certificate_notice"), nullptr);
  w_->accounts().invoke_accept_certificate_and_retry();
  w_->settle(50);
  EXPECT_EQ(w_->core().count(1), 1u);
  EXPECT_FALSE(w_->accounts().get_allow_invalid_certs());
}

TEST_F(SetupViewTest, DetectedServersElsewhereOrInClearAreConfirmedBeforeThePasswordLeaves) {
  to_password_page("ana@small.example");
  answer_detection(0, found("mail.hoster.net", "mail.hoster.net", true, true));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::BothFound; }));
  w_->set("setup_password", QStringLiteral("secret"));
  sign_in();
  EXPECT_EQ(w_->accounts().get_foreign_servers_warning(), QStringLiteral("mail.hoster.net"));
  ASSERT_NE(w_->item("server_warning"), nullptr);
  EXPECT_EQ(w_->core().count(1), 0u);
  ASSERT_TRUE(press(w_->item("server_warning_confirm")));
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  EXPECT_EQ(test_request(0).servers.imapHost, "mail.hoster.net");
  answer_test(0, accounts::ConnectionTest{});
  ASSERT_TRUE(w_->wait_for([&] { return !w_->get("setup_busy").toBool(); }));

  // Typed servers without encryption: a warning, then the user's word.
  w_->set("setup_server_form_open", true);
  w_->set("setup_imap_host", QStringLiteral("imap.small.example"));
  w_->set("setup_smtp_security", 2);
  sign_in();
  EXPECT_TRUE(w_->accounts().get_unencrypted_warning());
  EXPECT_EQ(w_->accounts().get_foreign_servers_warning(), QString());
  EXPECT_EQ(w_->core().count(1), 1u);
}

// The protocol pills: IMAP is marked as recommended in each language, a
// press on a pill goes to the form's choice, and the pills follow the
// protocol the setup holds, also after a press.
TEST_F(SetupViewTest, ProtocolPillsChooseAndFollowTheSetup) {
  to_password_page("ana@pills.example");
  w_->set("setup_server_form_open", true);
  w_->settle();
  const std::array<const char*, 3> first = {"IMAP (recommandé)", "IMAP (recommended)", "IMAP (empfohlen)"};
  for (int lang = 0; lang < 3; ++lang) {
    w_->window().set_language(lang);
    w_->settle();
    const QVariantList options = w_->item("setup_protocol_choice")->property("options").toList();
    ASSERT_EQ(options.size(), 2) << lang;
    EXPECT_EQ(options[0].toString(), QString::fromUtf8(first[static_cast<std::size_t>(lang)])) << lang;
    EXPECT_EQ(options[1].toString(), QStringLiteral("POP3")) << lang;
  }
  w_->window().set_language(1);
  w_->settle();
  QQuickItem* pills = w_->item("setup_protocol_choice");
  EXPECT_DOUBLE_EQ(pills->height(), 28);
  QAccessible::setActive(true);
  auto press_pill = [&](int index) {
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(pills);
    ASSERT_NE(row, nullptr);
    ASSERT_GT(row->childCount(), index);
    QAccessibleInterface* pill = row->child(index);
    ASSERT_EQ(pill->role(), QAccessible::PageTab);
    pill->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w_->settle();
  };
  QSignalSpy chosen(pills, SIGNAL(option_chosen(int)));
  press_pill(1);
  EXPECT_EQ(w_->accounts().get_setup_protocol(), app::ui::SetupProtocol::Pop3);
  EXPECT_EQ(pills->property("selected").toInt(), 1);
  // The pill already raised still reports its index; the form keeps the
  // protocol as it is.
  press_pill(1);
  ASSERT_EQ(chosen.count(), 2);
  EXPECT_EQ(chosen.at(1).at(0).toInt(), 1);
  EXPECT_EQ(w_->accounts().get_setup_protocol(), app::ui::SetupProtocol::Pop3);
  w_->accounts().set_setup_protocol(app::ui::SetupProtocol::Imap);
  w_->settle();
  EXPECT_EQ(pills->property("selected").toInt(), 0);
  // A disabled row reports nothing, and its raised pill stays raised.
  pills->setEnabled(false);
  w_->settle();
  press_pill(1);
  EXPECT_EQ(chosen.count(), 2);
  EXPECT_EQ(w_->accounts().get_setup_protocol(), app::ui::SetupProtocol::Imap);
  pills->setEnabled(true);
  w_->settle();
  EXPECT_EQ(w_->item("incoming_host_field")->property("label").toString(), QStringLiteral("IMAP host"));
}

// The pills' look: the raised pill is light with bold text and a shadow in
// each theme, the other flat with muted text; the pointer tints only an
// unselected pill of an enabled row. The row asks for its label's height
// and the form draws the pills 28 high from its top.
TEST_F(SetupViewTest, ProtocolPillsShowTheChoiceThePointerAndTheTheme) {
  to_password_page("ana@looks.example");
  w_->set("setup_server_form_open", true);
  w_->settle();
  QQuickItem* row = w_->item("setup_protocol_choice");
  ASSERT_NE(row, nullptr);
  // The pills are made by a repeater: found among the row's items.
  const std::function<QQuickItem*(QQuickItem*, const QString&)> pill_named = [&](QQuickItem* in, const QString& name) {
    for (QQuickItem* child : in->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = pill_named(child, name)) return found;
    }
    return static_cast<QQuickItem*>(nullptr);
  };
  QQuickItem* imap = pill_named(row, QStringLiteral("protocol_option_0"));
  QQuickItem* pop3 = pill_named(row, QStringLiteral("protocol_option_1"));
  ASSERT_TRUE(imap && pop3);
  const auto part = [](QQuickItem* pill, const char* name) { return pill->findChild<QQuickItem*>(name); };
  const auto fill = [&](QQuickItem* pill) { return part(pill, "protocol_option_fill")->property("color").value<QColor>(); };
  const auto label = [&](QQuickItem* pill) { return part(pill, "protocol_option_label"); };
  EXPECT_DOUBLE_EQ(row->implicitHeight(), label(imap)->implicitHeight());
  EXPECT_LT(row->implicitHeight(), 28);
  EXPECT_DOUBLE_EQ(imap->height(), 28);
  EXPECT_DOUBLE_EQ(pop3->x() - (imap->x() + imap->width()), 4);
  EXPECT_DOUBLE_EQ(imap->width(), label(imap)->implicitWidth() + 26);
  struct Look {
    bool dark;
    const char *raised_fill, *raised_text, *flat_text;
  };
  for (const Look& l : {Look{false, "#ffffff", "#0a1f3d", "#46536a"}, Look{true, "#f4f1ea", "#0d1525", "#b7becd"}}) {
    w_->window().set_dark_theme(l.dark);
    w_->accounts().set_setup_protocol(app::ui::SetupProtocol::Pop3);
    w_->settle();
    SCOPED_TRACE(l.dark);
    EXPECT_EQ(fill(pop3).name(), QString::fromLatin1(l.raised_fill));
    EXPECT_EQ(label(pop3)->property("color").value<QColor>().name(), QString::fromLatin1(l.raised_text));
    EXPECT_EQ(label(pop3)->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_TRUE(part(pop3, "protocol_option_shadow")->isVisible());
    EXPECT_EQ(fill(imap).alpha(), 0);
    EXPECT_EQ(label(imap)->property("color").value<QColor>().name(), QString::fromLatin1(l.flat_text));
    EXPECT_EQ(label(imap)->property("font").value<QFont>().weight(), QFont::Normal);
    EXPECT_FALSE(part(imap, "protocol_option_shadow")->isVisible());
  }
  w_->window().set_dark_theme(false);
  w_->settle();
  // Under the pointer the flat pill takes the hover fill, unless the row is
  // disabled; the raised pill keeps its own.
  QQuickWindow* win = w_->window().window();
  const QPoint over_imap = imap->mapToScene(QPointF(imap->width() / 2, 14)).toPoint();
  const QPoint over_pop3 = pop3->mapToScene(QPointF(pop3->width() / 2, 14)).toPoint();
  QTest::mouseMove(win, over_imap);
  w_->settle();
  EXPECT_EQ(fill(imap).name(), QStringLiteral("#f7f5f0"));
  QTest::mouseMove(win, over_pop3);
  w_->settle();
  EXPECT_EQ(fill(pop3).name(), QStringLiteral("#ffffff"));
  row->setEnabled(false);
  QTest::mouseMove(win, over_imap);
  w_->settle();
  EXPECT_EQ(fill(imap).alpha(), 0);
  EXPECT_EQ(fill(pop3).name(), QStringLiteral("#ffffff"));
  row->setEnabled(true);
  w_->accounts().set_setup_protocol(app::ui::SetupProtocol::Imap);
  w_->settle();
}

TEST_F(SetupViewTest, TheProtocolChoiceMovesOnlyStandardPorts) {
  to_password_page("ana@ports.example");
  w_->set("setup_server_form_open", true);
  w_->settle();
  auto* form = w_->item("server_settings_form");
  ASSERT_NE(form, nullptr);
  struct Case {
    int from, to;
    const char* port;
    int security;
    const char* expected_port;
    int expected_security;
  };
  const Case cases[] = {
      {0, 1, "993", 0, "995", 0}, {0, 1, "143", 1, "110", 1}, {0, 1, "1993", 0, "1993", 0},
      {0, 1, "993", 1, "110", 1}, {0, 1, "143", 0, "995", 0}, {0, 1, "993", 2, "995", 0},
      {1, 0, "995", 0, "993", 0},
      {1, 0, "110", 1, "143", 1}, {0, 0, "143", 0, "143", 0}, {0, 0, "", 0, "", 0},
  };
  for (const auto& c : cases) {
    w_->accounts().set_setup_protocol(static_cast<app::ui::SetupProtocol>(c.from));
    // The host is the user's: a protocol switch leaves it as typed.
    w_->set("setup_imap_host", QStringLiteral("imap.example.org"));
    w_->set("setup_imap_port", QString::fromLatin1(c.port));
    w_->set("setup_imap_security", c.security);
    QMetaObject::invokeMethod(form, "choose_protocol", Q_ARG(QVariant, c.to));
    EXPECT_EQ(w_->get("setup_imap_port").toString(), QString::fromLatin1(c.expected_port)) << c.port;
    EXPECT_EQ(w_->get("setup_imap_security").toInt(), c.expected_security) << c.port;
    EXPECT_EQ(static_cast<int>(w_->accounts().get_setup_protocol()), c.to);
    EXPECT_EQ(w_->get("setup_imap_host").toString(), QStringLiteral("imap.example.org")) << c.from << " to " << c.to;
  }
  w_->accounts().set_setup_protocol(app::ui::SetupProtocol::Pop3);
  w_->settle();
  EXPECT_EQ(w_->item("incoming_security_choice")->property("options").toList().size(), 2);
  EXPECT_EQ(w_->item("incoming_host_field")->property("label").toString(), QStringLiteral("POP3 host"));
  // Each field is captioned with its server's name, which assistive
  // technology reads too; a host field repeats it inside while empty, a
  // port field says "Port" there.
  const struct {
    const char* field;
    const char* caption;
    const char* placeholder;
  } fields[] = {{"incoming_host_field", "POP3 host", "POP3 host"},
                {"incoming_port_field", "POP3 port", "Port"},
                {"smtp_host_field", "SMTP host", "SMTP host"},
                {"smtp_port_field", "SMTP port", "Port"}};
  for (const auto& f : fields) {
    QQuickItem* field = w_->item(f.field);
    ASSERT_NE(field, nullptr) << f.field;
    EXPECT_EQ(field->property("label").toString(), QString::fromLatin1(f.caption)) << f.field;
    EXPECT_EQ(field->property("placeholder").toString(), QString::fromLatin1(f.placeholder)) << f.field;
  }
}

// The form's fields take no keyboard focus when it opens; Tab then goes
// incoming host, incoming port, SMTP host, SMTP port, and Shift+Tab back.
// While the setup's test runs the fields are passed over.
TEST_F(SetupViewTest, TabWalksTheServerFieldsInTheirOrder) {
  to_password_page("ana@keys.example");
  w_->set("setup_server_form_open", true);
  w_->settle();
  ASSERT_NE(w_->item("server_settings_form"), nullptr);
  const char* const order[] = {"incoming_host_field", "incoming_port_field", "smtp_host_field", "smtp_port_field"};
  QQuickWindow* window = w_->item("server_settings_form")->window();
  ASSERT_NE(window, nullptr);
  window->requestActivate();
  // The field holding the keyboard, or "" when none of the four does.
  auto focused = [&]() -> std::string {
    for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem()) {
      for (const char* name : order)
        if (at == w_->item(name)) return name;
    }
    return "";
  };
  EXPECT_EQ(focused(), "");
  const QString host = w_->get("setup_imap_host").toString(), port = w_->get("setup_imap_port").toString();
  ASSERT_TRUE(QMetaObject::invokeMethod(w_->item(order[0]), "focus_input"));
  w_->settle();
  ASSERT_EQ(focused(), order[0]);
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QTest::keyClick(window, Qt::Key_Tab);
    w_->settle();
    EXPECT_EQ(focused(), order[i]) << "Tab " << i;
  }
  for (std::size_t i = std::size(order) - 1; i > 0; --i) {
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    w_->settle();
    EXPECT_EQ(focused(), order[i - 1]) << "Shift+Tab " << i;
  }
  // A Tab typed in a field moves on and leaves no character behind.
  EXPECT_EQ(w_->get("setup_imap_host").toString(), host);
  EXPECT_EQ(w_->get("setup_imap_port").toString(), port);
  w_->set("setup_busy", true);
  w_->settle();
  QTest::keyClick(window, Qt::Key_Tab);
  w_->settle();
  for (const char* name : order) EXPECT_NE(focused(), name) << name;
  w_->set("setup_busy", false);
  w_->settle();
}

TEST_F(SetupViewTest, OnlyTheTwoKnownPagesAreOpened) {
  for (const char* url : {"https://myaccount.google.com/apppasswords/", "https://myaccount.google.com/apppassword",
                          "file:///etc/passwd", "mailto:assistance@kelvaran.app?body=x",
                          "https://myaccount.google.com/apppasswords", "mailto:assistance@kelvaran.app"})
    w_->accounts().open_url(QString::fromLatin1(url));
  EXPECT_EQ(w_->opened, (std::vector<QString>{QStringLiteral("https://myaccount.google.com/apppasswords"),
                                               QStringLiteral("mailto:assistance@kelvaran.app")}));
}

TEST_F(SetupViewTest, AnOpenerThatCannotStartIsLogged) {
  test::LogCapture logs("app", spdlog::level::info);
  w_->opener_error = "xdg-open introuvable";
  w_->accounts().open_url(QStringLiteral("mailto:assistance@kelvaran.app"));
  EXPECT_TRUE(logs.wait_for("ouverture hors de l'appli : mailto:assistance@kelvaran.app"));
  EXPECT_TRUE(logs.wait_for("ouverture du lien impossible : xdg-open introuvable"));
}

// A provider sign-in started while the servers are still looked up ends the
// lookup's indicator and any notice; the page it shows depends on the way
// in: Google's own page for a sign-in chosen there, the browser-waiting page
// otherwise.
TEST_F(SetupViewTest, StartingAProviderSignInStopsTheLookupIndicator) {
  const struct {
    const char* provider;
    int oauth_state;
    int page;
  } cases[] = {{"microsoft", 0, 2}, {"google", 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    w_->accounts().set_setup_step(app::ui::SetupStep::Password);
    w_->accounts().set_oauth_state(static_cast<app::ui::OauthState>(c.oauth_state));
    w_->accounts().set_setup_detecting(true);
    app::ui::Notice failed;
    failed.kind = 27;
    failed.text = QStringLiteral("earlier failure");
    w_->set("setup_notice", QVariant::fromValue(failed));
    w_->controller().begin_browser_sign_in(QString::fromLatin1(c.provider));
    w_->settle();
    EXPECT_FALSE(w_->accounts().get_setup_detecting());
    EXPECT_EQ(w_->notice_kind(), 0);
    EXPECT_EQ(w_->accounts().get_setup_step(), app::ui::SetupStep::BrowserSignIn);
    EXPECT_EQ(static_cast<int>(w_->accounts().get_oauth_state()), c.oauth_state);
    EXPECT_EQ(w_->page(), c.page);
    w_->controller().leave_browser_sign_in();
    w_->settle();
  }
}

// While a Google sign-in waits on the browser, the page shows the waiting
// bar and the "Access blocked" link in rows min(W - 32, 460) - 50 wide; the
// link is centred in its row and sticks to the left edge of a row narrower
// than itself.
TEST_F(SetupViewTest, GoogleWaitingRowsFollowTheWindowWidth) {
  w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));
  const struct {
    int width;
    double row;
  } cases[] = {{1190, 410}, {492, 410}, {491, 409}, {400, 318}, {320, 238}, {240, 158}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    w_->window().window()->resize(c.width, 760);
    w_->settle();
    QQuickItem* bar = w_->item("google_waiting_bar");
    QQuickItem* row = w_->item("google_blocked_row");
    QQuickItem* link = w_->item("google_blocked_link");
    ASSERT_TRUE(bar && row && link);
    EXPECT_DOUBLE_EQ(bar->x(), 0);
    EXPECT_DOUBLE_EQ(bar->width(), c.row);
    EXPECT_DOUBLE_EQ(bar->height(), 6);
    EXPECT_DOUBLE_EQ(row->width(), c.row);
    EXPECT_DOUBLE_EQ(row->height(), 24);
    EXPECT_DOUBLE_EQ(link->y(), 0);
    EXPECT_DOUBLE_EQ(link->height(), 24);
    EXPECT_DOUBLE_EQ(link->width(), link->implicitWidth());
    EXPECT_NEAR(link->x(), std::max(c.row - link->width(), 0.0) * 0.5, 1e-6);
    EXPECT_GE(link->x(), 0);
  }
  // The narrowest row is narrower than the link: it starts at the row's edge.
  EXPECT_GT(w_->item("google_blocked_link")->width(), 158);
  EXPECT_DOUBLE_EQ(w_->item("google_blocked_link")->x(), 0);
}

// The link's text follows the language and the link is centred again for
// its new width; the bar reads the shared "finish in the browser" text.
TEST_F(SetupViewTest, GoogleWaitingRowsFollowTheLanguage) {
  w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));
  w_->settle();
  expect_in_languages("google_blocked_link", {"Google affiche « Accès bloqué » ?",
                                              "Google shows \u201CAccess blocked\u201D?",
                                              "Google zeigt \u201EZugriff blockiert\u201C?"});
  std::array<double, 3> xs{};
  for (int lang = 0; lang < 3; ++lang) {
    SCOPED_TRACE(lang);
    w_->window().set_language(lang);
    w_->settle();
    QQuickItem* link = w_->item("google_blocked_link");
    QQuickItem* bar = w_->item("google_waiting_bar");
    ASSERT_TRUE(link && bar);
    xs[static_cast<std::size_t>(lang)] = link->x();
    EXPECT_NEAR(link->x(), (410 - link->width()) * 0.5, 1e-6);
    const std::array<const char*, 3> finish = {"Terminez la connexion dans votre navigateur.",
                                               "Finish signing in in your browser.",
                                               "Schließen Sie die Anmeldung im Browser ab."};
    EXPECT_EQ(bar->property("status_label").toString(), QString::fromUtf8(finish[static_cast<std::size_t>(lang)]));
  }
  EXPECT_NE(xs[1], xs[2]);
  w_->window().set_language(1);
}

// Both waiting pages tell the user to finish in the browser in the main
// text colour and the semi-bold face: the Google page at the hint's usual
// 13.5 px, under its Google button; the plain browser page, where it is the
// page's first line, larger.
TEST_F(SetupViewTest, TheWaitingHintsTakeTheirPagesSizeAndWeight) {
  const struct {
    int oauth_state;
    const char* provider;
    const char* hint;
    double size;
    int weight;
  } cases[] = {{1, "google", "google_waiting_hint", 13.5, QFont::DemiBold},
               {0, "microsoft", "browser_sign_in_hint", 14.5, QFont::DemiBold}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    w_->accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn);
    w_->accounts().set_oauth_state(static_cast<app::ui::OauthState>(c.oauth_state));
    w_->accounts().set_sign_in_provider(QString::fromLatin1(c.provider));
    for (bool dark : {false, true}) {
      w_->window().set_dark_theme(dark);
      w_->settle();
      QQuickItem* hint = w_->item(c.hint);
      ASSERT_NE(hint, nullptr);
      QQuickItem* text = hint->childItems().value(0);
      ASSERT_NE(text, nullptr);
      const QFont font = text->property("font").value<QFont>();
      EXPECT_EQ(font.weight(), c.weight);
      EXPECT_DOUBLE_EQ(font.pointSizeF(), c.size * 0.75);
      EXPECT_EQ(text->property("color").value<QColor>(), QColor(QString::fromLatin1(dark ? "#f4f1ea" : "#0a1f3d")))
          << dark;
    }
  }
  w_->window().set_dark_theme(false);
}

// The waiting bar tells assistive technology what it waits for; the link gives up the sign-in through its press action: nothing is
// pending any more, both rows go, the setup is back on the step it showed
// before the browser opened, and the Google refusal with its retry shows.
TEST_F(SetupViewTest, AccessBlockedLinkGivesUpTheSignIn) {
  w_->accounts().set_setup_step(app::ui::SetupStep::Password);
  w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));  // a retry keeps the step to return to
  w_->controller().begin_browser_sign_in(QStringLiteral("yahoo"));   // not a built-in sign-in: ignored
  w_->settle();
  EXPECT_EQ(w_->accounts().get_setup_step(), app::ui::SetupStep::BrowserSignIn);
  EXPECT_EQ(w_->accounts().get_sign_in_provider(), QStringLiteral("google"));
  EXPECT_EQ(w_->page(), 3);

  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w_->item("google_waiting_bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
  EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Finish signing in in your browser."));
  // The app-password way out stays offered and says so.
  QAccessibleInterface* app_password = QAccessible::queryAccessibleInterface(w_->item("setup_google_app_password"));
  ASSERT_NE(app_password, nullptr);
  EXPECT_EQ(app_password->role(), QAccessible::Button);
  EXPECT_EQ(app_password->text(QAccessible::Description), QStringLiteral("true"));

  const auto attempt = w_->controller().sign_in_attempt();
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(w_->item("google_blocked_link"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Button);
  ASSERT_NE(link->actionInterface(), nullptr);
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  w_->settle();
  EXPECT_EQ(w_->accounts().get_sign_in_provider(), QString());
  EXPECT_EQ(w_->accounts().get_setup_step(), app::ui::SetupStep::Password);
  EXPECT_EQ(w_->accounts().get_oauth_state(), app::ui::OauthState::Refused);
  EXPECT_GT(w_->controller().sign_in_attempt(), attempt);
  EXPECT_EQ(w_->item("google_waiting_bar"), nullptr);
  EXPECT_EQ(w_->item("google_blocked_row"), nullptr);
  EXPECT_NE(w_->item("setup_google_start"), nullptr);
}

// Emptying the pending provider removes the two rows together.
TEST_F(SetupViewTest, GoogleWaitingRowsGoWhenNothingIsPending) {
  w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));
  w_->settle();
  ASSERT_NE(w_->item("google_waiting_bar"), nullptr);
  ASSERT_NE(w_->item("google_blocked_row"), nullptr);
  w_->accounts().set_sign_in_provider(QString());
  w_->settle();
  EXPECT_EQ(w_->item("google_waiting_bar"), nullptr);
  EXPECT_EQ(w_->item("google_blocked_row"), nullptr);
  EXPECT_EQ(w_->item("google_blocked_link"), nullptr);
}

// While the browser works the Google page keeps its notice, its greyed
// retry and the app-password way out, with the waiting rows between the
// two buttons; the browser page of another provider says what to do above a
// running bar.
TEST_F(SetupViewTest, APendingSignInKeepsTheWayOutsOnScreen) {
  w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));
  w_->settle();
  QQuickItem* notice = w_->item("setup_google_notice");
  QQuickItem* start = w_->item("setup_google_start");
  QQuickItem* bar = w_->item("google_waiting_bar");
  QQuickItem* app_password = w_->item("setup_google_app_password");
  ASSERT_TRUE(notice && start && bar && app_password);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(app_password->isEnabled());
  const auto top = [&](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
  EXPECT_LT(top(notice), top(start));
  EXPECT_LT(top(start), top(bar));
  EXPECT_LT(top(bar), top(app_password));

  w_->accounts().set_sign_in_provider(QString());
  w_->accounts().set_oauth_state(app::ui::OauthState::None);
  w_->accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn);
  w_->accounts().set_sign_in_provider(QStringLiteral("microsoft"));
  w_->settle();
  QQuickItem* hint = w_->item("browser_sign_in_hint");
  QQuickItem* running = w_->item("browser_sign_in_bar");
  ASSERT_TRUE(hint && running);
  EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Finish signing in in your browser."));
  EXPECT_EQ(hint->property("font_weight").toInt(), 600);
  EXPECT_DOUBLE_EQ(hint->property("font_size").toDouble(), 14.5);
  EXPECT_EQ(running->property("status_label").toString(), QStringLiteral("Finish signing in in your browser."));
  EXPECT_LT(top(hint), top(running));
}

// The Google page's two action buttons answer assistive technology: each is
// a button named by its label whose press action does what a click does;
// other actions do nothing.
TEST_F(SetupViewTest, GooglePageButtonsAnswerAssistiveTechnology) {
  QStringList started;
  w_->accounts().on_start_oauth_sign_in([&](const QString& provider) { started << provider; });
  w_->accounts().set_oauth_state(app::ui::OauthState::Refused);
  w_->settle();
  ASSERT_EQ(w_->page(), 3);
  const struct {
    const char* name;
    const char* label;
  } buttons[] = {{"setup_google_start", "Try Google again"}, {"setup_google_app_password", "App password"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w_->item(b.name));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(b.label));
    EXPECT_FALSE(button->state().disabled);
    ASSERT_NE(button->actionInterface(), nullptr);
    for (const QString& other : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::increaseAction(),
                                 QAccessibleActionInterface::showMenuAction()})
      button->actionInterface()->doAction(other);
    w_->settle();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(w_->accounts().get_app_password_mode());
  }
  QAccessible::queryAccessibleInterface(w_->item("setup_google_start"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  w_->settle();
  EXPECT_EQ(started, QStringList{QStringLiteral("google")});
  QAccessible::queryAccessibleInterface(w_->item("setup_google_app_password"))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  w_->settle();
  EXPECT_TRUE(w_->accounts().get_app_password_mode());
  EXPECT_EQ(w_->accounts().get_oauth_state(), app::ui::OauthState::None);
}

// The Google page's app-password way out goes where the sign-in came from:
// the password page, the typed address's next step, or the address page.
TEST_F(SetupViewTest, AppPasswordWayOutReturnsWhereTheSignInBegan) {
  struct Case {
    int from_step;
    const char* typed;
    int step;
    bool detection_started;
  } cases[] = {
      {1, "ana@gmail.com", 1, false},
      {0, "ana@gmail.com", 1, true},
      {0, "ana", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w_->controller().close_setup(false);
    w_->set("setup_email", QString::fromUtf8(c.typed));
    w_->accounts().set_setup_step(static_cast<app::ui::SetupStep>(c.from_step));
    w_->accounts().google_sign_in();
    w_->controller().begin_browser_sign_in(QStringLiteral("google"));
    w_->controller().complete_setup_sign_in(1, QString());  // no answer from the browser
    w_->settle();
    ASSERT_EQ(w_->page(), 3);
    EXPECT_NE(w_->item("setup_google_abandoned"), nullptr);
    const auto detections = w_->core().count(0);
    ASSERT_TRUE(press(w_->item("setup_google_app_password")));
    w_->settle();
    EXPECT_EQ(static_cast<int>(w_->accounts().get_setup_step()), c.step);
    EXPECT_TRUE(w_->accounts().get_app_password_mode());
    EXPECT_EQ(w_->accounts().get_oauth_state(), app::ui::OauthState::None);
    EXPECT_FALSE(w_->accounts().get_browser_sign_in_abandoned());
    EXPECT_EQ(w_->core().count(0) > detections, c.detection_started);
    if (c.step == 0) {
      EXPECT_TRUE(w_->accounts().get_other_address_chosen());
    }
  }
  // A sign-in begun earlier from the password page does not decide where a
  // later visit of the Google page from the address page returns to.
  w_->controller().close_setup(false);
  w_->set("setup_email", QStringLiteral("ana"));
  w_->accounts().set_setup_step(app::ui::SetupStep::Password);
  w_->accounts().google_sign_in();
  w_->controller().begin_browser_sign_in(QStringLiteral("google"));
  w_->controller().complete_setup_sign_in(0, QString());  // cancelled: back on the password page
  w_->settle();
  ASSERT_EQ(w_->accounts().get_setup_step(), app::ui::SetupStep::Password);
  w_->accounts().set_oauth_state(app::ui::OauthState::None);
  w_->accounts().set_setup_step(app::ui::SetupStep::Address);
  w_->accounts().google_sign_in();
  w_->settle();
  ASSERT_EQ(w_->page(), 3);
  ASSERT_TRUE(press(w_->item("setup_google_app_password")));
  w_->settle();
  EXPECT_EQ(w_->accounts().get_setup_step(), app::ui::SetupStep::Address);
  EXPECT_TRUE(w_->accounts().get_other_address_chosen());
}

// However a provider sign-in ends, the setup returns to the page it began on
// with no earlier error and no detection shown running; then each outcome
// leaves its own trace: nothing for a cancel, the no-answer notice for a
// silent browser, the failed state for a Google refusal, the consent page
// for Microsoft, and the error text as a notice for anything else.
TEST_F(SetupViewTest, TheEndOfAProviderSignInCleansUpThenShowsItsOutcome) {
  struct Case {
    int kind;
    int step;
    int oauth_state;
    bool abandoned;
    bool notice;
  } cases[] = {
      {0, 1, 1, false, false}, {1, 1, 1, true, false}, {2, 1, 2, false, false},
      {3, 4, 1, false, false}, {4, 1, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    w_->controller().close_setup(false);
    w_->accounts().set_setup_step(app::ui::SetupStep::Password);
    w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
    w_->controller().begin_browser_sign_in(QStringLiteral("google"));
    w_->accounts().set_setup_error(QStringLiteral("an earlier failure"));
    w_->accounts().set_setup_detecting(true);
    w_->controller().complete_setup_sign_in(c.kind, QStringLiteral("token endpoint unreachable"));
    w_->settle();
    EXPECT_EQ(w_->accounts().get_setup_error(), QString());
    EXPECT_FALSE(w_->accounts().get_setup_detecting());
    EXPECT_EQ(w_->accounts().get_sign_in_provider(), QString());
    EXPECT_EQ(static_cast<int>(w_->accounts().get_setup_step()), c.step);
    EXPECT_EQ(static_cast<int>(w_->accounts().get_oauth_state()), c.oauth_state);
    EXPECT_EQ(w_->accounts().get_browser_sign_in_abandoned(), c.abandoned);
    QQuickItem* notice = w_->item("setup_notice_box");
    EXPECT_EQ(notice != nullptr, c.notice);
    if (notice && c.notice) {
      EXPECT_EQ(notice->property("text").toString().toStdString(), "Connection failed: token endpoint unreachable");
    }
  }
}

// A browser sign-in replaces the detection: its offer of a wider search and
// the earlier notice go, and nothing says the address is signed in yet.
TEST_F(SetupViewTest, StartingABrowserSignInForgetsTheDetectionsOffer) {
  w_->controller().close_setup(false);
  w_->accounts().set_detection_flag(true);
  w_->accounts().set_sign_in_step_flag(true);
  w_->accounts().set_setup_signed_in(true);
  w_->controller().begin_browser_sign_in(QStringLiteral("microsoft"));
  EXPECT_FALSE(w_->accounts().get_detection_flag());
  EXPECT_FALSE(w_->accounts().get_sign_in_step_flag());
  EXPECT_FALSE(w_->accounts().get_setup_signed_in());
  EXPECT_EQ(w_->accounts().get_setup_step(), app::ui::SetupStep::BrowserSignIn);
  EXPECT_EQ(w_->accounts().get_sign_in_provider(), QStringLiteral("microsoft"));
}

// "Learn more" opens the three privacy points: their sentences in the
// window's language, their icons in the light or dark blue of the theme.
TEST_F(SetupViewTest, LearnMoreListsThePrivacyPoints) {
  w_->accounts().set_learn_more_open(true);
  const struct {
    int language;
    const char* texts[3];
  } languages[] = {
      {1,
       {"Remote images stay blocked until you ask for them.", "Newsletter tracking pixels are spotted and flagged.",
        "Your passwords stay in this device's keychain."}},
      {0,
       {"Les images distantes restent bloqu\u00e9es tant que vous ne les demandez pas.",
        "Les pixels espions des newsletters sont rep\u00e9r\u00e9s et signal\u00e9s.",
        "Vos mots de passe restent dans le trousseau de cet appareil."}},
      {2,
       {"Externe Bilder bleiben blockiert, bis Sie sie anfordern.",
        "Tracking-Pixel in Newslettern werden erkannt und gemeldet.",
        "Ihre Passw\u00f6rter bleiben im Schl\u00fcsselbund dieses Ger\u00e4ts."}},
  };
  const char* icons[] = {"image_off", "eye_off", "key"};
  // The rows are the card's repeated items, reached through the item tree.
  const std::function<QQuickItem*(QQuickItem*, const QString&)> under = [&](QQuickItem* at, const QString& name) {
    if (at == nullptr) return static_cast<QQuickItem*>(nullptr);
    if (at->objectName() == name) return at;
    for (QQuickItem* child : at->childItems())
      if (QQuickItem* found = under(child, name)) return found;
    return static_cast<QQuickItem*>(nullptr);
  };
  auto point = [&](int i) {
    return under(w_->item("setup_learn_more_card"), QStringLiteral("privacy_point_%1").arg(i));
  };
  for (const auto& l : languages) {
    w_->window().set_language(l.language);
    w_->settle();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::to_string(l.language) + " " + std::to_string(i));
      QQuickItem* row = point(i);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->property("text").toString(), QString::fromUtf8(l.texts[i]));
      EXPECT_EQ(row->property("icon").toString(), QString::fromLatin1(icons[i]));
      EXPECT_EQ(row->property("icon_size").toDouble(), 14);
    }
  }
  EXPECT_EQ(point(3), nullptr);
  const struct {
    bool dark;
    const char* tint;
  } themes[] = {{false, "#0d7fae"}, {true, "#2bb3e8"}};
  for (const auto& t : themes) {
    w_->window().set_dark_theme(t.dark);
    w_->settle();
    ASSERT_NE(point(0), nullptr);
    EXPECT_EQ(point(0)->property("icon_color").value<QColor>().name(), QString::fromLatin1(t.tint));
  }
  w_->window().set_dark_theme(false);
  w_->window().set_language(1);
  w_->accounts().set_learn_more_open(false);
}

// "Learn more" opens and closes the card under it, and tells assistive
// technology which, whether the press came from it or from the pointer.
TEST_F(SetupViewTest, TheLearnMoreButtonReportsWhetherItsCardIsOpen) {
  QAccessible::setActive(true);
  QQuickItem* button = w_->item("setup_learn_more");
  ASSERT_NE(button, nullptr);
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::Button);
  EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Learn more"));
  EXPECT_TRUE(a11y->state().checkable);
  for (bool open : {true, false, true}) {
    SCOPED_TRACE(open);
    ASSERT_NE(a11y->actionInterface(), nullptr);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w_->settle();
    EXPECT_EQ(w_->accounts().get_learn_more_open(), open);
    EXPECT_EQ(w_->item("setup_learn_more_card") != nullptr, open);
    EXPECT_EQ(static_cast<bool>(a11y->state().checked), open);
  }
  // Closed by the logic (a new opening of the view): the state follows.
  w_->accounts().set_learn_more_open(false);
  w_->settle();
  EXPECT_FALSE(a11y->state().checked);
}

// The invitation notice on the Google page: its wording follows the
// sign-in's state, its details stay open across a refusal and fold when
// the page opens afresh.
TEST_F(SetupViewTest, GooglePageNoticeFollowsTheSignIn) {
  w_->accounts().google_sign_in();
  w_->settle();
  ASSERT_EQ(w_->page(), 3);
  EXPECT_EQ(w_->item("google_notice_title")->property("text").toString(), QStringLiteral("Google sign-in is by invitation"));
  EXPECT_EQ(w_->item("setup_google_start")->property("label").toString(), QStringLiteral("Continue with Google"));
  ASSERT_TRUE(press(w_->item("google_notice_learn_more")));
  w_->settle();
  EXPECT_TRUE(w_->accounts().get_invitation_details_open());
  w_->accounts().set_oauth_state(app::ui::OauthState::Refused);
  w_->settle();
  EXPECT_EQ(w_->item("google_notice_title")->property("text").toString(),
            QStringLiteral("Signing in with Google didn't go through"));
  EXPECT_EQ(w_->item("setup_google_start")->property("label").toString(), QStringLiteral("Try Google again"));
  EXPECT_NE(w_->item("google_notice_invitation"), nullptr);
  w_->accounts().google_sign_in();
  w_->settle();
  EXPECT_FALSE(w_->accounts().get_invitation_details_open());
  EXPECT_NE(w_->item("google_notice_learn_more"), nullptr);
}

// The setup's label functions: every id of each table in the three
// languages, and ids outside the tables (the empty one, other cases of a
// known one) giving the empty text or the unencrypted word.
TEST_F(SetupViewTest, LabelFunctionsTurnDetectionIdsIntoTexts) {
  struct Case {
    const char* function;
    QVariant argument;
    std::array<const char*, 3> texts;  // French, English, German
  };
  const Case cases[] = {
      {"autoconfig_source_label", QStringLiteral("manual"),
       {"Configuration vérifiée par Kelvaran", "Configuration verified by Kelvaran",
        "Von Kelvaran geprüfte Konfiguration"}},
      {"autoconfig_source_label", QStringLiteral("ispdb"),
       {"D'après la base de Mozilla (Thunderbird)", "From Mozilla's database (Thunderbird)",
        "Laut Mozilla-Datenbank (Thunderbird)"}},
      {"autoconfig_source_label", QStringLiteral("mx"),
       {"Fournisseur reconnu à son serveur de réception (MX)", "Provider recognised from its mail server (MX)",
        "Anbieter an seinem Eingangsserver (MX) erkannt"}},
      {"autoconfig_source_label", QStringLiteral("autoconfig"),
       {"Configuration publiée par le domaine", "Configuration published by the domain",
        "Von der Domain veröffentlichte Konfiguration"}},
      {"autoconfig_source_label", QStringLiteral("srv"),
       {"Annoncée dans le DNS du domaine (SRV)", "Announced in the domain's DNS (SRV)",
        "Im DNS der Domain angegeben (SRV)"}},
      {"autoconfig_source_label", QStringLiteral("probe"),
       {"Détectée en testant les ports du serveur", "Detected by testing the server's ports",
        "Durch Testen der Serverports ermittelt"}},
      {"autoconfig_source_label", QStringLiteral("zone"),
       {"Trouvée par la recherche élargie (serveur et chiffrement vérifiés)",
        "Found by the wider search (server and encryption verified)",
        "Durch die erweiterte Suche gefunden (Server und Verschlüsselung geprüft)"}},
      {"autoconfig_source_label", QString(), {"", "", ""}},
      {"autoconfig_source_label", QStringLiteral("MANUAL"), {"", "", ""}},
      {"autoconfig_source_label", QStringLiteral("Manual"), {"", "", ""}},
      {"autoconfig_source_label", QStringLiteral("dns"), {"", "", ""}},
      {"provider_kind_label", QStringLiteral("gmail"),
       {"Activez IMAP dans Gmail et utilisez un mot de passe d'application (2FA requise).",
        "Enable IMAP in Gmail and use an app password (2FA required).",
        "Aktivieren Sie IMAP in Gmail und verwenden Sie ein App-Passwort (2FA erforderlich)."}},
      {"provider_kind_label", QStringLiteral("outlook"),
       {"Microsoft n'accepte plus les mots de passe : connectez-vous avec Microsoft.",
        "Microsoft no longer accepts passwords: sign in with Microsoft.",
        "Microsoft akzeptiert keine Passwörter mehr: Melden Sie sich mit Microsoft an."}},
      {"provider_kind_label", QStringLiteral("icloud"),
       {"Générez un mot de passe spécifique à l'application sur appleid.apple.com.",
        "Generate an app-specific password at appleid.apple.com.",
        "Erstellen Sie unter appleid.apple.com ein app-spezifisches Passwort."}},
      {"provider_kind_label", QStringLiteral("yahoo"),
       {"Créez un mot de passe d'application dans les réglages de sécurité Yahoo.",
        "Create an app password in Yahoo's security settings.",
        "Erstellen Sie ein App-Passwort in den Sicherheitseinstellungen von Yahoo."}},
      {"provider_kind_label", QStringLiteral("protonbridge"),
       {"ProtonMail nécessite l'application Proton Mail Bridge installée et lancée.",
        "ProtonMail requires the Proton Mail Bridge app to be installed and running.",
        "ProtonMail erfordert die installierte und laufende Anwendung Proton Mail Bridge."}},
      {"provider_kind_label", QStringLiteral("ovh"),
       {"Pour les domaines mutualisés OVH, ssl0.ovh.net fonctionne en général.",
        "For OVH shared hosting domains, ssl0.ovh.net usually works.",
        "Für Domains im OVH-Shared-Hosting funktioniert in der Regel ssl0.ovh.net."}},
      {"provider_kind_label", QString(), {"", "", ""}},
      {"provider_kind_label", QStringLiteral("Gmail"), {"", "", ""}},
      {"provider_kind_label", QStringLiteral("fastmail"), {"", "", ""}},
      {"security_label", 0, {"SSL/TLS", "SSL/TLS", "SSL/TLS"}},
      {"security_label", 1, {"STARTTLS", "STARTTLS", "STARTTLS"}},
      {"security_label", 2, {"non chiffré", "unencrypted", "unverschlüsselt"}},
      {"security_label", -1, {"non chiffré", "unencrypted", "unverschlüsselt"}},
      {"security_label", 7, {"non chiffré", "unencrypted", "unverschlüsselt"}},
  };
  QQuickItem* view = w_->item("account_setup_view");
  ASSERT_NE(view, nullptr);
  for (int lang = 0; lang < 3; ++lang) {
    w_->window().set_language(lang);
    w_->settle(0);
    for (const auto& c : cases) {
      QVariant result;
      ASSERT_TRUE(QMetaObject::invokeMethod(view, c.function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, c.argument)))
          << c.function;
      EXPECT_EQ(result.toString(), QString::fromUtf8(c.texts[static_cast<std::size_t>(lang)]))
          << c.function << "(" << c.argument.toString().toStdString() << ") in language " << lang;
    }
  }
  w_->window().set_language(1);
}

// The result keeps where the configuration came from, which servers
// answered and whether the wider search is offered; the wider search
// keeps them until its own result, a new address clears them and folds the
// details and the notes.
TEST_F(SetupViewTest, TheDetectionResultKeepsItsSourceUntilANewAddress) {
  to_password_page("ana@partial.example");
  auto d = found("imap.partial.example", "smtp.partial.example", true, false);
  d.source = "ispdb";
  d.canWiden = true;
  answer_detection(0, d);
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::OneFound; }));
  w_->settle();
  EXPECT_EQ(w_->accounts().get_detection_source(), QStringLiteral("ispdb"));
  EXPECT_TRUE(w_->accounts().get_detection_flag_b());
  EXPECT_FALSE(w_->accounts().get_detection_flag_c());
  EXPECT_TRUE(w_->accounts().get_detection_flag());
  ASSERT_TRUE(press(w_->item("setup_detection_details_link")));
  w_->settle();
  ASSERT_NE(w_->item("detection_method_line"), nullptr);
  EXPECT_EQ(w_->item("detection_method_line")->property("text").toString(),
            QStringLiteral("From Mozilla's database (Thunderbird)"));
  ASSERT_TRUE(press(w_->item("setup_detection_log_toggle")));
  w_->settle();

  ASSERT_TRUE(press(w_->item("setup_search_further")));
  w_->settle();
  EXPECT_EQ(w_->accounts().get_detection_phase(), app::ui::DetectionPhase::WiderSearch);
  EXPECT_EQ(w_->accounts().get_detection_source(), QStringLiteral("ispdb"));
  EXPECT_TRUE(w_->accounts().get_detection_details_open());
  EXPECT_TRUE(w_->accounts().get_detection_log_open());
  auto wider = found("imap.partial.example", "smtp.partial.example", true, false);
  wider.source = "zone";
  answer_detection(1, wider);
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_source() == QStringLiteral("zone"); }));
  w_->settle();
  EXPECT_FALSE(w_->accounts().get_detection_flag());
  EXPECT_EQ(w_->item("detection_method_line")->property("text").toString(),
            QStringLiteral("Found by the wider search (server and encryption verified)"));

  ASSERT_TRUE(press(w_->item("setup_actions"), "secondary_clicked"));  // Back
  w_->settle();
  w_->set("setup_email", QStringLiteral("ana@other.example"));
  ASSERT_TRUE(press(w_->item("setup_actions"), "primary_clicked"));
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(0) == 3; }));
  EXPECT_EQ(w_->accounts().get_detection_phase(), app::ui::DetectionPhase::LookingUp);
  EXPECT_EQ(w_->accounts().get_detection_source(), QString());
  EXPECT_FALSE(w_->accounts().get_detection_flag_b());
  EXPECT_FALSE(w_->accounts().get_detection_flag_c());
  EXPECT_FALSE(w_->accounts().get_detection_flag());
  EXPECT_EQ(log_rows(w_->accounts()), 0);
  EXPECT_FALSE(w_->accounts().get_detection_details_open());
  EXPECT_FALSE(w_->accounts().get_detection_log_open());
  // A result without a source leaves the method line out.
  answer_detection(2, found("", "", false, false));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  w_->accounts().set_detection_details_open(true);
  w_->settle();
  ASSERT_NE(w_->item("detection_details_body"), nullptr);
  EXPECT_EQ(w_->item("detection_method_line"), nullptr);
}

// The rows of the details body, top to bottom, each shown exactly while
// its condition holds; the server lines are always there and follow the
// server form's values.
TEST_F(SetupViewTest, DetailsBodyShowsTheRowsThatApply) {
  to_password_page("ana@rows.example");
  w_->set("setup_imap_host", QStringLiteral("mail.rows.example"));
  w_->set("setup_imap_port", QStringLiteral("143"));
  w_->set("setup_imap_security", 1);
  w_->set("setup_smtp_host", QString());
  w_->set("setup_smtp_port", QStringLiteral("25"));
  w_->set("setup_smtp_security", 2);
  w_->accounts().set_detection_details_open(true);
  struct Case {
    int phase;
    const char* source;
    const char* provider;
    int protocol;
    bool wider;
    std::vector<const char*> log;
    std::vector<const char*> rows;
  };
  const Case cases[] = {
      {3, "srv", "", 0, false, {},
       {"detection_method_line", "detection_incoming_line", "detection_outgoing_line"}},
      {3, "MANUAL", "gmail", 0, true, {},
       {"detection_incoming_line", "detection_outgoing_line", "detection_search_further_part"}},
      {5, "", "gmail", 0, false, {"one", "two"},
       {"detection_incoming_line", "detection_outgoing_line", "detection_provider_advice",
        "setup_detection_log_toggle"}},
      {5, "probe", "fastmail", 1, false, {},
       {"detection_method_line", "detection_incoming_line", "detection_outgoing_line", "detection_pop3_note"}},
      {4, "", "", 1, true, {"x"},
       {"detection_incoming_line", "detection_outgoing_line", "detection_pop3_note", "detection_not_verified",
        "detection_search_further_part", "setup_detection_log_toggle"}},
  };
  const char* all[] = {"detection_method_line",   "detection_incoming_line",      "detection_outgoing_line",
                       "detection_provider_advice", "detection_pop3_note",        "detection_not_verified",
                       "detection_search_further_part", "setup_detection_log_toggle"};
  for (const auto& c : cases) {
    w_->accounts().set_detection_phase(static_cast<app::ui::DetectionPhase>(c.phase));
    w_->accounts().set_detection_source(QString::fromUtf8(c.source));
    w_->accounts().set_detected_provider_id(QString::fromUtf8(c.provider));
    w_->accounts().set_setup_protocol(static_cast<app::ui::SetupProtocol>(c.protocol));
    w_->accounts().set_detection_flag(c.wider);
    set_log(w_->accounts(), c.log);
    w_->settle();
    QQuickItem* body = w_->item("detection_details_body");
    ASSERT_NE(body, nullptr) << c.phase;
    // The rows that exist, top to bottom (a conditional row is the item its
    // slot holds; an absent one holds none and is left out of the layout).
    std::vector<std::string> shown;
    qreal bottom = -1;
    for (QQuickItem* child : body->childItems()) {
      QQuickItem* row = child;
      if (QVariant held = child->property("item"); held.isValid()) row = held.value<QQuickItem*>();
      if (!row) {
        EXPECT_FALSE(child->isVisible());
        continue;
      }
      if (std::find_if(std::begin(all), std::end(all), [&](const char* n) { return row->objectName() == n; }) ==
          std::end(all))
        continue;
      shown.push_back(row->objectName().toStdString());
      EXPECT_TRUE(child->isVisible()) << row->objectName().toStdString();
      EXPECT_GT(child->y(), bottom) << row->objectName().toStdString();
      bottom = child->y() + child->height();
    }
    std::vector<std::string> expected(c.rows.begin(), c.rows.end());
    EXPECT_EQ(shown, expected) << "phase " << c.phase << " source " << c.source << " provider " << c.provider;
  }
  auto text_of = [&](const char* line, const char* part) {
    QQuickItem* l = w_->item(line);
    if (!l) return QString();
    auto* t = l->findChild<QQuickItem*>(QString::fromLatin1(part));
    return t ? t->property("text").toString() : QString();
  };
  EXPECT_EQ(text_of("detection_incoming_line", "server_line_label"), QStringLiteral("POP3"));
  EXPECT_EQ(text_of("detection_incoming_line", "server_line_value"), QStringLiteral("mail.rows.example:143"));
  EXPECT_EQ(text_of("detection_incoming_line", "server_line_security"), QStringLiteral("\u00b7 STARTTLS"));
  EXPECT_EQ(text_of("detection_outgoing_line", "server_line_label"), QStringLiteral("SMTP"));
  EXPECT_EQ(text_of("detection_outgoing_line", "server_line_value"), QStringLiteral(":25"));
  EXPECT_EQ(text_of("detection_outgoing_line", "server_line_security"), QStringLiteral("\u00b7 unencrypted"));
  EXPECT_EQ(w_->item("detection_pop3_note")->property("text").toString(),
            QStringLiteral("POP3 only: messages stay on this device; read, flag, delete and folders are not synced."));
  // The answered flags choose the check or the question mark.
  w_->accounts().set_detection_flag_b(true);
  w_->settle();
  auto shown_part = [&](const char* line, const char* part) {
    auto* t = w_->item(line)->findChild<QQuickItem*>(QString::fromLatin1(part));
    return t && t->isVisible();
  };
  EXPECT_TRUE(shown_part("detection_incoming_line", "server_line_check"));
  EXPECT_FALSE(shown_part("detection_incoming_line", "server_line_unverified"));
  EXPECT_FALSE(shown_part("detection_outgoing_line", "server_line_check"));
  EXPECT_TRUE(shown_part("detection_outgoing_line", "server_line_unverified"));
  // Exactly one mark exists on a line: the other is not kept hidden.
  for (const char* line : {"detection_incoming_line", "detection_outgoing_line"}) {
    const int marks = static_cast<int>(w_->item(line)->findChildren<QQuickItem*>(QStringLiteral("server_line_check")).size() +
                                       w_->item(line)->findChildren<QQuickItem*>(QStringLiteral("server_line_unverified")).size());
    EXPECT_EQ(marks, 1) << line;
  }
  // The form's edits show at once.
  w_->set("setup_smtp_host", QStringLiteral("out.rows.example"));
  w_->settle();
  EXPECT_EQ(text_of("detection_outgoing_line", "server_line_value"), QStringLiteral("out.rows.example:25"));
}

// Every part of the address step, the password step, the browser page and
// the Google page lies in one column, min(W - 32, 460) - 50 wide for a setup
// area W wide (the brand panel of a wide first run takes its share), 5 in
// from the card's content on each side.
TEST_F(SetupViewTest, EveryPartOfThePagesTakesTheColumnWidth) {
  const struct {
    int window;
    double column;
  } widths[] = {{1190, 410}, {492, 410}, {491, 409}, {300, 218}};
  const struct {
    const char* name;
    std::function<void(SetupWindow&)> apply;
    std::vector<const char*> parts;
  } pages[] = {
      {"providers", [](SetupWindow&) {}, {"setup_google_button", "setup_other_address"}},
      {"address",
       [](SetupWindow& w) {
         w.accounts().set_other_address_chosen(true);
         w.accounts().set_browser_sign_in_abandoned(true);
         app::ui::Notice n;
         n.kind = 19;
         w.set("setup_notice", QVariant::fromValue(n));
       },
       {"setup_email_field", "setup_google_abandoned", "setup_notice_box"}},
      {"password",
       [](SetupWindow& w) {
         w.accounts().set_browser_sign_in_abandoned(false);
         w.set("setup_notice", QVariant::fromValue(app::ui::Notice{}));
         w.accounts().set_setup_step(app::ui::SetupStep::Password);
         w.accounts().set_detection_phase(app::ui::DetectionPhase::BothFound);
         w.accounts().set_setup_protocol(app::ui::SetupProtocol::Pop3);
         w.accounts().set_oauth_provider(QStringLiteral("microsoft"));
       },
       {"pop3_only_note", "setup_provider_sign_in", "setup_password_field", "setup_remember_password",
        "setup_advanced_row"}},
      {"app password",
       [](SetupWindow& w) {
         w.accounts().set_oauth_provider(QStringLiteral("google"));
         w.accounts().set_app_password_mode(true);
       },
       {"app_password_help", "create_app_password_row"}},
      {"browser",
       [](SetupWindow& w) {
         w.accounts().set_app_password_mode(false);
         w.accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn);
         w.accounts().set_sign_in_provider(QStringLiteral("microsoft"));
       },
       {"browser_sign_in_hint", "browser_sign_in_bar"}},
      {"google",
       [](SetupWindow& w) {
         w.accounts().set_sign_in_provider(QString());
         w.accounts().set_setup_step(app::ui::SetupStep::Address);
         w.accounts().set_oauth_state(app::ui::OauthState::GooglePage);
         w.controller().begin_browser_sign_in(QStringLiteral("google"));
       },
       {"setup_google_notice", "setup_google_start", "google_waiting_hint", "google_waiting_bar",
        "setup_google_app_password"}},
  };
  for (const auto& page : pages) {
    page.apply(*w_);
    for (const auto& c : widths) {
      SCOPED_TRACE(std::string(page.name) + " " + std::to_string(c.window));
      w_->window().window()->resize(c.window, 760);
      w_->settle();
      QQuickItem* view = w_->item("account_setup_view");
      ASSERT_NE(view, nullptr);
      for (const char* name : page.parts) {
        QQuickItem* part = w_->item(name);
        ASSERT_NE(part, nullptr) << name;
        EXPECT_DOUBLE_EQ(part->width(), c.column) << name;
        EXPECT_NEAR(view->mapFromItem(part, QPointF(0, 0)).x(), 5, 1e-6) << name;
      }
    }
  }
}

// Enter in the address field and Continue both count user-perceived
// characters: an emoji sequence joined into one picture or a flag is one
// character, so three of them are still too few.
TEST_F(SetupViewTest, TheAddressLengthCountsWholeEmojiAndFlags) {
  w_->accounts().set_other_address_chosen(true);
  w_->settle();
  QQuickItem* view = w_->item("account_setup_view");
  QQuickItem* field = w_->item("setup_email_field");
  ASSERT_TRUE(view && field);
  const struct {
    const char* typed;
    bool submitted;
  } cases[] = {
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"
       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
       false},  // three people at a computer, each a woman joined to a laptop
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9",
       false},  // three flags, two regional letters each
      {"ab\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "c", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w_->set("setup_notice", QVariant::fromValue(app::ui::Notice{}));
    w_->set("setup_email", QString::fromUtf8(c.typed));
    w_->settle(10);
    EXPECT_EQ(view->property("primary_enabled").toBool(), c.submitted);
    ASSERT_TRUE(press(field, "accepted"));
    w_->settle(10);
    // Submitted, the address without an at sign is refused with its notice.
    EXPECT_EQ(w_->notice_kind(), c.submitted ? 19 : 0);
  }
  EXPECT_EQ(w_->core().count(0), 0u);
}

// The POP3 box shows only once both servers answered with POP3 (in the
// other phases the details carry the note): a blue box 12 around its line,
// translucent dark blue in the dark theme.
TEST(SetupPop3Note, ShowsInBlueOnlyWhenBothPop3ServersAnswered) {
  const struct {
    bool dark;
    QColor background, border, tone;
  } themes[] = {
      {false, QColor(QStringLiteral("#eef4fc")), QColor(QStringLiteral("#dbe8f8")), QColor(QStringLiteral("#0e4686"))},
      {true, QColor(0x0a, 0x2f, 0x5c, 51), QColor(0x0a, 0x2f, 0x5c, 102), QColor(QStringLiteral("#b9d2f2"))},
  };
  for (const auto& t : themes) {
    SCOPED_TRACE(t.dark);
    SetupWindow w(1, t.dark);
    w.open();
    w.accounts().set_setup_step(app::ui::SetupStep::Password);
    const struct {
      int phase, protocol;
      bool shown;
    } conditions[] = {{2, 0, false}, {3, 1, false}, {4, 1, false}, {5, 1, false}, {2, 1, true}};
    for (const auto& c : conditions) {
      w.accounts().set_detection_phase(static_cast<app::ui::DetectionPhase>(c.phase));
      w.accounts().set_setup_protocol(static_cast<app::ui::SetupProtocol>(c.protocol));
      w.settle();
      EXPECT_EQ(w.item("pop3_only_note") != nullptr, c.shown) << c.phase << " " << c.protocol;
    }
    QQuickItem* box = w.item("pop3_only_note");
    QQuickItem* line = w.item("pop3_only_note_line");
    ASSERT_TRUE(box && line);
    EXPECT_EQ(box->property("color").value<QColor>(), t.background);
    EXPECT_EQ(box->property("border").value<QObject*>()->property("color").value<QColor>(), t.border);
    EXPECT_EQ(box->property("radius").toReal(), 12);
    EXPECT_EQ(line->property("color").value<QColor>(), t.tone);
    EXPECT_EQ(line->property("icon_color").value<QColor>(), t.tone);
    EXPECT_EQ(line->property("icon").toString(), QStringLiteral("info"));
    EXPECT_EQ(line->property("text").toString(),
              QStringLiteral("POP3 only: messages stay on this device; read, flag, delete and folders are not synced."));
    EXPECT_DOUBLE_EQ(line->x(), 12);
    EXPECT_DOUBLE_EQ(line->y(), 12);
    EXPECT_DOUBLE_EQ(line->width(), box->width() - 24);
    EXPECT_DOUBLE_EQ(box->height(), line->height() + 24);
  }
}

// The two notices keep the spacing of the page they stand on: 12 on the
// password step, 10 on the Google page (the setup's notice first there).
TEST_F(SetupViewTest, TheNoticesKeepTheirPagesSpacing) {
  app::ui::Notice failed;
  failed.kind = static_cast<int>(app::texts::NoticeKind::ConnectFailed);
  failed.text = QStringLiteral("token endpoint unreachable");
  w_->set("setup_notice", QVariant::fromValue(failed));
  w_->accounts().set_browser_sign_in_abandoned(true);
  const auto top = [&](const char* name) { return w_->item(name)->mapToScene(QPointF(0, 0)).y(); };
  const auto bottom = [&](const char* name) { return top(name) + w_->item(name)->height(); };
  const struct {
    int step, oauth_state;
    const char* first;
    const char* second;
    double gap;
  } pages[] = {{1, 0, "setup_google_abandoned", "setup_notice_box", 12},
               {0, 1, "setup_notice_box", "setup_google_abandoned", 10}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.step);
    w_->accounts().set_setup_step(static_cast<app::ui::SetupStep>(p.step));
    w_->accounts().set_oauth_state(static_cast<app::ui::OauthState>(p.oauth_state));
    w_->settle();
    ASSERT_TRUE(w_->item(p.first) && w_->item(p.second));
    EXPECT_NEAR(top(p.second) - bottom(p.first), p.gap, 1e-6);
  }
  EXPECT_LT(bottom("setup_google_abandoned"), top("setup_google_start"));
}

// The Google page: the notice, the Google button and "App password" 10
// apart when nothing else shows; the button as wide as the column, its
// caption told to assistive technology.
TEST_F(SetupViewTest, TheGooglePageStacksItsThreeFixedParts) {
  w_->accounts().set_oauth_state(app::ui::OauthState::GooglePage);
  w_->settle();
  QQuickItem* page = w_->item("google_retry_rows");
  QQuickItem* notice = w_->item("setup_google_notice");
  QQuickItem* start = w_->item("setup_google_start");
  QQuickItem* app_password = w_->item("setup_google_app_password");
  ASSERT_TRUE(page && notice && start && app_password);
  EXPECT_DOUBLE_EQ(page->height(), notice->height() + 10 + 44 + 10 + 32);
  EXPECT_DOUBLE_EQ(app_password->x(), 0);
  EXPECT_DOUBLE_EQ(app_password->width(), 410);
  EXPECT_DOUBLE_EQ(app_password->height(), 32);
  QAccessible::setActive(true);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(app_password);
  ASSERT_NE(button, nullptr);
  QStringList texts;
  for (int i = 0; i < button->childCount(); ++i)
    if (button->child(i)->role() == QAccessible::StaticText) texts << button->child(i)->text(QAccessible::Name);
  EXPECT_EQ(texts, QStringList{QStringLiteral("App password")});
}

// The browser page of another provider: the sentence, the bar 14 under it
// and, 14 lower, the setup's notice while its kind is not 0; an abandoned
// sign-in is not told here.
TEST_F(SetupViewTest, TheBrowserPageShowsOnlyTheSetupNoticeUnderTheBar) {
  w_->accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn);
  w_->accounts().set_sign_in_provider(QStringLiteral("microsoft"));
  w_->accounts().set_browser_sign_in_abandoned(true);
  app::ui::Notice silent;
  silent.text = QStringLiteral("a text without a kind");
  w_->set("setup_notice", QVariant::fromValue(silent));
  w_->settle();
  QQuickItem* page = w_->item("browser_sign_in_waiting");
  QQuickItem* hint = w_->item("browser_sign_in_hint");
  QQuickItem* bar = w_->item("browser_sign_in_bar");
  ASSERT_TRUE(page && hint && bar);
  EXPECT_EQ(w_->item("setup_google_abandoned"), nullptr);
  EXPECT_EQ(w_->item("setup_notice_box"), nullptr);
  EXPECT_DOUBLE_EQ(page->height(), hint->height() + 14 + 6);
  EXPECT_DOUBLE_EQ(bar->y(), hint->height() + 14);

  app::ui::Notice failed;
  failed.kind = static_cast<int>(app::texts::NoticeKind::ConnectFailed);
  failed.text = QStringLiteral("token endpoint unreachable");
  w_->set("setup_notice", QVariant::fromValue(failed));
  w_->settle();
  QQuickItem* notice = w_->item("setup_notice_box");
  ASSERT_NE(notice, nullptr);
  EXPECT_NEAR(notice->mapToItem(page, QPointF(0, 0)).y(), bar->y() + 6 + 14, 1e-6);
  EXPECT_EQ(notice->property("text").toString(), QStringLiteral("Connection failed: token endpoint unreachable"));
}

// What the password step offers for the provider of the typed address: the
// field's caption, the provider button (its logo and words) or the
// app-password help, never both.
TEST_F(SetupViewTest, ThePasswordStepFollowsTheOfferedProvider) {
  w_->accounts().set_setup_step(app::ui::SetupStep::Password);
  w_->accounts().set_detection_phase(app::ui::DetectionPhase::BothFound);
  const struct {
    const char* provider;
    bool app_password;
    const char* label;
    const char* button;  // "" when there is none
    int kind;
    bool help;
  } cases[] = {
      {"", false, "Password", "", 0, false},
      {"", true, "Password", "", 0, false},
      {"google", false, "Or (app) password", "Continue with Google", 0, false},
      {"google", true, "App password", "", 0, true},
      {"microsoft", false, "Password", "Continue with Microsoft", 1, false},
      {"microsoft", true, "Password", "Continue with Microsoft", 1, false},
      {"yahoo", false, "Password", "Continue with Microsoft", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + (c.app_password ? " app password" : ""));
    w_->accounts().set_oauth_provider(QString::fromLatin1(c.provider));
    w_->accounts().set_app_password_mode(c.app_password);
    w_->settle();
    EXPECT_EQ(w_->item("setup_password_field")->property("label").toString(), QString::fromLatin1(c.label));
    QQuickItem* button = w_->item("setup_provider_sign_in");
    EXPECT_EQ(button != nullptr, *c.button != '\0');
    if (button) {
      EXPECT_EQ(button->property("label").toString(), QString::fromLatin1(c.button));
      EXPECT_EQ(button->property("kind").toInt(), c.kind);
    }
    EXPECT_EQ(w_->item("app_password_help") != nullptr, c.help);
  }
  // The help's link opens Google's app-password page and nothing else.
  w_->accounts().set_oauth_provider(QStringLiteral("google"));
  w_->accounts().set_app_password_mode(true);
  w_->settle();
  // Under the hint, the link keeps a row 24 high across the column.
  QQuickItem* help = w_->item("app_password_help");
  QQuickItem* link_row = w_->item("create_app_password_row");
  ASSERT_TRUE(help && link_row);
  EXPECT_DOUBLE_EQ(link_row->width(), help->width());
  EXPECT_DOUBLE_EQ(link_row->height(), 24.0);
  EXPECT_DOUBLE_EQ(w_->item("create_app_password_link")->height(), 24.0);
  EXPECT_FALSE(w_->item("create_app_password_link")->property("expandable").toBool());
  ASSERT_TRUE(press(w_->item("create_app_password_link")));
  EXPECT_EQ(w_->opened, std::vector<QString>{QStringLiteral("https://myaccount.google.com/apppasswords")});
  expect_in_languages("create_app_password_link",
                      {"Créer un mot de passe d'application", "Create an app password", "App-Passwort erstellen"});
}

// The provider button starts the browser sign-in: for Google it first
// takes the Google route; any other offer signs in with Microsoft. While a
// sign-in runs the button is greyed and a press does nothing.
TEST_F(SetupViewTest, TheProviderButtonStartsOneBrowserSignInAtATime) {
  QStringList calls;
  w_->accounts().on_google_sign_in([&] { calls << QStringLiteral("google_sign_in"); });
  w_->accounts().on_start_oauth_sign_in([&](const QString& p) { calls << QStringLiteral("start ") + p; });
  w_->accounts().set_setup_step(app::ui::SetupStep::Password);
  const struct {
    const char* provider;
    QStringList expected;
  } cases[] = {
      {"google", {QStringLiteral("google_sign_in"), QStringLiteral("start google")}},
      {"microsoft", {QStringLiteral("start microsoft")}},
      {"yahoo", {QStringLiteral("start microsoft")}},
  };
  QAccessible::setActive(true);
  const auto press_button = [&] {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w_->item("setup_provider_sign_in"));
    ASSERT_NE(node, nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w_->settle(10);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    calls.clear();
    w_->accounts().set_sign_in_provider(QString());
    w_->accounts().set_oauth_provider(QString::fromLatin1(c.provider));
    w_->settle();
    EXPECT_TRUE(w_->item("setup_provider_sign_in")->isEnabled());
    press_button();
    EXPECT_EQ(calls, c.expected);
    calls.clear();
    w_->accounts().set_sign_in_provider(QStringLiteral("google"));
    w_->settle();
    EXPECT_FALSE(w_->item("setup_provider_sign_in")->isEnabled());
    press_button();
    EXPECT_TRUE(calls.isEmpty());
  }
}

// The password field: Enter with nothing typed starts no test, one
// character does; the eye shows the password in clear and back without
// touching it. While the test runs the field and the box are locked, and
// "Advanced settings" still opens and closes the server form.
TEST_F(SetupViewTest, ThePasswordFieldSubmitsRevealsAndLocks) {
  to_password_page("ana@eye.example");
  answer_detection(0, found("imap.eye.example", "smtp.eye.example", true, true));
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::BothFound; }));
  w_->settle();
  QQuickItem* field = w_->item("setup_password_field");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(press(field, "accepted"));
  w_->settle();
  EXPECT_EQ(w_->notice_kind(), 0);
  EXPECT_EQ(w_->core().count(1), 0u);

  w_->set("setup_password", QStringLiteral("s"));
  w_->settle();
  const struct {
    bool shown;
    const char* icon;
    const char* icon_label;
  } eye[] = {{true, "eye_off", "Hide password"}, {false, "eye", "Show password"}};
  QAccessible::setActive(true);
  for (const auto& e : eye) {
    QAccessibleInterface* icon =
        QAccessible::queryAccessibleInterface(field->findChild<QQuickItem*>(QStringLiteral("trailing_icon_button")));
    ASSERT_NE(icon, nullptr);
    icon->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w_->settle(10);
    EXPECT_EQ(w_->accounts().get_password_shown(), e.shown);
    EXPECT_EQ(field->property("password").toBool(), !e.shown);
    EXPECT_EQ(field->property("trailing_icon").toString(), QString::fromLatin1(e.icon));
    EXPECT_EQ(field->property("trailing_icon_label").toString(), QString::fromLatin1(e.icon_label));
    EXPECT_EQ(w_->get("setup_password").toString(), QStringLiteral("s"));
  }

  ASSERT_TRUE(press(field, "accepted"));
  ASSERT_TRUE(w_->wait_for([&] { return w_->core().count(1) == 1; }));
  w_->settle();
  EXPECT_TRUE(w_->get("setup_busy").toBool());
  EXPECT_FALSE(w_->item("setup_password_field")->isEnabled());
  EXPECT_FALSE(w_->item("setup_remember_password")->isEnabled());
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(w_->item("setup_advanced_row"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::Button);
  EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Advanced settings"));
  for (bool open : {true, false}) {
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w_->settle();
    EXPECT_EQ(w_->get("setup_server_form_open").toBool(), open);
    EXPECT_EQ(w_->item("server_settings_form") != nullptr, open);
  }
  // The row and the setup share the one flag: closed by the user, the form
  // still opens when the next try finds a port it cannot use, so the field
  // the notice names is in view.
  accounts::ConnectionTest refused;
  refused.error = test_text("IMAP: no route");
  answer_test(0, refused);
  ASSERT_TRUE(w_->wait_for([&] { return !w_->get("setup_busy").toBool(); }));
  w_->set("setup_imap_port", QStringLiteral("0"));
  sign_in();
  EXPECT_EQ(w_->notice_kind(), 22);
  EXPECT_TRUE(w_->get("setup_server_form_open").toBool());
  EXPECT_NE(w_->item("server_settings_form"), nullptr);
  EXPECT_EQ(w_->core().count(1), 1u);
}

// The amber notice for a Microsoft address this build cannot sign in,
// in the window's language (any other number reads French).
TEST_F(SetupViewTest, TheMicrosoftNoticeSpeaksTheWindowsLanguage) {
  w_->accounts().set_setup_step(app::ui::SetupStep::Password);
  w_->accounts().set_microsoft_sign_in_unavailable(true);
  w_->settle();
  ASSERT_NE(w_->item("microsoft_unavailable_notice"), nullptr);
  EXPECT_TRUE(w_->item("microsoft_unavailable_notice")->property("warning").toBool());
  expect_in_languages(
      "microsoft_unavailable_notice",
      {"La connexion Microsoft est indisponible dans cette version, et Microsoft refuse les mots de passe. Installez "
       "la version officielle d'Kelvaran.",
       "Microsoft sign-in is unavailable in this version, and Microsoft rejects passwords. Install the official "
       "Kelvaran version.",
       "Die Microsoft-Anmeldung ist in dieser Version nicht verfügbar, und Microsoft akzeptiert keine Passwörter. "
       "Installieren Sie die offizielle Kelvaran-Version."});
  w_->window().set_language(3);
  w_->settle();
  EXPECT_TRUE(w_->item("microsoft_unavailable_notice")->property("text").toString().startsWith(
      QStringLiteral("La connexion Microsoft")));
  w_->window().set_language(1);
  w_->accounts().set_microsoft_sign_in_unavailable(false);
  w_->settle();
  EXPECT_EQ(w_->item("microsoft_unavailable_notice"), nullptr);
}

// Which of the address step's own parts exist: the "Other address" button
// or the field (at once when no provider is offered), and the Gmail hint
// only under the field. The field is locked while a test runs.
TEST_F(SetupViewTest, TheAddressStepShowsTheButtonOrTheFieldAndTheGmailHint) {
  const struct {
    bool google, microsoft, chosen, app_password;
    bool button, field, hint;
  } cases[] = {
      {true, true, false, false, true, false, false},   {true, false, false, true, true, false, false},
      {false, true, false, false, true, false, false},  {false, false, false, false, false, true, false},
      {false, false, false, true, false, true, true},   {true, true, true, false, false, true, false},
      {true, true, true, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.google << c.microsoft << c.chosen << c.app_password);
    w_->accounts().set_google_offered(c.google);
    w_->accounts().set_microsoft_offered(c.microsoft);
    w_->accounts().set_other_address_chosen(c.chosen);
    w_->accounts().set_app_password_mode(c.app_password);
    w_->settle();
    EXPECT_EQ(w_->item("setup_other_address") != nullptr, c.button);
    EXPECT_EQ(w_->item("setup_email_field") != nullptr, c.field);
    EXPECT_EQ(w_->item("setup_gmail_hint") != nullptr, c.hint);
  }
  QQuickItem* hint = w_->item("setup_gmail_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_DOUBLE_EQ(hint->property("font_size").toDouble(), 12.5);
  EXPECT_EQ(hint->property("color").value<QColor>(), QColor(QStringLiteral("#46536a")));
  expect_in_languages("setup_gmail_hint",
                      {"Saisissez votre adresse Gmail : le mot de passe d'application vient à l'étape suivante.",
                       "Enter your Gmail address: the app password comes in the next step.",
                       "Geben Sie Ihre Gmail-Adresse ein: Das App-Passwort folgt im nächsten Schritt."});
  w_->window().set_dark_theme(true);
  w_->settle();
  EXPECT_EQ(w_->item("setup_gmail_hint")->property("color").value<QColor>(), QColor(QStringLiteral("#b7becd")));
  w_->window().set_dark_theme(false);

  w_->set("setup_email", QStringLiteral("ana@gmail.com"));
  w_->set("setup_busy", true);
  w_->settle();
  EXPECT_FALSE(w_->item("setup_email_field")->isEnabled());
  EXPECT_EQ(w_->item("setup_email_field")->property("text").toString(), QStringLiteral("ana@gmail.com"));
  w_->set("setup_busy", false);
  w_->settle();
  EXPECT_TRUE(w_->item("setup_email_field")->isEnabled());
}

// The result card's line and colours by phase: green when one server
// answered, amber for an estimate, blue for a recognised provider (the
// local bridge by its own name); no card while looking up or once both
// servers answered.
TEST_F(SetupViewTest, TheResultCardSaysHowFarTheConfigurationIsTrusted) {
  to_password_page("ana@tones.example");
  w_->accounts().set_detected_provider_name(QStringLiteral("Some Provider"));
  struct Case {
    int phase;
    const char* provider_id;
    const char* title;  // empty: no card
    const char* background;
    const char* border;
    const char* tone;
  };
  const Case cases[] = {
      {3, "", "Server partially confirmed", "#f0fdf4", "#bbf7d0", "#14532d"},
      {4, "", "Estimated configuration", "#fffbeb", "#fde68a", "#78350f"},
      {5, "yahoo", "Provider recognised: Some Provider", "#eef4fc", "#dbe8f8", "#0e4686"},
      {5, "protonbridge", "Provider recognised: ProtonMail (local Bridge)", "#eef4fc", "#dbe8f8", "#0e4686"},
      {1, "", "", "", "", ""},
      {2, "", "", "", "", ""},
      {6, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    w_->accounts().set_detected_provider_id(QString::fromUtf8(c.provider_id));
    w_->accounts().set_detection_phase(static_cast<app::ui::DetectionPhase>(c.phase));
    w_->settle();
    QQuickItem* card = w_->item("detection_details");
    if (*c.title == '\0') {
      EXPECT_EQ(card, nullptr) << c.phase;
      continue;
    }
    ASSERT_NE(card, nullptr) << c.phase;
    EXPECT_EQ(w_->item("detection_summary")->property("text").toString(), QString::fromUtf8(c.title));
    EXPECT_EQ(card->property("color").value<QColor>(), QColor(QString::fromLatin1(c.background))) << c.phase;
    EXPECT_EQ(card->property("border").value<QObject*>()->property("color").value<QColor>(),
              QColor(QString::fromLatin1(c.border)))
        << c.phase;
    EXPECT_EQ(w_->item("detection_summary")->property("color").value<QColor>(), QColor(QString::fromLatin1(c.tone)));
    EXPECT_EQ(w_->item("setup_detection_details_link")->property("color").value<QColor>(),
              QColor(QString::fromLatin1(c.tone)));
    EXPECT_EQ(w_->item("setup_detection_details_link")->property("text").toString(), QStringLiteral("Details"));
  }
}

// The result card in the dark theme, with its icon by phase; the local
// bridge is named only for its exact id; a long title wraps and the row
// grows while "Details" stays at its top right.
TEST_F(SetupViewTest, TheResultCardInTheDarkThemeWithItsIconAndALongTitle) {
  to_password_page("ana@dark.example");
  w_->accounts().set_detected_provider_name(QStringLiteral("Some Provider"));
  w_->window().set_dark_theme(true);
  struct Case {
    int phase;
    const char* provider_id;
    const char* title;
    const char* icon;
    QColor background, border;
    const char* tone;
  };
  const Case cases[] = {
      {3, "", "Server partially confirmed", "check", QColor(0x14, 0x53, 0x2d, 51), QColor(0x14, 0x53, 0x2d, 102),
       "#bbf7d0"},
      {4, "", "Estimated configuration", "info", QColor(0x78, 0x35, 0x0f, 51), QColor(0x78, 0x35, 0x0f, 102),
       "#fde68a"},
      {5, "ProtonBridge", "Provider recognised: Some Provider", "sparkles", QColor(0x0a, 0x2f, 0x5c, 51),
       QColor(0x0a, 0x2f, 0x5c, 102), "#b9d2f2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    w_->accounts().set_detected_provider_id(QString::fromUtf8(c.provider_id));
    w_->accounts().set_detection_phase(static_cast<app::ui::DetectionPhase>(c.phase));
    w_->settle();
    QQuickItem* card = w_->item("detection_details");
    QQuickItem* summary = w_->item("detection_summary");
    ASSERT_TRUE(card && summary);
    EXPECT_EQ(summary->property("text").toString(), QString::fromUtf8(c.title));
    EXPECT_EQ(summary->childItems().value(0)->property("source").toString(), QString::fromLatin1(c.icon));
    EXPECT_EQ(card->property("color").value<QColor>(), c.background);
    EXPECT_EQ(card->property("border").value<QObject*>()->property("color").value<QColor>(), c.border);
    EXPECT_EQ(summary->property("color").value<QColor>().name(), QString::fromLatin1(c.tone));
  }
  w_->window().set_dark_theme(false);
  w_->accounts().set_detected_provider_name(
      QStringLiteral("A provider whose name is long enough to wrap the title of the result card onto more lines"));
  w_->settle();
  QQuickItem* row = w_->item("detection_summary_row");
  QQuickItem* link = w_->item("setup_detection_details_link");
  ASSERT_TRUE(row && link);
  EXPECT_GT(row->height(), 24);
  EXPECT_DOUBLE_EQ(link->y(), 0);
  EXPECT_DOUBLE_EQ(link->x() + link->width(), row->width());
  QQuickItem* title = w_->item("detection_summary")->childItems().value(1);
  ASSERT_NE(title, nullptr);
  EXPECT_LE(title->mapToItem(row, QPointF(title->width(), 0)).x(), link->x() - 8);
}

// The offer of the wider search: the link alone on its line, its
// explanation 2 px under it across the row, in each language.
TEST_F(SetupViewTest, TheWiderSearchOfferSaysWhatItTries) {
  to_password_page("ana@wider.example");
  w_->accounts().set_detection_phase(app::ui::DetectionPhase::Estimated);
  w_->accounts().set_detection_flag(true);
  w_->accounts().set_detection_details_open(true);
  w_->settle();
  expect_in_languages("setup_search_further", {"Chercher plus loin", "Search further", "Weiter suchen"});
  expect_in_languages(
      "setup_search_further_hint",
      {" \u2014 recherche d'autres noms de serveur sous ce domaine (jusqu'\u00e0 30 s).",
       " \u2014 trying other server names under this domain (up to 30 s).",
       " \u2014 weitere Servernamen unter dieser Domain werden probiert (bis zu 30 s)."});
  QQuickItem* part = w_->item("detection_search_further_part");
  QQuickItem* link = w_->item("setup_search_further");
  QQuickItem* hint = w_->item("setup_search_further_hint");
  ASSERT_TRUE(part && link && hint);
  EXPECT_DOUBLE_EQ(link->x(), 0);
  EXPECT_DOUBLE_EQ(link->height(), 24);
  EXPECT_DOUBLE_EQ(link->width(), link->implicitWidth());
  EXPECT_DOUBLE_EQ(hint->y(), 26);
  EXPECT_DOUBLE_EQ(hint->width(), part->width());
  EXPECT_DOUBLE_EQ(part->width(), w_->item("detection_details_body")->width());
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(link);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->state().checkable);
  w_->accounts().set_detection_flag(false);
  w_->settle();
  EXPECT_EQ(w_->item("detection_search_further_part"), nullptr);
}

// The server form's security choosers span the form's row at 28 high, their
// segments sharing it, two of them for POP3 and three otherwise.
TEST_F(SetupViewTest, SecurityChoosersSpanTheFormRow) {
  to_password_page("ana@rows.example");
  w_->set("setup_server_form_open", true);
  w_->settle();
  QQuickItem* form = w_->item("server_settings_form");
  ASSERT_NE(form, nullptr);
  // The segments hang on the strip as items only.
  std::function<void(QQuickItem*, std::vector<QQuickItem*>&)> collect = [&](QQuickItem* i, auto& out) {
    for (QQuickItem* child : i->childItems()) {
      if (child->property("is_current").isValid()) out.push_back(child);
      collect(child, out);
    }
  };
  auto segments = [&](QQuickItem* chooser) {
    std::vector<QQuickItem*> out;
    collect(chooser, out);
    return out;
  };
  struct Case {
    int protocol;
    const char* chooser;
    std::size_t count;
  };
  const Case cases[] = {{0, "incoming_security_choice", 3}, {1, "incoming_security_choice", 2},
                        {0, "smtp_security_choice", 3},     {1, "smtp_security_choice", 3}};
  for (const auto& c : cases) {
    w_->accounts().set_setup_protocol(static_cast<app::ui::SetupProtocol>(c.protocol));
    w_->settle();
    QQuickItem* chooser = w_->item(c.chooser);
    ASSERT_NE(chooser, nullptr);
    EXPECT_DOUBLE_EQ(chooser->height(), 28) << c.chooser;
    EXPECT_DOUBLE_EQ(chooser->width(), form->width()) << c.chooser;
    const auto parts = segments(chooser);
    ASSERT_EQ(parts.size(), c.count) << c.chooser << " protocol " << c.protocol;
    for (QQuickItem* part : parts) {
      EXPECT_DOUBLE_EQ(part->width(), form->width() / static_cast<double>(c.count)) << c.chooser;
      EXPECT_DOUBLE_EQ(part->height(), 28) << c.chooser;
    }
  }
}

// The certificate notice's button is drawn as a button, not as a line of
// the notice: an outlined box on the surface, grey and deaf while a test
// runs.
TEST_F(SetupViewTest, TheCertificateButtonIsOutlinedAndWaitsForTheRunningTest) {
  to_password_page("ana@self.example");
  w_->accounts().set_certificate_fingerprint(QStringLiteral("IMAP ") + QString::fromLatin1(kFingerprint));
  w_->accounts().set_certificate_rejected(true);
  struct Case {
    bool busy;
    bool enabled;
    const char* background;
  };
  const Case cases[] = {{false, true, "#ffffff"}, {true, false, "#e2e0da"}};
  for (const auto& c : cases) {
    w_->set("setup_busy", c.busy);
    w_->settle();
    QQuickItem* button = w_->item("certificate_accept");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), c.enabled) << c.busy;
    EXPECT_DOUBLE_EQ(button->height(), 32);
    auto* fill = button->findChild<QQuickItem*>(QStringLiteral("push_button_background"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor(QString::fromLatin1(c.background))) << c.busy;
    EXPECT_DOUBLE_EQ(fill->property("border").value<QObject*>()->property("width").toDouble(), 1) << c.busy;
  }
}

// While the configuration is looked up, the progress card says so in the
// same box, in each language; no card once a result is in.
TEST_F(SetupViewTest, TheProgressCardTellsWhichSearchRunsAndGoesWithTheResult) {
  to_password_page("ana@slow.example");
  QQuickItem* card = w_->item("detection_progress_card");
  ASSERT_NE(card, nullptr);
  expect_in_languages("detection_progress_line",
                      {"Recherche de la configuration\u2026", "Looking up the configuration\u2026",
                       "Konfiguration wird gesucht\u2026"});
  w_->accounts().set_detection_phase(app::ui::DetectionPhase::WiderSearch);
  w_->settle();
  EXPECT_EQ(w_->item("detection_progress_card"), card);
  expect_in_languages("detection_progress_line",
                      {"Recherche \u00e9largie en cours (jusqu'\u00e0 30 secondes)\u2026",
                       "Wider search in progress (up to 30 seconds)\u2026",
                       "Erweiterte Suche l\u00e4uft (bis zu 30 Sekunden)\u2026"});
  w_->settle();
  QQuickItem* line = w_->item("detection_progress_line");
  EXPECT_EQ(line->mapToItem(card, QPointF(0, 0)), QPointF(12, 12));
  EXPECT_DOUBLE_EQ(line->width(), card->width() - 24);
  EXPECT_DOUBLE_EQ(card->height(), line->height() + 24);
  EXPECT_EQ(card->width(), w_->item("setup_password_field")->width());
  for (int phase : {0, 2, 3, 4, 5}) {
    w_->accounts().set_detection_phase(static_cast<app::ui::DetectionPhase>(phase));
    w_->settle();
    EXPECT_EQ(w_->item("detection_progress_card"), nullptr) << phase;
  }
}

// The "Details" link opens the details and sets the setup's flag; clearing
// the flag closes it too, and the link still works after that.
TEST_F(SetupViewTest, TheDetailsLinkAndTheSetupShareTheOpenState) {
  QAccessible::setActive(true);
  to_password_page("ana@fold.example");
  w_->accounts().set_detection_phase(app::ui::DetectionPhase::OneFound);
  w_->settle();
  auto link = [&] { return w_->item("setup_detection_details_link"); };
  auto open = [&] { return w_->item("detection_details_body") != nullptr; };
  // Assistive technology hears an opening link, checked while open.
  auto reported_open = [&] {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link());
    EXPECT_TRUE(a && a->state().checkable);
    return a && a->state().checked;
  };
  ASSERT_NE(link(), nullptr);
  EXPECT_FALSE(open());
  EXPECT_FALSE(reported_open());
  ASSERT_TRUE(press(link()));
  w_->settle();
  EXPECT_TRUE(open());
  EXPECT_TRUE(w_->accounts().get_detection_details_open());
  EXPECT_TRUE(link()->property("expanded").toBool());
  EXPECT_TRUE(reported_open());
  EXPECT_EQ(link()->property("text").toString(), QStringLiteral("Details"));
  ASSERT_TRUE(press(link()));
  w_->settle();
  EXPECT_FALSE(open());
  EXPECT_FALSE(w_->accounts().get_detection_details_open());
  ASSERT_TRUE(press(link()));
  w_->settle();
  w_->accounts().set_detection_details_open(false);
  w_->settle();
  EXPECT_FALSE(open());
  EXPECT_FALSE(link()->property("expanded").toBool());
  EXPECT_FALSE(reported_open());
  ASSERT_TRUE(press(link()));
  w_->settle();
  EXPECT_TRUE(open());
  EXPECT_TRUE(w_->accounts().get_detection_details_open());
}

// The detector's notes show a row each and as written: a note that holds
// a line break stays one row, a blank note keeps its place; small
// monospace lines 2 pixels apart.
TEST_F(SetupViewTest, EachDetectorNoteIsOneLineOfTheLog) {
  to_password_page("ana@notes.example");
  auto d = found("", "", false, false);
  const std::vector<std::string> notes = {"imap.notes.example:993: * BYE\r\nserver going away", "",
                                          "SRV _imaps._tcp.notes.example: no record"};
  d.notes = trace(notes);
  answer_detection(0, d);
  ASSERT_TRUE(w_->wait_for([&] { return w_->accounts().get_detection_phase() == app::ui::DetectionPhase::Estimated; }));
  EXPECT_EQ(log_rows(w_->accounts()), 3);
  w_->accounts().set_detection_details_open(true);
  w_->accounts().set_detection_log_open(true);
  w_->settle();
  QQuickItem* log = w_->item("detection_log");
  ASSERT_NE(log, nullptr);
  std::vector<QQuickItem*> lines;
  for (QQuickItem* line : log->childItems())
    if (line->objectName().startsWith(QStringLiteral("detection_log_line_"))) lines.push_back(line);
  ASSERT_EQ(lines.size(), notes.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]->property("text").toString(), QString::fromStdString(notes[i])) << i;
    EXPECT_DOUBLE_EQ(lines[i]->property("font_size").toDouble(), 11) << i;
    EXPECT_DOUBLE_EQ(lines[i]->width(), log->width()) << i;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(lines[i]->y(), lines[i - 1]->y() + lines[i - 1]->height() + 2) << i;
    }
  }
  EXPECT_EQ(lines[0]->property("color").value<QColor>(), QColor(QStringLiteral("#46536a")));
}

// A click beside the card closes the view on the address and password
// pages only, never while the account test runs and never from the card
// itself; closing forgets the password and keeps the address.
TEST_F(SetupViewTest, ABackdropClickClosesOnlyTheFirstTwoPages) {
  using Apply = void (*)(SetupWindow&);
  const struct {
    const char* name;
    Apply apply;
    bool on_card;
    bool closes;
    bool escape = false;  // Escape pressed instead of the click
  } cases[] = {
      {"address page", [](SetupWindow&) {}, false, true},
      {"address page, on the card", [](SetupWindow&) {}, true, false},
      {"password page", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::Password); }, false, true},
      {"password page while testing",
       [](SetupWindow& w) {
         w.accounts().set_setup_step(app::ui::SetupStep::Password);
         w.set("setup_busy", true);
       },
       false, false},
      {"browser sign-in", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn); }, false, false},
      {"Google page", [](SetupWindow& w) { w.accounts().set_oauth_state(app::ui::OauthState::GooglePage); }, false, false},
      {"organisation refusal", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::OrganisationRefused); }, false, false},
      {"address added", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::Added); }, false, false},
      // Escape is the click beside the card.
      {"address page, Escape", [](SetupWindow&) {}, false, true, true},
      {"password page, Escape", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::Password); }, false,
       true, true},
      {"password page while testing, Escape",
       [](SetupWindow& w) {
         w.accounts().set_setup_step(app::ui::SetupStep::Password);
         w.set("setup_busy", true);
       },
       false, false, true},
      {"browser sign-in, Escape", [](SetupWindow& w) { w.accounts().set_setup_step(app::ui::SetupStep::BrowserSignIn); },
       false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWindow w(1);
    w.open();
    w.set("setup_email", QStringLiteral("ana@example.org"));
    w.set("setup_password", QStringLiteral("secret"));
    c.apply(w);
    w.settle();
    QQuickItem* card = w.item("account_panel_card");
    ASSERT_NE(card, nullptr);
    QQuickWindow* win = w.window().window();
    const QPointF at = c.on_card ? card->mapToScene(QPointF(card->width() / 2, 8)) : QPointF(win->width() - 4, 4);
    if (c.escape) {
      QTest::keyClick(win, Qt::Key_Escape);
    } else {
      QTest::mouseClick(win, Qt::LeftButton, {}, at.toPoint());
    }
    w.settle();
    EXPECT_EQ(!w.get("add_account_open").toBool(), c.closes);
    if (c.escape && c.closes) {
      EXPECT_EQ(win->activeFocusItem(), w.item("main_focus_area")) << "the main view has the keyboard back";
    }
    EXPECT_EQ(w.get("setup_password").toString().isEmpty(), c.closes);
    EXPECT_EQ(w.get("setup_email").toString(), QStringLiteral("ana@example.org"));
  }
}

// The card: centred on the setup area, as tall as heading, page and buttons
// with its padding, at most the window's height less 32; a taller page
// scrolls between the heading and the buttons, which stay in the card.
TEST_F(SetupViewTest, TheCardIsCentredAndATallPageScrollsBetweenHeadingAndButtons) {
  w_->accounts().set_setup_first_address(false);
  w_->set("setup_email", QStringLiteral("ana@cabinet-martin.example"));
  w_->accounts().set_setup_step(app::ui::SetupStep::Password);
  w_->set("setup_server_form_open", true);
  const struct {
    int width, height;
    bool scrolls;
  } cases[] = {{700, 1400, false}, {700, 360, true}, {400, 300, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    w_->window().window()->resize(c.width, c.height);
    w_->settle();
    QQuickItem* card = w_->item("account_panel_card");
    QQuickItem* view = w_->item("account_setup_view");
    QQuickItem* scroll = w_->item("setup_page_scroll");
    QQuickItem* heading = w_->item("setup_heading");
    QQuickItem* actions = w_->item("setup_actions");
    ASSERT_TRUE(card && view && scroll && heading && actions);
    EXPECT_DOUBLE_EQ(card->width(), std::min(c.width - 32.0, 460.0));
    const double wanted = view->implicitHeight() + 40;
    EXPECT_DOUBLE_EQ(card->height(), std::min(c.height - 32.0, wanted));
    EXPECT_DOUBLE_EQ(card->x(), (c.width - card->width()) / 2);
    EXPECT_DOUBLE_EQ(card->y(), (c.height - card->height()) / 2);
    EXPECT_DOUBLE_EQ(view->width(), card->width() - 40);
    EXPECT_DOUBLE_EQ(scroll->y(), heading->height() + 14);
    EXPECT_DOUBLE_EQ(actions->y() + actions->height(), view->height());
    EXPECT_DOUBLE_EQ(scroll->y() + scroll->height() + 14, actions->y());
    EXPECT_EQ(scroll->property("contentHeight").toDouble() > scroll->height() + 0.5, c.scrolls);
    // The page is seen whole whether or not it scrolls: nothing of it
    // lies past the visible width, and the bar shows only when it scrolls.
    QQuickItem* bar = w_->item("setup_page_scroll_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isVisible(), c.scrolls);
    EXPECT_DOUBLE_EQ(scroll->width(), view->width());
    EXPECT_LE(scroll->property("contentWidth").toDouble(), scroll->width());
    // The bar covers no part of the page's fields (their right border
    // included) and stays inside the card.
    QQuickItem* page = w_->item("setup_page_1");
    ASSERT_NE(page, nullptr);
    const double page_right = page->mapToItem(card, QPointF(page->width(), 0)).x();
    const double bar_left = bar->mapToItem(card, QPointF(0, 0)).x();
    EXPECT_GE(bar_left, page_right + 1);
    EXPECT_LE(bar_left + bar->width(), card->width());
  }
}

// Over the window the backdrop dims it in the theme's veil and the card
// casts its shadow; the first-run wide layout puts the card on an opaque
// page with neither.
TEST(SetupFrame, BackdropAndShadowFollowTheThemeAndTheLayout) {
  const struct {
    bool dark;
    bool wide;
    const char* area;
    const char* backdrop;
  } cases[] = {{false, false, "#00000000", "#660a213d"},
               {true, false, "#00000000", "#a6000000"},
               {false, true, "#ffffffff", "#00000000"},
               {true, true, "#ff131c2e", "#00000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dark) + " " + std::to_string(c.wide));
    SetupWindow w(1, c.dark);
    w.open();
    w.accounts().set_setup_first_address(c.wide);
    w.settle();
    QQuickItem* area = w.item("account_panel_area");
    QQuickItem* backdrop = w.item("account_panel_backdrop");
    QQuickItem* shadow = w.item("account_panel_shadow");
    QQuickItem* card = w.item("account_panel_card");
    ASSERT_TRUE(area && backdrop && shadow && card);
    EXPECT_EQ(area->property("color").value<QColor>().name(QColor::HexArgb), QString::fromLatin1(c.area));
    EXPECT_EQ(backdrop->property("color").value<QColor>().name(QColor::HexArgb), QString::fromLatin1(c.backdrop));
    EXPECT_EQ(shadow->isVisible(), !c.wide);
    if (!c.wide) {
      EXPECT_DOUBLE_EQ(shadow->property("blur").toDouble(), 24);
      EXPECT_DOUBLE_EQ(shadow->y(), card->y() + 8);
      EXPECT_EQ(shadow->property("color").value<QColor>().name(QColor::HexArgb), QStringLiteral("#40000000"));
    }
  }
}

// The transfer offer of the last page is handed the width of the setup
// area, from which it chooses its wide or narrow account choice.
TEST_F(SetupViewTest, TheTransferOfferIsGivenTheSetupAreasWidth) {
  QQmlComponent stand_in(&w_->window().engine());
  stand_in.setData("import QtQuick\nItem { objectName: \"offer_stand_in\"; property real host_width: 0; implicitHeight: 20 }",
                   QUrl(QStringLiteral("qrc:/test/OfferStandIn.qml")));
  ASSERT_TRUE(stand_in.isReady()) << stand_in.errorString().toStdString();
  w_->set("transfer_enable_view", QVariant::fromValue(&stand_in));
  const struct {
    int width;
    bool first_run;
    double content_width;
  } cases[] = {{461, false, 461}, {462, false, 462}, {1190, false, 1190}, {1190, true, 1190 - 1190 * 0.44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    w_->accounts().set_setup_first_address(c.first_run);
    w_->window().window()->resize(c.width, 700);
    w_->accounts().set_setup_step(app::ui::SetupStep::Added);
    w_->settle();
    QQuickItem* offer = w_->item("offer_stand_in");
    ASSERT_NE(offer, nullptr);
    EXPECT_NEAR(offer->property("host_width").toDouble(), c.content_width, 1e-6);
  }
  w_->accounts().set_setup_step(app::ui::SetupStep::Address);
  w_->settle();
}

// "Address added" holds the transfer offer and nothing else: the offer
// starts the page and the page is as high as the offer.
TEST_F(SetupViewTest, TheAddedPageHoldsTheTransferOfferAlone) {
  QQmlComponent stand_in(&w_->window().engine());
  stand_in.setData("import QtQuick\nItem { objectName: \"offer_stand_in\"; property real host_width: 0; implicitHeight: 20 }",
                   QUrl(QStringLiteral("qrc:/test/OfferAloneStandIn.qml")));
  ASSERT_TRUE(stand_in.isReady()) << stand_in.errorString().toStdString();
  w_->set("transfer_enable_view", QVariant::fromValue(&stand_in));
  w_->accounts().set_setup_step(app::ui::SetupStep::Added);
  w_->settle();
  ASSERT_EQ(w_->page(), 5);
  QQuickItem* pages = w_->item("setup_pages");
  QQuickItem* offer = w_->item("offer_stand_in");
  ASSERT_TRUE(pages && offer);
  EXPECT_DOUBLE_EQ(offer->mapToItem(pages, QPointF(0, 0)).y(), 0);
  EXPECT_DOUBLE_EQ(pages->implicitHeight(), 20);
  w_->accounts().set_setup_step(app::ui::SetupStep::Address);
  w_->settle();
}

// A detected server on one line: a host too long for the line is cut at
// its end while the protocol keeps its 40 px and the security and the mark
// stay inside; the check is green in the theme, the "?" at half the tone.
TEST(ServerLine, ElidesTheHostAndKeepsSecurityAndMarkInside) {
  const struct {
    bool dark;
    const char* host;
    bool verified;
    bool elided;
    const char* check;
  } cases[] = {{false, "imap.example.org:993", true, false, "#16a34a"},
               {true, "imap.a-very-long-host-name-of-a-provider.example.org:993", true, true, "#4ade80"},
               {false, "imap.a-very-long-host-name-of-a-provider.example.org:993", false, true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    SetupWindow w(2, c.dark);
    QQmlComponent component(&w.window().engine());
    component.setData("import Kelvaran.Setup\nServerLine { width: 320; label: \"IMAP\"; security: \"SSL/TLS\" }",
                      QUrl(QStringLiteral("qrc:/test/ServerLine.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    auto* line = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(line, nullptr);
    line->setParentItem(w.window().window()->contentItem());
    line->setProperty("value", QString::fromLatin1(c.host));
    line->setProperty("verified", c.verified);
    w.settle();
    auto part = [&](const char* name) { return line->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    QQuickItem* label = part("server_line_label");
    QQuickItem* value = part("server_line_value");
    QQuickItem* security = part("server_line_security");
    QQuickItem* mark = part(c.verified ? "server_line_check" : "server_line_unverified");
    ASSERT_TRUE(label && value && security && mark);
    EXPECT_DOUBLE_EQ(label->width(), 40);
    EXPECT_DOUBLE_EQ(value->x(), 46);
    EXPECT_EQ(value->property("truncated").toBool(), c.elided);
    EXPECT_DOUBLE_EQ(security->x(), value->x() + value->width() + 6);
    // The mark is made in a slot of its own: its place is read in the line.
    const QPointF mark_at = mark->mapToItem(line, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(mark_at.x(), security->x() + security->width() + 6);
    EXPECT_LE(mark_at.x() + mark->width(), 320 + 1e-6);
    EXPECT_NEAR(label->opacity(), 0.7, 1e-6);
    EXPECT_NEAR(security->opacity(), 0.7, 1e-6);
    EXPECT_NEAR(value->opacity(), 1, 1e-6);
    if (c.verified) {
      EXPECT_DOUBLE_EQ(mark->width(), 12);
      EXPECT_DOUBLE_EQ(mark_at.y(), 3);
      EXPECT_EQ(mark->property("tint").value<QColor>().name(), QString::fromLatin1(c.check));
      EXPECT_EQ(line->property("summary").toString(), QStringLiteral("IMAP ") + QString::fromLatin1(c.host) + " SSL/TLS");
    } else {
      EXPECT_NEAR(mark->opacity(), 0.5, 1e-6);
      EXPECT_EQ(line->property("summary").toString(),
                QStringLiteral("IMAP ") + QString::fromLatin1(c.host) + QString::fromUtf8(" SSL/TLS, nicht geprüft"));
    }
    delete line;
  }
}

}  // namespace
// The address-added page holds the secure-transfer panel in the pages'
// column: as wide as the other pages and centred like them, told the width
// of the setup area.
TEST_F(SetupViewTest, TheAddressAddedPageHoldsThePanelInThePagesColumn) {
  QQmlComponent stub(&w_->window().engine());
  stub.setData("import QtQuick\nItem { objectName: \"stub_enable_panel\"; property real host_width: 0; "
               "implicitHeight: 56 }\n",
               QUrl(QStringLiteral("qrc:/test/StubEnablePanel.qml")));
  ASSERT_TRUE(stub.isReady()) << stub.errorString().toStdString();
  w_->window().window()->setProperty("transfer_enable_view", QVariant::fromValue(&stub));
  for (const int width : {700, 400}) {
    SCOPED_TRACE(width);
    w_->window().window()->resize(width, 600);
    w_->accounts().set_setup_step(app::ui::SetupStep::Password);
    w_->settle();
    QQuickItem* password_page = w_->item("setup_page_1");
    ASSERT_NE(password_page, nullptr);
    const double page_x = password_page->x();
    const double page_width = password_page->width();
    w_->accounts().set_setup_step(app::ui::SetupStep::Added);
    w_->settle();
    QQuickItem* panel = w_->item("stub_enable_panel");
    QQuickItem* view = w_->item("account_setup_view");
    ASSERT_TRUE(panel && view);
    const double c = std::min(width - 32.0, 460.0) - 50;
    EXPECT_DOUBLE_EQ(panel->parentItem()->x(), page_x);
    EXPECT_DOUBLE_EQ(panel->width(), page_width);
    EXPECT_DOUBLE_EQ(panel->width(), c);
    EXPECT_DOUBLE_EQ(panel->property("host_width").toDouble(), view->property("content_width").toDouble());
  }
  w_->accounts().set_setup_step(app::ui::SetupStep::Address);
  w_->settle();
  w_->window().window()->setProperty("transfer_enable_view", QVariant());
}

}  // namespace kelv::test::setup
