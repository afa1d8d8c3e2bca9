// The contacts page on its real handlers against a Radicale contacts
// server on loopback (the Debian package, htpasswd users): a server added,
// synchronised and removed, one behind a self-signed certificate reviewed
// and accepted, the address book's search with its first 50 matches, and
// stopping a suggestion with its Undo.

#include "general_fixture.h"

#include "core/carddav/sources.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/contacts.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QStringList>

#include <chrono>
#include <ctime>
#include <functional>

#include "app/texts/date_texts.h"
#include "app/settings/general/contacts_handlers.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/env_guard.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::test::settings {
namespace {

constexpr const char* kUser = "ann";
constexpr const char* kPassword = "Radicale-pw";

class ContactsPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // 60 cards in one book, so that the search shows its first 50.
    radicale_ = new ScriptPeer({"/usr/bin/python3", KELV_RADICALE_PEER, (dir_->path() / "radicale").string(), kUser,
                                kPassword, "work=60:Work"});
  }
  static void TearDownTestSuite() {
    delete radicale_;
    delete dir_;
  }
  void SetUp() override { ASSERT_NE(radicale_->port(), 0) << "radicale did not start"; }
  static std::string url() { return "http://127.0.0.1:" + std::to_string(radicale_->port()) + "/"; }

  int rows() { return f.state().get_contact_matches() ? f.state().get_contact_matches()->count() : 0; }
  bool idle() { return !f.state().get_contacts_busy(); }
  QString notice() { return text_of(f.item("notice_text")); }

  void add_server() {
    f.click(f.item("add_server_button"));
    ASSERT_NE(f.slot("server_form_slot"), nullptr);
    in(f.slot("server_form_slot"), "server_url_field")->setProperty("text", QString::fromStdString(url()));
    in(f.slot("server_form_slot"), "server_user_field")->setProperty("text", QString::fromLatin1(kUser));
    in(f.slot("server_form_slot"), "server_password_field")->setProperty("text", QString::fromLatin1(kPassword));
    f.settle();
    EXPECT_TRUE(f.item("server_add")->isEnabled());
    f.click(f.item("server_add"));
    ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_contact_servers()->count() == 1; }, 30000));
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 60; }, 10000));
  }

  static TempDir* dir_;
  static ScriptPeer* radicale_;
  GeneralFixture f;
};

TempDir* ContactsPage::dir_ = nullptr;
ScriptPeer* ContactsPage::radicale_ = nullptr;

TEST_F(ContactsPage, ServerAddedSyncedAndRemoved) {
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }));
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("No contacts yet: they appear as you exchange emails."));
  EXPECT_EQ(f.item("servers_sync_row"), nullptr) << "no server, no sync row";

  add_server();
  EXPECT_EQ(notice(), QStringLiteral("Work (127.0.0.1): 60 addresses imported."));
  EXPECT_EQ(f.slot("server_form_slot"), nullptr);
  f.settle(300);
  QQuickItem* server = f.item("contact_server_row_0");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(text_of(in(server, "contact_server_text"), "title"), QStringLiteral("Work (127.0.0.1)"));
  // Its user, how many addresses it read and when: today, at this minute
  // or the one before.
  const QString detail = text_of(in(server, "contact_server_text"), "description");
  const QString read = QStringLiteral("ann · 60 addresses, read ");
  EXPECT_TRUE(detail.startsWith(read)) << detail.toStdString();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_TRUE(detail == read + QString::fromStdString(app::texts::format_long_datetime(now, 1)) ||
              detail == read + QString::fromStdString(app::texts::format_long_datetime(now - 60, 1)))
      << detail.toStdString();
  ASSERT_NE(f.item("servers_sync_row"), nullptr);
  EXPECT_TRUE(f.item("servers_sync_row")->isVisible());

  press(f.item("servers_sync"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && notice() == QStringLiteral("Contacts synced."); }, 30000));

  // Removing asks first, in the row; Cancel changes nothing. (Each load
  // publishes the rows anew: they are looked up each time.)
  f.settle(300);
  const auto row = [&] { return f.item("contact_server_row_0"); };
  f.click(in(row(), "contact_server_remove"));
  EXPECT_EQ(text_of(in(row(), "contact_server_text"), "description"),
            QStringLiteral("Remove this server and its contacts?"));
  f.click(in(row(), "contact_server_cancel"));
  EXPECT_EQ(f.state().get_contact_servers()->count(), 1);
  f.click(in(f.item("contact_server_row_0"), "contact_server_remove"));
  f.click(in(f.item("contact_server_row_0"), "contact_server_confirm"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_contact_servers()->count() == 0; }, 30000));
  EXPECT_EQ(notice(), QStringLiteral("Work (127.0.0.1) removed, along with its contacts."));
  ASSERT_TRUE(f.wait_for([&] { return f.item("servers_sync_row") == nullptr; })) << "the last server takes the sync row";
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }));
}

// Mail accounts as the main window lists them: (address, way of signing
// in: 0 IMAP password, 1 Google, 2 Microsoft, 3 POP3).
void show_accounts(GeneralFixture& f, const std::vector<std::pair<std::string, int>>& accounts) {
  std::vector<app::ui::AccountRow> rows;
  for (const auto& [email, kind] : accounts) {
    app::ui::AccountRow r;
    r.id = QString::fromStdString("id-" + email);
    r.email = QString::fromStdString(email);
    r.sign_in_kind = kind;
    rows.push_back(r);
  }
  f.main().globals().accounts().set_accounts(new app::ui::RowModel<app::ui::AccountRow>(rows));
  f.settle();
}

bool chip_selected(QQuickItem* chip) {
  return chip && chip->property("selected").toBool();
}

// The password chooser: "Another password" first and chosen, then a chip
// for each account that signs in with a password; a chip takes the
// choice (and an empty user name), the pill gives it back with the
// password typed before.
TEST_F(ContactsPage, PasswordChooserOffersThePasswordAccounts) {
  show_accounts(f, {{"ana@example.org", 0}, {"g@gmail.example", 1}, {"m@outlook.example", 2}, {"pop@example.org", 3}});
  f.open_at(6, 0);
  f.click(f.item("add_server_button"));
  QQuickItem* form = f.slot("server_form_slot");
  ASSERT_NE(form, nullptr);
  ASSERT_NE(f.slot("password_chooser_slot"), nullptr);
  QQuickItem* pill = f.item("another_password_pill");
  EXPECT_EQ(pill->property("border").value<QObject*>()->property("color").value<QColor>(), QColor(QStringLiteral("#1668c9")));
  struct Row {
    const char* name;
    bool chip;
  } const rows[] = {{"password_chip_row_0", true}, {"password_chip_row_1", false}, {"password_chip_row_2", false},
                    {"password_chip_row_3", true}};
  for (const Row& r : rows) {
    QQuickItem* row = f.item(r.name);
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_EQ(in(row, "password_chip") != nullptr, r.chip) << r.name;
    if (r.chip) {
      EXPECT_FALSE(chip_selected(in(row, "password_chip"))) << "none chosen at first";
    } else {
      EXPECT_EQ(row->height(), 0) << r.name;
    }
  }
  EXPECT_EQ(text_of(in(f.item("password_chip_row_3"), "chip_label")), QStringLiteral("The one for the pop@example.org account"));
  ASSERT_NE(f.slot("password_field_slot"), nullptr);
  in(form, "server_password_field")->setProperty("text", QStringLiteral("typed-pw"));
  f.settle();

  // The POP3 chip: chosen, the user name filled, the password field gone.
  f.click(in(f.item("password_chip_row_3"), "password_chip"));
  EXPECT_TRUE(chip_selected(in(f.item("password_chip_row_3"), "password_chip")));
  EXPECT_EQ(text_of(in(form, "server_user_field")), QStringLiteral("pop@example.org"));
  EXPECT_EQ(f.slot("password_field_slot"), nullptr);
  EXPECT_EQ(pill->property("color").value<QColor>().alpha(), 0) << "the pill is no longer chosen";
  // Another chip moves the choice and leaves the name alone.
  f.click(in(f.item("password_chip_row_0"), "password_chip"));
  EXPECT_FALSE(chip_selected(in(f.item("password_chip_row_3"), "password_chip")));
  EXPECT_TRUE(chip_selected(in(f.item("password_chip_row_0"), "password_chip")));
  EXPECT_EQ(text_of(in(form, "server_user_field")), QStringLiteral("pop@example.org"));
  // Emptied, the name is filled again by the chosen chip.
  in(form, "server_user_field")->setProperty("text", QString());
  f.click(in(f.item("password_chip_row_0"), "password_chip"));
  EXPECT_EQ(text_of(in(form, "server_user_field")), QStringLiteral("ana@example.org"));
  // Back to "Another password": the field comes back with its text and
  // without taking the keyboard.
  f.click(pill);
  ASSERT_NE(f.slot("password_field_slot"), nullptr);
  EXPECT_EQ(text_of(in(form, "server_password_field")), QStringLiteral("typed-pw"));
  EXPECT_FALSE(in(form, "server_password_field")->property("input_focused").toBool());
  EXPECT_FALSE(chip_selected(in(f.item("password_chip_row_0"), "password_chip")));
  // The labels follow the language, the address kept.
  f.main().set_language(2);
  f.settle();
  EXPECT_EQ(text_of(in(f.item("password_chip_row_0"), "chip_label")), QStringLiteral("Das des Kontos ana@example.org"));
  f.main().set_language(0);
  f.settle();
  EXPECT_EQ(text_of(in(f.item("password_chip_row_0"), "chip_label")), QStringLiteral("Celui du compte ana@example.org"));
  f.main().set_language(1);
  f.settle();
  f.expect_accessible({"StaticText \"Password\"", "StaticText \"Another password\"",
                       "StaticText \"The one for the ana@example.org account\"",
                       "StaticText \"Kept in this device's keychain.\""});
}

// A refused password: the form stays with the address and the name, the
// typed password is gone, so it must be typed again before adding.
TEST_F(ContactsPage, ARefusedPasswordIsTypedAgain) {
  show_accounts(f, {});
  f.open_at(6, 0);
  f.click(f.item("add_server_button"));
  QQuickItem* form = f.slot("server_form_slot");
  in(form, "server_url_field")->setProperty("text", QString::fromStdString(url()));
  in(form, "server_user_field")->setProperty("text", QString::fromLatin1(kUser));
  in(form, "server_password_field")->setProperty("text", QStringLiteral("wrong"));
  f.settle();
  f.click(f.item("server_add"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_toast().kind == 1; }, 30000));
  form = f.slot("server_form_slot");
  ASSERT_NE(form, nullptr) << "the form stays open";
  EXPECT_EQ(text_of(in(form, "server_url_field")), QString::fromStdString(url()));
  EXPECT_EQ(text_of(in(form, "server_user_field")), QString::fromLatin1(kUser));
  EXPECT_EQ(text_of(in(form, "server_password_field")), QString());
  EXPECT_FALSE(f.item("server_add")->isEnabled());
  EXPECT_EQ(f.state().get_contact_servers()->count(), 0);
}

// A server whose certificate does not verify (self-signed, on an https
// front of the contacts server): the form shows the certificate's
// fingerprint with the offer to accept it, in the words of the mail
// servers' review; accepted, the server is added and keeps that
// certificate as the one it trusts.
TEST_F(ContactsPage, AServersCertificateIsReviewedAndAccepted) {
  TempDir here;
  const TestPki pki = make_test_pki(here.path());
  ASSERT_FALSE(pki.self_signed_sha256.empty()) << "openssl could not make the certificates";
  const std::string upstream = url();
  ScriptPeer front({"/usr/bin/python3", KELV_DAV_REDIRECTOR, (here.path() / "front.log").string(), upstream, upstream,
                    pki.self_signed_cert.string(), pki.self_signed_key.string()});
  ASSERT_NE(front.port(), 0);
  const QString secure = QStringLiteral("https://127.0.0.1:%1/").arg(front.port());
  show_accounts(f, {});
  f.open_at(6, 0);
  f.click(f.item("add_server_button"));
  QQuickItem* form = f.slot("server_form_slot");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(f.slot("certificate_review_slot"), nullptr) << "nothing to review yet";
  in(form, "server_url_field")->setProperty("text", secure);
  in(form, "server_user_field")->setProperty("text", QString::fromLatin1(kUser));
  in(form, "server_password_field")->setProperty("text", QString::fromLatin1(kPassword));
  f.settle();
  f.click(f.item("server_add"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.slot("certificate_review_slot") != nullptr; }, 30000));
  EXPECT_EQ(f.state().get_contact_servers()->count(), 0);
  EXPECT_EQ(text_of(f.item("contact_certificate_text")),
            QStringLiteral("TLS certificate can't be verified\n"
                           "Server certificate mismatch (different host name or self-signed). Common on shared hosting.\n"
                           "SHA-256 fingerprint:\n") +
                QString::fromStdString(pki.self_signed_sha256));
  EXPECT_EQ(text_of(f.item("contact_certificate_accept")), QStringLiteral("Accept the certificate and sign in"));

  f.click(f.item("contact_certificate_accept"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_contact_servers()->count() == 1; }, 30000));
  EXPECT_EQ(notice(), QStringLiteral("Work (127.0.0.1): 60 addresses imported."));
  EXPECT_EQ(f.slot("server_form_slot"), nullptr);
  EXPECT_TRUE(f.state().get_contact_server_certificate().isEmpty());
  const auto sources = core::carddav::load_carddav_sources(f.db());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].certificateSha256, pki.self_signed_sha256);
}

// Without any mail account the form asks for the password directly.
TEST_F(ContactsPage, WithoutAccountsThePasswordIsTyped) {
  show_accounts(f, {});
  f.open_at(6, 0);
  f.click(f.item("add_server_button"));
  EXPECT_EQ(f.slot("password_chooser_slot"), nullptr);
  EXPECT_NE(f.slot("password_field_slot"), nullptr);
  // Its add action is the settings forms' 34 px choice chip, like the
  // other small forms of the window.
  QQuickItem* add = f.item("server_add");
  EXPECT_TRUE(QString::fromLatin1(add->metaObject()->className()).startsWith(QLatin1String("SettingsChoiceChip")))
      << add->metaObject()->className();
  EXPECT_EQ(add->height(), 34.0);
  // Opening the form moves no focus, and texts count as typed: an address,
  // a name and a password of spaces make a complete form.
  QQuickItem* form = f.slot("server_form_slot");
  QQuickItem* url_field = in(form, "server_url_field");
  QQuickItem* focused = f.window().activeFocusItem();
  EXPECT_FALSE(focused && (focused == url_field || url_field->isAncestorOf(focused)));
  f.expect_accessible({"StaticText \"Server address\"", "StaticText \"Username\""});
  in(form, "server_url_field")->setProperty("text", QStringLiteral(" "));
  in(form, "server_user_field")->setProperty("text", QStringLiteral(" "));
  in(form, "server_password_field")->setProperty("text", QStringLiteral(" "));
  f.settle();
  EXPECT_TRUE(add->isEnabled());
}

// A server that reuses a mail account's password: the request names the
// account, no password travels with it, and the import works with the
// password the keyring holds for that account.
TEST_F(ContactsPage, AServerReusesAMailAccountsPassword) {
  core::records::Account account;
  account.id = "id-ann@example.org";
  account.email = "ann@example.org";
  account.imapHost = "127.0.0.1";
  account.imapPort = 1;
  account.smtpHost = "127.0.0.1";
  account.smtpPort = 1;
  ASSERT_TRUE(core::storage::account_insert(f.db(), account));
  ASSERT_TRUE(core::keyring::secret_set(account.id, kPassword));
  show_accounts(f, {{"ann@example.org", 0}});
  f.open_at(6, 0);
  f.click(f.item("add_server_button"));
  QQuickItem* form = f.slot("server_form_slot");
  in(form, "server_url_field")->setProperty("text", QString::fromStdString(url()));
  in(form, "server_user_field")->setProperty("text", QString::fromLatin1(kUser));
  f.settle();
  EXPECT_FALSE(f.item("server_add")->isEnabled()) << "no password typed, no account chosen";
  f.click(in(f.item("password_chip_row_0"), "password_chip"));
  EXPECT_TRUE(f.item("server_add")->isEnabled()) << "a chosen account needs no typed password";
  f.click(f.item("server_add"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_contact_servers()->count() == 1; }, 30000));
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 60; }, 10000));
  const auto sources = core::carddav::load_carddav_sources(f.db());
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].accountId, std::optional<std::string>(account.id));
  auto own = core::keyring::secret_get(core::carddav::source_password_entry(sources[0].id));
  EXPECT_FALSE(own) << "no password of its own was stored";
}

TEST_F(ContactsPage, SearchShowsTheFirstFiftyAndStopsSuggesting) {
  f.open_at(6, 0);
  add_server();
  EXPECT_EQ(rows(), 50);
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("\u2026and 10 more: refine your search."));
  // The cards lay their lines over their whole width from 1 px below the
  // top, cut at the border's inner edge; the search field sits 12 px from
  // the card's edges.
  for (const char* name : {"address_book_card", "servers_card", "contacts_card"}) {
    SCOPED_TRACE(name);
    expect_lines_span_card(f.item(name));
  }
  QQuickItem* contacts = f.item("contacts_card");
  QQuickItem* search = f.item("contact_search_field");
  EXPECT_EQ(search->mapToItem(contacts, QPointF(0, 0)), QPointF(12, 13));
  EXPECT_EQ(search->width(), contacts->width() - 24);

  // A narrower search: fewer rows, no "more" line; nothing matching: the
  // no-match line and no row.
  // Each search publishes a new model and drops the one before it, so the
  // rows are read from the model in place at the time.
  auto matches = [&] {
    return dynamic_cast<app::ui::RowModel<app::ui::ContactEntry>*>(f.state().get_contact_matches());
  };
  ASSERT_NE(matches(), nullptr);
  const QString first = matches()->rows().front().email;
  f.state().invoke_contact_search_changed(first);
  f.settle();
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(text_of(f.item("contacts_status")), QString());
  f.state().invoke_contact_search_changed(QStringLiteral("zz-nobody-zz"));
  f.settle();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("No contact matches."));
  f.state().invoke_contact_search_changed(first);
  f.settle();

  // Stop suggesting: the address leaves the suggestions, the notice names
  // the contact by its card's name and offers to undo, and the Undo
  // suggests it again.
  QQuickItem* row = f.item("address_book_row_0");
  ASSERT_NE(row, nullptr);
  // The row names the contact and says where it comes from: the server's
  // label stands for the card's book.
  ASSERT_NE(matches(), nullptr);
  const app::ui::ContactEntry shown = matches()->rows().front();
  const auto* servers = dynamic_cast<app::ui::RowModel<app::ui::ContactServer>*>(f.state().get_contact_servers());
  ASSERT_NE(servers, nullptr);
  ASSERT_FALSE(shown.name.isEmpty());
  EXPECT_EQ(text_of(in(row, "contact_name_line")), shown.name);
  EXPECT_EQ(text_of(in(row, "contact_details_line")), first + QStringLiteral(" \u00b7 ") + servers->rows().front().label);
  EXPECT_EQ(text_of(in(row, "contact_initials")), shown.name.left(1).toUpper());
  EXPECT_EQ(text_of(in(row, "stop_suggesting"), "label"), QStringLiteral("Stop suggesting ") + shown.name);
  press(in(row, "stop_suggesting"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_toast().kind == 15; }, 10000));
  EXPECT_EQ(notice(), shown.name + QStringLiteral(" will no longer be suggested."));
  auto suggested = [&] {
    auto found = core::storage::contacts_search(f.db(), first.toStdString(), 50);
    return found && !found->empty();
  };
  EXPECT_FALSE(suggested());
  press(f.slot("notice_undo"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_toast().kind == 16; }, 10000));
  EXPECT_TRUE(suggested());
}

// While a contact operation runs (adding, importing, reading the servers
// again), every control that would start another one is held, the bin of
// each server too; stopping a suggestion is not such an operation, and a
// removal already being confirmed keeps its buttons.
TEST(ContactsBusy, HoldsTheControlsThatStartAContactOperation) {
  GeneralFixture f;
  f.show_look(Look{"", 1, false});
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }));
  std::vector<app::ui::ContactServer> servers(2);
  servers[0].id = QStringLiteral("s1");
  servers[0].label = QStringLiteral("Nextcloud");
  servers[1].id = QStringLiteral("s2");
  servers[1].label = QStringLiteral("SOGo");
  f.state().set_contact_servers(new app::ui::RowModel<app::ui::ContactServer>(servers));
  app::ui::ContactEntry contact;
  contact.email = QStringLiteral("camille@example.org");
  contact.initials = QStringLiteral("C");
  f.state().set_contact_matches(new app::ui::RowModel<app::ui::ContactEntry>({contact}));
  f.state().set_contact_match_count(1);
  f.settle();
  QQuickItem* sync_row = f.item("servers_sync_row");
  ASSERT_NE(sync_row, nullptr);
  EXPECT_EQ(text_of(in(sync_row, "help_row_text"), "title"), QStringLiteral("Sync"));
  EXPECT_EQ(text_of(f.item("servers_sync"), "label"), QStringLiteral("Sync"));
  EXPECT_EQ(f.item("servers_sync")->width(), 32);
  EXPECT_EQ(in(f.item("contact_server_row_0"), "contact_server_remove")->property("color").value<QColor>().name(),
            QStringLiteral("#be123c"));

  // The second server's removal is being confirmed when the work starts.
  f.click(in(f.item("contact_server_row_1"), "contact_server_remove"));
  f.state().set_contacts_busy(true);
  f.settle();
  struct Control {
    const char* row;
    const char* name;
    bool enabled;
  } const controls[] = {{nullptr, "history_reread", false},
                        {nullptr, "servers_sync", false},
                        {"contact_server_row_0", "contact_server_remove", false},
                        {"contact_server_row_1", "contact_server_cancel", true},
                        {"contact_server_row_1", "contact_server_confirm", true},
                        {"address_book_row_0", "stop_suggesting", true}};
  for (const Control& c : controls) {
    QQuickItem* item = c.row ? in(f.item(c.row), c.name) : f.item(c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_TRUE(item->isVisible()) << c.name;
    EXPECT_EQ(item->isEnabled(), c.enabled) << c.name;
  }
  // The bin of the row that asks is gone, not hidden, and the other row has
  // no question made.
  EXPECT_EQ(in(f.item("contact_server_row_1"), "contact_server_remove"), nullptr);
  EXPECT_EQ(in(f.item("contact_server_row_0"), "contact_server_cancel"), nullptr);
  EXPECT_EQ(in(f.item("contact_server_row_0"), "contact_server_confirm"), nullptr);
  // The confirmation's Remove is drawn as a destructive button.
  EXPECT_TRUE(in(f.item("contact_server_row_1"), "contact_server_confirm")->property("danger").toBool());
  // A held bin does not start a confirmation.
  f.click(in(f.item("contact_server_row_0"), "contact_server_remove"));
  EXPECT_TRUE(in(f.item("contact_server_row_0"), "contact_server_remove")->isVisible());
  EXPECT_TRUE(in(f.item("contact_server_row_1"), "contact_server_confirm")->isVisible());
  f.state().set_contacts_busy(false);
  f.settle();
  EXPECT_TRUE(in(f.item("contact_server_row_0"), "contact_server_remove")->isEnabled());
}

// Stopping a suggestion and removing a server are quick: neither holds the
// page's controls, and neither ending frees those that a long operation
// (here a reading of the servers, still running) holds.
TEST(ContactsBusy, QuickOperationsLeaveTheFlagAlone) {
  GeneralFixture f;
  const core::records::EmailAddress camille{std::string("Camille"), "camille@example.org"};
  ASSERT_TRUE(core::storage::contacts_record_sent(f.db(), {camille}, 1'700'000'000, false));
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 1; }, 10000));

  struct Case {
    const char* what;
    std::function<void()> start;
    int notice_kind;
  } const cases[] = {
      {"stop suggesting", [&] { f.state().invoke_hide_contact(QStringLiteral("camille@example.org")); }, 15},
      {"suggest again", [&] { f.state().invoke_unhide_contact(QStringLiteral("camille@example.org")); }, 16},
      {"remove a server", [&] { f.state().invoke_remove_contact_server(QStringLiteral("no-such-server")); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool long_running : {false, true}) {
      f.state().set_contacts_busy(long_running);
      f.state().set_toast(app::ui::SettingsToast{});
      c.start();
      EXPECT_EQ(f.state().get_contacts_busy(), long_running);
      ASSERT_TRUE(f.wait_for([&] { return f.state().get_toast().kind != 0; }, 10000));
      if (c.notice_kind > 0) {
        EXPECT_EQ(f.state().get_toast().kind, c.notice_kind);
      }
      f.settle(50);
      EXPECT_EQ(f.state().get_contacts_busy(), long_running);
    }
  }
}

// A stopped suggestion leaves the list as soon as it is stored. Two stops
// of the same contact, asked before either ends, each report: the first
// to end names the contact as the list showed it, the other by its address,
// the contact being gone from the list by then.
TEST(ContactsHide, TheListDropsTheContactAndASecondStopNamesTheAddress) {
  GeneralFixture f;
  const core::records::EmailAddress camille{std::string("Camille"), "camille@example.org"};
  ASSERT_TRUE(core::storage::contacts_record_sent(f.db(), {camille}, 1'700'000'000, false));
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 1; }, 10000));
  QStringList named;
  QObject::connect(&f.state(), &app::ui::SettingsState::toastChanged, &f.state(), [&] {
    if (f.state().get_toast().kind == 15) named << f.state().get_toast().text;
  });
  f.state().invoke_hide_contact(QStringLiteral("camille@example.org"));
  f.state().invoke_hide_contact(QStringLiteral("camille@example.org"));
  ASSERT_TRUE(f.wait_for([&] { return named.size() == 2; }, 10000));
  EXPECT_EQ(named, (QStringList{QStringLiteral("Camille"), QStringLiteral("camille@example.org")}));
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }, 10000));
  f.settle();
  EXPECT_EQ(f.item("address_book_row_0"), nullptr);
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("No contacts yet: they appear as you exchange emails."));
}

// A row's details are built in the language of the list's last refresh:
// a change of language alone leaves them, the next refresh (here a search
// edit) writes them in the new one.
TEST(ContactsRows, KeepTheLanguageOfTheLastRefresh) {
  GeneralFixture f;
  f.main().set_language(1);
  const core::records::EmailAddress camille{std::string("Camille"), "camille@example.org"};
  ASSERT_TRUE(core::storage::contacts_record_sent(f.db(), {camille}, 1'700'000'000, false));
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 1; }, 10000));
  f.settle();
  const auto details = [&] { return text_of(in(f.item("address_book_row_0"), "contact_details_line")); };
  EXPECT_EQ(details(), QStringLiteral("camille@example.org \u00b7 1 sent"));
  const char* shown = "camille@example.org \u00b7 1 sent";
  for (const auto& [lang, text] : {std::pair{2, "camille@example.org \u00b7 1 gesendet"},
                                   std::pair{0, "camille@example.org \u00b7 1 envoyé"}}) {
    f.main().set_language(lang);
    f.settle();
    EXPECT_EQ(details(), QString::fromUtf8(shown));
    f.state().invoke_contact_search_changed(QStringLiteral("camille"));
    f.settle();
    EXPECT_EQ(details(), QString::fromUtf8(text));
    shown = text;
  }
}

// Each visit of the page starts with an empty search field, and the list
// it shows is then the whole address book, not one filtered by the text
// typed on an earlier visit.
TEST(ContactsSearch, ANewVisitStartsUnfiltered) {
  GeneralFixture f;
  ASSERT_TRUE(core::storage::contacts_record_sent(
      f.db(), {{std::string("Camille"), "camille@example.org"}, {std::nullopt, "bob@lune.fr"}}, 1'700'000'000, false));
  f.open_at(6, 0);
  const auto rows = [&] { return f.state().get_contact_matches() ? f.state().get_contact_matches()->count() : 0; };
  ASSERT_TRUE(f.wait_for([&] { return rows() == 2; }, 10000));
  f.state().invoke_contact_search_changed(QStringLiteral("camille"));
  f.settle();
  ASSERT_EQ(rows(), 1);

  f.state().invoke_go_to_settings_page(7, 0);
  f.settle(80);
  ASSERT_EQ(f.item("contacts_page"), nullptr);
  f.state().invoke_go_to_settings_page(6, 0);
  f.settle(80);
  ASSERT_NE(f.item("contact_search_field"), nullptr);
  EXPECT_EQ(text_of(f.item("contact_search_field")), QString());
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 2; }, 10000));
  f.settle();
  EXPECT_EQ(rows(), 2);

  // A visit shows the loading line until its own load has returned, not
  // the list an earlier visit read.
  f.state().invoke_contacts_page_opened();
  EXPECT_EQ(f.state().get_contact_match_count(), -1);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 2; }, 10000));
}

// The address book lists the most written-to contacts first; of 120
// matches the page shows those first 50 and counts the 70 after them.
TEST(ContactsPaging, ShowsTheFiftyFirstInTheBooksOrder) {
  GeneralFixture f;
  f.show_look(Look{"", 1, false});
  std::vector<core::records::EmailAddress> everyone;
  for (int i = 0; i < 119; ++i) everyone.push_back({std::nullopt, "pen" + std::to_string(i) + "@example.org"});
  const core::records::EmailAddress often{std::string("Often Written"), "often@example.org"};
  everyone.push_back(often);
  ASSERT_TRUE(core::storage::contacts_record_sent(f.db(), everyone, 1'700'000'000, false));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(core::storage::contacts_record_sent(f.db(), {often}, 1'600'000'000, false));
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 120; }, 10000));
  f.settle();
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::ContactEntry>*>(f.state().get_contact_matches());
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count(), 50);
  EXPECT_EQ(rows->rows().front().email, QStringLiteral("often@example.org"));
  EXPECT_EQ(f.state().get_contact_match_limit(), 70);
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("\u2026and 70 more: refine your search."));
}

// The status line of a contact server in the three languages, in UTC.
TEST(ContactServerDetail, UserThenErrorOrCountAndDate) {
  EnvGuard env;
  env.set("TZ", "UTC");
  tzset();
  core::records::Source read;
  read.username = "ann";
  read.lastCount = 148;
  read.lastSync = 1764754200;  // 3 December 2025, 09:30 UTC
  core::records::Source one = read;
  one.lastCount = 1;
  core::records::Source never;
  never.username = "ann@cloud.example";
  core::records::Source failed = read;
  failed.lastError = "HTTP 401";
  struct Case {
    const core::records::Source& source;
    std::uint8_t lang;
    std::string detail;
  };
  for (const Case& c : {
           Case{read, 0, "ann · 148 adresses, lu 3 décembre 2025, 09:30"},
           Case{read, 1, "ann · 148 addresses, read 3 December 2025, 09:30"},
           Case{read, 2, "ann · 148 Adressen, gelesen 3. Dezember 2025, 09:30"},
           // French has no singular; English and German have one for 1.
           Case{one, 0, "ann · 1 adresses, lu 3 décembre 2025, 09:30"},
           Case{one, 1, "ann · 1 address, read 3 December 2025, 09:30"},
           Case{one, 2, "ann · 1 Adresse, gelesen 3. Dezember 2025, 09:30"},
           Case{never, 0, "ann@cloud.example · 0 adresses, lu jamais"},
           Case{never, 1, "ann@cloud.example · 0 addresses, read never"},
           Case{never, 2, "ann@cloud.example · 0 Adressen, gelesen nie"},
           // The last error stands in place of the count.
           Case{failed, 1, "ann · HTTP 401"},
       }) {
    EXPECT_EQ(app::settings::general::contact_server_detail(c.source, c.lang), c.detail)
        << c.detail << " (" << int(c.lang) << ")";
  }
}

TEST(ContactsMatching, FoldedNameOrAddress) {
  std::vector<core::storage::Contact> all(3);
  all[0].email = "ana@example.org";
  all[0].name = "Ána Lopez";
  all[1].email = "bob@lune.fr";
  all[2].email = "zoe@example.org";
  EXPECT_EQ(app::settings::general::contact_matches(all, "").size(), 3u);
  EXPECT_EQ(app::settings::general::contact_matches(all, "ANA").size(), 1u);
  EXPECT_EQ(app::settings::general::contact_matches(all, "lopez").size(), 1u);
  EXPECT_EQ(app::settings::general::contact_matches(all, "example.org").size(), 2u);
  EXPECT_EQ(app::settings::general::contact_matches(all, "nobody").size(), 0u);
  // The name and the address are searched as one text, name first; blanks
  // around the search count for nothing.
  struct Case {
    const char* query;
    std::size_t found;
  } const cases[] = {{"  ana  ", 1}, {" \t ", 3}, {"lopez ana@", 1}, {"ana lopez ana@example", 1},
                     {" bob@", 1},   {"lopez bob", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(app::settings::general::contact_matches(all, c.query).size(), c.found) << "'" << c.query << "'";
}

TEST(ContactsRows, DetailsAndInitials) {
  using app::texts::Lang;
  std::vector<core::carddav::Source> sources(3);
  sources[0].id = "s1";
  sources[0].label = "Nextcloud";
  sources[1].id = "s2";
  sources[1].label = "First";
  sources[2].id = "s2";
  sources[2].label = "Second";
  struct Case {
    Lang lang;
    const char* name;
    std::int64_t sent;
    std::int64_t received;
    std::vector<std::string> books;
    const char* details;
    const char* initials;
  };
  const std::vector<Case> cases = {
      {Lang::Fr, "", 1, 0, {}, "1 envoy\u00e9", "A"},
      {Lang::Fr, "", 2, 3, {}, "2 envoy\u00e9s \u00b7 3 re\u00e7us", "A"},
      {Lang::En, "\u00e9lodie Roux", 1, 1, {"phone"}, "ana@example.org \u00b7 1 sent \u00b7 1 received \u00b7 phone", "\u00c9"},
      {Lang::De, "", 0, 0, {"phone", "carddav:s1", "carddav:gone"}, "Telefon \u00b7 Nextcloud \u00b7 CardDAV", "A"},
      {Lang::En, "Bo", 0, 1, {}, "ana@example.org \u00b7 1 received", "B"},
      // The first source of that id names it; a name's first character is
      // taken whole, also beyond the first plane, and may upper-case to two.
      {Lang::En, "\U00010428 Ann", 0, 0, {"carddav:s2"}, "ana@example.org \u00b7 First", "\U00010400"},
      // A named contact with nothing else known still has the separator.
      {Lang::En, "\u00dfmith", 0, 0, {}, "ana@example.org \u00b7 ", "SS"},
  };
  for (const auto& c : cases) {
    core::storage::Contact contact;
    contact.email = "ana@example.org";
    if (*c.name) contact.name = c.name;
    contact.sent = c.sent;
    contact.received = c.received;
    contact.books = c.books;
    EXPECT_EQ(app::settings::general::contact_details(c.lang, contact, sources), c.details) << c.details;
    EXPECT_EQ(app::settings::general::contact_initials(contact), c.initials) << c.details;
  }
}

// The search looks for the folded text in the name and the address written
// one after the other: letter case and accents of either side count for
// nothing, but the words keep their order and the books are not searched.
TEST(ContactsSearch, FindsTheNameAndTheAddressAsOneText) {
  const auto contact = [](const char* name, const char* email, std::vector<std::string> books) {
    core::storage::Contact c;
    if (*name) c.name = name;
    c.email = email;
    c.books = std::move(books);
    return c;
  };
  const std::vector<core::storage::Contact> all = {
      contact("Ann Lee", "ann@example.org", {}),
      contact("", "bob@lune.fr", {"carddav:s1"}),
      contact("Chlo\u00e9", "chloe@example.org", {"phone"}),
  };
  const struct {
    const char* query;
    std::vector<std::string> found;
  } cases[] = {
      {"  ann lee ANN@ ", {"ann@example.org"}},
      {"CHLOE CHLOE@", {"chloe@example.org"}},
      {" bob@", {"bob@lune.fr"}},
      {"example.org ann", {}},
      {"phone", {}},
      {"example", {"ann@example.org", "chloe@example.org"}},
      {"", {"ann@example.org", "bob@lune.fr", "chloe@example.org"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> found;
    for (const auto* m : app::settings::general::contact_matches(all, c.query)) found.push_back(m->email);
    EXPECT_EQ(found, c.found);
  }
}

class ContactsLook : public ::testing::TestWithParam<Look> {};

TEST_P(ContactsLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  f.show_look(c);
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }));
  // Fixed rows, so that the picture does not depend on a server.
  app::ui::ContactServer server;
  server.id = QStringLiteral("s1");
  server.label = QStringLiteral("Nextcloud");
  server.detail = QStringLiteral("camille · 148 addresses, read 3 December 2025, 09:30");
  f.state().set_contact_servers(new app::ui::RowModel<app::ui::ContactServer>({server}));
  std::vector<app::ui::ContactEntry> rows;
  for (const auto& [name, email] : std::vector<std::pair<const char*, const char*>>{
           {"Camille Martin", "camille.martin@example.org"}, {"", "atelier@lune.example"}, {"Jonas Weber", "jonas.weber@example.de"}}) {
    app::ui::ContactEntry e;
    e.name = QString::fromUtf8(name);
    e.email = QString::fromUtf8(email);
    core::storage::Contact contact;
    contact.email = email;
    if (*name) contact.name = name;
    contact.sent = 2;
    contact.received = 5;
    contact.books = {"phone"};
    e.detail = QString::fromStdString(app::settings::general::contact_details(app::texts::language_of(c.language), contact, {}));
    e.initials = QString::fromStdString(app::settings::general::contact_initials(contact));
    rows.push_back(e);
  }
  f.state().set_contact_matches(new app::ui::RowModel<app::ui::ContactEntry>(rows));
  f.state().set_contact_match_count(3);
  // The form of a new server with two mail accounts, the IMAP one's
  // password chosen.
  if (c.variant == 1) {
    show_accounts(f, {{"camille.martin@example.org", 0}, {"camille@gmail.example", 1}, {"camille@pop.example", 3}});
    f.click(f.item("add_server_button"));
    QQuickItem* form = f.slot("server_form_slot");
    in(form, "server_url_field")->setProperty("text", QStringLiteral("https://cloud.example.org/remote.php/dav"));
    f.settle();
    f.click(in(f.item("password_chip_row_0"), "password_chip"));
    f.scroll_to(form);
  }
  f.expect_reference(QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(Themes, ContactsLook,
                         ::testing::Values(Look{"settings_contacts_fr_light", 0, false},
                                           Look{"settings_contacts_en_dark", 1, true},
                                           Look{"settings_contacts_de_light", 2, false},
                                           Look{"settings_contacts_form_en_light", 1, false, 1},
                                           Look{"settings_contacts_form_de_dark", 2, true, 1},
                                           Look{"settings_contacts_form_fr_light", 0, false, 1}),
                         look_name);

}  // namespace
}  // namespace kelv::test::settings
