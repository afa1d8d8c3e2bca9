// The accounts page and the sign-in repair panel in the main window over
// accounts read from a real store: which level shows, the texts of each in
// the three languages, when "Test and save" may be pressed, the rows'
// connection states and their accessibility, and what the repair panel
// offers for each kind of account. Callbacks are recorded where the test
// is about what the view asks, not about the work behind it.

#include "accounts_fixture.h"

#include "app/shell/event_dispatcher.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/ui/row_model.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QFile>
#include <QSet>
#include <QTest>

#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "support/log_capture.h"
#include "support/ui/accessibility_dump.h"

namespace kelv::test::accounts {
namespace {

using core::records::Account;

Account stored_account(std::string id, std::string email, std::string name, core::records::IncomingProtocol protocol,
                       std::optional<std::string> provider = std::nullopt) {
  Account a;
  a.id = std::move(id);
  a.email = std::move(email);
  if (!name.empty()) a.displayName = std::move(name);
  a.imapHost = "imap.example.org";
  a.imapPort = 993;
  a.smtpHost = "smtp.example.org";
  a.smtpPort = 465;
  a.protocol = protocol;
  if (provider) {
    a.authMethod = core::records::AuthMethod::Oauth;
    a.provider = provider;
  }
  a.color = "#2563eb";
  return a;
}

class AccountsView : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<AccountsWindow>();
    for (const auto& a : {stored_account("a-ana", "ana@example.org", "Ana Lima", core::records::IncomingProtocol::Imap),
                          stored_account("b-ben", "ben@example.org", "", core::records::IncomingProtocol::Pop3),
                          stored_account("c-cho", "cho@gmail.com", "", core::records::IncomingProtocol::Imap, "google")})
      ASSERT_TRUE(core::storage::account_insert(w_->db(), a));
    w_->reload();
    ASSERT_EQ(w_->row_count(), 3);
  }
  void TearDown() override { w_.reset(); }
  QQuickItem* page() { return w_->item("accounts_view"); }
  QString prop(QQuickItem* item, const char* name) { return item ? item->property(name).toString() : QString("(none)"); }
  void open(int index, bool servers = false) {
    w_->accounts().set_editor_open(true);
    w_->accounts().set_edited_address_index(index);
    w_->accounts().set_servers_open(servers);
    w_->settle();
  }
  // Whether the keyboard is on `item` or inside it.
  bool keyboard_in(QQuickItem* item) {
    for (QQuickItem* i = w_->window().window()->activeFocusItem(); i; i = i->parentItem())
      if (i == item) return true;
    return false;
  }
  std::unique_ptr<AccountsWindow> w_;
};

TEST_F(AccountsView, LevelsAndHeadingsInEachLanguage) {
  struct Case {
    int language;
    int index;
    bool servers;
    const char* title;
    const char* subtitle;
    const char* back;
  };
  const Case cases[] = {
      {1, -1, false, "Email addresses", "3 addresses", "Close"},
      {0, -1, false, "Adresses mail", "3 adresses", "Fermer"},
      {2, -1, false, "E-Mail-Adressen", "3 Adressen", "Schließen"},
      {1, 0, false, "Ana Lima", "ana@example.org", "Email addresses"},
      {1, 1, false, "ben@example.org", "POP3", "Email addresses"},
      {2, 2, false, "cho@gmail.com", "Google", "E-Mail-Adressen"},
      {1, 0, true, "Servers", "ana@example.org", "Back to the address"},
      {0, 0, true, "Serveurs", "ana@example.org", "Retour à l'adresse"},
      // An index past the rows shows the list, even with the servers asked.
      {1, 7, true, "Email addresses", "3 addresses", "Close"},
  };
  for (const auto& c : cases) {
    w_->window().set_language(c.language);
    open(c.index, c.servers);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(prop(page(), "title"), QString::fromUtf8(c.title)) << c.language << " " << c.index;
    EXPECT_EQ(prop(page(), "subtitle"), QString::fromUtf8(c.subtitle)) << c.language << " " << c.index;
    EXPECT_EQ(prop(page(), "secondary_text"), QString::fromUtf8(c.back)) << c.language << " " << c.index;
    EXPECT_EQ(prop(page(), "primary_text").isEmpty(), !c.servers || c.index >= 3) << c.language << " " << c.index;
  }
}

TEST_F(AccountsView, BackGoesOneLevelUpAndTheBackdropCloses) {
  open(0, true);
  QMetaObject::invokeMethod(page(), "secondary_clicked");
  w_->settle();
  EXPECT_FALSE(w_->accounts().get_servers_open());
  EXPECT_NE(w_->slot("accounts_address_level"), nullptr);
  QMetaObject::invokeMethod(page(), "secondary_clicked");
  w_->settle();
  EXPECT_EQ(w_->accounts().get_edited_address_index(), -1);
  EXPECT_NE(w_->slot("accounts_list_level"), nullptr);
  w_->window().set_property("accounts_page_open", false);
  QMetaObject::invokeMethod(page(), "backdrop_clicked");
  w_->settle();
  EXPECT_FALSE(w_->accounts().get_editor_open());
  EXPECT_EQ(w_->accounts().get_edited_address_index(), -1);
  // The accounts page stays shown under the closed editor.
  EXPECT_TRUE(w_->window().property_value("accounts_page_open").toBool());
  EXPECT_EQ(page(), nullptr);
  // Opened again, the page shows no outcome of the earlier visit.
  app::ui::AccountStatus saved;
  saved.kind = 6;
  w_->accounts().set_account_test_result(saved);
  open(-1);
  EXPECT_EQ(w_->accounts().get_account_test_result().kind, 0);
  EXPECT_EQ(w_->slot("account_test_line_slot"), nullptr);
}

// Escape goes back one level at a time through the levels the page went
// through (the servers form to its address, the address to the list), the
// keyboard staying in the page and back on the control that had it on the
// level it comes back to, and closes it from the first level it showed; the
// keyboard then goes back to the search field it came from. An address
// opened straight away closes at once.
TEST_F(AccountsView, EscapeGoesBackThroughTheLevelsThePageWentThrough) {
  QQuickWindow* win = w_->window().window();
  auto* field = w_->item("list_search_field");
  ASSERT_NE(field, nullptr);
  const auto focus_in = [this](QQuickItem* item) { return keyboard_in(item); };
  auto shown = [&](const char* loader) {
    QQuickItem* item = w_->item(loader);
    return item != nullptr && item->property("active").toBool();
  };
  auto level = [&] {
    return shown("accounts_servers_level") ? 2 : shown("accounts_address_level") ? 1 : shown("accounts_list_level") ? 0 : -1;
  };
  const struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> went;  // (address index, servers) in order
    std::vector<int> after_each_escape;      // the level shown, -1 once closed
  } cases[] = {
      {"list, address, servers", {{-1, false}, {0, false}, {0, true}}, {1, 0, -1}},
      {"list, address", {{-1, false}, {0, false}}, {0, -1}},
      {"address, servers", {{0, false}, {0, true}}, {1, -1}},
      {"an address straight away", {{0, false}}, {-1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMetaObject::invokeMethod(field, "focus_input");
    ASSERT_TRUE(w_->wait_for([&] { return focus_in(field); }, 10000));
    for (const auto& [index, servers] : c.went) open(index, servers);
    for (int expected : c.after_each_escape) {
      QTest::keyClick(win, Qt::Key_Escape);
      w_->settle();
      EXPECT_EQ(level(), expected);
      if (expected >= 0) {
        EXPECT_TRUE(focus_in(w_->item("accounts_view")));
      }
    }
    EXPECT_FALSE(w_->accounts().get_editor_open());
    EXPECT_TRUE(focus_in(field));
  }
  // Each step back gives the keyboard to the control that had it on the
  // level it comes back to: the address's "Edit servers", then its row.
  QMetaObject::invokeMethod(field, "focus_input");
  ASSERT_TRUE(w_->wait_for([&] { return focus_in(field); }, 10000));
  open(-1);
  ASSERT_NE(w_->item("address_row_0"), nullptr);
  w_->item("address_row_0")->forceActiveFocus();
  open(0);
  ASSERT_NE(w_->item("servers_row_action"), nullptr);
  w_->item("servers_row_action")->forceActiveFocus();
  open(0, true);
  for (const char* back_on : {"servers_row_action", "address_row_0"}) {
    QTest::keyClick(win, Qt::Key_Escape);
    w_->settle();
    ASSERT_NE(w_->item(back_on), nullptr) << back_on;
    QQuickItem* held = win->activeFocusItem();
    EXPECT_EQ(held, w_->item(back_on)) << back_on << ", not " << (held ? held->objectName().toStdString() : "-");
  }
  QTest::keyClick(win, Qt::Key_Escape);
  w_->settle();
  EXPECT_TRUE(focus_in(field));
}

// The page and the repair panel take the keyboard from the list's search
// field as they open: a letter typed over them reaches no field behind,
// Escape closes them as a click beside the card does, and the keyboard
// then goes back to the search field it came from. A repair over the open
// page closes alone and gives the page the keyboard back.
TEST_F(AccountsView, EscapeClosesThePagesAndTheirKeysStayInThem) {
  QQuickWindow* win = w_->window().window();
  auto* field = w_->item("list_search_field");
  ASSERT_NE(field, nullptr);
  const auto focus_in = [this](QQuickItem* item) { return keyboard_in(item); };
  struct Case {
    const char* name;
    int editor_level;  // -1: no page, 0 the list, 1 an address, 2 its servers
    bool repair;
    const char* closed;        // the object that Escape removes
    const char* focus_after;   // null: the search field it came from
  };
  const Case cases[] = {
      {"the list of addresses", 0, false, "accounts_view", nullptr},
      {"an address", 1, false, "accounts_view", nullptr},
      {"an address's servers", 2, false, "accounts_view", nullptr},
      {"the repair alone", -1, true, "reauth_panel", nullptr},
      {"the repair over an address", 1, true, "reauth_panel", "accounts_view"},
  };
  for (const auto& c : cases) {
    QMetaObject::invokeMethod(field, "focus_input");
    ASSERT_TRUE(w_->wait_for([&] { return focus_in(field); }, 10000)) << c.name;
    if (c.editor_level >= 0) open(c.editor_level == 0 ? -1 : 0, c.editor_level == 2);
    if (c.repair) {
      w_->accounts().set_reauth_account_index(0);
      w_->settle();
    }
    QQuickItem* dialog = w_->item(c.closed);
    ASSERT_NE(dialog, nullptr) << c.name;
    EXPECT_TRUE(focus_in(dialog)) << c.name;
    QTest::keyClick(win, 'x');
    QTest::keyClick(win, '/');
    w_->settle();
    EXPECT_EQ(field->property("text").toString(), QString()) << c.name;
    EXPECT_EQ(w_->window().property_value("search_text").toString(), QString()) << c.name;
    QTest::keyClick(win, Qt::Key_Escape);
    w_->settle();
    EXPECT_EQ(w_->item(c.closed), nullptr) << c.name;
    if (c.focus_after) {
      ASSERT_NE(w_->item(c.focus_after), nullptr) << c.name;
      EXPECT_TRUE(focus_in(w_->item(c.focus_after))) << c.name;
      QTest::keyClick(win, Qt::Key_Escape);
      w_->settle();
      EXPECT_EQ(w_->item(c.focus_after), nullptr) << c.name;
    }
    EXPECT_FALSE(w_->accounts().get_editor_open()) << c.name;
    EXPECT_EQ(w_->accounts().get_reauth_account_index(), -1) << c.name;
    EXPECT_TRUE(focus_in(field))
        << c.name << " " << (win->activeFocusItem() ? win->activeFocusItem()->objectName().toStdString() : "-")
        << " " << (win->activeFocusItem() ? win->activeFocusItem()->metaObject()->className() : "-");
  }
}

// Tab and Shift+Tab go round the fields of the servers form and never
// leave the page for the window behind it.
TEST_F(AccountsView, TabKeepsTheKeyboardInsideThePage) {
  QQuickWindow* win = w_->window().window();
  open(0, true);
  QQuickItem* frame = page();
  ASSERT_NE(frame, nullptr);
  const auto inside = [&] {
    for (QQuickItem* i = win->activeFocusItem(); i; i = i->parentItem())
      if (i == frame) return true;
    return false;
  };
  ASSERT_TRUE(inside());
  QSet<QQuickItem*> visited;
  for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    for (int n = 0; n < 12; ++n) {
      if (key == Qt::Key_Backtab) QTest::keyClick(win, Qt::Key_Tab, Qt::ShiftModifier);
      else QTest::keyClick(win, key);
      w_->settle(10);
      ASSERT_TRUE(inside()) << (key == Qt::Key_Tab ? "Tab " : "Shift+Tab ") << n << ": "
                            << (win->activeFocusItem() ? win->activeFocusItem()->objectName().toStdString() : "-");
      visited.insert(win->activeFocusItem());
    }
  }
  // More than one field was reached: Tab moves, it is not merely swallowed.
  EXPECT_GT(visited.size(), 1);
}

// Every control a screen reader reaches in the main window has a name, in
// each language: the window over its addresses, the accounts page at each
// of its levels and the sign-in repair. A control without one is reported
// by its role and object name.
TEST_F(AccountsView, EveryControlIsNamedInEachLanguage) {
  QQuickWindow* win = w_->window().window();
  struct Screen {
    const char* name;
    std::function<void()> show;
    // A control the screen shows, named in the window's language.
    std::function<QString(int)> known;
  };
  const auto by_language = [](const char* fr, const char* en, const char* de) {
    return [=](int language) { return QString::fromUtf8(language == 1 ? en : language == 2 ? de : fr); };
  };
  const auto page_button = [&](int) { return prop(page(), "secondary_text"); };
  const Screen screens[] = {
      {"the window", [&] {}, by_language("Réglages", "Settings", "Einstellungen")},
      {"the accounts page", [&] { open(-1); }, page_button},
      {"an address", [&] { open(0); }, page_button},
      {"an address's servers", [&] { open(0, true); }, page_button},
      {"the sign-in repair", [&] { w_->accounts().set_reauth_account_index(2); },
       [&](int) { return prop(w_->item("reauth_panel"), "secondary_text"); }},
  };
  for (int language : {0, 1, 2}) {
    w_->window().set_language(language);
    for (const auto& s : screens) {
      s.show();
      w_->settle(100);
      const auto seen = ui::control_names(*win);
      EXPECT_EQ(seen.unnamed.join(" | ").toStdString(), "") << s.name << " in language " << language;
      EXPECT_TRUE(seen.named.contains(s.known(language)))
          << s.name << " in language " << language << ": " << s.known(language).toStdString() << " not among "
          << seen.named.join(" | ").toStdString();
      w_->accounts().set_reauth_account_index(-1);
      w_->accounts().set_servers_open(false);
      w_->accounts().set_editor_open(false);
      w_->settle();
    }
  }
}

TEST_F(AccountsView, TestAndSaveFollowsRealChangesOnly) {
  std::vector<QStringList> saved;
  w_->accounts().on_test_and_save_servers([&](const QString& id, const QString& ih, const QString& ip, int is,
                                              const QString& oh, const QString& op, int os, bool allow) {
    saved.push_back({id, ih, ip, QString::number(is), oh, op, QString::number(os), allow ? "1" : "0"});
  });
  open(0);
  QMetaObject::invokeMethod(w_->item("servers_row"), "action_clicked");
  w_->settle();
  ASSERT_NE(w_->slot("accounts_servers_level"), nullptr);
  auto& acc = w_->accounts();
  struct Case {
    std::function<void()> edit;
    bool changed;
    const char* what;
  };
  const Case cases[] = {
      {[&] { acc.set_editor_incoming_host("IMAP.Example.ORG"); }, false, "incoming host letter case"},
      {[&] { acc.set_editor_outgoing_host("SMTP.example.org"); }, true, "outgoing host letter case"},
      {[&] { acc.set_editor_incoming_port("0993"); }, true, "leading zero"},
      {[&] { acc.set_editor_outgoing_security(1); }, true, "outgoing security"},
      {[&] { acc.set_editor_allow_invalid_certs(true); }, true, "certificate switch"},
  };
  for (const auto& c : cases) {
    QMetaObject::invokeMethod(w_->item("servers_row"), "action_clicked");  // not shown: the form is open
    acc.set_editor_incoming_host("imap.example.org");
    acc.set_editor_incoming_port("993");
    acc.set_editor_outgoing_host("smtp.example.org");
    acc.set_editor_outgoing_port("465");
    acc.set_editor_incoming_security(0);
    acc.set_editor_outgoing_security(0);
    acc.set_editor_allow_invalid_certs(false);
    w_->settle(10);
    EXPECT_FALSE(page()->property("primary_enabled").toBool()) << c.what;
    c.edit();
    w_->settle(10);
    EXPECT_EQ(page()->property("primary_enabled").toBool(), c.changed) << c.what;
  }
  QMetaObject::invokeMethod(page(), "primary_clicked");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (QStringList{"a-ana", "imap.example.org", "993", "0", "smtp.example.org", "465", "0", "1"}));
  // A value an assistive technology sets in a field is an edit as typing
  // is: it reaches the edited servers and what "Test and save" hands over.
  acc.set_editor_allow_invalid_certs(false);
  struct Spoken {
    const char* field;
    const char* value;
    std::function<QString()> edited;
  };
  const Spoken spoken[] = {
      {"incoming_host_field", "mail.example.org", [&] { return acc.get_editor_incoming_host(); }},
      {"incoming_port_field", "143", [&] { return acc.get_editor_incoming_port(); }},
      {"outgoing_host_field", "relay.example.org", [&] { return acc.get_editor_outgoing_host(); }},
      {"outgoing_port_field", "587", [&] { return acc.get_editor_outgoing_port(); }},
  };
  for (const auto& c : spoken) {
    QQuickItem* input = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (!input && QByteArray(child->metaObject()->className()).startsWith("QQuickTextInput")) input = child;
        walk(child);
      }
    };
    walk(w_->item(c.field));
    ASSERT_NE(input, nullptr) << c.field;
    QAccessible::queryAccessibleInterface(input)->setText(QAccessible::Value, QString::fromLatin1(c.value));
    w_->settle(10);
    EXPECT_EQ(c.edited(), QString::fromLatin1(c.value)) << c.field;
  }
  EXPECT_TRUE(page()->property("primary_enabled").toBool());
  QMetaObject::invokeMethod(page(), "primary_clicked");
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1], (QStringList{"a-ana", "mail.example.org", "143", "0", "relay.example.org", "587", "0", "0"}));
  // While a test runs the button waits, with its running label.
  acc.set_server_test_running(true);
  w_->settle(10);
  EXPECT_FALSE(page()->property("primary_enabled").toBool());
  EXPECT_EQ(prop(page(), "primary_text"), QStringLiteral("Testing the connection…"));
  acc.set_server_test_running(false);
  // A refused field is named in the form's notice, in the page's language.
  w_->window().set_language(2);
  app::ui::AccountStatus s;
  s.kind = 8;
  s.message = "imap-port";
  acc.set_server_test_result(s);
  w_->settle();
  EXPECT_EQ(prop(w_->item("server_settings_notice"), "text"), QStringLiteral("Ungültiger Eingangsport (1 bis 65535)."));
  // A refusal in the account command's own words (5) reads as an error as
  // a refused field does: the rose box, never the amber warning.
  for (int kind : {5, 7, 8}) {
    s.kind = kind;
    s.message = "invalid: the incoming protocol cannot change";
    acc.set_server_test_result(s);
    w_->settle(10);
    ASSERT_NE(w_->item("server_settings_notice"), nullptr) << kind;
    EXPECT_FALSE(w_->item("server_settings_notice")->property("warning").toBool()) << kind;
  }
}

// The servers form's notice exists only while the outcome has a kind, takes
// no room without one, reads in the page's language as it changes, and is
// as wide as the form's column: min(E - 32, 520) - 50 for a page E wide.
TEST_F(AccountsView, TheServersNoticeShowsAnOutcomeOnlyInTheLanguageAndColumnWidth) {
  open(0);
  QMetaObject::invokeMethod(w_->item("servers_row"), "action_clicked");
  w_->settle();
  ASSERT_NE(w_->slot("accounts_servers_level"), nullptr);
  auto& acc = w_->accounts();
  app::ui::AccountStatus s;
  s.kind = 0;
  s.message = "imap-port";
  s.detail = "ignored";
  acc.set_server_test_result(s);
  w_->settle(10);
  EXPECT_EQ(w_->item("server_settings_notice"), nullptr);
  QQuickItem* slot = w_->item("server_settings_notice_slot");
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->isVisible());
  s.kind = 8;
  acc.set_server_test_result(s);
  struct Language {
    int number;
    const char* text;
  };
  for (const Language& l : {Language{1, "Invalid incoming port (1 to 65535)."},
                            Language{0, "Port de réception invalide (1 à 65535)."},
                            Language{2, "Ungültiger Eingangsport (1 bis 65535)."}}) {
    w_->window().set_language(l.number);
    w_->settle(10);
    ASSERT_NE(w_->item("server_settings_notice"), nullptr) << l.number;
    EXPECT_EQ(prop(w_->item("server_settings_notice"), "text"), QString::fromUtf8(l.text));
  }
  QQuickItem* view = w_->item("server_settings_notice");
  while (view && !QString::fromLatin1(view->metaObject()->className()).startsWith("AccountsView"))
    view = view->parentItem();
  ASSERT_NE(view, nullptr);
  const QSize window_size = w_->window().window()->size();
  for (const auto& [e, expected] : {std::pair{1000, 470.0}, std::pair{400, 318.0}}) {
    w_->window().window()->resize(e, 760);
    w_->settle();
    ASSERT_DOUBLE_EQ(view->width(), e);
    QQuickItem* notice = w_->item("server_settings_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_DOUBLE_EQ(notice->width(), expected) << e;
    EXPECT_DOUBLE_EQ(notice->height(), notice->implicitHeight());
  }
  w_->window().window()->resize(window_size);
  w_->window().set_language(1);
  s.kind = 0;
  acc.set_server_test_result(s);
  w_->settle(10);
  EXPECT_EQ(w_->item("server_settings_notice"), nullptr);
}

// The certificate option of the servers form: its hint under the label,
// and "More details" opening and closing the explanation under the row,
// which pushes what follows down; in every language.
TEST_F(AccountsView, TheCertificateOptionExplainsItselfOnRequest) {
  struct Case {
    int language;
    const char* hint;
    const char* toggle;
    const char* details;
  };
  const Case cases[] = {
      {1, "For a trusted server only.", "More details",
       "Unrecognised certificate, or one that doesn't match the server. Accept only for a server you trust."},
      {2, "Nur f\u00fcr einen vertrauensw\u00fcrdigen Server.", "Mehr Details",
       "Zertifikat unbekannt oder passt nicht zum Server. Nur f\u00fcr einen vertrauensw\u00fcrdigen Server akzeptieren."},
      {3, "Pour un serveur de confiance seulement.", "Plus de d\u00e9tails",
       "Certificat non reconnu ou ne correspondant pas au serveur. \u00c0 n'accepter que pour un serveur de confiance."},
  };
  // A pointer click on the round button, as the user gives it.
  const auto click_on = [&](QQuickItem* target) {
    const QPoint p = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(w_->window().window(), Qt::LeftButton, Qt::NoModifier, p);
    w_->settle();
  };
  for (const auto& c : cases) {
    w_->window().set_language(c.language);
    open(1, true);
    auto* label = w_->item("certificate_label");
    auto* toggle = w_->item("certificate_label_more_details");
    auto* details = w_->item("certificate_details");
    auto* group = w_->item("certificate_group");
    auto* card = w_->item("certificate_card");
    ASSERT_TRUE(label && toggle && details && group && card) << c.language;
    // The bordered card holds the option's one row: the label with the
    // switch, at least 52 high, and the explanation under it.
    EXPECT_TRUE(card->isAncestorOf(label) && card->isAncestorOf(details) && card->isAncestorOf(w_->item("certificate_switch")));
    EXPECT_EQ(card->height(), std::max(52.0, label->implicitHeight() + 16) + 2);
    EXPECT_EQ(prop(label, "hint"), QString::fromUtf8(c.hint));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), QString::fromUtf8(c.toggle));
    EXPECT_EQ(details->height(), 0.0) << "closed when the form opens";
    const qreal closed = group->height();
    const qreal card_closed = card->height();
    click_on(toggle);
    EXPECT_TRUE(label->property("details_open").toBool());
    EXPECT_EQ(prop(details, "text"), QString::fromUtf8(c.details));
    EXPECT_GT(details->height(), 14.0);
    EXPECT_EQ(card->height(), card_closed + details->height());
    EXPECT_EQ(group->height(), closed + details->height()) << "the card grows by the explanation";
    click_on(toggle);
    EXPECT_EQ(details->height(), 0.0);
    EXPECT_EQ(group->height(), closed);
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
}

// The servers form names each field after its server, joined by " : " in
// every language; the incoming server of a POP3 address says so.
TEST_F(AccountsView, TheServersFormNamesItsFieldsAfterTheirServer) {
  QAccessible::setActive(true);
  struct Case {
    int language;
    int index;
    const char* incoming;
    const char* outgoing;
    const char* server;
    const char* security;
  };
  const Case cases[] = {
      {1, 0, "Incoming", "Outgoing (SMTP)", "Server", "Security"},
      {1, 1, "Incoming (POP3)", "Outgoing (SMTP)", "Server", "Security"},
      {2, 1, "Eingang (POP3)", "Ausgang (SMTP)", "Server", "Sicherheit"},
      {3, 0, "R\u00e9ception", "Envoi (SMTP)", "Serveur", "S\u00e9curit\u00e9"},
  };
  // The name assistive technology reads for a field: its text input's.
  const auto field_name = [&](const char* field) {
    QQuickItem* input = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (!input && QByteArray(child->metaObject()->className()).startsWith("QQuickTextInput")) input = child;
        walk(child);
      }
    };
    if (QQuickItem* item = w_->item(field)) walk(item);
    return input ? QAccessible::queryAccessibleInterface(input)->text(QAccessible::Name) : QStringLiteral("(none)");
  };
  const auto name_of = [&](const char* item) {
    QQuickItem* at = w_->item(item);
    return at ? QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name) : QStringLiteral("(none)");
  };
  for (const auto& c : cases) {
    w_->window().set_language(c.language);
    open(c.index, true);
    ASSERT_NE(w_->slot("accounts_servers_level"), nullptr) << c.index;
    const QString in = QString::fromUtf8(c.incoming);
    const QString out = QString::fromUtf8(c.outgoing);
    const QString server = QString::fromUtf8(c.server);
    const QString security = QString::fromUtf8(c.security);
    // The colon of the language: a space before it in French only.
    const QString colon = c.language == 1 || c.language == 2 ? QStringLiteral(": ") : QStringLiteral(" : ");
    EXPECT_EQ(field_name("incoming_host_field"), in + colon + server) << c.language << " " << c.index;
    EXPECT_EQ(field_name("incoming_port_field"), in + colon + "Port") << c.language << " " << c.index;
    EXPECT_EQ(name_of("incoming_security_choice"), in + colon + security) << c.language << " " << c.index;
    EXPECT_EQ(field_name("outgoing_host_field"), out + colon + server) << c.language << " " << c.index;
    EXPECT_EQ(field_name("outgoing_port_field"), out + colon + "Port") << c.language << " " << c.index;
    EXPECT_EQ(name_of("outgoing_security_choice"), out + colon + security) << c.language << " " << c.index;
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
}

// The certificate switch flips the accepted state on a click or its
// accessibility action, and ignores both while a test and save runs; the
// security choices stay usable meanwhile.
TEST_F(AccountsView, TheCertificateSwitchWaitsForARunningSave) {
  open(0, true);
  auto& acc = w_->accounts();
  QQuickItem* sw = w_->item("certificate_switch");
  ASSERT_NE(sw, nullptr);
  const auto click_switch = [&] {
    QTest::mouseClick(w_->window().window(), Qt::LeftButton, Qt::NoModifier,
                      sw->mapToScene(QPointF(22, 14)).toPoint());
    w_->settle(10);
  };
  struct Case {
    bool saving;
    std::function<void()> act;
    bool flips;
    const char* what;
  };
  const Case cases[] = {
      {false, click_switch, true, "click"},
      {false, [&] { press(sw); }, true, "accessibility action"},
      {true, click_switch, false, "click while saving"},
      {true, [&] { press(sw); }, false, "accessibility action while saving"},
  };
  for (const auto& c : cases) {
    acc.set_server_test_running(c.saving);
    w_->settle(10);
    EXPECT_EQ(sw->opacity(), c.saving ? 0.5 : 1.0) << c.what;
    const bool before = acc.get_editor_allow_invalid_certs();
    c.act();
    EXPECT_EQ(acc.get_editor_allow_invalid_certs(), c.flips ? !before : before) << c.what;
  }
  // While saving, a security option can still be chosen.
  QQuickItem* choice = w_->item("incoming_security_choice");
  ASSERT_NE(choice, nullptr);
  acc.set_editor_incoming_security(0);
  w_->settle(10);
  QTest::mouseClick(w_->window().window(), Qt::LeftButton, Qt::NoModifier,
                    choice->mapToScene(QPointF(choice->width() - 4, 16)).toPoint());
  w_->settle(10);
  EXPECT_EQ(acc.get_editor_incoming_security(), 2);
  acc.set_server_test_running(false);
}

// A refused sign-in reaches the rows through the accounts' refresh request,
// and the page asks for it again when it opens: a row that went stale while
// the page was closed shows the account's real state once it is opened.
TEST_F(AccountsView, MarkingARefusalAndOpeningThePageRebuildTheRows) {
  int index = -1;
  for (int i = 0; i < w_->row_count(); ++i) {
    if (w_->row(i).id == QStringLiteral("c-cho")) index = i;
  }
  ASSERT_GE(index, 0);
  app::sidebar::mark_sign_in_refused(w_->window(), "c-cho", true);
  w_->settle();
  EXPECT_TRUE(w_->row(index).needs_reconnect);

  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(w_->accounts().get_accounts());
  ASSERT_NE(rows, nullptr);
  auto stale = w_->row(index);
  stale.needs_reconnect = false;
  stale.sign_in_refused = false;
  rows->set_row(index, stale);
  ASSERT_FALSE(w_->row(index).needs_reconnect);
  w_->accounts().set_editor_open(true);
  w_->settle();
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(w_->row(index).needs_reconnect);
  EXPECT_TRUE(w_->row(index).sign_in_refused);
  w_->accounts().set_editor_open(false);
  w_->settle();
  app::sidebar::mark_sign_in_refused(w_->window(), "c-cho", false);
  w_->settle();
  EXPECT_FALSE(w_->row(index).needs_reconnect);
}

// A refused sign-in marks the row until the server that refused accepts
// again: an acceptance while the other server still refuses leaves the
// mark, the last one ends it.
TEST_F(AccountsView, TheRefusalMarkEndsWhenNoServerRefusesAnyMore) {
  int index = -1;
  for (int i = 0; i < w_->row_count(); ++i) {
    if (w_->row(i).id == QStringLiteral("c-cho")) index = i;
  }
  ASSERT_GE(index, 0);
  app::shell::AppEventListener events;
  events.dispatch("mail:auth_failed", {{"accountId", "c-cho"}, {"email", "cho@example.org"}, {"side", "smtp"}});
  ASSERT_TRUE(w_->wait_for([&] { return w_->row(index).needs_reconnect; }));
  struct Step {
    const char* what;
    const char* side;
    bool still_refused;
  } const steps[] = {{"the outgoing server accepts, the incoming one refuses", "smtp", true},
                     {"the incoming server accepts too", "incoming", false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    events.dispatch("mail:auth_accepted", {{"accountId", "c-cho"},
                                           {"email", "cho@example.org"},
                                           {"side", step.side},
                                           {"refused", step.still_refused}});
    w_->settle();
    if (step.still_refused) {
      EXPECT_TRUE(w_->row(index).needs_reconnect);
    } else {
      EXPECT_TRUE(w_->wait_for([&] { return !w_->row(index).needs_reconnect; }));
    }
  }
}

// Each address row ends 10 px before its right edge with the chevron, the
// state cell (dot or reconnect badge) 12 px before it, and the texts take
// what is left up to 12 px before the state cell.
TEST_F(AccountsView, RowsEndWithTheChevronAtTheirRightPadding) {
  app::sidebar::mark_sign_in_refused(w_->window(), "c-cho", true);
  w_->accounts().set_editor_open(true);
  w_->settle();
  for (const char* name : {"address_row_0", "address_row_2"}) {
    QQuickItem* row = w_->item(name);
    ASSERT_NE(row, nullptr) << name;
    const bool badge = row->property("needs_reconnect").toBool();
    QQuickItem* chevron = nullptr;
    QQuickItem* line = nullptr;
    QQuickItem* state = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        const QString n = child->objectName();
        if (n == QLatin1String("address_row_chevron")) chevron = child;
        if (n == QLatin1String("address_row_line1")) line = child;
        if (n == QLatin1String(badge ? "reconnect_badge_slot" : "status_dot_slot")) state = child;
        walk(child);
      }
    };
    walk(row);
    ASSERT_TRUE(chevron && line && state) << name;
    const auto right_of = [&](QQuickItem* i) { return i->mapToItem(row, QPointF(i->width(), 0)).x(); };
    const auto left_of = [&](QQuickItem* i) { return i->mapToItem(row, QPointF(0, 0)).x(); };
    EXPECT_DOUBLE_EQ(right_of(chevron), row->width() - 10) << name;
    EXPECT_DOUBLE_EQ(right_of(state) + 12, left_of(chevron)) << name;
    EXPECT_DOUBLE_EQ(right_of(line) + 12, left_of(state)) << name;
  }
}

// The badge is the address's colour alone: one made without a colour shows
// nothing behind its white letters, and its corner and letters scale with it.
TEST_F(AccountsView, TheInitialsBadgeTakesItsColourAndScalesWithItsSize) {
  struct Case {
    const char* setup;
    double size;
    QColor color;
  };
  const Case cases[] = {
      {"initials: 'AL'", 34, QColor(Qt::transparent)},
      {"initials: 'AL'; color: '#2563eb'", 34, QColor(0x25, 0x63, 0xeb)},
      {"initials: 'WWW'; size: 50; color: '#2563eb'", 50, QColor(0x25, 0x63, 0xeb)},
  };
  for (const auto& k : cases) {
    QQmlComponent c(&w_->window().engine());
    c.setData(QStringLiteral("import QtQuick\nimport Kelvaran.Widgets\nInitialsBadge { %1 }").arg(QLatin1String(k.setup)).toUtf8(),
              QUrl(QStringLiteral("qrc:/test/Badge.qml")));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    std::unique_ptr<QObject> made(c.create());
    auto* badge = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->property("color").value<QColor>().rgba(), k.color.rgba()) << k.setup;
    EXPECT_DOUBLE_EQ(badge->width(), k.size) << k.setup;
    EXPECT_NEAR(badge->property("radius").toDouble(), 0.28 * k.size, 1e-9) << k.setup;
    ASSERT_EQ(badge->childItems().size(), 1);
    QQuickItem* letters = badge->childItems().first();
    EXPECT_NEAR(letters->property("font").value<QFont>().pointSizeF() * 4.0 / 3.0, 0.36 * k.size, 0.01) << k.setup;
    EXPECT_NEAR(letters->x() + letters->width() / 2, k.size / 2, 0.5) << k.setup;
    EXPECT_NEAR(letters->y() + letters->height() / 2, k.size / 2, 0.5) << k.setup;
  }
  // The accounts page gives each row's badge the address's colour.
  w_->accounts().set_editor_open(true);
  w_->settle();
  QQuickItem* row = w_->item("address_row_0");
  ASSERT_NE(row, nullptr);
  QQuickItem* badge = row->findChild<QQuickItem*>(QStringLiteral("address_badge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->property("color").value<QColor>(), QColor(0x25, 0x63, 0xeb));
}

TEST_F(AccountsView, RowsShowTheConnectionStateAndOpenThroughAccessibility) {
  w_->accounts().set_editor_open(true);
  w_->settle();
  auto* first = w_->item("address_row_0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), QStringLiteral("Open the page of ana@example.org"));
  EXPECT_EQ(prop(w_->item("address_row_line2"), "text"), QStringLiteral("ana@example.org · Password"));
  // A refused sign-in: the amber badge in place of the dot, at once.
  app::sidebar::mark_sign_in_refused(w_->window(), "b-ben", true);
  w_->settle();
  EXPECT_TRUE(w_->row(1).needs_reconnect);
  EXPECT_EQ(w_->row(1).status, 0) << "the code says how the server answered, not the sign-in";
  int badges = 0;
  for (QQuickItem* row : {w_->item("address_row_0"), w_->item("address_row_1"), w_->item("address_row_2")}) {
    ASSERT_NE(row, nullptr);
    if (row->property("needs_reconnect").toBool()) ++badges;
  }
  EXPECT_EQ(badges, 1);
  press(w_->item("address_row_1"));
  w_->settle();
  EXPECT_EQ(w_->accounts().get_edited_address_index(), 1);
  ASSERT_NE(w_->slot("reconnect_notice_slot"), nullptr);
  EXPECT_EQ(w_->slot("sign_in_card_slot"), nullptr);
  EXPECT_NE(w_->slot("pop3_options_slot"), nullptr);
  // The repair opens on that address.
  EXPECT_TRUE(click(w_->item("reconnect_sign_in_again")));
  w_->settle();
  EXPECT_EQ(w_->accounts().get_reauth_account_index(), 1);
  ASSERT_NE(w_->item("reauth_panel"), nullptr);
  EXPECT_EQ(prop(w_->item("reauth_panel"), "title"), QStringLiteral("Sign in again"));
  const QString dump = ui::accessibility_dump(*w_->window().window());
  EXPECT_TRUE(dump.contains(QStringLiteral("\"New password\""))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("\"Sign in again\""))) << dump.toStdString();
}

TEST_F(AccountsView, TheRepairPanelOffersWhatTheAccountNeeds) {
  struct Case {
    int language;
    int index;
    bool refused;
    bool password_mode;
    const char* title;
    const char* action;
    bool provider;
  };
  const Case cases[] = {
      {1, 0, false, false, "Change password", "Sign in again", false},
      {1, 0, true, false, "Sign in again", "Sign in again", false},
      {1, 1, false, false, "Sign in again", "Sign in again", false},  // POP3
      {1, 2, true, false, "Sign in again", "Sign in again with Google", true},
      {0, 2, true, false, "Se reconnecter", "Se reconnecter avec Google", true},
      {2, 2, true, false, "Erneut anmelden", "Erneut mit Google anmelden", true},
      {1, 2, true, true, "App password", "Sign in again", false},
  };
  for (const auto& c : cases) {
    w_->window().set_language(c.language);
    app::sidebar::mark_sign_in_refused(w_->window(), w_->row(c.index).id.toStdString(), c.refused);
    w_->accounts().set_reauth_account_index(c.index);
    w_->accounts().set_reauth_password_mode(c.password_mode);
    w_->settle();
    auto* panel = w_->item("reauth_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(prop(panel, "title"), QString::fromUtf8(c.title)) << c.index << " " << c.language;
    EXPECT_EQ(prop(panel, "primary_text"), QString::fromUtf8(c.action)) << c.index << " " << c.language;
    EXPECT_EQ(panel->property("provider_sign_in").toBool(), c.provider) << c.index;
    EXPECT_EQ(w_->slot("password_reentry") != nullptr, !c.provider) << c.index;
    // No password typed: only the provider sign-in may be pressed.
    EXPECT_EQ(panel->property("primary_enabled").toBool(), c.provider) << c.index;
    w_->accounts().set_reauth_account_index(-1);
    w_->settle();
  }
}

// A repair through the browser starts only for an account whose stored
// provider is exactly "google" or "microsoft": an OAuth account without a
// provider or with another one, and a password account, are left alone
// (nothing busy, nothing logged), whatever their rows show.
TEST_F(AccountsView, TheBrowserRepairNeedsOneOfTheTwoProviders) {
  const struct {
    const char* id;
    std::optional<std::string> provider;
  } oauth[] = {{"d-none", std::nullopt}, {"e-empty", ""}, {"f-caps", "Google"}, {"g-other", "yahoo"}};
  for (const auto& o : oauth) {
    auto a = stored_account(o.id, std::string(o.id) + "@example.org", "", core::records::IncomingProtocol::Imap);
    a.authMethod = core::records::AuthMethod::Oauth;
    a.provider = o.provider;
    ASSERT_TRUE(core::storage::account_insert(w_->db(), a));
  }
  w_->reload();
  ASSERT_EQ(w_->row_count(), 7);
  test::LogCapture logs("app", spdlog::level::info);
  for (const char* id : {"d-none", "e-empty", "f-caps", "g-other", "a-ana", "b-ben", "nobody"}) {
    SCOPED_TRACE(id);
    w_->accounts().invoke_reauth_with_provider(QString::fromLatin1(id));
    EXPECT_FALSE(w_->accounts().get_reauth_busy());
  }
  w_->settle();
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("reconnexion"), std::string::npos) << line;
}

TEST_F(AccountsView, GoogleRefusalOffersTheInvitationAndAnAppPassword) {
  std::vector<QString> opened;
  w_->accounts().on_open_url([&](const QString& url) { opened.push_back(url); });
  w_->accounts().set_reauth_account_index(2);
  w_->settle();
  EXPECT_EQ(prop(w_->slot("sign_in_method_explanation"), "text"),
            QStringLiteral("This account signs in with Google. Authorise Kelvaran again, using the address cho@gmail.com."));
  EXPECT_NE(w_->slot("google_renewal_note"), nullptr);
  EXPECT_EQ(w_->slot("google_refusal_notice"), nullptr);
  w_->accounts().set_reauth_google_refused(true);
  w_->settle();
  ASSERT_NE(w_->slot("google_refusal_notice"), nullptr);
  EXPECT_NE(w_->slot("app_password_switch"), nullptr);
  EXPECT_EQ(prop(w_->item("google_notice_title"), "text"), QStringLiteral("Signing in with Google didn't go through"));
  EXPECT_EQ(w_->item("google_notice_app_password"), nullptr);
  press(w_->item("google_notice_learn_more"));
  w_->settle();
  ASSERT_NE(w_->item("google_notice_app_password"), nullptr);
  EXPECT_EQ(w_->item("google_notice_learn_more"), nullptr);
  EXPECT_TRUE(w_->item("reauth_panel")->property("google_notice_expanded").toBool());
  // The panel's value folds the notice again, and opens it once more.
  for (const bool open : {false, true}) {
    w_->item("reauth_panel")->setProperty("google_notice_expanded", open);
    w_->settle();
    EXPECT_EQ(w_->item("google_notice_learn_more") == nullptr, open) << open;
    EXPECT_EQ(w_->item("google_notice_app_password") != nullptr, open) << open;
  }
  press(w_->item("google_notice_app_password"));
  press(w_->item("google_notice_invitation"));
  EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://myaccount.google.com/apppasswords"),
                                          QStringLiteral("mailto:assistance@kelvaran.app")}));
  // The app password instead: the password entry with its hint.
  press(w_->item("use_app_password"));
  w_->settle();
  EXPECT_TRUE(w_->accounts().get_reauth_password_mode());
  EXPECT_EQ(w_->slot("google_refusal_notice"), nullptr);
  EXPECT_EQ(w_->slot("app_password_switch"), nullptr);
  EXPECT_NE(w_->slot("app_password_hint"), nullptr);
  EXPECT_EQ(prop(w_->item("reauth_panel"), "title"), QStringLiteral("App password"));
}

// The provider explanation names the method and the address, in the
// window's language; only Google adds the weekly renewal note, and neither
// shows for a password account or while the repair asks for a password.
// The paragraphs are 50 narrower than the card.
TEST_F(AccountsView, TheExplanationNamesTheMethodAndOnlyGoogleAddsTheRenewal) {
  ASSERT_TRUE(core::storage::account_insert(
      w_->db(), stored_account("d-dan", "dan@outlook.com", "", core::records::IncomingProtocol::Imap, "microsoft")));
  w_->reload();
  ASSERT_EQ(w_->row_count(), 4);
  struct Case {
    int language;
    int index;
    bool password_mode;
    const char* explanation;  // null: no paragraph
    bool renewal;
  };
  const Case cases[] = {
      {1, 2, false, "This account signs in with Google. Authorise Kelvaran again, using the address cho@gmail.com.",
       true},
      {1, 3, false,
       "This account signs in with Microsoft. Authorise Kelvaran again, using the address dan@outlook.com.", false},
      {2, 3, false,
       "Dieses Konto meldet sich mit Microsoft an. Autorisieren Sie Kelvaran erneut, mit der Adresse dan@outlook.com.",
       false},
      {0, 2, false,
       "Ce compte se connecte avec Google. Autorisez de nouveau Kelvaran, avec l'adresse cho@gmail.com.", true},
      {1, 2, true, nullptr, false},
      {1, 0, false, nullptr, false},
      {1, 1, false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.language));
    w_->window().set_language(c.language);
    w_->accounts().set_reauth_password_mode(c.password_mode);
    w_->accounts().set_reauth_account_index(c.index);
    w_->settle();
    auto* explanation = w_->slot("sign_in_method_explanation");
    EXPECT_EQ(explanation != nullptr, c.explanation != nullptr);
    if (explanation && c.explanation) {
      EXPECT_EQ(prop(explanation, "text").toStdString(), c.explanation);
      EXPECT_EQ(explanation->property("color").value<QColor>().name(), QStringLiteral("#46536a"));
    }
    auto* renewal = w_->slot("google_renewal_note");
    EXPECT_EQ(renewal != nullptr, c.renewal);
    if (renewal && c.language == 1) {
      EXPECT_EQ(prop(renewal, "text"),
                QStringLiteral("During the invite-only phase, Google asks for this renewal weekly. Normal, nothing is lost."));
    }
    w_->accounts().set_reauth_account_index(-1);
    w_->accounts().set_reauth_password_mode(false);
    w_->settle();
  }
  // The language switched while the panel is open re-words at once.
  w_->window().set_language(1);
  w_->accounts().set_reauth_account_index(3);
  w_->settle();
  w_->window().set_language(2);
  w_->settle();
  EXPECT_EQ(prop(w_->slot("sign_in_method_explanation"), "text"),
            QStringLiteral("Dieses Konto meldet sich mit Microsoft an. Autorisieren Sie Kelvaran erneut, mit der Adresse "
                           "dan@outlook.com."));
  for (const auto& [width, part] : {std::pair{1100, 370.0}, std::pair{400, 318.0}}) {
    w_->window().window()->resize(width, 760);
    w_->settle();
    ASSERT_NE(w_->slot("sign_in_method_explanation"), nullptr);
    EXPECT_DOUBLE_EQ(w_->slot("sign_in_method_explanation")->width(), part) << width;
  }
  w_->window().set_language(1);
  w_->accounts().set_reauth_account_index(-1);
  w_->settle();
}

// A window too low for the repair panel's parts caps the card 16 px from the
// top and bottom edges; the parts then scroll, and the scroll bar says so.
TEST_F(AccountsView, ALowWindowScrollsTheRepairPanelWithAVisibleBar) {
  struct Case {
    int width, height;
    double card_width;
    bool scrolls;
  };
  const Case cases[] = {
      {1100, 760, 420, false},
      {400, 300, 368, true},
  };
  w_->accounts().set_reauth_account_index(2);
  w_->accounts().set_reauth_google_refused(true);
  w_->settle();
  for (const auto& c : cases) {
    w_->window().window()->resize(c.width, c.height);
    w_->settle();
    auto* card = w_->item("reauth_card");
    auto* scroll = w_->item("reauth_scroll");
    auto* bar = w_->item("reauth_scroll_bar");
    ASSERT_TRUE(card && scroll && bar);
    EXPECT_DOUBLE_EQ(card->width(), c.card_width) << c.width;
    EXPECT_DOUBLE_EQ(card->x(), (c.width - c.card_width) / 2) << c.width;
    EXPECT_GE(scroll->height(), 50) << c.height;
    EXPECT_EQ(bar->isVisible(), c.scrolls) << c.height;
    if (c.scrolls) {
      EXPECT_DOUBLE_EQ(card->height(), c.height - 32);
      EXPECT_LE(bar->x() + bar->width(), scroll->x() + scroll->width());
    }
  }
}

// The accounts page's card is at most 520 wide and centred; in a window too
// low for it the card stops 16 px from the edges and only the scroll area
// shrinks, never under 50 px either way, and the page's column stays
// centred in that scroll area when the area is the wider of the two. The
// sign-in repair opened over the page is drawn above it.
TEST_F(AccountsView, ThePagesCardFollowsTheWindowAndTheRepairLiesAboveIt) {
  struct Case {
    int width, height;
    double card_width;
  };
  const Case cases[] = {
      {1100, 900, 520},
      {552, 900, 520},
      {400, 900, 368},
      {100, 140, 68},  // column 28, scroll area 50 wide
  };
  for (const auto& c : cases) {
    w_->window().window()->resize(c.width, c.height);
    open(-1);
    auto* card = w_->item("accounts_card");
    auto* scroll = w_->item("accounts_scroll");
    ASSERT_TRUE(card && scroll);
    auto* viewport = scroll->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(viewport && !viewport->childItems().isEmpty());
    auto* column = viewport->childItems().first();
    EXPECT_DOUBLE_EQ(card->width(), c.card_width) << c.width;
    EXPECT_DOUBLE_EQ(card->x(), (c.width - c.card_width) / 2) << c.width;
    EXPECT_DOUBLE_EQ(column->width(), c.card_width - 40) << c.width;
    EXPECT_DOUBLE_EQ(scroll->width(), std::max(c.card_width - 40, 50.0)) << c.width;
    EXPECT_DOUBLE_EQ(column->x(), (scroll->width() - column->width()) / 2) << c.width;
    EXPECT_GE(scroll->height(), 50) << c.height;
    EXPECT_LE(card->height(), c.height - 32) << c.height;
    EXPECT_DOUBLE_EQ(card->y(), (c.height - card->height()) / 2) << c.height;
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
  w_->window().window()->resize(1100, 300);
  open(0);
  EXPECT_DOUBLE_EQ(w_->item("accounts_card")->height(), 300 - 32);
  EXPECT_DOUBLE_EQ(w_->item("accounts_card")->y(), 16);

  w_->accounts().set_reauth_account_index(0);
  w_->settle();
  auto* sheet = w_->item("accounts_view");
  auto* repair = w_->item("reauth_panel");
  ASSERT_TRUE(sheet && repair);
  auto* layer = w_->item("modal_layer");
  ASSERT_NE(layer, nullptr);
  const auto slot_of = [layer](QQuickItem* item) {
    while (item && item->parentItem() != layer) item = item->parentItem();
    return static_cast<int>(layer->childItems().indexOf(item));
  };
  EXPECT_GE(slot_of(sheet), 0);
  EXPECT_GT(slot_of(repair), slot_of(sheet));
}

// A sign-in repair asked for while a group is being edited comes in front
// of the group editor, and of its deletion question: a click outside the
// repair's card is the repair's (it closes the repair) and leaves the group
// open underneath, whose own backdrop takes the next click.
TEST_F(AccountsView, ARepairOpenedOverTheGroupEditorTakesTheClicksFirst) {
  auto& groups = w_->window().globals().inbox_groups();
  for (const bool question : {false, true}) {
    SCOPED_TRACE(question ? "deletion question" : "editor");
    int cancels = 0, closes = 0;
    w_->accounts().on_cancel_reauth([&] {
      ++cancels;
      w_->accounts().set_reauth_account_index(-1);
    });
    groups.on_close_editor([&] {
      ++closes;
      groups.set_group_editor_open(false);
    });
    groups.set_group_id(QStringLiteral("g1"));
    groups.set_group_delete_armed(question);
    groups.set_group_editor_open(true);
    w_->settle();
    w_->accounts().set_reauth_account_index(0);
    w_->settle();
    ASSERT_NE(w_->item("reauth_panel"), nullptr);
    const QPoint outside(6, 6);  // outside every card, on both backdrops
    QTest::mouseClick(w_->window().window(), Qt::LeftButton, Qt::NoModifier, outside);
    w_->settle();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(groups.get_group_editor_open());
    EXPECT_EQ(groups.get_group_delete_armed(), question);
    // With the repair gone the group's card answers the click.
    QTest::mouseClick(w_->window().window(), Qt::LeftButton, Qt::NoModifier, outside);
    w_->settle();
    EXPECT_EQ(cancels, 1);
    if (question) {
      // The question's backdrop goes back to the editor.
      EXPECT_FALSE(groups.get_group_delete_armed());
      EXPECT_TRUE(groups.get_group_editor_open());
      groups.invoke_close_editor();
    }
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(groups.get_group_editor_open());
    w_->settle();
  }
}

// The POP3 delay choices: the five fixed ones, plus the stored delay as a
// sixth when it is none of them, named with the singular or plural day.
TEST_F(AccountsView, APop3DelayOutsideTheChoicesIsOfferedAsASixth) {
  struct Case {
    std::uint32_t days;
    const char* sixth;  // null: five choices only
    int checked;
  };
  const Case cases[] = {{0, nullptr, 0}, {365, nullptr, 4}, {14, "After 14 days", 5}, {1, "After 1 day", 5}};
  for (const auto& c : cases) {
    auto a = stored_account("b-ben", "ben@example.org", "", core::records::IncomingProtocol::Pop3);
    a.pop3.leaveOnServer = true;
    a.pop3.deleteAfterDays = c.days;
    ASSERT_TRUE(core::storage::account_update(w_->db(), a));
    w_->reload();
    open(1);
    EXPECT_EQ(w_->item("pop3_delay_5") != nullptr, c.sixth != nullptr) << c.days;
    if (c.sixth) {
      EXPECT_EQ(prop(w_->item("pop3_delay_5"), "text"), QString::fromUtf8(c.sixth));
    }
    for (int i = 0; i <= (c.sixth ? 5 : 4); ++i) {
      auto* option = w_->item(("pop3_delay_" + std::to_string(i)).c_str());
      ASSERT_NE(option, nullptr) << i;
      EXPECT_EQ(option->property("checked").toBool(), i == c.checked) << c.days << " " << i;
    }
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
}

// Choosing a delay hands it over at once with the copy kept on the server,
// also while a save runs; the sixth option hands the stored delay again.
// The mark stays on the stored delay until the row itself changes.
TEST_F(AccountsView, AChosenPop3DelayIsHandedOverAndTheMarkWaitsForTheRow) {
  std::vector<std::tuple<QString, bool, int>> asked;
  w_->accounts().on_save_pop3_options(
      [&](const QString& id, bool leave, int days) { asked.emplace_back(id, leave, days); });
  QAccessible::setActive(true);
  auto a = stored_account("b-ben", "ben@example.org", "", core::records::IncomingProtocol::Pop3);
  a.pop3.leaveOnServer = true;
  a.pop3.deleteAfterDays = 14;
  ASSERT_TRUE(core::storage::account_update(w_->db(), a));
  w_->reload();
  open(1);
  const int sent[] = {0, 7, 30, 90, 365, 14};
  for (const bool saving : {false, true}) {
    w_->accounts().set_account_test_running(saving);
    w_->settle(10);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::to_string(i) + (saving ? " saving" : ""));
      auto* option = w_->item(("pop3_delay_" + std::to_string(i)).c_str());
      ASSERT_NE(option, nullptr);
      EXPECT_TRUE(option->isEnabled());
      asked.clear();
      press(option);
      w_->settle(10);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked.front(), std::make_tuple(QStringLiteral("b-ben"), true, sent[i]));
      for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(w_->item(("pop3_delay_" + std::to_string(j)).c_str())->property("checked").toBool(), j == 5) << j;
      }
    }
  }
  w_->accounts().set_account_test_running(false);
  w_->accounts().set_editor_open(false);
  w_->settle();
}

// The POP3 switch shows the stored option and asks for the other one with
// the stored delay; while a save runs it is faded and ignores clicks and
// assistive technology alike. It is read as a checkable check box.
TEST_F(AccountsView, ThePop3SwitchAsksForTheOtherStateAndRestsDuringASave) {
  std::vector<std::tuple<QString, bool, int>> asked;
  w_->accounts().on_save_pop3_options(
      [&](const QString& id, bool leave, int days) { asked.emplace_back(id, leave, days); });
  QAccessible::setActive(true);
  for (const bool leave : {true, false}) {
    auto a = stored_account("b-ben", "ben@example.org", "", core::records::IncomingProtocol::Pop3);
    a.pop3.leaveOnServer = leave;
    a.pop3.deleteAfterDays = 14;
    ASSERT_TRUE(core::storage::account_update(w_->db(), a));
    w_->reload();
    open(1);
    auto* sw = w_->item("pop3_leave_switch");
    ASSERT_NE(sw, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Leave a copy on the server"));
    EXPECT_TRUE(node->state().checkable);
    EXPECT_EQ(static_cast<bool>(node->state().checked), leave);
    EXPECT_EQ(w_->item("pop3_delay_0") != nullptr, leave);
    auto* track = sw->findChild<QQuickItem*>(QStringLiteral("switch_track"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->property("color").value<QColor>(), leave ? QColor(0x16, 0x68, 0xc9) : QColor(0xcc, 0xcb, 0xc6));
    asked.clear();
    press(sw);
    ASSERT_FALSE(asked.empty()) << leave;
    EXPECT_EQ(asked.front(), std::make_tuple(QStringLiteral("b-ben"), !leave, 14)) << leave;
    // The shown state waits for the stored one.
    w_->settle();
    EXPECT_EQ(static_cast<bool>(QAccessible::queryAccessibleInterface(sw)->state().checked), leave);
    w_->accounts().set_account_test_running(true);
    w_->settle(10);
    EXPECT_DOUBLE_EQ(sw->opacity(), 0.5);
    asked.clear();
    press(sw);
    EXPECT_TRUE(asked.empty()) << leave;
    w_->accounts().set_account_test_running(false);
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
}

// What the servers card holds for each kind of address: the servers summary
// for a password or POP3 address, the app-password row for Google, nothing
// at all for Microsoft; the summary opens the form, the app-password row the
// repair asking for a password.
TEST_F(AccountsView, TheServersCardFollowsTheKindOfAddress) {
  ASSERT_TRUE(core::storage::account_insert(
      w_->db(), stored_account("d-dan", "dan@outlook.com", "", core::records::IncomingProtocol::Imap, "microsoft")));
  w_->reload();
  ASSERT_EQ(w_->row_count(), 4);
  struct Case {
    int index;
    const char* row;  // null: no servers card
  };
  const Case cases[] = {{0, "servers_row"}, {1, "servers_row"}, {2, "app_password_row"}, {3, nullptr}};
  for (const auto& c : cases) {
    open(c.index);
    EXPECT_EQ(w_->slot("servers_card_slot") != nullptr, c.row != nullptr) << c.index;
    if (!c.row) continue;
    auto* row = w_->item(c.row);
    ASSERT_NE(row, nullptr) << c.index;
    EXPECT_EQ(w_->item(c.row == std::string_view("servers_row") ? "app_password_row" : "servers_row"), nullptr);
    if (c.row == std::string_view("servers_row")) {
      EXPECT_EQ(prop(row, "caption"), QStringLiteral("imap.example.org · smtp.example.org")) << c.index;
    }
  }
}

// The accessibility tree of the list level and of the repair panel, as
// assistive technology reads them, against the expected dumps.
TEST_F(AccountsView, AccessibilityTreesMatchTheExpectedDumps) {
  app::sidebar::mark_sign_in_refused(w_->window(), "c-cho", true);
  const struct {
    const char* file;
    const char* heading;
    std::function<void()> open;
  } cases[] = {
      {"accounts_list_en.a11y.txt", "StaticText \"Email addresses\"", [&] { w_->accounts().set_editor_open(true); }},
      {"repair_google_en.a11y.txt", "StaticText \"Sign in again\"", [&] {
         w_->accounts().set_reauth_account_index(2);
         w_->accounts().set_reauth_google_refused(true);
       }},
  };
  for (const auto& c : cases) {
    c.open();
    w_->settle(200);
    // Only the page's own part: from its heading on.
    QString dump = ui::accessibility_dump(*w_->window().window());
    const auto at = dump.lastIndexOf(QString::fromUtf8(c.heading));
    ASSERT_GE(at, 0) << dump.toStdString();
    dump = dump.mid(dump.lastIndexOf(QLatin1Char('\n'), at) + 1);
    const QString path = qEnvironmentVariable("KELV_TEST_DATA") + QStringLiteral("/ui/accounts/") + QString::fromLatin1(c.file);
    if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty()) {
      QFile out(dir + QLatin1Char('/') + QString::fromLatin1(c.file));
      if (out.open(QIODevice::WriteOnly)) out.write(dump.toUtf8());
    }
    QFile expected(path);
    if (!expected.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << path.toStdString();
      continue;
    }
    EXPECT_EQ(dump.toStdString(), QString::fromUtf8(expected.readAll()).toStdString()) << c.file;
    w_->accounts().set_editor_open(false);
    w_->accounts().set_reauth_account_index(-1);
    w_->settle();
  }
}

// The eye of the repair's password field shows the new password in clear
// through the shared flag, and ending the repair hides it again, so the
// next repair opens with the password masked.
TEST_F(AccountsView, TheRepairPasswordShowsInClearUntilTheRepairEnds) {
  w_->accounts().set_reauth_account_index(0);
  w_->settle();
  auto* field = w_->item("reauth_password_field");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->property("password").toBool());
  press(field->findChild<QQuickItem*>(QStringLiteral("trailing_icon_button")));
  w_->settle();
  EXPECT_TRUE(w_->accounts().get_reauth_password_shown());
  EXPECT_FALSE(field->property("password").toBool());
  EXPECT_EQ(prop(field, "trailing_icon"), QStringLiteral("eye_off"));
  QMetaObject::invokeMethod(w_->item("reauth_panel"), "secondary_clicked");
  w_->settle();
  EXPECT_EQ(w_->accounts().get_reauth_account_index(), -1);
  EXPECT_FALSE(w_->accounts().get_reauth_password_shown());
  w_->accounts().set_reauth_account_index(0);
  w_->settle();
  field = w_->item("reauth_password_field");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->property("password").toBool());
}

TEST_F(AccountsView, TheBackdropSparesAPasswordCheckUnderWay) {
  int cancels = 0;
  std::vector<std::tuple<QString, QString, bool>> retries;
  w_->accounts().on_cancel_reauth([&] {
    ++cancels;
    w_->accounts().set_reauth_account_index(-1);
  });
  w_->accounts().on_retry_sign_in([&](const QString& id, const QString& password, bool accept) {
    retries.emplace_back(id, password, accept);
  });
  w_->accounts().set_reauth_account_index(0);
  w_->settle();
  auto* field = w_->item("reauth_password_field");
  ASSERT_NE(field, nullptr);
  QMetaObject::invokeMethod(field, "accepted");  // empty: nothing sent
  EXPECT_TRUE(retries.empty());
  QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, QStringLiteral(" ")));
  QMetaObject::invokeMethod(field, "accepted");
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries[0], std::make_tuple(QStringLiteral("a-ana"), QStringLiteral(" "), false));
  w_->accounts().set_reauth_busy(true);
  w_->settle();
  QMetaObject::invokeMethod(w_->item("reauth_panel"), "backdrop_clicked");
  w_->settle();
  EXPECT_EQ(cancels, 0);
  // A certificate the server presented: shown, accepted as itself.
  w_->accounts().set_reauth_busy(false);
  w_->accounts().set_reauth_certificate_fingerprint(QStringLiteral("AB:CD"));
  w_->accounts().set_reauth_certificate_offered(true);
  w_->settle();
  ASSERT_NE(w_->slot("tls_certificate_prompt"), nullptr);
  EXPECT_TRUE(click(w_->item("tls_certificate_accept")));
  w_->settle();
  ASSERT_EQ(retries.size(), 2u);
  EXPECT_TRUE(std::get<2>(retries[1]));
  EXPECT_EQ(w_->slot("tls_certificate_prompt"), nullptr);
  // Another certificate later is asked about again.
  w_->accounts().set_reauth_certificate_fingerprint(QStringLiteral("EF:01"));
  w_->settle();
  EXPECT_NE(w_->slot("tls_certificate_prompt"), nullptr);
  QMetaObject::invokeMethod(w_->item("reauth_panel"), "secondary_clicked");
  w_->settle();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(w_->item("reauth_panel"), nullptr);
}

// A certificate problem left on the global when no repair is open (an
// attempt that ended elsewhere) is not shown by the next repair: the panel
// clears it when it opens. A review opens on the certificate it shows.
TEST_F(AccountsView, ARepairOpensWithoutALeftoverCertificateProblem) {
  const struct {
    bool review;
    bool prompt;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    w_->accounts().set_reauth_certificate_fingerprint(QStringLiteral("AB:CD"));
    w_->accounts().set_reauth_certificate_review(c.review);
    w_->accounts().set_reauth_certificate_offered(true);
    w_->accounts().set_reauth_account_index(0);
    w_->settle();
    ASSERT_NE(w_->item("reauth_panel"), nullptr) << c.review;
    EXPECT_EQ(w_->accounts().get_reauth_certificate_offered(), c.prompt) << c.review;
    EXPECT_EQ(w_->slot("tls_certificate_prompt") != nullptr, c.prompt) << c.review;
    // A retry that fails on the certificate while the panel is open is shown.
    w_->accounts().set_reauth_certificate_offered(true);
    w_->settle();
    EXPECT_NE(w_->slot("tls_certificate_prompt"), nullptr) << c.review;
    w_->accounts().set_reauth_account_index(-1);
    w_->accounts().set_reauth_certificate_review(false);
    w_->settle();
  }
}

// The help toggle of a row of the editor: closed when the row is made,
// opened by the first press and closed by the second, in every language.
TEST_F(AccountsView, MoreDetailsRevealsEachRowsExplanation) {
  struct Case {
    int language;
    int index;
    const char* toggle;
    const char* help;
    const char* starts;
  };
  const Case cases[] = {
      {1, 0, "password_row_label_more_details", "password_row_help", "The password stays on this device"},
      {2, 0, "password_row_label_more_details", "password_row_help", "Das Passwort bleibt auf diesem Ger\u00e4t"},
      {1, 2, "provider_row_label_more_details", "provider_row_help", "Sign-in tokens stay on this device"},
      {1, 1, "pop3_leave_more_details", "pop3_leave_help",
       "Messages stay on this device. Read, flag, delete and folders are not synced. Otherwise each message"},
      {0, 1, "pop3_leave_more_details", "pop3_leave_help", "Messages gard\u00e9s sur cet appareil."},
  };
  for (const auto& c : cases) {
    w_->window().set_language(c.language);
    open(c.index);
    auto* toggle = w_->item(c.toggle);
    auto* help = w_->item(c.help);
    ASSERT_NE(toggle, nullptr) << c.toggle;
    ASSERT_NE(help, nullptr) << c.help;
    EXPECT_FALSE(help->isVisible()) << c.help;
    EXPECT_EQ(help->height(), 0.0) << c.help;
    press(toggle);
    w_->settle();
    EXPECT_TRUE(help->isVisible()) << c.help;
    EXPECT_TRUE(prop(help, "text").startsWith(QString::fromUtf8(c.starts))) << prop(help, "text").toStdString();
    // The explanation is secondary text, not the muted colour of headings.
    ASSERT_FALSE(help->childItems().isEmpty());
    EXPECT_EQ(help->childItems().first()->property("color").value<QColor>(), QColor(0x46, 0x53, 0x6a)) << c.help;
    press(toggle);
    w_->settle();
    EXPECT_FALSE(help->isVisible()) << c.help;
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
}

// The editor's index can move to an address of another kind while the
// editor stays (the settings window opens its identity there): the rows of
// the other kind are made afresh, their explanations folded, and an opened
// explanation does not pass to them.
TEST_F(AccountsView, ARowOfAnotherKindStartsWithItsExplanationFolded) {
  w_->window().set_language(1);
  open(2);
  for (const char* row : {"provider_row", "app_password_row"}) {
    auto* toggle = w_->item((std::string(row) + "_label_more_details").c_str());
    ASSERT_NE(toggle, nullptr) << row;
    press(toggle);
  }
  w_->settle();
  ASSERT_TRUE(w_->item("provider_row_help")->isVisible());
  ASSERT_TRUE(w_->item("app_password_row_help")->isVisible());
  const struct {
    int index;
    const char* rows[2];
  } steps[] = {{0, {"password_row", "servers_row"}}, {2, {"provider_row", "app_password_row"}}};
  for (const auto& step : steps) {
    w_->accounts().set_edited_address_index(step.index);
    w_->settle();
    ASSERT_NE(w_->slot("accounts_address_level"), nullptr) << step.index;
    for (const char* row : step.rows) {
      ASSERT_NE(w_->item(row), nullptr) << row;
      auto* help = w_->item((std::string(row) + "_help").c_str());
      ASSERT_NE(help, nullptr) << row;
      EXPECT_FALSE(help->isVisible()) << row << " at " << step.index;
      EXPECT_EQ(help->height(), 0.0) << row << " at " << step.index;
    }
  }
}

// The POP3 option's help toggle is the round question mark after its label,
// as on the other rows of the editor: muted until the pointer is over it or
// the details are open, when it takes the text colour, in either theme; it
// stays clear of the switch beside the label.
TEST_F(AccountsView, ThePop3HelpToggleIsMutedUntilHoveredOrOpen) {
  struct Case {
    bool dark;
    QColor muted, text;
  };
  const Case cases[] = {{false, QColor(0x61, 0x69, 0x7a), QColor(0x0a, 0x1f, 0x3d)},
                        {true, QColor(0x8a, 0x93, 0xa6), QColor(0xf4, 0xf1, 0xea)}};
  // Tall enough that the toggle lies in view, under the pointer.
  w_->window().window()->resize(1100, 1600);
  for (const auto& c : cases) {
    w_->window().set_dark_theme(c.dark);
    open(1);
    auto* toggle = w_->item("pop3_leave_more_details");
    auto* sw = w_->item("pop3_leave_switch");
    ASSERT_TRUE(toggle && sw);
    EXPECT_EQ(toggle->width(), 20.0);
    EXPECT_LE(toggle->mapToScene(QPointF(toggle->width(), 0)).x() + 12, sw->mapToScene(QPointF(0, 0)).x());
    auto* icon = toggle->childItems().isEmpty() ? nullptr : toggle->childItems().first();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->property("tint").value<QColor>(), c.muted) << c.dark;
    QQuickWindow* window = w_->window().window();
    QTest::mouseMove(window, toggle->mapToScene(QPointF(10, 10)).toPoint());
    w_->settle();
    EXPECT_EQ(icon->property("tint").value<QColor>(), c.text) << c.dark << " hovered";
    QTest::mouseMove(window, QPoint(2, 2));
    w_->settle();
    EXPECT_EQ(icon->property("tint").value<QColor>(), c.muted) << c.dark << " left";
    press(toggle);
    w_->settle();
    EXPECT_EQ(icon->property("tint").value<QColor>(), c.text) << c.dark << " open";
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
  w_->window().set_dark_theme(false);
}

// Removing an address: the entry's hint and red button, then the inline
// question in its place, in each language and at each page width. While a
// test or save runs both Remove buttons are disabled and Cancel still goes
// back; Remove closes the question before it asks for the removal.
TEST_F(AccountsView, TheRemovalIsAskedInlineInEachLanguage) {
  std::vector<std::pair<QString, bool>> removals;  // id, question still open
  w_->accounts().on_remove_address([&](const QString& id) {
    removals.emplace_back(id, w_->slot("removal_confirmation_slot") != nullptr);
  });
  struct Case {
    int language;
    int width;
    const char* hint;
    const char* remove;
    const char* cancel;
    const char* question;
    double column;
  };
  const Case cases[] = {
      {1, 1000, "Nothing is deleted at your provider.", "Remove", "Cancel",
       "Remove ana@example.org from Kelvaran?\n\nMessages cached on this device are erased. Nothing is deleted at your "
       "provider: you can add the address again later.",
       470},
      {2, 1000, "Bei Ihrem Anbieter wird nichts gel\u00f6scht.", "Entfernen", "Abbrechen",
       "ana@example.org aus Kelvaran entfernen?\n\nAuf diesem Ger\u00e4t zwischengespeicherte Nachrichten werden "
       "gel\u00f6scht. Bei Ihrem Anbieter wird nichts gel\u00f6scht: Sie k\u00f6nnen die Adresse sp\u00e4ter wieder "
       "hinzuf\u00fcgen.",
       470},
      {3, 300, "Rien n'est supprim\u00e9 chez votre fournisseur.", "Retirer", "Annuler",
       "Retirer ana@example.org de Kelvaran ?\n\nLes messages en cache sur cet appareil sont effac\u00e9s. Rien n'est "
       "supprim\u00e9 chez votre fournisseur : vous pourrez rajouter l'adresse plus tard.",
       218},
  };
  for (const auto& c : cases) {
    w_->window().set_language(c.language);
    w_->window().window()->resize(c.width, 900);
    open(0);
    auto* entry = w_->slot("removal_entry_slot");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(w_->slot("removal_confirmation_slot"), nullptr);
    EXPECT_DOUBLE_EQ(entry->width(), c.column) << c.width;
    auto* button = w_->item("remove_address");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(prop(button, "text"), QString::fromUtf8(c.remove));
    EXPECT_LE(button->width(), c.column);
    bool hint_found = false;
    for (auto* child : entry->childItems()) hint_found |= prop(child, "text") == QString::fromUtf8(c.hint);
    EXPECT_TRUE(hint_found) << c.language;

    w_->accounts().set_account_test_running(true);
    w_->settle();
    EXPECT_FALSE(button->isEnabled());
    w_->accounts().set_account_test_running(false);
    w_->settle();
    ASSERT_TRUE(click(button));
    w_->settle();
    EXPECT_EQ(w_->slot("removal_entry_slot"), nullptr);
    auto* question = w_->item("removal_question");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(prop(question, "text"), QString::fromUtf8(c.question)) << c.language;
    EXPECT_DOUBLE_EQ(question->width(), c.column) << c.width;
    EXPECT_EQ(prop(w_->item("removal_cancel"), "label"), QString::fromUtf8(c.cancel));
    EXPECT_EQ(prop(w_->item("removal_confirm"), "text"), QString::fromUtf8(c.remove));

    // Busy: Remove is disabled, Cancel goes back to the entry.
    w_->accounts().set_account_test_running(true);
    w_->settle();
    EXPECT_FALSE(w_->item("removal_confirm")->isEnabled());
    ASSERT_TRUE(click(w_->item("removal_cancel")));
    w_->settle();
    EXPECT_EQ(w_->slot("removal_confirmation_slot"), nullptr);
    EXPECT_NE(w_->slot("removal_entry_slot"), nullptr);
    w_->accounts().set_account_test_running(false);
    w_->settle();

    ASSERT_TRUE(click(w_->item("remove_address")));
    w_->settle();
    ASSERT_TRUE(click(w_->item("removal_confirm")));
    w_->settle();
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
  ASSERT_EQ(removals.size(), 3u);
  for (const auto& [id, question_open] : removals) {
    EXPECT_EQ(id, QStringLiteral("a-ana"));
    EXPECT_FALSE(question_open);
  }
}

// The card of the editor's rows, made alone: each visible row is given the
// height it asks for but at least 52 px, and the whole width, whatever it
// set itself; a hidden one takes no room, and the caption and the footnote
// take room only when they have a text.
TEST_F(AccountsView, TheSectionCardGivesEachRowItsRoom) {
  struct Case {
    const char* setup;
    double box;           // the box's height
    double second_top;    // top of the second row in the box, -1: none
    bool lines;           // caption and footnote shown
    double first_height;  // the height the first row is given, -1: not checked
  };
  const Case cases[] = {
      {"", 2, -1, false, -1},
      {"Item { implicitHeight: 30 }", 54, -1, false, 52},
      {"Item { width: 120; height: 30 }", 54, -1, false, 52},
      {"Item { implicitHeight: 80 } Item { implicitHeight: 30 }", 134, 80, false, 80},
      {"Item { implicitHeight: 60; visible: false } Item { implicitHeight: 60 }", 62, 0, false, -1},
      {"title: 'Servers'; footnote: 'Stored on this device.'; Item { implicitHeight: 52 } Item { implicitHeight: 52 }",
       106, 52, true, 52},
  };
  for (const auto& k : cases) {
    QQmlComponent c(&w_->window().engine());
    c.setData(QStringLiteral("import QtQuick\nimport Kelvaran.Accounts\nSectionCard { width: 300; %1 }").arg(QLatin1String(k.setup)).toUtf8(),
              QUrl(QStringLiteral("qrc:/test/Card.qml")));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    std::unique_ptr<QObject> made(c.create());
    auto* card = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(card, nullptr);
    auto* box = card->findChild<QQuickItem*>(QStringLiteral("section_card_box"));
    auto* title = card->findChild<QQuickItem*>(QStringLiteral("section_card_title"));
    auto* footnote = card->findChild<QQuickItem*>(QStringLiteral("section_card_footnote"));
    ASSERT_TRUE(box && title && footnote) << k.setup;
    EXPECT_DOUBLE_EQ(box->height(), k.box) << k.setup;
    EXPECT_EQ(title->height() > 8, k.lines) << k.setup;
    EXPECT_EQ(footnote->height() > 8, k.lines) << k.setup;
    EXPECT_DOUBLE_EQ(box->y(), title->height()) << k.setup;
    EXPECT_DOUBLE_EQ(card->height(), title->height() + k.box + footnote->height()) << k.setup;
    const QQmlListReference rows(card, "rows");
    if (rows.count() >= 1) {
      auto* first = qobject_cast<QQuickItem*>(rows.at(0));
      if (first->isVisible()) {
        EXPECT_DOUBLE_EQ(first->width(), 300) << k.setup;
      }
      if (k.first_height >= 0) {
        EXPECT_DOUBLE_EQ(first->height(), k.first_height) << k.setup;
      }
      // Rows are cut to the box.
      EXPECT_TRUE(first->parentItem()->parentItem()->clip()) << k.setup;
    }
    if (k.second_top >= 0) {
      ASSERT_GE(rows.count(), 2) << k.setup;
      auto* second = qobject_cast<QQuickItem*>(rows.at(1));
      EXPECT_DOUBLE_EQ(second->y(), k.second_top) << k.setup;
      EXPECT_DOUBLE_EQ(second->height(), std::max(52.0, second->implicitHeight())) << k.setup;
      EXPECT_DOUBLE_EQ(second->width(), 300) << k.setup;
    }
    // A row that grows takes its new height and moves the box's edge.
    if (rows.count() >= 1 && k.first_height >= 0 && k.second_top < 0) {
      auto* first = qobject_cast<QQuickItem*>(rows.at(0));
      first->setImplicitHeight(90);
      EXPECT_DOUBLE_EQ(first->height(), 90) << k.setup;
      EXPECT_DOUBLE_EQ(box->height(), 92) << k.setup;
    }
  }
}

// The rows of the editor's cards: the outlined button 8 px from the row's
// top in both themes, announced by its own label, and the round help toggle
// after the label; the POP3 method line in the text colour, and the
// reconnect button without a fill.
TEST_F(AccountsView, TheEditorsRowsTakeTheirLook) {
  struct Case {
    bool dark;
    int index;
    const char* row;
    const char* announced;
    QColor border, fill;
  };
  const Case cases[] = {
      {false, 0, "password_row", "Change password", QColor(0xd5, 0xd2, 0xca), QColor(0xff, 0xff, 0xff)},
      {true, 0, "servers_row", "Edit servers", QColor(0x2d, 0x39, 0x4f), QColor(0x13, 0x1c, 0x2e)},
      {false, 2, "provider_row", "Sign in again", QColor(0xd5, 0xd2, 0xca), QColor(0xff, 0xff, 0xff)},
      {true, 2, "app_password_row", "Change", QColor(0x2d, 0x39, 0x4f), QColor(0x13, 0x1c, 0x2e)},
  };
  QAccessible::setActive(true);
  for (const auto& c : cases) {
    w_->window().set_dark_theme(c.dark);
    open(c.index);
    auto* row = w_->item(c.row);
    auto* action = w_->item((std::string(c.row) + "_action").c_str());
    auto* toggle = w_->item((std::string(c.row) + "_label_more_details").c_str());
    ASSERT_TRUE(row && action) << c.row;
    EXPECT_DOUBLE_EQ(action->mapToItem(row, QPointF(0, 0)).y(), 8) << c.row;
    EXPECT_DOUBLE_EQ(action->height(), 32) << c.row;
    EXPECT_DOUBLE_EQ(action->mapToItem(row, QPointF(action->width(), 0)).x(), row->width() - 16) << c.row;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(action)->text(QAccessible::Name), QString::fromUtf8(c.announced));
    // Under the button's own name, its caption is read as a text.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(action);
    QStringList captions;
    for (int i = 0; i < button->childCount(); ++i)
      if (button->child(i)->role() == QAccessible::StaticText) captions << button->child(i)->text(QAccessible::Name);
    EXPECT_EQ(captions, QStringList{prop(action, "label")}) << c.row;
    auto* outline = action->findChild<QQuickItem*>(QStringLiteral("push_button_background"));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->property("border").value<QObject*>()->property("color").value<QColor>(), c.border) << c.row;
    EXPECT_EQ(outline->property("color").value<QColor>(), c.fill) << c.row;
    // The servers summary has nothing to explain.
    EXPECT_EQ(toggle == nullptr, std::string_view(c.row) == "servers_row") << c.row;
    if (toggle) {
      EXPECT_DOUBLE_EQ(toggle->width(), 20) << c.row;
      EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name), QStringLiteral("More details"));
    }
    w_->accounts().set_editor_open(false);
    w_->settle();
  }
  w_->window().set_dark_theme(false);
  open(1);
  auto* line = w_->item("sign_in_method_line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(prop(line, "text"), QStringLiteral("POP3"));
  EXPECT_DOUBLE_EQ(line->property("font_size").toDouble(), 13.5);
  EXPECT_EQ(line->property("color").value<QColor>(), QColor(0x0a, 0x1f, 0x3d));
  app::sidebar::mark_sign_in_refused(w_->window(), "b-ben", true);
  w_->settle();
  auto* again = w_->item("reconnect_sign_in_again");
  ASSERT_NE(again, nullptr);
  auto* background = again->findChild<QQuickItem*>(QStringLiteral("push_button_background"));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0);
  // The button is read by its name, and its caption is a text of its own.
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(again);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Sign in again"));
  QStringList texts;
  for (int i = 0; i < button->childCount(); ++i)
    if (button->child(i)->role() == QAccessible::StaticText) texts << button->child(i)->text(QAccessible::Name);
  EXPECT_EQ(texts, QStringList{QStringLiteral("Sign in again")});
  // Its width follows its content and stops at the column, but never falls
  // below the width the button lays itself out at: its whole caption.
  QQuickItem* view = w_->item("accounts_view");
  ASSERT_NE(view, nullptr);
  const double natural = again->implicitWidth();
  const double least = again->property("minimum_width").toDouble();
  struct Width {
    double page;
    double expected;
  };
  ASSERT_DOUBLE_EQ(least, natural);
  for (const Width& c : {Width{1000, natural}, Width{natural + 60, natural}, Width{100, natural}}) {
    view->setWidth(c.page);
    w_->settle();
    again = w_->item("reconnect_sign_in_again");
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->width(), c.expected) << c.page;
  }
}

// The identity section: the hint previews the sender line as the name is
// typed, Save waits for a name that differs from the stored one and for
// no save under way, and Enter saves whatever the button says.
TEST_F(AccountsView, TheHintPreviewsTheSenderAndSaveWaitsForAChange) {
  std::vector<std::pair<QString, QString>> saved;
  w_->accounts().on_save_display_name([&](const QString& id, const QString& name) { saved.emplace_back(id, name); });
  struct Case {
    const char* typed;
    bool running;
    bool save_enabled;
    const char* preview_end;
  };
  const Case cases[] = {
      {"Ana Lima", false, false, "Your recipients will see: Ana Lima <ana@example.org>"},
      {"", false, true, "Your recipients will see: ana@example.org"},
      {"Support", false, true, "Your recipients will see: Support <ana@example.org>"},
      {"Support", true, false, "Your recipients will see: Support <ana@example.org>"},
  };
  w_->window().set_language(1);
  open(0);
  for (const auto& c : cases) {
    w_->accounts().set_account_test_running(c.running);
    w_->accounts().set_edited_display_name(QString::fromUtf8(c.typed));
    w_->settle(10);
    auto* hint = w_->item("identity_hint");
    auto* save = w_->item("display_name_save");
    ASSERT_TRUE(hint && save);
    EXPECT_TRUE(prop(hint, "text").startsWith(QStringLiteral("The name your recipients see: yours, a team or a brand. ")));
    EXPECT_TRUE(prop(hint, "text").endsWith(QString::fromUtf8(c.preview_end))) << prop(hint, "text").toStdString();
    EXPECT_EQ(save->isEnabled(), c.save_enabled) << c.typed << " " << c.running;
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(save);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Save"));
    EXPECT_EQ(button->text(QAccessible::Description), c.save_enabled ? QStringLiteral("true") : QStringLiteral("false"));
  }
  w_->accounts().set_account_test_running(false);
  w_->accounts().set_edited_display_name(QStringLiteral("Ana Lima"));
  w_->settle(10);
  QMetaObject::invokeMethod(w_->item("display_name_field"), "accepted");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], std::make_pair(QStringLiteral("a-ana"), QStringLiteral("Ana Lima")));
}

// The ring follows the stored colour as a colour, whatever the letter case
// of its text; a click, also on the ringed swatch, asks for the swatch's
// colour in lower case; each swatch is announced by its colour text.
TEST_F(AccountsView, TheSwatchesRingTheStoredColourAndAskForTheirOwn) {
  std::vector<std::pair<QString, QString>> asked;
  w_->accounts().on_change_address_color([&](const QString& id, const QString& c) { asked.emplace_back(id, c); });
  struct Case {
    const char* stored;
    int ringed;  // -1: none
  };
  const Case cases[] = {{"#2563eb", 0}, {"#2563EB", 0}, {"#7C3AED", 4}, {"#475569", 5}, {"#123456", -1}};
  for (const auto& c : cases) {
    auto a = core::storage::account_get(w_->db(), "a-ana");
    ASSERT_TRUE(a);
    a->color = c.stored;
    ASSERT_TRUE(core::storage::account_update(w_->db(), *a));
    w_->reload();
    open(0);
    for (int i = 0; i < 6; ++i) {
      auto* swatch = w_->item(("colour_swatch_" + std::to_string(i)).c_str());
      ASSERT_NE(swatch, nullptr);
      EXPECT_EQ(swatch->property("border").value<QObject*>()->property("width").toDouble(), i == c.ringed ? 2.0 : 0.0)
          << c.stored << " swatch " << i;
    }
  }
  // The ringed swatch asks again for the colour it already has.
  open(0);
  auto* last = w_->item("colour_swatch_5");
  QTest::mouseClick(w_->window().window(), Qt::LeftButton, Qt::NoModifier,
                    last->mapToScene(QPointF(15, 15)).toPoint());
  press(w_->item("colour_swatch_0"));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(QStringLiteral("a-ana"), QStringLiteral("#475569")));
  EXPECT_EQ(asked[1], std::make_pair(QStringLiteral("a-ana"), QStringLiteral("#2563eb")));
  QAccessible::setActive(true);
  const std::pair<int, const char*> labels[] = {{0, "Couleur #475569"}, {1, "Color #475569"}, {2, "Farbe #475569"}};
  for (const auto& [language, label] : labels) {
    w_->window().set_language(language);
    w_->settle(10);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(last)->text(QAccessible::Name), QString::fromUtf8(label));
  }
}

// The status line under the identity says the outcome in green for a saved
// name or saved servers and in red otherwise, across the editor's column,
// and is gone while there is nothing to say.
TEST_F(AccountsView, TheStatusLineColoursItsOutcome) {
  w_->window().set_language(1);
  open(0);
  struct Case {
    int kind;
    const char* message;
    const char* text;
    QColor colour;
  };
  const Case cases[] = {
      {6, "", "Servers saved.", QColor(0x05, 0x96, 0x69)},
      {1, "Ana Lima", "Your emails will be sent as \"Ana Lima\".", QColor(0x05, 0x96, 0x69)},
      {2, "", "", QColor(0xbe, 0x12, 0x3c)},
      {0, "", nullptr, QColor()},
  };
  for (const auto& c : cases) {
    app::ui::AccountStatus status;
    status.kind = c.kind;
    status.message = QString::fromUtf8(c.message);
    w_->accounts().set_account_test_result(status);
    w_->settle(10);
    auto* line = w_->slot("address_status_slot");
    if (!c.text) {
      EXPECT_EQ(line, nullptr);
      continue;
    }
    ASSERT_NE(line, nullptr) << c.kind;
    if (*c.text) {
      EXPECT_EQ(prop(line, "text"), QString::fromUtf8(c.text));
    }
    EXPECT_FALSE(prop(line, "text").isEmpty()) << c.kind;
    EXPECT_EQ(line->property("color").value<QColor>(), c.colour) << c.kind;
    EXPECT_DOUBLE_EQ(line->width(), w_->slot("accounts_address_level")->property("column_width").toDouble());
  }
}

// Opening the servers form empties both status lines, so that the editor
// does not show an earlier outcome when the form is left.
TEST_F(AccountsView, OpeningTheServersFormClearsBothStatusLines) {
  open(0);
  app::ui::AccountStatus saved;
  saved.kind = 1;
  saved.message = QStringLiteral("Ana Lima");
  w_->accounts().set_account_test_result(saved);
  w_->accounts().set_server_test_result(saved);
  w_->settle();
  ASSERT_NE(w_->slot("address_status_slot"), nullptr);
  press(w_->item("servers_row_action"));
  w_->settle();
  ASSERT_NE(w_->slot("accounts_servers_level"), nullptr);
  EXPECT_EQ(w_->accounts().get_account_test_result().kind, 0);
  EXPECT_EQ(w_->accounts().get_server_test_result().kind, 0);
  QMetaObject::invokeMethod(page(), "secondary_clicked");
  w_->settle();
  ASSERT_NE(w_->slot("accounts_address_level"), nullptr);
  EXPECT_EQ(w_->slot("address_status_slot"), nullptr);
}

// Saving the servers goes through the account command: a change it does not
// allow is refused in its own words, before any connection, and nothing is
// stored. The rows still show the account as IMAP when another writer has
// meanwhile made it a POP3 account.
// A removed address takes its inbox's unread figure out of the total as
// its removal is told, not only once the accounts have been read again.
TEST_F(AccountsView, ARemovedAddressLeavesTheUnreadTotalAtOnce) {
  auto inbox = [](std::uint32_t unread) {
    core::records::Folder f;
    f.name = "INBOX";
    f.role = core::records::FolderRole::Inbox;
    f.unread = unread;
    return std::vector<core::records::Folder>{f};
  };
  auto& list = w_->window().globals().mail_list();
  app::sidebar::apply_folder_list(w_->window(), "a-ana", inbox(7));
  app::sidebar::apply_folder_list(w_->window(), "b-ben", inbox(2));
  app::sidebar::ui_tick_700ms(w_->window());
  ASSERT_EQ(list.get_unread_total(), 9);
  int total_when_told = -1;
  QObject context;
  QObject::connect(&w_->accounts(), &app::ui::Accounts::account_test_resultChanged, &context, [&] {
    if (total_when_told >= 0 || w_->accounts().get_account_test_result().kind != 3) return;
    app::sidebar::ui_tick_700ms(w_->window());
    total_when_told = list.get_unread_total();
  });
  w_->controller().remove_address(QStringLiteral("a-ana"));
  ASSERT_TRUE(w_->wait_for([&] { return total_when_told >= 0; }));
  EXPECT_EQ(total_when_told, 2);
}

// An edit of one address stored again (its name, colour or POP3 options)
// changes that address's row and nothing else: the view the user reads,
// all inboxes or another address with its open folder, stays shown.
TEST_F(AccountsView, AnEditedAddressLeavesTheViewShown) {
  auto& window = w_->window();
  auto& list = window.globals().mail_list();
  auto index_of = [&](const char* id) {
    for (int i = 0; i < w_->row_count(); ++i)
      if (w_->row(i).id == QLatin1String(id)) return i;
    return -1;
  };
  auto row_of = [&](const char* id) { return w_->row(index_of(id)); };
  auto folders = [] {
    std::vector<core::records::Folder> out(2);
    out[0].name = "INBOX";
    out[0].role = core::records::FolderRole::Inbox;
    out[1].name = "Sent";
    out[1].role = core::records::FolderRole::Sent;
    return out;
  };
  struct View {
    const char* what;
    std::function<void()> show;
  };
  const View views[] = {
      {"all inboxes", [&] { app::sidebar::show_all_inboxes(window); }},
      {"another address's sent folder",
       [&] {
         app::sidebar::mailbox_entry_select(window, index_of("c-cho"));
         // Its folders come from the refresh the choice starts.
         app::sidebar::apply_folder_list(window, "c-cho", folders());
         app::sidebar::view_select_by_index(window, 1);
       }},
  };
  struct Edit {
    const char* what;
    std::function<void()> make;
    std::function<bool()> shown;
  };
  const Edit edits[] = {
      {"display name", [&] { w_->controller().save_display_name(QStringLiteral("a-ana"), QStringLiteral("Ana Maria")); },
       [&] { return row_of("a-ana").display_name == QStringLiteral("Ana Maria"); }},
      {"colour", [&] { w_->controller().change_address_color(QStringLiteral("a-ana"), QStringLiteral("#7c3aed")); },
       [&] { return row_of("a-ana").color == QColor(QStringLiteral("#7c3aed")); }},
      {"POP3 options", [&] { w_->controller().save_pop3_options(QStringLiteral("b-ben"), false, 30); },
       [&] { return !row_of("b-ben").pop3_leave_on_server && row_of("b-ben").pop3_delete_after_days == 30; }},
  };
  const auto fixture_a = stored_account("a-ana", "ana@example.org", "Ana Lima", core::records::IncomingProtocol::Imap);
  const auto fixture_b = stored_account("b-ben", "ben@example.org", "", core::records::IncomingProtocol::Pop3);
  for (const View& view : views) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(view.what) + ", " + edit.what);
      // The stored addresses as the fixture made them, read again.
      ASSERT_TRUE(core::storage::account_update(w_->db(), fixture_a));
      ASSERT_TRUE(core::storage::account_update(w_->db(), fixture_b));
      app::sidebar::load_navigation_async(w_->state().db);
      ASSERT_TRUE(w_->wait_for([&] {
        return row_of("a-ana").display_name == QStringLiteral("Ana Lima") &&
               row_of("a-ana").color == QColor(QStringLiteral("#2563eb")) && row_of("b-ben").pop3_leave_on_server;
      }));
      w_->settle();
      for (const char* id : {"a-ana", "b-ben", "c-cho"}) app::sidebar::apply_folder_list(window, id, folders());
      view.show();
      w_->settle();
      const bool all = list.get_group_view();
      const int account = window.property_value("selected_account_index").toInt();
      const int folder = window.property_value("selected_folder_index").toInt();
      const QString account_id = list.get_selected_account_id();
      ASSERT_EQ(all, std::string(view.what) == "all inboxes");
      if (!all) {
        ASSERT_EQ(folder, 1);
      }

      edit.make();
      ASSERT_TRUE(w_->wait_for(edit.shown));
      EXPECT_FALSE(w_->accounts().get_account_test_running());
      EXPECT_NE(w_->accounts().get_account_test_result().kind, 2);
      // A read of the accounts started by the edit would land after the
      // row changed: it is given the time to.
      w_->settle(300);
      EXPECT_EQ(list.get_group_view(), all);
      EXPECT_EQ(window.property_value("selected_account_index").toInt(), account);
      EXPECT_EQ(window.property_value("selected_folder_index").toInt(), folder);
      EXPECT_EQ(list.get_selected_account_id(), account_id);
      EXPECT_EQ(w_->row_count(), 3);
    }
  }
}

// A save of the servers that stops before anything is stored is a refusal
// with nothing saved: a password the keyring does not hold by its cause's
// sentence, a change of protocol or of a provider account's servers in the
// command's own words. The stored servers stay as they were.
TEST_F(AccountsView, ServersThatCannotBeSavedAreRefusedWithNothingSaved) {
  struct Case {
    std::uint8_t language;
    const char* id;
    bool pop3;  // the stored account receives by POP3 while its row says IMAP
    const char* message, *shown;
  };
  const Case cases[] = {
      {1, "a-ana", false, "failure:password_missing",
       "Connection refused: nothing was saved. No password is stored for this account. Enter it in the account "
       "settings."},
      {0, "a-ana", true, "invalid: le protocole de réception ne peut pas changer",
       "Connexion refusée : rien n'a été enregistré. invalid: le protocole de réception ne peut pas changer"},
      {1, "a-ana", true, "invalid: the incoming protocol cannot change",
       "Connection refused: nothing was saved. invalid: the incoming protocol cannot change"},
      {2, "a-ana", true, "invalid: das Eingangsprotokoll lässt sich nicht ändern",
       "Verbindung abgelehnt: nichts wurde gespeichert. invalid: das Eingangsprotokoll lässt sich nicht ändern"},
      {0, "c-cho", false, "invalid: les serveurs d'un compte Google ou Microsoft ne se changent pas",
       "Connexion refusée : rien n'a été enregistré. invalid: les serveurs d'un compte Google ou Microsoft ne se "
       "changent pas"},
      {1, "c-cho", false, "invalid: the servers of a Google or Microsoft account cannot be changed",
       "Connection refused: nothing was saved. invalid: the servers of a Google or Microsoft account cannot be "
       "changed"},
  };
  // The servers form of the first address is open: its notice shows the
  // outcome as the user reads it.
  open(0, true);
  const app::accounts::ServersForm form{"mail.example.net", "993", 0, "mail.example.net", "465", 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto account = core::storage::account_get(w_->db(), "a-ana");
    ASSERT_TRUE(account);
    account->protocol = c.pop3 ? core::records::IncomingProtocol::Pop3 : core::records::IncomingProtocol::Imap;
    ASSERT_TRUE(core::storage::account_update(w_->db(), *account));
    core::lang::set_ui_lang(c.language);
    w_->window().set_language(c.language);
    w_->controller().test_and_save_servers(c.id, form, false);
    ASSERT_TRUE(w_->wait_for([&] { return !w_->accounts().get_server_test_running(); }));
    const auto result = w_->accounts().get_server_test_result();
    EXPECT_EQ(result.kind, 7);
    EXPECT_EQ(result.message.toStdString(), c.message);
    w_->settle(10);
    ASSERT_NE(w_->item("server_settings_notice"), nullptr);
    EXPECT_EQ(prop(w_->item("server_settings_notice"), "text").toStdString(), c.shown);
    auto stored = core::storage::account_get(w_->db(), c.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->imapHost, "imap.example.org");
    EXPECT_EQ(stored->smtpHost, "smtp.example.org");
  }
  core::lang::set_ui_lang(0);
}

// The inbox groups part of the page, over the real group handlers: the note
// while there is no group, then one row per group in the stored order, whose
// arrows move it (the first row's up and the last row's down arrow are
// muted and do nothing) and whose pencil opens it in the group editor; the
// rows' texts, labels and colours in each language and theme, and their
// sizes in a narrow and a wide window.
class InboxGroupsPart : public AccountsView {
 protected:
  app::ui::InboxGroups& groups() { return w_->window().globals().inbox_groups(); }
  // Creates a group through the editor, as "New group" does.
  void add_group(const QString& name, std::initializer_list<int> members) {
    press(w_->item("new_group"));
    w_->settle();
    ASSERT_TRUE(groups().get_group_editor_open());
    EXPECT_EQ(groups().get_group_name(), QString());
    EXPECT_EQ(groups().get_group_id(), QString());
    for (int m : members) groups().toggle_member(m);
    groups().set_group_name(name);
    groups().invoke_save_group(name, groups().get_member_ticks());
    w_->settle();
    ASSERT_FALSE(groups().get_group_editor_open()) << name.toStdString();
  }
  QStringList names() {
    QStringList out;
    auto* rows = groups().get_group_rows();
    for (int i = 0; rows && i < rows->count(); ++i) out << rows->get(i).value<app::ui::InboxGroupRow>().name;
    return out;
  }
  QString id_of(int index) { return groups().get_group_rows()->get(index).value<app::ui::InboxGroupRow>().id; }
  QQuickItem* row(int index) { return w_->item(("inbox_group_row_" + std::to_string(index)).c_str()); }
  static QQuickItem* within(QQuickItem* at, const char* name) {
    if (!at) return nullptr;
    if (at->objectName() == QLatin1String(name)) return at;
    for (QQuickItem* child : at->childItems()) {
      if (QQuickItem* found = within(child, name)) return found;
    }
    return nullptr;
  }
  void TearDown() override {
    // The groups are stored: the next test starts without them.
    while (groups().get_group_rows() && groups().get_group_rows()->count() > 0) {
      const int before = groups().get_group_rows()->count();
      groups().invoke_delete_group(id_of(0));
      w_->settle();
      if (groups().get_group_rows()->count() == before) break;
    }
    AccountsView::TearDown();
  }
};

TEST_F(InboxGroupsPart, RowsFollowTheGroupsAndRelayTheirButtons) {
  w_->accounts().set_editor_open(true);
  w_->settle();
  QQuickItem* section = w_->item("inbox_groups_section");
  ASSERT_NE(section, nullptr);
  QQuickItem* note = w_->slot("no_groups_slot");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->property("text").toString(), QStringLiteral("No groups yet."));
  // Three 58-px address rows, each child 2 px under the one before.
  EXPECT_EQ(w_->item("add_address")->mapToItem(section, QPointF()).y(), 3 * (58 + 2));
  EXPECT_EQ(w_->item("new_group")->mapToItem(section, QPointF()).y(),
            note->mapToItem(section, QPointF()).y() + note->height() + 2);

  add_group(QStringLiteral("Work"), {0});
  add_group(QStringLiteral("Home"), {1});
  add_group(QStringLiteral("Club"), {0, 2});
  EXPECT_EQ(w_->slot("no_groups_slot"), nullptr);
  ASSERT_EQ(names(), (QStringList{"Work", "Home", "Club"}));
  ASSERT_NE(row(2), nullptr);
  EXPECT_EQ(row(2)->height(), 56);
  EXPECT_EQ(w_->item("new_group")->mapToItem(section, QPointF()).y(),
            row(2)->mapToItem(section, QPointF()).y() + 56 + 2);

  // The muted ends do nothing, by click or by assistive technology.
  press(within(row(0), "group_up"));
  EXPECT_TRUE(click(within(row(2), "group_down")));
  w_->settle();
  EXPECT_EQ(names(), (QStringList{"Work", "Home", "Club"}));
  press(within(row(1), "group_up"));
  w_->settle();
  EXPECT_EQ(names(), (QStringList{"Home", "Work", "Club"}));
  press(within(row(0), "group_down"));
  w_->settle();
  EXPECT_EQ(names(), (QStringList{"Work", "Home", "Club"}));
  // The arrows follow the new positions.
  EXPECT_TRUE(click(within(row(1), "group_down")));
  w_->settle();
  EXPECT_EQ(names(), (QStringList{"Work", "Club", "Home"}));
  EXPECT_EQ(within(row(2), "group_down")->property("icon_color").value<QColor>(), QColor("#61697a"));
  EXPECT_EQ(within(row(1), "group_down")->property("icon_color").value<QColor>(), QColor("#0a1f3d"));

  // The pencil opens the group as it is stored.
  press(within(row(1), "group_edit"));
  w_->settle();
  ASSERT_TRUE(groups().get_group_editor_open());
  EXPECT_EQ(groups().get_group_id(), id_of(1));
  EXPECT_EQ(groups().get_group_name(), QStringLiteral("Club"));
  std::vector<bool> ticks;
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::MemberTick>*>(groups().get_member_ticks());
  ASSERT_NE(model, nullptr);
  for (const auto& t : model->rows()) ticks.push_back(t.checked);
  EXPECT_EQ(ticks, (std::vector<bool>{true, false, true}));
  groups().invoke_close_editor();
  w_->settle();

  // Removing the last group brings the note back.
  for (int i = 0; i < 3; ++i) groups().invoke_delete_group(id_of(0));
  w_->settle();
  EXPECT_EQ(row(0), nullptr);
  EXPECT_NE(w_->slot("no_groups_slot"), nullptr);
}

TEST_F(InboxGroupsPart, TextsLabelsAndColoursInEachLanguageAndTheme) {
  w_->accounts().set_editor_open(true);
  w_->settle();
  add_group(QStringLiteral("Travail"), {0});
  add_group(QStringLiteral("Club"), {0, 2});
  struct Case {
    double language;
    bool dark;
    const char* heading;
    const char* hint;
    const char* add;
    const char* up;
    const char* down;
    const char* edit;
    const char* one;
    const char* two;
    const char* name_colour;
    const char* count_colour;
    const char* muted_colour;
  };
  const Case cases[] = {
      {0, false, "Groupes de boîtes", "Plusieurs adresses réunies dans une seule boîte.", "Ajouter une adresse",
       "Monter le groupe Travail", "Descendre le groupe Travail", "Modifier le groupe Travail", "1 adresse",
       "2 adresses", "#0a1f3d", "#46536a", "#61697a"},
      {1, true, "Inbox groups", "Several addresses combined in one inbox.", "Add an address", "Move group Travail up",
       "Move group Travail down", "Edit group Travail", "1 address", "2 addresses", "#f4f1ea", "#b7becd", "#8a93a6"},
      {2, false, "Postfachgruppen", "Mehrere Adressen in einem Posteingang.", "Adresse hinzufügen",
       "Gruppe Travail nach oben", "Gruppe Travail nach unten", "Gruppe Travail bearbeiten", "1 Adresse", "2 Adressen",
       "#0a1f3d", "#46536a", "#61697a"},
      // Any other number is French.
      {3, false, "Groupes de boîtes", "Plusieurs adresses réunies dans une seule boîte.", "Ajouter une adresse",
       "Monter le groupe Travail", "Descendre le groupe Travail", "Modifier le groupe Travail", "1 adresse",
       "2 adresses", "#0a1f3d", "#46536a", "#61697a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    w_->window().set_language(c.language);
    w_->window().set_dark_theme(c.dark);
    w_->settle();
    const QString dump = ui::accessibility_dump(*w_->window().window());
    const QString part = dump.mid(dump.indexOf(QString::fromUtf8(c.add)));
    const auto has = [&](const QString& line) { return part.contains(line + QLatin1Char('\n')); };
    EXPECT_TRUE(has(QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.heading)))) << part.toStdString();
    EXPECT_TRUE(has(QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.hint))));
    for (const char* label : {c.up, c.down, c.edit})
      EXPECT_TRUE(has(QStringLiteral("Button \"%1\"").arg(QString::fromUtf8(label)))) << label;
    EXPECT_EQ(within(row(0), "group_count_text")->property("text").toString(), QString::fromUtf8(c.one));
    EXPECT_EQ(within(row(1), "group_count_text")->property("text").toString(), QString::fromUtf8(c.two));
    EXPECT_EQ(within(row(0), "group_name_text")->property("color").value<QColor>(), QColor(c.name_colour));
    EXPECT_EQ(within(row(0), "group_count_text")->property("color").value<QColor>(), QColor(c.count_colour));
    EXPECT_EQ(within(row(0), "group_up")->property("icon_color").value<QColor>(), QColor(c.muted_colour));
    EXPECT_EQ(within(row(1), "group_down")->property("icon_color").value<QColor>(), QColor(c.muted_colour));
    EXPECT_EQ(within(row(0), "group_down")->property("icon_color").value<QColor>(), QColor(c.name_colour));
  }
  w_->window().set_language(1);
  w_->window().set_dark_theme(false);
}

TEST_F(InboxGroupsPart, TheColumnAndItsRowsFollowThePageWidth) {
  w_->accounts().set_editor_open(true);
  w_->settle();
  add_group(QStringLiteral("Association des parents d'élèves"), {0});
  QQuickWindow* window = w_->window().window();
  const QSize before = window->size();
  struct Case {
    int page_width;
    int column;
    bool name_cut;
  };
  for (const Case& c : {Case{400, 318, true}, Case{1000, 470, false}}) {
    SCOPED_TRACE(c.page_width);
    window->resize(c.page_width, before.height());
    w_->settle(150);
    QQuickItem* section = w_->item("inbox_groups_section");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->width(), c.column);
    EXPECT_EQ(row(0)->width(), c.column);
    EXPECT_LE(w_->item("add_address")->width(), c.column);
    EXPECT_LE(w_->item("new_group")->width(), c.column);
    // Three 36-px buttons 4 px apart, 4 px from the right edge, 10 from the top.
    for (const auto& [name, from_right] : {std::pair{"group_up", 120}, std::pair{"group_down", 80},
                                           std::pair{"group_edit", 40}}) {
      QQuickItem* button = within(row(0), name);
      EXPECT_EQ(button->width(), 36) << name;
      EXPECT_EQ(button->height(), 36) << name;
      const QPointF at = button->mapToItem(row(0), QPointF());
      EXPECT_EQ(at.x(), c.column - from_right) << name;
      EXPECT_EQ(at.y(), 10) << name;
    }
    QQuickItem* name = within(row(0), "group_name_text");
    EXPECT_EQ(name->width(), c.column - 132);
    EXPECT_EQ(name->property("truncated").toBool(), c.name_cut);
  }
  window->resize(before);
  w_->settle();
}

}  // namespace
}  // namespace kelv::test::accounts
