// The contacts page on its real handlers against a Radicale contacts
// server on loopback (the Debian package, htpasswd users): a server added,
// synchronised and removed, the address book's search with its first 50
// matches, and stopping a suggestion with its Undo.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "general_fixture.h"

#include "core/storage/features/contacts.h"

#include <gtest/gtest.h>

#include "app/settings/general/contacts_handlers.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"

namespace kelv::test::settings {
namespace {

constexpr const char* kUser = "ann";
constexpr const char* kPassword = "Radicale-pw";

QString text_of(QQuickItem* item, const char* property = "text") {
  return item ? item->property(property).toString() : QStringLiteral("(none)");
}

QQuickItem* in(QQuickItem* at, const char* name) {
  if (!at) return nullptr;
  if (at->objectName() == QLatin1String(name)) return at;
  for (QQuickItem* c : at->childItems())
    if (QQuickItem* f = in(c, name)) return f;
  return nullptr;
}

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
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("No contacts yet."));
  EXPECT_FALSE(f.item("servers_sync_row")->isVisible());

  add_server();
  EXPECT_EQ(notice(), QStringLiteral("Work (127.0.0.1): 60 addresses imported."));
  EXPECT_EQ(f.slot("server_form_slot"), nullptr);
  f.settle(300);
  QQuickItem* server = f.item("contact_server_row_0");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(text_of(in(server, "contact_server_text"), "title"), QStringLiteral("Work (127.0.0.1)"));
  EXPECT_EQ(text_of(in(server, "contact_server_text"), "description"), QStringLiteral("60 contacts"));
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
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }));
}

TEST_F(ContactsPage, SearchShowsTheFirstFiftyAndStopsSuggesting) {
  f.open_at(6, 0);
  add_server();
  EXPECT_EQ(rows(), 50);
  EXPECT_EQ(text_of(f.item("contacts_status")), QStringLiteral("10 more: narrow the search."));

  // A narrower search: fewer rows, no "more" line; nothing matching: the
  // no-match line and no row.
  auto* rows_model = dynamic_cast<app::ui::RowModel<app::ui::ContactEntry>*>(f.state().get_contact_matches());
  ASSERT_NE(rows_model, nullptr);
  const QString first = rows_model->rows().front().email;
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

  // Stop suggesting: the address leaves the suggestions, the notice offers
  // to undo, and the Undo suggests it again.
  QQuickItem* row = f.item("address_book_row_0");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(text_of(in(row, "stop_suggesting"), "label"), QStringLiteral("Stop suggesting ") + first);
  press(in(row, "stop_suggesting"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_toast().kind == 15; }, 10000));
  EXPECT_EQ(notice(), first + QStringLiteral(" will no longer be suggested."));
  auto suggested = [&] {
    auto found = core::storage::contacts_search(f.db(), first.toStdString(), 50);
    return found && !found->empty();
  };
  EXPECT_FALSE(suggested());
  press(f.slot("notice_undo"));
  ASSERT_TRUE(f.wait_for([&] { return idle() && f.state().get_toast().kind == 16; }, 10000));
  EXPECT_TRUE(suggested());
}

TEST(ContactsMatching, FoldedNameOrAddress) {
  std::vector<core::storage::Contact> all(3);
  all[0].email = "ana@example.org";
  all[0].name = "Ána Lopez";
  all[1].email = "bob@lune.fr";
  all[2].email = "zoe@example.org";
  EXPECT_EQ(app::settings::general::matching_contacts(all, "").size(), 3u);
  EXPECT_EQ(app::settings::general::matching_contacts(all, "ANA").size(), 1u);
  EXPECT_EQ(app::settings::general::matching_contacts(all, "lopez").size(), 1u);
  EXPECT_EQ(app::settings::general::matching_contacts(all, "example.org").size(), 2u);
  EXPECT_EQ(app::settings::general::matching_contacts(all, "nobody").size(), 0u);
}

struct Look {
  const char* name;
  int language;
  bool dark;
};

class ContactsLook : public ::testing::TestWithParam<Look> {};

TEST_P(ContactsLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  f.main().set_language(c.language);
  f.main().set_dark_theme(c.dark);
  f.open_at(6, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_contact_match_count() == 0; }));
  // Fixed rows, so that the picture does not depend on a server.
  app::ui::ContactServer server;
  server.id = QStringLiteral("s1");
  server.label = QStringLiteral("Nextcloud");
  server.status = QStringLiteral("148");
  f.state().set_contact_servers(new app::ui::RowModel<app::ui::ContactServer>({server}));
  std::vector<app::ui::ContactEntry> rows;
  for (const auto& [name, email] : std::vector<std::pair<const char*, const char*>>{
           {"Camille Martin", "camille.martin@example.org"}, {"", "atelier@lune.example"}, {"Jonas Weber", "jonas.weber@example.de"}}) {
    app::ui::ContactEntry e;
    e.name = QString::fromUtf8(name);
    e.email = QString::fromUtf8(email);
    rows.push_back(e);
  }
  f.state().set_contact_matches(new app::ui::RowModel<app::ui::ContactEntry>(rows));
  f.state().set_contact_match_count(3);
  f.expect_reference(QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(Themes, ContactsLook,
                         ::testing::Values(Look{"settings_contacts_fr_light", 0, false},
                                           Look{"settings_contacts_en_dark", 1, true},
                                           Look{"settings_contacts_de_light", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelv::test::settings
