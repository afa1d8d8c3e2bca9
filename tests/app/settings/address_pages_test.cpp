// The settings window's e-mail address pages on the real core: the address
// list and its hand-overs to the main window, the identity card, the
// signatures (created, edited, made default, deleted after the in-place
// question) in the store, the S/MIME import of a PKCS#12 file made by
// openssl with its password error and its fingerprint, and the
// accessibility of the page.

#include "address_fixture.h"

#include "core/storage/features/signatures.h"
#include "core/lang/ui_lang.h"
#include "core/commands/shell_files.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"
#include "core/storage/db/accounts.h"
#include "core/commands/secure/smime_identities.h"
#include "base/text/base64.h"
#include "shim/runtime.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QColor>
#include <QTest>

#include <algorithm>
#include <fstream>

#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/ui/accessibility_dump.h"

namespace kelv::test::settings {
namespace {

using core::records::Account;
using core::records::IncomingProtocol;

Account account(const std::string& id, const std::string& email, std::optional<std::string> name = std::nullopt,
                IncomingProtocol protocol = IncomingProtocol::Imap) {
  Account a;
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

QString text_of(QQuickItem* item, const char* property = "text") {
  return item ? item->property(property).toString() : QStringLiteral("<none>");
}

// The SettingRow's title and description as shown.
QString row_title(QQuickItem* row) { return text_of(row, "title"); }
QString row_description(QQuickItem* row) { return text_of(row, "description"); }

std::vector<core::records::Signature> stored(AddressWindow& w, const std::string& account_id) {
  auto listed = core::storage::signatures_list(w.db(), account_id);
  EXPECT_TRUE(listed) << listed.error().text();
  return listed ? *listed : std::vector<core::records::Signature>{};
}

// Types into the signature editor's name field, which the user clicks
// first: the editor leaves the keyboard where it was when it opens.
void type_signature_name(AddressWindow& w, const QString& text) {
  QQuickItem* field = w.f().item("signature_name_field");
  ASSERT_NE(field, nullptr);
  QQuickItem* input = AddressWindow::within(field, "text_field_input");
  ASSERT_NE(input, nullptr);
  input->forceActiveFocus();
  type_text(w.f().window(), text);
}

int signature_rows(AddressWindow& w) {
  auto* m = w.state().get_signatures();
  return m ? m->count() : -1;
}

class AddressPages : public ::testing::Test {
 protected:
  void SetUp() override { core::lang::set_ui_lang(1); }
  void TearDown() override { core::lang::set_ui_lang(0); }
};

TEST_F(AddressPages, TheListCountsTheAddressesInEachLanguage) {
  struct Case {
    int language;
    int count;
    const char* caption;
  } const cases[] = {
      {1, 0, "0 addresses"}, {2, 0, "0 Adressen"}, {0, 0, "0 adresse"},   {1, 1, "1 address"},
      {2, 1, "1 Adresse"},   {0, 1, "1 adresse"},  {1, 2, "2 addresses"}, {0, 2, "2 adresses"},
  };
  AddressWindow w;
  w.open_list();
  for (const auto& c : cases) {
    std::vector<Account> accounts;
    for (int i = 0; i < c.count; ++i) accounts.push_back(account("acc-" + std::to_string(i), "a" + std::to_string(i) + "@example.test"));
    w.show_accounts(accounts);
    w.f().main().set_language(c.language);
    w.f().settle();
    EXPECT_EQ(text_of(w.f().item("address_count_caption"), "title"), QString::fromUtf8(c.caption));
    EXPECT_EQ(w.f().item("address_card")->height(), 60 * c.count + 2);
    (void)core::storage::account_delete(w.db(), "acc-0");
    (void)core::storage::account_delete(w.db(), "acc-1");
  }
}

// Every control a screen reader reaches on the addresses page, on its list
// and on an address's own page, has a name in each language; a control
// without one is reported by its role, its object's name and the items
// around it. The rows' addresses are among the names, so the page's own
// controls are walked.
TEST_F(AddressPages, EveryControlIsNamedInEachLanguage) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test", "Ana Lima"), account("acc-2", "bob@example.test")});
  w.open_list();
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    w.f().main().set_language(language);
    w.f().settle();
    const auto list = test::ui::control_names(w.f().window());
    EXPECT_EQ(list.unnamed.join(" | ").toStdString(), "") << "the list";
    EXPECT_TRUE(std::any_of(list.named.begin(), list.named.end(),
                            [](const QString& n) { return n.contains(QStringLiteral("bob@example.test")); }))
        << list.named.join(" | ").toStdString();
  }
  press(w.f().item("address_row_1"));
  ASSERT_TRUE(w.settle_loads());
  ASSERT_NE(w.f().item("address_settings_page"), nullptr);
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    w.f().main().set_language(language);
    w.f().settle();
    const auto page = test::ui::control_names(w.f().window());
    EXPECT_EQ(page.unnamed.join(" | ").toStdString(), "") << "the address's page";
    EXPECT_GT(page.named.size(), 14) << page.named.join(" | ").toStdString();
  }
}

TEST_F(AddressPages, ARowOpensItsPageAndNavigationBringsTheListBack) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test", "Ana Lima"), account("acc-2", "bob@example.test")});
  w.open_list();
  QQuickItem* second = w.f().item("address_row_1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(text_of(second, "title"), QStringLiteral("bob@example.test"));
  EXPECT_EQ(text_of(second, "description"), QStringLiteral("Password"));
  // The index is set before the page is asked to open, so the handler
  // already finds it.
  int seen_index = -2;
  QObject::connect(&w.state(), &app::ui::SettingsState::open_address_indexChanged, &w.state(),
                   [&] { seen_index = w.state().get_open_address_index(); });
  // A click and the accessible press reach the same handler.
  QTest::mouseClick(&w.f().window(), Qt::LeftButton, {}, second->mapToScene(QPointF(40, 30)).toPoint());
  ASSERT_TRUE(w.settle_loads());
  EXPECT_EQ(w.state().get_open_address_index(), 1);
  EXPECT_EQ(seen_index, 1);
  ASSERT_NE(w.f().item("address_settings_page"), nullptr);
  EXPECT_EQ(w.f().item("address_list_page"), nullptr);
  EXPECT_EQ(row_title(w.f().item("identity_row")), QStringLiteral("bob@example.test"));

  press(w.f().item("address_back_button"));
  w.f().settle();
  EXPECT_EQ(w.state().get_open_address_index(), -1);
  ASSERT_NE(w.f().item("address_list_page"), nullptr);
  // The accessible press of a row is its click.
  press(w.f().item("address_row_0"));
  ASSERT_TRUE(w.settle_loads());
  EXPECT_EQ(w.state().get_open_address_index(), 0);
  EXPECT_EQ(row_title(w.f().item("identity_row")), QStringLiteral("Ana Lima"));

  // The shown address removed in the main window: the list comes back.
  w.show_accounts({});
  EXPECT_EQ(w.f().item("address_settings_page"), nullptr);
  EXPECT_NE(w.f().item("address_list_page"), nullptr);
}

// Each row shows its account's connection: the amber badge while it must
// be signed in again (whatever the status), else a 10 px dot whose colour
// and accessible name follow the status; the first row has no divider.
TEST_F(AddressPages, ARowShowsTheConnectionOfItsAccount) {
  struct Case {
    bool reconnect;
    int status;
    const char* dot;  // nullptr: the badge instead
    const char* label;
  } const cases[] = {
      {false, 0, "#059669", "Connected"},          {false, 1, "#f59e0b", "Connection refused"},
      {false, 2, "#94a3b8", "Server unreachable"}, {false, 3, "#059669", "Connected"},
      {false, -1, "#059669", "Connected"},         {true, 1, nullptr, "Needs reconnecting"},
      {true, 0, nullptr, "Needs reconnecting"},
  };
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test"), account("acc-2", "bob@example.test")});
  w.open_list();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(w.f().main().globals().accounts().get_accounts());
  ASSERT_NE(model, nullptr);
  for (const Case& c : cases) {
    std::vector<app::ui::AccountRow> rows = model->rows();
    rows[1].needs_reconnect = c.reconnect;
    rows[1].status = c.status;
    model->set_rows(rows);
    w.f().settle();
    QQuickItem* row = w.f().item("address_row_1");
    ASSERT_NE(row, nullptr);
    QQuickItem* dot = AddressWindow::within(row, "address_status_dot");
    QQuickItem* badge = AddressWindow::within(row, "address_reconnect_badge");
    const std::string what = std::to_string(c.status) + (c.reconnect ? " reconnect" : "");
    if (c.dot) {
      ASSERT_NE(dot, nullptr) << what;
      EXPECT_EQ(badge, nullptr) << what;
      EXPECT_EQ(dot->property("color").value<QColor>(), QColor(QString::fromLatin1(c.dot))) << what;
      EXPECT_EQ(dot->width(), 10);
    } else {
      EXPECT_EQ(dot, nullptr) << what;
      ASSERT_NE(badge, nullptr) << what;
    }
    const QString dump = ui::accessibility_dump(w.f().window());
    EXPECT_TRUE(dump.contains(QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.label)))) << what;
  }
  // The first row starts with its content; the others with a 1 px line in
  // the card's border colour.
  EXPECT_EQ(AddressWindow::within(w.f().item("address_row_0"), "address_row_divider")->height(), 0);
  QQuickItem* divider = AddressWindow::within(w.f().item("address_row_1"), "address_row_divider");
  EXPECT_EQ(divider->height(), 1);
  EXPECT_EQ(divider->property("color").value<QColor>(), QColor(QStringLiteral("#e6e3dc")));
  // The tile: 34 px, radius 9.52, the initials in white and announced.
  QQuickItem* tile = AddressWindow::within(w.f().item("address_row_0"), "address_tile");
  EXPECT_EQ(tile->width(), 34);
  EXPECT_DOUBLE_EQ(tile->property("radius").toDouble(), 9.52);
  EXPECT_EQ(tile->y(), 13) << "centred in the first row's 60 px";
  EXPECT_TRUE(ui::accessibility_dump(w.f().window()).contains(QStringLiteral("StaticText \"AN\"")));
  // The list's rows are the settings' account cards, not a copy of them.
  bool card = false;
  for (const QMetaObject* m = w.f().item("address_row_0")->metaObject(); m != nullptr; m = m->superClass())
    card = card || QByteArray(m->className()).startsWith("MailAccountCard");
  EXPECT_TRUE(card);
}

// A long address is cut with an ellipsis and the chevron keeps the right
// edge; an empty set of initials leaves a plain tile.
// The card clips at a plain rectangle inside its border, so a hovered row
// rounds its own fill where it meets the card's outline: the first row at
// the top, the last at the bottom, a single row at both; a middle row
// stays square.
TEST_F(AddressPages, TheHoverFillOfARowFollowsTheCardsCorners) {
  struct Case {
    int rows;
    int row;
    double radius;
    bool top, bottom;
  } const cases[] = {
      {1, 0, 11, true, true},
      {3, 0, 11, true, false},
      {3, 1, 0, false, false},
      {3, 2, 11, false, true},
  };
  AddressWindow w;
  w.open_list();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.row);
    std::vector<Account> accounts;
    for (int i = 0; i < c.rows; ++i)
      accounts.push_back(account("acc-" + std::to_string(i), "a" + std::to_string(i) + "@example.test"));
    w.show_accounts(accounts);
    w.f().settle();
    QQuickItem* row = w.f().item(("address_row_" + std::to_string(c.row)).c_str());
    ASSERT_NE(row, nullptr);
    auto* fill = row->findChild<QQuickItem*>(QStringLiteral("address_row_hover"));
    ASSERT_NE(fill, nullptr);
    EXPECT_DOUBLE_EQ(fill->property("radius").toDouble(), c.radius);
    if (c.radius > 0) {
      EXPECT_EQ(fill->property("round_top").toBool(), c.top);
      EXPECT_EQ(fill->property("round_bottom").toBool(), c.bottom);
    }
  }
}

TEST_F(AddressPages, ALongAddressIsCutAndTheChevronStays) {
  AddressWindow w;
  const std::string long_address = std::string(120, 'x') + "@example.test";
  w.show_accounts({account("acc-1", long_address)});
  w.open_list();
  auto* model = dynamic_cast<app::ui::RowModel<app::ui::AccountRow>*>(w.f().main().globals().accounts().get_accounts());
  std::vector<app::ui::AccountRow> rows = model->rows();
  rows[0].initials.clear();
  model->set_rows(rows);
  w.f().settle();
  QQuickItem* row = w.f().item("address_row_0");
  QQuickItem* title = AddressWindow::within(row, "address_title");
  QQuickItem* chevron = AddressWindow::within(row, "address_chevron");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->property("truncated").toBool());
  EXPECT_EQ(chevron->x() + chevron->width(), row->width() - 12);
  EXPECT_LT(title->mapToItem(row, QPointF(title->width(), 0)).x(), chevron->x());
  EXPECT_EQ(AddressWindow::within(row, "address_initials")->property("text").toString(), QString());
  EXPECT_EQ(AddressWindow::within(row, "address_tile")->width(), 34);
}

TEST_F(AddressPages, TheIdentityCardNamesTheAddressAndItsSignIn) {
  struct Case {
    int language;
    std::optional<std::string> name;
    int kind;
    const char* title;
    const char* description;
    bool pop3;
  } const cases[] = {
      {1, std::nullopt, 0, "ana@example.test", "Password", false},
      {2, "Ana Lima", 1, "Ana Lima", "ana@example.test \u00b7 Google", false},
      {0, std::nullopt, 3, "ana@example.test", "POP3", true},
      {0, std::nullopt, 0, "ana@example.test", "Mot de passe", false},
      {1, "Ana Lima", 2, "Ana Lima", "ana@example.test \u00b7 Microsoft", false},
  };
  for (const auto& c : cases) {
    AddressWindow w;
    w.show_accounts({account("acc-1", "ana@example.test", c.name, c.pop3 ? IncomingProtocol::Pop3 : IncomingProtocol::Imap)},
                    {c.kind});
    w.f().main().set_language(c.language);
    w.open_list();
    w.open_address(0);
    EXPECT_EQ(row_title(w.f().item("identity_row")), QString::fromUtf8(c.title));
    EXPECT_EQ(row_description(w.f().item("identity_row")), QString::fromUtf8(c.description));
    EXPECT_EQ(w.f().item("offline_section")->property("is_pop3").toBool(), c.pop3);
    EXPECT_EQ(w.f().item("offline_download_button") == nullptr, c.pop3) << "no button for a POP3 address";
  }
}

// Assistive technology reads the page's own labels in the window's language:
// "Identity" on the button and on the text that draws it, the offline row's
// title and, once its help is open, the explanation that fits the address: a
// POP3 address already has all its fetched mail here.
TEST_F(AddressPages, TheLabelsOfTheAddressPageFollowTheLanguageAndTheKindOfAddress) {
  struct Case {
    int language;
    bool pop3;
    const char* identity;
    const char* offline;
    const char* hint;
  } const cases[] = {
      {1, false, "Identity", "Mailbox offline", "Downloads all emails for this address: offline reading and full search."},
      {1, true, "Identity", "Mailbox offline", "POP3 account: fetched messages are already all on this device."},
      {2, true, "Identit\u00e4t", "Postfach offline",
       "POP3-Konto: Die abgerufenen Nachrichten sind bereits alle auf diesem Ger\u00e4t."},
      {2, false, "Identit\u00e4t", "Postfach offline",
       "L\u00e4dt alle E-Mails dieser Adresse: Offline-Lesen und vollst\u00e4ndige Suche."},
      {0, false, "Identit\u00e9", "Bo\u00eete hors ligne",
       "T\u00e9l\u00e9charge tous les mails de cette adresse : lecture hors connexion et recherche compl\u00e8te."},
      {3, true, "Identit\u00e9", "Bo\u00eete hors ligne",
       "Compte POP3 : les messages relev\u00e9s sont d\u00e9j\u00e0 tous sur cet appareil."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + (c.pop3 ? " pop3" : " imap"));
    AddressWindow w;
    w.show_accounts({account("acc-1", "ana@example.test", std::nullopt, c.pop3 ? IncomingProtocol::Pop3 : IncomingProtocol::Imap)},
                    {c.pop3 ? 3 : 0});
    w.f().main().set_language(c.language);
    w.open_list();
    w.open_address(0);
    const QString hint = QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.hint));
    // The line under a POP3 address's row says the same; for an IMAP one the
    // explanation is read only once the help is open.
    if (!c.pop3) {
      EXPECT_FALSE(ui::accessibility_dump(w.f().window()).contains(hint)) << "a closed help says nothing";
    }
    w.f().item("offline_row")->setProperty("help_open", true);
    w.f().settle();
    const QString page = ui::accessibility_dump(w.f().window());
    for (const QString& line : {QStringLiteral("StaticText \"ana@example.test\""),
                                QStringLiteral("Button \"%1\"").arg(QString::fromUtf8(c.identity)),
                                QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.identity)),
                                QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.offline)), hint}) {
      EXPECT_TRUE(page.contains(line)) << line.toStdString() << "\n" << page.toStdString();
    }
  }
}

// The editor opens on that address with its stored name in the name field,
// not with a name typed earlier for another address.
TEST_F(AddressPages, IdentityOpensTheMainWindowsAddressEditor) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test"), account("acc-2", "bob@example.test", "Bob Stone")});
  w.open_list();
  w.open_address(1);
  w.f().main().globals().accounts().set_edited_display_name(QStringLiteral("Ana typed this"));
  press(w.f().item("identity_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return w.f().main().globals().accounts().get_editor_open(); }));
  EXPECT_EQ(w.f().main().globals().accounts().get_edited_address_index(), 1);
  EXPECT_EQ(w.f().main().globals().accounts().get_edited_display_name(), QStringLiteral("Bob Stone"));
  EXPECT_FALSE(w.f().settings().globals().accounts_global().get_address_editor_requested());
  EXPECT_FALSE(w.f().settings().visible());
}

// The main window's accounts page may still be open on another address,
// with its servers form shown or its removal question asked: it is closed
// and built anew on this address's editor.
TEST_F(AddressPages, IdentityRebuildsAPageLeftOpenOnAnotherAddress) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test"), account("acc-2", "bob@example.test")});
  auto& accounts = w.f().main().globals().accounts();
  accounts.set_edited_address_index(0);
  accounts.set_editor_open(true);
  accounts.set_servers_open(true);
  w.f().settle();
  const auto page = [&]() -> QQuickItem* {
    QQuickItem* slot = AddressWindow::within(w.f().main().window()->contentItem(), "address_editor_slot");
    return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
  };
  ASSERT_NE(page(), nullptr);
  page()->setProperty("left_open", true);
  w.open_list();
  w.open_address(1);
  press(w.f().item("identity_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return accounts.get_edited_address_index() == 1; }));
  w.f().settle();
  EXPECT_TRUE(accounts.get_editor_open());
  EXPECT_FALSE(accounts.get_servers_open());
  ASSERT_NE(page(), nullptr);
  EXPECT_FALSE(page()->property("left_open").isValid());
}

TEST_F(AddressPages, AddAnAddressHandsOverToTheMainWindow) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  w.open_list();
  ASSERT_TRUE(w.f().settings().visible());
  press(w.f().item("add_address_button"));
  w.f().settle(50);
  EXPECT_EQ(w.add_address_requests, 1);
  EXPECT_FALSE(w.f().settings().visible());
  EXPECT_TRUE(w.f().main().window()->isVisible());
  EXPECT_FALSE(w.state().get_window_shown());
}

TEST_F(AddressPages, SignaturesAreCreatedEditedMadeDefaultAndDeleted) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test"), account("acc-2", "bob@example.test")});
  // The other account's default stays whatever happens here.
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"other", "acc-2", "Bob", "-- \nBob", true, 5}));
  w.open_list();
  w.open_address(0);
  QQuickItem* empty = w.f().slot("signature_list_empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(text_of(empty), QStringLiteral("No signatures for this account."));

  // New, with the name missing: the note, nothing stored.
  press(w.f().item("signature_new_button"));
  w.f().settle();
  EXPECT_EQ(text_of(w.f().item("signature_editor_title")), QStringLiteral("New signature"));
  press(w.f().item("signature_save_button"));
  w.f().settle();
  ASSERT_NE(w.f().item("signature_required_note"), nullptr);
  EXPECT_EQ(text_of(w.f().item("signature_required_note")), QStringLiteral("Name and content required."));
  // The editor leaves the keyboard where it was; the user picks the name
  // field, and the content is set as assistive technology sets a value.
  EXPECT_FALSE(w.f().item("signature_name_field")->property("input_focused").toBool());
  type_signature_name(w, QStringLiteral("Work"));
  w.f().item("signature_body_field")->setProperty("text", QStringLiteral("-- \nAna Lima\nSarvena"));
  w.f().settle();
  EXPECT_NE(w.f().item("signature_required_note"), nullptr) << "typing keeps the note";
  press(w.f().item("signature_save_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return signature_rows(w) == 1; }, 10000));
  w.f().settle();
  auto first = stored(w, "acc-1");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].name, "Work");
  EXPECT_EQ(first[0].body, "-- \nAna Lima\nSarvena");
  EXPECT_FALSE(first[0].isDefault);
  EXPECT_EQ(first[0].id.size(), 36u) << "a new UUID";
  EXPECT_GT(first[0].createdAt, 0);
  EXPECT_EQ(w.sync_requests, 1);
  EXPECT_EQ(w.signature_changes, std::vector<std::string>{"acc-1"}) << "a message being written takes the change";
  EXPECT_EQ(text_of(w.f().item("signature_edit_button"), "label"), QStringLiteral("Edit \u2014 Work"));
  EXPECT_EQ(text_of(w.f().item("signature_delete_button"), "label"), QStringLiteral("Delete \u2014 Work"));

  // A second one, as the default: it comes first and is the only default.
  // Its name loses the no-break and wide spaces typed around it.
  press(w.f().item("signature_new_button"));
  w.f().settle();
  type_signature_name(w, QString::fromUtf8("\u00A0Home\u2003"));
  w.f().item("signature_body_field")->setProperty("text", QStringLiteral("\nSee you"));
  press(w.f().item("signature_default_box"));
  press(w.f().item("signature_save_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return signature_rows(w) == 2; }, 10000));
  w.f().settle();
  auto two = stored(w, "acc-1");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].name, "Home");
  EXPECT_TRUE(two[0].isDefault);
  EXPECT_FALSE(two[1].isDefault);
  QQuickItem* home = w.f().item("signature_row_0");
  QQuickItem* work = w.f().item("signature_row_1");
  EXPECT_EQ(home->property("item_preview").toString(), QStringLiteral("See you"));
  EXPECT_TRUE(AddressWindow::within(home, "signature_default_button")->property("active").toBool());
  EXPECT_EQ(text_of(AddressWindow::within(home, "signature_default_button"), "label"), QStringLiteral("Remove as default"));
  EXPECT_EQ(text_of(AddressWindow::within(work, "signature_default_button"), "label"), QStringLiteral("Set as default"));
  // Only the default's star is amber; the pencil keeps the buttons' muted
  // tint and the trash is rose, in both themes.
  for (bool dark : {false, true}) {
    w.f().main().set_dark_theme(dark);
    w.f().settle();
    const QColor muted = AddressWindow::within(work, "signature_default_button")->property("color").value<QColor>();
    EXPECT_EQ(muted.name(), QString::fromLatin1(dark ? "#b7becd" : "#46536a"));
    EXPECT_EQ(AddressWindow::within(work, "signature_edit_button")->property("color").value<QColor>(), muted);
    EXPECT_EQ(AddressWindow::within(work, "signature_delete_button")->property("color").value<QColor>().name(),
              QString::fromLatin1(dark ? "#fda4af" : "#be123c"));
  }
  w.f().main().set_dark_theme(false);
  w.f().settle();
  for (QQuickItem* r : {home, work})
    for (const char* name : {"signature_edit_button", "signature_delete_button"})
      EXPECT_FALSE(AddressWindow::within(r, name)->property("active").toBool()) << name;
  EXPECT_FALSE(AddressWindow::within(work, "signature_default_button")->property("active").toBool());

  // The star of Work makes it the one default of the account.
  press(AddressWindow::within(work, "signature_default_button"));
  ASSERT_TRUE(w.f().wait_for([&] {
    auto s = stored(w, "acc-1");
    return s.size() == 2 && s[0].name == "Work" && s[0].isDefault;
  }));
  EXPECT_FALSE(stored(w, "acc-1")[1].isDefault);
  EXPECT_TRUE(stored(w, "acc-2")[0].isDefault) << "the other account keeps its default";
  EXPECT_TRUE(w.f().wait_for([&] { return w.signature_changes.size() == 3; })) << w.signature_changes.size();
  ASSERT_TRUE(w.f().wait_for([&] { return w.f().item("signature_row_0")->property("item_name").toString() == "Work"; }));

  // The star of the default withdraws the flag, nothing else.
  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_default_button"));
  ASSERT_TRUE(w.f().wait_for([&] {
    auto s = stored(w, "acc-1");
    return s.size() == 2 && !s[0].isDefault && !s[1].isDefault;
  }));
  EXPECT_EQ(stored(w, "acc-1")[0].createdAt, first[0].createdAt);

  // The pencil: the stored values, changed and saved under the same id.
  w.f().settle(100);
  QQuickItem* work_row = w.f().item("signature_row_0");
  ASSERT_EQ(work_row->property("item_name").toString(), QStringLiteral("Work"));
  press(AddressWindow::within(work_row, "signature_edit_button"));
  w.f().settle();
  EXPECT_EQ(text_of(w.f().item("signature_editor_title")), QStringLiteral("Edit signature"));
  EXPECT_EQ(text_of(w.f().item("signature_name_field")), QStringLiteral("Work"));
  type_signature_name(w, QStringLiteral(" mail"));
  press(w.f().item("signature_save_button"));
  ASSERT_TRUE(w.f().wait_for([&] {
    auto s = stored(w, "acc-1");
    return s.size() == 2 && (s[0].name == "Work mail" || s[1].name == "Work mail");
  }));
  for (const auto& s : stored(w, "acc-1")) {
    if (s.name == "Work mail") {
      EXPECT_EQ(s.id, first[0].id);
    }
  }

  // The trash asks in place; Cancel deletes nothing, Delete does.
  w.f().settle(100);
  QQuickItem* row = w.f().item("signature_row_0");
  const QString name = row->property("item_name").toString();
  press(AddressWindow::within(row, "signature_delete_button"));
  w.f().settle();
  const QString question = QStringLiteral("Delete the signature \"%1\"?").arg(name);
  EXPECT_NE(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_confirm"), nullptr);
  EXPECT_EQ(AddressWindow::within(w.f().item("signature_row_1"), "signature_delete_confirm"), nullptr);
  EXPECT_TRUE(ui::accessibility_dump(w.f().window()).contains(question));
  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_cancel"));
  w.f().settle();
  EXPECT_EQ(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_confirm"), nullptr);
  EXPECT_EQ(stored(w, "acc-1").size(), 2u);
  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_button"));
  w.f().settle();
  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_confirm"));
  ASSERT_TRUE(w.f().wait_for([&] { return signature_rows(w) == 1; }));
  ASSERT_EQ(stored(w, "acc-1").size(), 1u);
  EXPECT_NE(QString::fromStdString(stored(w, "acc-1")[0].name), name);
  EXPECT_GE(w.sync_requests, 5);
}

// A store that refuses every change: each action shows the store's error
// as a notice, the list keeps what is stored, and no synchronisation is
// woken for a change that did not happen.
TEST_F(AddressPages, AFailingSignatureStoreShowsItsErrorAndKeepsTheList) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s1", "acc-1", "Work", "--\nAna", false, 5}));
  // The process keeps its database from one test to the next: the
  // refusal goes with this test.
  struct Refusal {
    core::storage::CacheDb& db;
    ~Refusal() {
      for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        (void)db.lock()->exec(std::string("DROP TRIGGER IF EXISTS refuse_") + op);
    }
  } refusal{w.db()};
  for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
    ASSERT_TRUE(w.db().lock()->exec(std::string("CREATE TRIGGER refuse_") + op + " BEFORE " + op +
                                    " ON signatures BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
  }
  w.open_list();
  w.open_address(0);
  ASSERT_EQ(signature_rows(w), 1);
  const auto expect_refused = [&](const char* what) {
    ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_toast().shown && w.state().get_toast().kind == 1; }, 10000))
        << what;
    EXPECT_TRUE(w.state().get_toast().text.contains(QStringLiteral("disk is full"))) << what;
    w.state().set_toast(app::ui::SettingsToast{});
    w.f().settle();
    const auto kept = stored(w, "acc-1");
    ASSERT_EQ(kept.size(), 1u) << what;
    EXPECT_EQ(kept[0].name, "Work") << what;
    EXPECT_FALSE(kept[0].isDefault) << what;
    EXPECT_EQ(signature_rows(w), 1) << what;
    EXPECT_EQ(w.f().item("signature_row_0")->property("item_name").toString(), QStringLiteral("Work")) << what;
  };

  press(w.f().item("signature_new_button"));
  w.f().settle();
  type_signature_name(w, QStringLiteral("Home"));
  w.f().item("signature_body_field")->setProperty("text", QStringLiteral("Bye"));
  press(w.f().item("signature_save_button"));
  expect_refused("a new signature");

  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_edit_button"));
  w.f().settle();
  type_signature_name(w, QStringLiteral(" mail"));
  press(w.f().item("signature_save_button"));
  expect_refused("an edit");

  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_default_button"));
  expect_refused("made the default");
  EXPECT_FALSE(AddressWindow::within(w.f().item("signature_row_0"), "signature_default_button")->property("active").toBool());

  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_button"));
  w.f().settle();
  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_confirm"));
  expect_refused("a deletion");
  EXPECT_EQ(w.sync_requests, 0);
}

TEST_F(AddressPages, TheEditorAndTheQuestionKeepTheSectionsState) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s1", "acc-1", "Work", "--\nAna", true, 5}));
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s2", "acc-1", "Home", "Bye", false, 6}));
  w.open_list();
  w.open_address(0);
  QQuickItem* section = w.f().item("signature_section");
  // Home asks; opening the editor keeps the question for later.
  press(AddressWindow::within(w.f().item("signature_row_1"), "signature_delete_button"));
  w.f().settle();
  press(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_button"));
  w.f().settle();
  EXPECT_EQ(section->property("pending_delete_id").toString(), QStringLiteral("s1")) << "one row asks at a time";
  EXPECT_EQ(AddressWindow::within(w.f().item("signature_row_1"), "signature_delete_confirm"), nullptr);
  press(w.f().item("signature_new_button"));
  w.f().settle();
  // A refused save, then Cancel: nothing sent, the note gone at the next
  // opening, the question back with the list.
  press(w.f().item("signature_save_button"));
  w.f().settle();
  EXPECT_NE(w.f().item("signature_required_note"), nullptr);
  press(w.f().item("signature_cancel_button"));
  w.f().settle();
  EXPECT_TRUE(section->property("editor_missing_fields").toBool());
  EXPECT_NE(AddressWindow::within(w.f().item("signature_row_0"), "signature_delete_confirm"), nullptr);
  // The pencil shows the stored values, not what was typed before Cancel.
  press(AddressWindow::within(w.f().item("signature_row_1"), "signature_edit_button"));
  w.f().settle();
  // The editor leaves the keyboard where it was: the user picks a field.
  QQuickItem* name_field = w.f().item("signature_name_field");
  ASSERT_NE(name_field, nullptr);
  EXPECT_FALSE(name_field->property("input_focused").toBool());
  type_signature_name(w, QStringLiteral("x"));
  EXPECT_EQ(text_of(name_field), QStringLiteral("Homex"));
  press(w.f().item("signature_cancel_button"));
  w.f().settle();
  press(AddressWindow::within(w.f().item("signature_row_1"), "signature_edit_button"));
  w.f().settle();
  EXPECT_EQ(w.f().item("signature_required_note"), nullptr);
  EXPECT_EQ(text_of(w.f().item("signature_name_field")), QStringLiteral("Home"));
  // A theme or language switch keeps the editor and its fields.
  w.f().main().set_dark_theme(true);
  w.f().main().set_language(0);
  w.f().settle();
  EXPECT_EQ(text_of(w.f().item("signature_editor_title")), QStringLiteral("Modifier la signature"));
  EXPECT_EQ(text_of(w.f().item("signature_name_field")), QStringLiteral("Home"));
  // A name of one space passes the form; the store trims it.
  w.f().item("signature_name_field")->setProperty("text", QStringLiteral(" "));
  press(w.f().item("signature_save_button"));
  w.f().settle();
  EXPECT_EQ(w.f().item("signature_editor_slot")->property("item").value<QObject*>(), nullptr);
  ASSERT_TRUE(w.f().wait_for([&] {
    for (const auto& g : stored(w, "acc-1"))
      if (g.id == "s2" && g.name.empty()) return true;
    return false;
  }));
  EXPECT_EQ(stored(w, "acc-1").size(), 2u);
}

// The list fills the card from border to border; the editor sits 16 px
// inside the card's 1 px border on every side, also below its buttons, and
// the card grows and shrinks with the note.
TEST_F(AddressPages, TheCardInsetsTheEditorAndNotTheList) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s1", "acc-1", "Work", "--\nAna", true, 5}));
  w.open_list();
  w.open_address(0);
  QQuickItem* card = w.f().item("signature_card");
  ASSERT_NE(card, nullptr);
  const QRectF row = w.f().item("signature_row_0")->mapRectToItem(card, QRectF(0, 0, w.f().item("signature_row_0")->width(), 1));
  EXPECT_EQ(row.left(), 1.0);
  EXPECT_EQ(row.width(), card->width() - 2);
  press(w.f().item("signature_new_button"));
  w.f().settle();
  for (const char* when : {"opened", "with its note"}) {
    SCOPED_TRACE(when);
    auto* editor = w.f().item("signature_editor_slot")->property("item").value<QQuickItem*>();
    ASSERT_NE(editor, nullptr);
    const QRectF at = editor->mapRectToItem(card, QRectF(0, 0, editor->width(), editor->height()));
    EXPECT_EQ(at.left(), 1.0 + 16.0);
    EXPECT_EQ(at.top(), 1.0 + 16.0);
    EXPECT_EQ(card->width() - at.right(), 16.0 + 1.0);
    EXPECT_EQ(card->height() - at.bottom(), 16.0 + 1.0);
    EXPECT_EQ(at.height(), editor->implicitHeight());
    press(w.f().item("signature_save_button"));
    w.f().settle();
  }
}

TEST_F(AddressPages, ColoursFollowTheTheme) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  w.open_list();
  w.open_address(0);
  press(w.f().item("signature_new_button"));
  w.f().settle();
  press(w.f().item("signature_save_button"));
  w.state().set_offline_status(QStringLiteral("Stopped."));
  w.pages().offline_download_progress({{"accountId", "acc-1"}, {"phase", "bodies"}, {"folder", "INBOX"}, {"total", 2}, {"done", 1}});
  w.f().settle();
  struct Case {
    const char* item;
    const char* property;
    const char* light;
    const char* dark;
  } const cases[] = {
      {"signature_card", "color", "#ffffff", "#131c2e"},
      {"offline_outcome_text", "color", "#047857", "#6ee7b7"},
      {"offline_progress_fill", "color", "#1668c9", "#1668c9"},
      {"offline_progress_track", "color", "#f7f5f0", "#172133"},
  };
  for (bool dark : {false, true}) {
    w.f().main().set_dark_theme(dark);
    w.f().settle();
    for (const auto& c : cases) {
      QQuickItem* item = w.f().item(c.item);
      ASSERT_NE(item, nullptr) << c.item;
      EXPECT_EQ(item->property(c.property).value<QColor>().name(), QString::fromLatin1(dark ? c.dark : c.light)) << c.item;
    }
    EXPECT_EQ(w.f().item("signature_required_note")->property("color").value<QColor>().name(),
              QString::fromLatin1(dark ? "#fda4af" : "#be123c"));
    EXPECT_EQ(w.f().item("signature_card")->property("border").value<QObject*>()->property("color").value<QColor>().name(),
              QString::fromLatin1(dark ? "#212c41" : "#e6e3dc"));
  }
}

// A chosen file's long name wraps onto as many lines as it needs, inside
// the card, and pushes the password's label down.
// The row of an address without a certificate: at least 52 px, its button
// 32 px high at the top right of its cell, 8 px down and 16 px in; a row
// too narrow for the button's label gives the button its cell's width,
// never less than 40 px; the help tip unfolds the help under the row.
TEST_F(AddressPages, TheNoCertificateRowKeepsItsButtonInItsCell) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  w.open_list();
  w.open_address(0);
  QQuickItem* missing = w.f().item("certificate_missing");
  QQuickItem* button = w.f().item("certificate_choose_button");
  QQuickItem* setting = w.f().item("certificate_missing_row");
  ASSERT_TRUE(missing && button && setting);
  const qreal natural = button->implicitWidth();
  const qreal section_width = missing->width();
  ASSERT_GT(natural, 100);
  struct Case {
    qreal width;
    qreal button_width;  // 0: the button's own width
  } cases[] = {{missing->width(), 0}, {natural + 44 - 30, natural - 30}, {70, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    missing->setWidth(c.width);
    w.f().settle();
    const qreal expected = c.button_width > 0 ? c.button_width : natural;
    EXPECT_EQ(button->width(), expected);
    EXPECT_EQ(button->height(), 32);
    EXPECT_EQ(button->y(), 8);
    EXPECT_EQ(button->x(), std::max<qreal>(0, c.width - 16 - expected));
    EXPECT_GE(button->parentItem()->height(), 52);
    EXPECT_EQ(setting->x(), 16);
    EXPECT_EQ(setting->width(), std::max<qreal>(0, c.width - 44 - expected));
  }
  QQuickItem* hint = nullptr;
  for (QQuickItem* child : missing->childItems())
    if (child->inherits("QQuickItem") && child != button->parentItem()) hint = child;
  ASSERT_NE(hint, nullptr);
  missing->setWidth(section_width);
  w.f().settle();
  const qreal folded = missing->implicitHeight();
  setting->setProperty("help_open", true);
  w.f().settle();
  EXPECT_GT(missing->implicitHeight(), folded);
  EXPECT_EQ(hint->y(), button->parentItem()->height());
}

TEST_F(AddressPages, ALongCertificateFileNameWrapsAboveThePasswordLabel) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  w.open_list();
  w.open_address(0);
  for (const QString& name : {QStringLiteral("certificat de messagerie chiffr\u00e9e pour le bureau et la maison, "
                                             "renouvel\u00e9 chaque ann\u00e9e par le service informatique.p12"),
                              QString(120, QLatin1Char('x')) + QStringLiteral(".p12")}) {
    SCOPED_TRACE(name.toStdString());
    w.state().set_certificate_file_name(name);
    w.f().settle();
    QQuickItem* file = w.f().item("certificate_file_name");
    QQuickItem* label = w.f().item("certificate_password_label");
    ASSERT_TRUE(file && label);
    EXPECT_GT(file->property("lineCount").toInt(), 1);
    EXPECT_LE(file->property("contentWidth").toReal(), file->width());
    EXPECT_EQ(label->y(), file->y() + file->height() + 8);
    EXPECT_EQ(text_of(file), name);
    // Both stand out from the sentences around them.
    EXPECT_EQ(file->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(label->property("font").value<QFont>().weight(), QFont::DemiBold);
    // The form asks for the widest of its texts and its chip, the long name
    // unwrapped, with 16 px on each side.
    QQuickItem* form = w.f().item("certificate_import_step");
    QQuickItem* chip = w.f().item("certificate_import_chip");
    ASSERT_TRUE(form && chip);
    const double widest = std::max({file->implicitWidth(), label->implicitWidth(), chip->implicitWidth()});
    EXPECT_DOUBLE_EQ(form->implicitWidth(), widest + 32);
    EXPECT_GT(form->implicitWidth(), form->width());
  }
}

TEST_F(AddressPages, TheImportChipWaitsForTheRunningImport) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  w.open_list();
  w.open_address(0);
  // A file as the dialog hands it over, and an import under way.
  TempDir dir;
  const auto path = dir.path() / "a.p12";
  { std::ofstream(path) << "not a PKCS#12 file"; }
  w.next_file = QString::fromStdString(path.string());
  press(w.f().item("certificate_choose_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_certificate_file_name().isEmpty(); }));
  w.f().settle();
  // The form appears with the keyboard in its password field.
  ASSERT_NE(w.f().item("certificate_password_field"), nullptr);
  EXPECT_TRUE(w.f().wait_for([&] { return w.f().item("certificate_password_field")->property("input_focused").toBool(); }));
  w.state().set_certificate_importing(true);
  w.f().settle();
  QQuickItem* chip = w.f().item("certificate_import_chip");
  EXPECT_FALSE(chip->isEnabled());
  EXPECT_EQ(text_of(chip), QStringLiteral("Importing\u2026"));
  w.f().main().set_language(0);
  w.f().settle();
  EXPECT_EQ(text_of(chip), QStringLiteral("Import\u2026"));
  w.f().main().set_language(1);
  // The chip ignores the press; Enter in the field still imports, and the
  // file's refusal comes back under the form.
  press(chip);
  w.f().settle(100);
  EXPECT_EQ(w.state().get_certificate_import_error(), QString());
  AddressWindow::within(w.f().item("certificate_password_field"), "text_field_input")->forceActiveFocus();
  key(w.f().window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_certificate_import_error().isEmpty(); }, 20000));
  EXPECT_FALSE(w.state().get_certificate_importing());
  EXPECT_EQ(w.state().get_certificate_file_name(), QStringLiteral("a.p12")) << "the file stays chosen";
  // Opening the address again forgets the file and the error.
  press(w.f().item("address_back_button"));
  w.f().settle();
  w.open_address(0);
  EXPECT_EQ(w.state().get_certificate_file_name(), QString());
  EXPECT_EQ(w.state().get_certificate_import_error(), QString());
  EXPECT_EQ(w.f().item("certificate_password_field"), nullptr);
}

TEST_F(AddressPages, GermanDeleteQuestionAndLabels) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s1", "acc-1", "Home \"x\"", "Hallo", false, 5}));
  w.f().main().set_language(2);
  w.open_list();
  w.open_address(0);
  QQuickItem* row = w.f().item("signature_row_0");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(text_of(AddressWindow::within(row, "signature_edit_button"), "label"),
            QStringLiteral("Bearbeiten \u2014 Home \"x\""));
  // A click does what the accessible press does.
  QQuickItem* trash = AddressWindow::within(row, "signature_delete_button");
  QTest::mouseClick(&w.f().window(), Qt::LeftButton, {}, trash->mapToScene(QPointF(16, 16)).toPoint());
  w.f().settle();
  EXPECT_TRUE(ui::accessibility_dump(w.f().window()).contains(QStringLiteral("Signatur \u201eHome \"x\"\u201c l\u00f6schen?")));
  EXPECT_EQ(text_of(AddressWindow::within(row, "signature_delete_confirm")), QStringLiteral("L\u00f6schen"));
}

// A PKCS#12 file made by openssl for the address, and the fingerprint that
// `openssl x509 -fingerprint -sha256` prints for its certificate.
struct MadeP12 {
  std::string path;
  std::string fingerprint;
};

MadeP12 make_p12(const std::filesystem::path& dir, const std::string& cn, const std::string& address,
                 const std::string& password) {
  const auto base = (dir / "identity").string();
  EXPECT_TRUE(run_ok("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=" + cn +
                     "' -addext subjectAltName=email:" + address +
                     " -addext keyUsage=digitalSignature,keyEncipherment -keyout " + base + ".key -out " + base + ".pem"));
  EXPECT_TRUE(run_ok("openssl pkcs12 -export -in " + base + ".pem -inkey " + base + ".key -passout pass:" + password +
                     " -out " + base + ".p12"));
  std::string printed = run_capture("openssl x509 -in " + base + ".pem -noout -fingerprint -sha256");
  const auto eq = printed.find('=');
  EXPECT_NE(eq, std::string::npos) << printed;
  std::string fp = eq == std::string::npos ? "" : printed.substr(eq + 1);
  while (!fp.empty() && (fp.back() == '\n' || fp.back() == '\r')) fp.pop_back();
  return {base + ".p12", fp};
}

TEST_F(AddressPages, SmimeImportFromAPkcs12FileMadeByOpenssl) {
  TempDir dir;
  const MadeP12 p12 = make_p12(dir.path(), "Ana Lima", "Ana@Example.test", "s3cret");
  ASSERT_EQ(p12.fingerprint.size(), 95u);
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  w.open_list();
  w.open_address(0);
  ASSERT_NE(w.f().item("certificate_missing_row"), nullptr);
  EXPECT_EQ(row_description(w.f().item("certificate_missing_row")), QStringLiteral("No certificate for this address."));
  EXPECT_EQ(text_of(w.f().item("certificate_choose_button")), QStringLiteral("Import a certificate"));

  // A cancelled dialog changes nothing. The dialog is titled in the core's
  // language, whatever the settings window shows.
  press(w.f().item("certificate_choose_button"));
  w.f().settle();
  ASSERT_EQ(w.dialog_titles.size(), 1u);
  EXPECT_EQ(w.dialog_titles[0], QStringLiteral("S/MIME certificate (.p12, .pfx)"));
  EXPECT_EQ(w.f().item("certificate_password_field"), nullptr);
  core::lang::set_ui_lang(2);
  press(w.f().item("certificate_choose_button"));
  w.f().settle();
  core::lang::set_ui_lang(1);
  ASSERT_EQ(w.dialog_titles.size(), 2u);
  EXPECT_EQ(w.dialog_titles[1], QStringLiteral("S/MIME-Zertifikat (.p12, .pfx)"));

  // A file that cannot be read: its error under the row.
  w.next_file = QString::fromStdString((dir.path() / "missing.p12").string());
  press(w.f().item("certificate_choose_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_certificate_import_error().isEmpty(); }));
  EXPECT_EQ(w.state().get_certificate_file_name(), QString());

  w.next_file = QString::fromStdString(p12.path);
  press(w.f().item("certificate_choose_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificate_file_name() == "identity.p12"; }));
  w.f().settle();
  EXPECT_EQ(w.state().get_certificate_import_error(), QString());
  EXPECT_EQ(text_of(w.f().item("certificate_file_name")), QStringLiteral("identity.p12"));
  EXPECT_EQ(text_of(w.f().item("certificate_choose_button")), QStringLiteral("Choose another file\u2026"));

  // The wrong password: the import's own error text, the file still chosen.
  type_text(w.f().window(), QStringLiteral("nope"));
  press(w.f().item("certificate_import_chip"));
  ASSERT_TRUE(w.f().wait_for([&] { return !w.state().get_certificate_import_error().isEmpty(); }, 20000));
  w.f().settle();
  EXPECT_EQ(text_of(w.f().item("certificate_import_error")), QStringLiteral("Wrong password for this .p12 file."));
  {
    // The error is inset 16 px on both sides and stands 10 px below the top
    // of its note, which is 10 px higher again under the wrapped text.
    QQuickItem* error = w.f().item("certificate_import_error");
    QQuickItem* slot = w.f().item("certificate_error_slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(error->x(), 16);
    EXPECT_EQ(error->width(), slot->width() - 32);
    EXPECT_EQ(error->y(), 10);
    EXPECT_EQ(slot->height(), error->height() + 20);
  }
  EXPECT_FALSE(w.state().get_certificate_importing());
  EXPECT_EQ(w.state().get_certificate_file_name(), QStringLiteral("identity.p12"));
  EXPECT_TRUE(w.f().item("certificate_import_chip")->isEnabled());
  EXPECT_EQ(w.imports_told, 0) << "nothing imported, nothing to decrypt again";

  // The right one, with Enter in the field.
  QQuickItem* field = w.f().item("certificate_password_field");
  field->setProperty("text", QStringLiteral("s3cret"));
  AddressWindow::within(field, "text_field_input")->forceActiveFocus();
  key(w.f().window(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificates()->count() == 1; }, 20000));
  w.f().settle();
  EXPECT_EQ(w.state().get_certificate_file_name(), QString());
  EXPECT_EQ(w.state().get_certificate_import_error(), QString());
  EXPECT_EQ(w.state().get_toast().kind, 5);
  EXPECT_EQ(w.state().get_toast().text, QStringLiteral("Ana Lima"));
  // The rest of the program hears of it (the reader decrypts again what
  // waited for a certificate).
  EXPECT_EQ(w.imports_told, 1);
  EXPECT_EQ(w.f().item("certificate_missing_row"), nullptr);
  QQuickItem* block = w.f().item("certificate_0");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->property("fingerprint").toString(), QString::fromStdString(p12.fingerprint));
  EXPECT_EQ(block->property("addresses").toString(), QStringLiteral("Ana@Example.test"));
  EXPECT_TRUE(block->property("summary").toString().startsWith(QStringLiteral("CN=Ana Lima \u00b7 until ")));
  EXPECT_EQ(text_of(AddressWindow::within(block, "certificate_remove_button"), "label"),
            QStringLiteral("Remove the certificate of Ana Lima"));
  const QString details = block->property("details").toString();
  const QStringList lines = details.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QStringLiteral("Ana Lima"));
  EXPECT_EQ(lines[1], QStringLiteral("Address: Ana@Example.test"));
  EXPECT_EQ(lines[2], QStringLiteral("Issued by: CN=Ana Lima"));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Validity: "))) << lines[3].toStdString();
  EXPECT_EQ(lines[4], QStringLiteral("Fingerprint (SHA-256): ") + QString::fromStdString(p12.fingerprint));
  // The help tip unfolds the details.
  EXPECT_EQ(AddressWindow::within(block, "certificate_details")->height(), 0);
  AddressWindow::within(block, "certificate_row")->setProperty("help_open", true);
  w.f().settle();
  EXPECT_GT(AddressWindow::within(block, "certificate_details")->height(), 60);
  const qreal open_height = block->height();
  AddressWindow::within(block, "certificate_row")->setProperty("help_open", false);
  w.f().settle();
  EXPECT_EQ(AddressWindow::within(block, "certificate_details")->height(), 0);
  EXPECT_LT(block->height(), open_height - 60) << "closed, the row shrinks back";

  // Removal asks nothing; the row without a certificate comes back.
  press(AddressWindow::within(block, "certificate_remove_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificates()->count() == 0; }, 20000));
  w.f().settle();
  EXPECT_EQ(w.state().get_toast().kind, 6);
  EXPECT_NE(w.f().item("certificate_missing_row"), nullptr);
}

// An import is the file's, not the page's: one whose answer comes back
// after the user opened another address still names the certificate in
// the notice and tells the rest of the program (the reader decrypts again
// what waited for it), and leaves the other address's form as it is.
TEST_F(AddressPages, AnImportEndingOnAnotherAddressIsStillTold) {
  TempDir dir;
  const MadeP12 p12 = make_p12(dir.path(), "Ana Lima", "ana@example.test", "s3cret");
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test"), account("acc-2", "bob@example.test")});
  w.open_list();
  w.open_address(0);
  w.next_file = QString::fromStdString(p12.path);
  press(w.f().item("certificate_choose_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificate_file_name() == "identity.p12"; }));
  // No event runs between the start of the import and the other page.
  w.state().invoke_import_certificate(QStringLiteral("s3cret"));
  w.state().set_open_address_index(1);
  w.state().invoke_address_selected(1);
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_toast().kind == 5; }, 20000));
  EXPECT_EQ(w.state().get_toast().text, QStringLiteral("Ana Lima"));
  EXPECT_EQ(w.imports_told, 1);
  w.f().settle(150);
  EXPECT_FALSE(w.state().get_certificate_importing());
  EXPECT_EQ(w.state().get_certificate_import_error(), QString());
  EXPECT_EQ(w.state().get_certificates()->count(), 0) << "bob's page lists no certificate of ana's";
}

// A message that lacks the user's certificate asks the settings for an
// import: the request passes from the main window to the settings window
// when it opens, the address the user then opens asks for the file at once,
// and the request is spent, so the next address opened asks nothing. Going
// to another page drops a request not yet spent.
TEST_F(AddressPages, AnImportAskedFromAMessageChoosesTheFileOnTheOpenedAddress) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test"), account("acc-2", "bob@example.test")});
  auto& main_state = w.f().main().globals().settings_state();
  main_state.set_import_certificate_requested(true);
  w.open_list();
  EXPECT_FALSE(main_state.get_import_certificate_requested()) << "the request is the settings window's now";
  EXPECT_TRUE(w.state().get_import_certificate_requested());
  EXPECT_TRUE(w.dialog_titles.empty()) << "the list itself asks for no file";

  w.open_address(1);
  ASSERT_EQ(w.dialog_titles.size(), 1u);
  EXPECT_EQ(w.dialog_titles[0], QStringLiteral("S/MIME certificate (.p12, .pfx)"));
  EXPECT_FALSE(w.state().get_import_certificate_requested());
  press(w.f().item("address_back_button"));
  w.f().settle();
  w.open_address(0);
  EXPECT_EQ(w.dialog_titles.size(), 1u) << "a spent request opens no second chooser";

  press(w.f().item("address_back_button"));
  w.f().settle();
  w.state().set_import_certificate_requested(true);
  w.state().set_page_index(3);
  EXPECT_FALSE(w.state().get_import_certificate_requested());
  w.state().set_page_index(0);
  w.open_address(1);
  EXPECT_EQ(w.dialog_titles.size(), 1u) << "a request left behind on another page stays dropped";
}

// Removing one of two certificates of the address takes that one out of
// the store and the page, and keeps the other.
TEST_F(AddressPages, RemovingACertificateKeepsTheOthers) {
  TempDir dir_a, dir_b;
  const MadeP12 a = make_p12(dir_a.path(), "Ana Lima", "ana@example.test", "pw-a");
  const MadeP12 b = make_p12(dir_b.path(), "Ana Work", "ana@example.test", "pw-b");
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test")});
  // Both imported by the core, as the page's import does.
  for (const auto& [p, password] : {std::pair{&a, "pw-a"}, std::pair{&b, "pw-b"}}) {
    std::ifstream in(p->path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto imported = shim::block_on([&, password = std::string(password)] {
      return core::commands::secure::smime_identity_import(w.app(), base::text::base64_encode(bytes), password);
    });
    ASSERT_TRUE(imported) << imported.error().text();
  }
  w.open_list();
  w.open_address(0);
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificates()->count() == 2; }, 10000));
  w.f().settle();
  int index_of_a = -1;
  for (int i = 0; i < 2; ++i) {
    QQuickItem* block = w.f().item(("certificate_" + std::to_string(i)).c_str());
    ASSERT_NE(block, nullptr);
    if (block->property("fingerprint").toString() == QString::fromStdString(a.fingerprint)) index_of_a = i;
  }
  ASSERT_GE(index_of_a, 0);
  // Only the rows after the first are parted by a line.
  EXPECT_EQ(AddressWindow::within(w.f().item("certificate_0"), "certificate_divider")->height(), 0);
  QQuickItem* divider = AddressWindow::within(w.f().item("certificate_1"), "certificate_divider");
  EXPECT_EQ(divider->height(), 1);
  EXPECT_EQ(divider->property("color").value<QColor>(), QColor(QStringLiteral("#e6e3dc")));
  press(AddressWindow::within(w.f().item(("certificate_" + std::to_string(index_of_a)).c_str()), "certificate_remove_button"));
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificates()->count() == 1; }, 20000));
  w.f().settle();
  EXPECT_EQ(w.state().get_toast().kind, 6);
  EXPECT_EQ(w.f().item("certificate_0")->property("fingerprint").toString(), QString::fromStdString(b.fingerprint));
  EXPECT_EQ(w.f().item("certificate_missing_row"), nullptr);
  // Opened again, the page reads the store: still only the other one.
  press(w.f().item("address_back_button"));
  w.f().settle();
  w.open_address(0);
  ASSERT_TRUE(w.f().wait_for([&] { return w.state().get_certificates()->count() == 1; }, 10000));
  EXPECT_EQ(w.f().item("certificate_0")->property("fingerprint").toString(), QString::fromStdString(b.fingerprint));
}

TEST_F(AddressPages, EveryCallbackOfThePagesHasItsHandler) {
  AddressWindow w;
  const QStringList missing = w.state().callbacks_without_handler();
  for (const char* name : {"address_selected", "save_signature", "delete_signature", "set_default_signature",
                           "pick_certificate_file", "import_certificate", "remove_certificate", "start_offline_download",
                           "cancel_offline_download"}) {
    EXPECT_FALSE(missing.contains(QString::fromLatin1(name))) << name;
  }
  EXPECT_EQ(w.f().settings().globals().accounts_global().callbacks_without_handler(), QStringList());
}

TEST_F(AddressPages, AccessibilityOfTheAddressPage) {
  AddressWindow w;
  w.show_accounts({account("acc-1", "ana@example.test", "Ana Lima")});
  ASSERT_TRUE(core::storage::signature_save(w.db(), {"s1", "acc-1", "Work", "--\nAna", true, 5}));
  w.open_list();
  const QString list = ui::accessibility_dump(w.f().window());
  for (const char* line : {"StaticText \"1 address\"", "Button \"Open the page of ana@example.test\"",
                           "StaticText \"ana@example.test\"", "StaticText \"Password\"", "StaticText \"Connected\"",
                           "Button \"Add an address\""}) {
    EXPECT_TRUE(list.contains(QString::fromUtf8(line))) << line << "\n" << list.toStdString();
  }
  w.open_address(0);
  const QString page = ui::accessibility_dump(w.f().window());
  for (const char* line : {
           "StaticText \"Ana Lima\"",
           "StaticText \"ana@example.test \u00b7 Password\"",
           "Button \"Identity\"",
           "StaticText \"Work\"",
           "StaticText \"Ana\"",
           "Button \"Remove as default\"",
           "Button \"Edit \u2014 Work\"",
           "Button \"Delete \u2014 Work\"",
           "Button \"New\"",
           "StaticText \"S/MIME certificate\"",
           "StaticText \"No certificate for this address.\"",
           "Button \"Import a certificate\"",
           "StaticText \"Mailbox offline\"",
           "Button \"Download everything\"",
       }) {
    EXPECT_TRUE(page.contains(QString::fromUtf8(line))) << line << "\n" << page.toStdString();
  }
}

}  // namespace
}  // namespace kelv::test::settings
