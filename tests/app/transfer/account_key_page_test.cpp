// The account key section of the devices page on the real core, against
// the local stand-ins of the maker's directory and of its device pairing:
// the key held here and its copy kept by the service, the replacement, the
// old keys with their erasing and their sending to a new device, pressed
// through accessibility as assistive technology does.

#include "app/maker/maker_account.h"
#include "app/transfer/account_key_page.h"
#include "core/api/api_config.h"
#include "core/api/devices/key_transfer.h"
#include "core/api/directory/key_publication.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "shim/app_handle.h"
#include "shim/runtime.h"

#include <algorithm>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../settings/process_store.h"
#include "../settings/settings_fixture.h"
#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"
#include "support/directory_stand_in.h"
#include "support/sync_service_stand_in.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::transfer {

namespace {

using settings::SettingsFixture;
using settings::press;
using Json = nlohmann::json;

using settings::process_db;
using settings::process_dir;
using settings::process_handle;

std::shared_ptr<core::storage::CacheDb> open_db(const std::filesystem::path& dir) {
  auto opened = core::storage::db_open(dir / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
  EXPECT_TRUE(opened) << opened.error().text();
  return *opened;
}


constexpr const char* kEmail = "alice@example.com";
constexpr const char* kWork = "alice@work.example";
constexpr const char* kPassword = "correct horse";

template <class F>
auto run(F make) {
  auto r = shim::block_on(std::move(make));
  EXPECT_TRUE(r) << "task interrupted";
  return std::move(*r);
}

// The settings window with the maker-account page and the account key
// section installed, the section placed by a devices page as the real one
// places it; the process's database signed in to a fresh stand-in.
class AccountKeySection : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    core::keyring::set_keyring_backend(secrets_);
    db_ = process_db();
    ASSERT_TRUE(core::api::set_api_base_url(*db_, stand_in_.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    point_at_stand_in(*db_);
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "key_backup_stale", ""));
    clear_identities(*db_);
    account_id_ = stand_in_.add_account(kEmail, kPassword);
    stand_in_.set_directory_view(account_id_, Json{{"addresses", Json::array({address(kEmail, true), address(kWork, true)})}});
    sign_in(*db_);
    (void)shell::process_main_window();
    fixture_ = std::make_unique<SettingsFixture>();
    auto maker_core = app::maker::maker_account_core_for(process_handle());
    maker_core.start_token_refresh = false;
    maker_core.register_autoverify = [](const std::string&, const std::string&, const std::optional<std::string>&,
                                        std::int64_t, const std::string&) { return false; };
    maker_ = app::maker::MakerAccount::install(fixture_->settings_ptr(), std::move(maker_core));
    app::transfer::AccountKeyCore core;
    core.handle = process_handle();
    // As the program wires it: the account area and the devices card
    // read again after the section changed the key.
    core.refresh_account_status = [this] {
      ++status_refreshes_;
      if (maker_) maker_->refresh_after_key_change();
    };
    page_ = app::transfer::AccountKeyPage::install(fixture_->settings_ptr(), std::move(core));
    fixture_->install_view("devices_page",
                           QStringLiteral("import QtQuick.Window\n"
                                          "Item {\n"
                                          "  width: parent ? parent.width : 600\n"
                                          "  implicitHeight: slot.implicitHeight + 24\n"
                                          "  Loader { id: slot; y: 12; width: parent.width; sourceComponent: Window.window.account_key_section }\n"
                                          "}\n"));
  }
  void TearDown() override {
    if (fixture_) fixture_->settle(50);
    page_.reset();
    maker_.reset();
    fixture_.reset();
    clear_identities(*db_);
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }

  static Json address(const char* email, bool verified) {
    return Json{{"email", email}, {"verified", verified}, {"devices", Json::array()}};
  }
  void point_at_stand_in(core::storage::CacheDb& db) {
    ASSERT_TRUE(core::api::set_api_base_url(db, stand_in_.api_url()));
    ASSERT_TRUE(core::storage::kv_setting_set(db, "directory_base_url", stand_in_.directory_url() + "/"));
  }
  void sign_in(core::storage::CacheDb& db) {
    ASSERT_TRUE(core::storage::kv_setting_set(db, "directory_session_token", stand_in_.open_session(account_id_)));
    ASSERT_TRUE(core::storage::kv_setting_set(db, "directory_account_id", account_id_));
  }
  static void clear_identities(core::storage::CacheDb& db) {
    auto all = core::storage::transfer_identities_load(db);
    ASSERT_TRUE(all);
    for (const auto& s : *all) ASSERT_TRUE(core::storage::transfer_identity_delete(db, s.fingerprint));
  }
  // The account key, created on this device and published as the first
  // device of the account does.
  void account_key_here() {
    auto published = run([db = db_]() { return core::api::directory::publish_account_key(db, false, {}); });
    ASSERT_TRUE(published) << published.error().text();
    ASSERT_TRUE(published->held_here);
  }
  std::vector<core::storage::StoredIdentity> identities() {
    auto all = core::storage::transfer_identities_load(*db_);
    EXPECT_TRUE(all);
    return all ? *all : std::vector<core::storage::StoredIdentity>{};
  }

  app::ui::ServiceAccountGlobal& a() { return fixture_->settings().globals().service_account_global(); }
  QQuickItem* item(const char* name) { return fixture_->item(name); }
  bool wait(const std::function<bool()>& done) {
    const bool ok = fixture_->wait_for(done, 20000);
    fixture_->settle(60);
    return ok;
  }
  int old_key_rows() { return a().get_old_keys() ? a().get_old_keys()->count() : -1; }

  // Opens the devices page and its "Advanced" section; the state loads.
  void open_section() {
    fixture_->main().globals().settings_state().invoke_open_settings_page(2, 0);
    fixture_->open();
    ASSERT_TRUE(wait([&] { return item("account_key_header") != nullptr; }));
    press(item("account_key_header"));
    ASSERT_TRUE(wait([&] { return item("account_key_details") != nullptr && a().get_key_backup_state() != app::ui::KeyBackupState::Unknown; }));
  }
  // Loads the section again and waits for the given backup state. The
  // state is cleared first: a load still on its way (an action's own
  // refresh) would otherwise land after the wait and over what the test
  // sets next; only the newest load's answer is taken.
  void reload_until(int state) {
    a().set_key_backup_state(app::ui::KeyBackupState::Unknown);
    page_->refresh();
    ASSERT_TRUE(wait([&] { return a().get_key_backup_state() == static_cast<app::ui::KeyBackupState>(state); }))
        << static_cast<int>(a().get_key_backup_state());
  }

  DirectoryStandIn stand_in_;
  SyncServiceStandIn pairing_{stand_in_};
  std::string account_id_;
  int status_refreshes_ = 0;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
  std::shared_ptr<core::storage::CacheDb> db_;
  std::unique_ptr<SettingsFixture> fixture_;
  std::shared_ptr<app::maker::MakerAccount> maker_;
  std::shared_ptr<app::transfer::AccountKeyPage> page_;
  std::uint8_t saved_lang_ = 0;
};

TEST_F(AccountKeySection, EveryCallbackOfTheAccountGlobalHasItsHandler) {
  EXPECT_TRUE(a().callbacks_without_handler().isEmpty()) << a().callbacks_without_handler().join(u',').toStdString();
}

TEST_F(AccountKeySection, ClosedItShowsOnlyItsHeaderAndOpeningLoadsTheKeyHeldHere) {
  account_key_here();
  fixture_->main().globals().settings_state().invoke_open_settings_page(2, 0);
  fixture_->open();
  ASSERT_TRUE(wait([&] { return item("account_key_header") != nullptr; }));
  EXPECT_EQ(item("account_key_details"), nullptr);
  EXPECT_EQ(a().get_key_backup_state(), app::ui::KeyBackupState::Unknown) << "nothing loads while the section is closed";

  press(item("account_key_header"));
  ASSERT_TRUE(wait([&] { return a().get_key_backup_state() == app::ui::KeyBackupState::NoCopy; }));
  EXPECT_TRUE(a().get_key_flag_a());
  EXPECT_TRUE(a().get_key_flag_b());
  EXPECT_EQ(a().get_key_fingerprint().size(), 19);
  ASSERT_NE(item("current_key_summary"), nullptr);
  ASSERT_NE(item("key_backup_card"), nullptr);
  EXPECT_EQ(item("key_backup_on_note"), nullptr);
  EXPECT_NE(item("replace_key_button"), nullptr);
  EXPECT_EQ(item("old_keys_section"), nullptr);
  // Both addresses are the account's; the key was published for both.
  EXPECT_EQ(a().get_account_key_addresses()->count(), 2);

  press(item("account_key_header"));
  ASSERT_TRUE(wait([&] { return item("account_key_details") == nullptr; }));
}

TEST_F(AccountKeySection, WithoutASessionNothingIsAskedOfTheService) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", ""));
  fixture_->main().globals().settings_state().invoke_open_settings_page(2, 0);
  fixture_->open();
  ASSERT_TRUE(wait([&] { return item("account_key_header") != nullptr; }));
  press(item("account_key_header"));
  fixture_->settle(600);
  EXPECT_EQ(a().get_key_backup_state(), app::ui::KeyBackupState::Unknown);
  EXPECT_EQ(item("key_backup_card"), nullptr);
  EXPECT_EQ(item("key_missing_note"), nullptr);
  EXPECT_FALSE(stand_in_.backup(account_id_).has_value());
}

TEST_F(AccountKeySection, TheKeyCopyIsDepositedWithThePasswordAndTheCardGivesWayToTheNote) {
  account_key_here();
  open_section();
  ASSERT_EQ(a().get_key_backup_state(), app::ui::KeyBackupState::NoCopy);
  // An empty password: the button is inert and Enter reaches a handler that ignores it.
  EXPECT_FALSE(item("key_backup_button")->isEnabled());
  a().invoke_backup_account_key();
  EXPECT_FALSE(a().get_key_backup_running());

  a().set_key_password_input(QStringLiteral("wrong password"));
  fixture_->settle();
  press(item("key_backup_button"));
  EXPECT_TRUE(a().get_key_backup_running());
  a().invoke_backup_account_key();  // a second start while one runs
  ASSERT_TRUE(wait([&] { return !a().get_key_backup_running(); }));
  EXPECT_EQ(a().get_key_backup_error(), QStringLiteral("incorrect password"));
  EXPECT_EQ(a().get_key_password_input(), QStringLiteral("wrong password")) << "kept for another try";
  EXPECT_FALSE(stand_in_.backup(account_id_).has_value());

  a().set_key_password_input(QString::fromLatin1(kPassword));
  fixture_->settle();
  press(item("key_backup_button"));
  ASSERT_TRUE(wait([&] { return a().get_key_backup_state() == app::ui::KeyBackupState::Kept; }));
  EXPECT_TRUE(a().get_key_backup_error().isEmpty());
  EXPECT_TRUE(a().get_key_password_input().isEmpty());
  EXPECT_TRUE(stand_in_.backup(account_id_).has_value());
  EXPECT_EQ(item("key_backup_card"), nullptr);
  EXPECT_NE(item("key_backup_on_note"), nullptr);
}

TEST_F(AccountKeySection, AReplacementKeepsTheOldKeyAndRenewsTheCopyOnlyWithThePassword) {
  account_key_here();
  const std::string first_key = stand_in_.published().back()["bundle"]["signing"]["ed25519"].get<std::string>();
  open_section();
  a().set_key_password_input(QString::fromLatin1(kPassword));
  a().invoke_backup_account_key();
  ASSERT_TRUE(wait([&] { return a().get_key_backup_state() == app::ui::KeyBackupState::Kept; }));
  const auto first_copy = stand_in_.backup(account_id_);

  press(item("replace_key_button"));
  ASSERT_TRUE(wait([&] { return item("replace_key_confirmation") != nullptr; }));
  EXPECT_EQ(item("replace_key_button"), nullptr);
  // The service keeps a copy: the password is asked, and nothing starts without it.
  ASSERT_NE(item("replace_key_password"), nullptr);
  EXPECT_FALSE(item("replace_key_confirm")->isEnabled());
  a().invoke_replace_account_key();
  EXPECT_FALSE(a().get_replace_running());

  a().set_key_password_input(QString::fromLatin1(kPassword));
  fixture_->settle();
  press(item("replace_key_confirm"));
  EXPECT_TRUE(a().get_replace_running());
  ASSERT_TRUE(wait([&] { return !a().get_replace_running() && old_key_rows() == 1; }));
  EXPECT_TRUE(a().get_replace_error().isEmpty()) << a().get_replace_error().toStdString();
  EXPECT_FALSE(a().get_replace_confirm_open());
  EXPECT_TRUE(a().get_key_password_input().isEmpty());
  EXPECT_EQ(status_refreshes_, 1);
  EXPECT_NE(stand_in_.published().back()["bundle"]["signing"]["ed25519"].get<std::string>(), first_key);
  EXPECT_NE(stand_in_.backup(account_id_), first_copy) << "the copy holds the new key";
  reload_until(1);
  ASSERT_NE(item("old_keys_section"), nullptr);

  // Without a password the new key is published and the copy left stale.
  a().set_replace_confirm_open(true);
  a().set_key_backup_state(app::ui::KeyBackupState::NoCopy);
  fixture_->settle();
  EXPECT_EQ(item("replace_key_password"), nullptr);
  EXPECT_TRUE(item("replace_key_confirm")->isEnabled());
  press(item("replace_key_confirm"));
  ASSERT_TRUE(wait([&] { return !a().get_replace_running() && old_key_rows() == 2; }));
  reload_until(4);
  EXPECT_NE(item("key_backup_card"), nullptr);
}

// The devices card follows a replacement made in the section: the key
// that was only on another device is this device's afterwards.
TEST_F(AccountKeySection, AReplacementTurnsTheDevicesCardToTheKeyHeldHere) {
  account_key_here();
  clear_identities(*db_);  // the published key is now held by another device only
  auto& card = fixture_->settings().globals().account_session_global();
  maker_->load_key_state();
  open_section();
  ASSERT_TRUE(wait([&] { return card.get_key_state() == app::ui::AccountKeyPresence::Elsewhere; }));
  a().set_replace_confirm_open(true);
  fixture_->settle();
  ASSERT_NE(item("replace_key_confirm"), nullptr);
  ASSERT_TRUE(item("replace_key_confirm")->isEnabled());
  press(item("replace_key_confirm"));
  ASSERT_TRUE(wait([&] { return !a().get_replace_running() && status_refreshes_ == 1; }));
  EXPECT_TRUE(a().get_replace_error().isEmpty()) << a().get_replace_error().toStdString();
  ASSERT_TRUE(wait([&] { return card.get_key_state() == app::ui::AccountKeyPresence::Here; })) << static_cast<int>(card.get_key_state());
}

TEST_F(AccountKeySection, AnOldKeyIsErasedOnlyAfterItsConfirmation) {
  account_key_here();
  ASSERT_TRUE(run([db = db_]() { return core::api::directory::publish_account_key(db, true, {}); }));
  const auto before = identities().size();
  open_section();
  ASSERT_TRUE(wait([&] { return old_key_rows() == 1; }));
  ASSERT_NE(item("old_keys_section"), nullptr);

  press(item("old_key_erase_button"));
  ASSERT_TRUE(wait([&] { return item("old_key_erase_question") != nullptr; }));
  press(item("old_key_erase_cancel"));
  ASSERT_TRUE(wait([&] { return item("old_key_erase_question") == nullptr; }));
  EXPECT_EQ(identities().size(), before);

  press(item("old_key_erase_button"));
  ASSERT_TRUE(wait([&] { return item("old_key_erase_confirm") != nullptr; }));
  press(item("old_key_erase_confirm"));
  ASSERT_TRUE(wait([&] { return old_key_rows() == 0; }));
  EXPECT_TRUE(a().get_old_key_erasing().isEmpty());
  EXPECT_TRUE(a().get_old_key_erase_error().isEmpty());
  EXPECT_EQ(item("old_keys_section"), nullptr);
  // Only the old key's identities went; the current key stays.
  EXPECT_EQ(identities().size(), before - 2);
  EXPECT_TRUE(a().get_key_flag_b());
}

// The old key goes to a new device only through the code that device
// shows, which is the check code of its pairing key: a wrong code seals
// nothing; the right one lets the new device open and store the key.
TEST_F(AccountKeySection, AnOldKeyReachesTheNewDeviceOnlyThroughItsCheckCode) {
  account_key_here();
  const std::string first_key = stand_in_.published().back()["bundle"]["signing"]["ed25519"].get<std::string>();
  open_section();
  ASSERT_TRUE(run([db = db_]() { return core::api::directory::publish_account_key(db, true, {}); }));
  page_->refresh();
  ASSERT_TRUE(wait([&] { return old_key_rows() == 1; }));
  EXPECT_EQ(item("old_key_transfer_button"), nullptr) << "no replacement day, no sending";

  // The service tells when the previous key was replaced: its card can send it.
  const std::string second_key = stand_in_.published().back()["bundle"]["signing"]["ed25519"].get<std::string>();
  stand_in_.set_directory_view(
      account_id_, Json{{"addresses", Json::array({address(kEmail, true), address(kWork, true)})},
                        {"key", Json{{"ed25519", second_key}, {"emails", Json::array({kEmail, kWork})}}},
                        {"previousKeys", Json::array({Json{{"ed25519", first_key}, {"retiredAt", "2025-03-03T12:00:00Z"}}})}});
  page_->refresh();
  const auto* rows = dynamic_cast<app::ui::RowModel<app::ui::OldKeyEntry>*>(a().get_old_keys());
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(wait([&] { return rows->count() == 1 && !rows->rows().front().date.isEmpty(); }));
  const QString old_key = rows->rows().front().key;
  EXPECT_EQ(rows->rows().front().count, 2);

  TempDir other_dir;
  auto other = open_db(other_dir.path());
  point_at_stand_in(*other);
  sign_in(*other);
  auto offer = run([other]() { return core::api::devices::create_key_pairing(other); });
  ASSERT_TRUE(offer) << offer.error().text();

  // The card of a dated key: its panel opens under it and takes the code.
  a().set_old_key_transfer_code(QStringLiteral("left over"));
  press(item("old_key_transfer_button"));
  ASSERT_TRUE(wait([&] { return item("old_key_code_field") != nullptr; }));
  EXPECT_EQ(a().get_old_key_transfer_fingerprint(), old_key);
  EXPECT_TRUE(a().get_old_key_transfer_code().isEmpty());
  ASSERT_NE(item("old_key_code_field"), nullptr);
  EXPECT_FALSE(item("old_key_send_button")->isEnabled());
  a().set_old_key_transfer_code(QStringLiteral("   "));
  a().invoke_transfer_old_keys();
  EXPECT_EQ(a().get_old_key_transfer_state(), app::ui::OldKeyTransferState::Idle) << "blank code";

  std::string wrong = offer->code;
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  a().set_old_key_transfer_code(QString::fromStdString(wrong));
  fixture_->settle();
  press(item("old_key_send_button"));
  EXPECT_EQ(a().get_old_key_transfer_state(), app::ui::OldKeyTransferState::Sending);
  ASSERT_TRUE(wait([&] { return a().get_old_key_transfer_state() == app::ui::OldKeyTransferState::Idle; }));
  EXPECT_EQ(a().get_old_key_transfer_error(), QStringLiteral("pairing code not found or expired"));
  auto nothing = run([other, id = offer->pairingId]() { return core::api::devices::receive_paired_key(other, id); });
  ASSERT_TRUE(nothing) << nothing.error().text();
  EXPECT_FALSE(nothing->has_value());

  // Its identities erased here meanwhile: the refusal is said in its own
  // words, the identity named, with no error kind in front.
  auto held = core::storage::transfer_identities_load(*db_);
  ASSERT_TRUE(held);
  std::vector<core::storage::StoredIdentity> erased;
  std::vector<std::string> refusals;
  for (const auto& row : *held) {
    if (QString::fromStdString(core::crypto::account_key_fingerprint(core::kelvpass::identity_from_row(row))) != old_key)
      continue;
    ASSERT_TRUE(core::storage::transfer_identity_delete(*db_, row.fingerprint));
    erased.push_back(row);
    refusals.push_back("identity " + row.fingerprint + " not found");
  }
  ASSERT_FALSE(erased.empty());
  a().set_old_key_transfer_code(QString::fromStdString(offer->code));
  fixture_->settle();
  press(item("old_key_send_button"));
  ASSERT_TRUE(wait([&] { return a().get_old_key_transfer_state() == app::ui::OldKeyTransferState::Idle; }));
  const std::string refused = a().get_old_key_transfer_error().toStdString();
  EXPECT_NE(std::find(refusals.begin(), refusals.end(), refused), refusals.end()) << refused;
  for (const auto& row : erased) ASSERT_TRUE(core::storage::transfer_identity_save(*db_, row));

  // Typed as people type it: lower case, spaces around.
  std::string typed = offer->code;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  a().set_old_key_transfer_code(QStringLiteral(" %1 ").arg(QString::fromStdString(typed)));
  fixture_->settle();
  press(item("old_key_send_button"));
  ASSERT_TRUE(wait([&] { return a().get_old_key_transfer_state() == app::ui::OldKeyTransferState::Sent; }));
  EXPECT_TRUE(a().get_old_key_transfer_error().isEmpty());
  EXPECT_NE(item("old_key_sent_note"), nullptr);
  EXPECT_EQ(item("old_key_code_field"), nullptr);
  auto received = run([other, id = offer->pairingId]() { return core::api::devices::receive_paired_key(other, id); });
  ASSERT_TRUE(received) << received.error().text();
  ASSERT_TRUE(received->has_value());
  EXPECT_EQ(QString::fromStdString((*received)->account_key_fingerprint), old_key);
}

// Each small form answers Enter in its field with its own request, as its
// button does, and sees the request through: the backup card and the send
// form hand the keyboard to their field as soon as they appear, so the
// keys typed land in the field and in the global behind it.
TEST_F(AccountKeySection, EnterInEachFieldStartsTheRequestOfItsForm) {
  account_key_here();
  open_section();
  ASSERT_EQ(a().get_key_backup_state(), app::ui::KeyBackupState::NoCopy);
  QQuickWindow& window = fixture_->window();
  const auto focus_in = [&](const char* name) {
    QQuickItem* field = item(name);
    QQuickItem* focused = window.activeFocusItem();
    return field && focused && (field == focused || field->isAncestorOf(focused));
  };

  // The backup card: an empty field turns Enter away, a typed one uploads.
  ASSERT_TRUE(focus_in("key_backup_password"));
  settings::key(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_FALSE(a().get_key_backup_running()) << "nothing typed";
  settings::type_text(window, QStringLiteral("wrong"));
  EXPECT_EQ(a().get_key_password_input(), QStringLiteral("wrong"));
  settings::key(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_TRUE(a().get_key_backup_running());
  ASSERT_TRUE(wait([&] { return !a().get_key_backup_running(); }));
  EXPECT_EQ(a().get_key_backup_error(), QStringLiteral("incorrect password"));

  // The replacement's password field, shown while the service keeps a copy.
  a().set_key_password_input({});
  a().set_key_backup_state(app::ui::KeyBackupState::Kept);
  a().set_replace_confirm_open(true);
  fixture_->settle();
  QQuickItem* password = item("replace_key_password");
  ASSERT_NE(password, nullptr);
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                    password->mapToScene(QPointF(password->width() / 2, password->height() / 2)).toPoint());
  fixture_->settle();
  ASSERT_TRUE(focus_in("replace_key_password"));
  settings::key(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_FALSE(a().get_replace_running()) << "a kept copy needs the password";
  settings::type_text(window, QStringLiteral("wrong"));
  settings::key(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_TRUE(a().get_replace_running());
  settings::key(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));  // a second press while it runs
  ASSERT_TRUE(wait([&] { return !a().get_replace_running() && old_key_rows() == 1; }));
  EXPECT_EQ(status_refreshes_, 1) << "one replacement for two presses";
  EXPECT_EQ(a().get_replace_error(), QStringLiteral("incorrect password")) << "the copy was not renewed";
  EXPECT_TRUE(a().get_key_password_input().isEmpty());
  EXPECT_FALSE(a().get_replace_confirm_open());

  // The send form of the old key the replacement left.
  const auto* rows = dynamic_cast<app::ui::RowModel<app::ui::OldKeyEntry>*>(a().get_old_keys());
  ASSERT_NE(rows, nullptr);
  a().set_old_key_transfer_fingerprint(rows->rows().front().key);
  ASSERT_TRUE(wait([&] { return item("old_key_code_field") != nullptr; }));
  ASSERT_TRUE(focus_in("old_key_code_field"));
  settings::type_text(window, QStringLiteral("nope"));
  EXPECT_EQ(a().get_old_key_transfer_code(), QStringLiteral("nope"));
  settings::key(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(a().get_old_key_transfer_state(), app::ui::OldKeyTransferState::Sending);
  ASSERT_TRUE(wait([&] { return a().get_old_key_transfer_state() == app::ui::OldKeyTransferState::Idle; }));
  EXPECT_EQ(a().get_old_key_transfer_error(), QStringLiteral("pairing code not found or expired"));
  EXPECT_EQ(a().get_old_key_transfer_code(), QStringLiteral("nope")) << "kept for another try";
}

// ---- What the section shows, set directly on its global --------------------

// Fixed rows in place of the loaded ones: the pictures and the tree do not
// depend on the random keys of a run.
void show_state(app::ui::ServiceAccountGlobal& a, int backup_state, bool with_old_keys, int language = 1) {
  a.set_key_flag_a(true);
  a.set_key_flag_b(true);
  a.set_key_fingerprint(QStringLiteral("9F2C 41AB 77D0 E3B5"));
  a.set_key_backup_state(static_cast<app::ui::KeyBackupState>(backup_state));
  std::vector<app::ui::KeyAddressItem> addresses(2);
  addresses[0].address = QString::fromLatin1(kEmail);
  addresses[0].covered = true;
  addresses[1].address = QString::fromLatin1(kWork);
  addresses[1].covered = false;
  dynamic_cast<app::ui::RowModel<app::ui::KeyAddressItem>*>(a.get_account_key_addresses())->set_rows(addresses);
  std::vector<app::ui::OldKeyEntry> old;
  if (with_old_keys) {
    old.resize(2);
    old[0].address = QString::fromLatin1(kEmail);
    old[0].key = QStringLiteral("KEY-ONE");
    // As the loading writes it, in the interface language.
    old[0].date = language == 1 ? QStringLiteral("3 March 2025")
                  : language == 2 ? QStringLiteral("3. M\u00e4rz 2025")
                                  : QStringLiteral("3 mars 2025");
    old[0].fingerprint = QStringLiteral("0B7E 55C1 9A20 4D6F");
    old[0].count = 2;
    old[1].address = QString::fromLatin1(kWork);
    old[1].key = QStringLiteral("KEY-TWO");
    old[1].fingerprint = QStringLiteral("C3D4 E5F6 0718 293A");
    old[1].count = 1;
  }
  dynamic_cast<app::ui::RowModel<app::ui::OldKeyEntry>*>(a.get_old_keys())->set_rows(old);
}

class AccountKeyTree : public AccountKeySection {
 protected:
  void open_without_session() {
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", ""));
    fixture_->main().globals().settings_state().invoke_open_settings_page(2, 0);
    fixture_->open();
    ASSERT_TRUE(wait([&] { return item("account_key_header") != nullptr; }));
    press(item("account_key_header"));
    ASSERT_TRUE(wait([&] { return item("account_key_details") != nullptr; }));
    fixture_->settle(400);
  }
};

TEST_F(AccountKeyTree, AssistiveTechnologyReadsTheBlocksOfTheState) {
  open_without_session();
  show_state(a(), 2, true);
  a().set_key_password_input(QStringLiteral("secret password"));
  a().set_old_key_erasing(QStringLiteral("KEY-ONE"));
  fixture_->settle(100);
  const QString tree = ui::accessibility_dump(fixture_->window());
  const QString expected = QStringLiteral(
      "  Button \"Advanced\"\n"
      "    StaticText \"Advanced\"\n"
      "    StaticText\n"
      "  StaticText \"9F2C 41AB 77D0 E3B5\"\n"
      "  StaticText \"Hybrid PQC\"\n"
      "    StaticText \"Hybrid PQC\"\n"
      "  StaticText \"\u2713 alice@example.com\"\n"
      "  StaticText \"\u2026 alice@work.example\"\n"
      "  StaticText \"Get your mailboxes back on a new device with just your Kelvaran password. Only an encrypted copy of the key is kept.\"\n"
      "  EditableText \"Kelvaran password\"\n"
      "  Button \"Enable\"\n"
      "    StaticText \"Enable\"\n"
      "  Button \"Replace the key\u2026\"\n"
      "    StaticText \"Replace the key\u2026\"\n"
      "  StaticText \"Old keys on this device (2)\"\n");
  EXPECT_TRUE(tree.contains(expected)) << tree.toStdString();
  for (const char* part : {"  StaticText \"Replaced on 3 March 2025 \u00b7 2 addresses\"\n",
                           "  Button \"Transfer to another device (to open old transfers there)\"\n",
                           "  Button \"Erase from this device\"\n",
                           "  Button \"Erase the old key\"\n",
                           "  StaticText \"From before the single account key \u00b7 alice@work.example\"\n"})
    EXPECT_TRUE(tree.contains(QString::fromUtf8(part))) << part << "\n" << tree.toStdString();
  EXPECT_FALSE(tree.contains(QStringLiteral("secret password")));
  // One transfer button: the undated key has none.
  EXPECT_EQ(tree.count(QStringLiteral("Button \"Transfer to another device")), 1);
}

TEST_F(AccountKeyTree, TheConfirmationAndThePasswordFieldFollowTheCopyState) {
  open_without_session();
  show_state(a(), 2, false);
  a().set_replace_confirm_open(true);
  fixture_->settle();
  EXPECT_EQ(item("replace_key_button"), nullptr);
  struct Case {
    int state;
    bool field;
    const char* password;
    bool confirm_enabled;
  };
  const Case cases[] = {{0, false, "", true}, {2, false, "", true}, {3, false, "", true}, {1, true, "", false},
                        {4, true, "", false}, {4, true, " ", true},  {1, true, "pw", true}};
  for (const auto& c : cases) {
    a().set_key_backup_state(static_cast<app::ui::KeyBackupState>(c.state));
    a().set_key_password_input(QString::fromLatin1(c.password));
    fixture_->settle();
    EXPECT_EQ(item("replace_key_password") != nullptr, c.field) << c.state;
    ASSERT_NE(item("replace_key_confirm"), nullptr);
    EXPECT_EQ(item("replace_key_confirm")->isEnabled(), c.confirm_enabled) << c.state << " '" << c.password << "'";
  }
  // A replacement running: both buttons wait; the confirmation stays
  // without the key (a refresh arrived meanwhile).
  a().set_replace_running(true);
  a().set_key_flag_a(false);
  fixture_->settle();
  EXPECT_FALSE(item("replace_key_confirm")->isEnabled());
  EXPECT_FALSE(item("replace_key_cancel")->isEnabled());
  EXPECT_EQ(item("current_key_summary"), nullptr);
  a().set_replace_running(false);
  fixture_->settle();
  press(item("replace_key_cancel"));
  fixture_->settle();
  EXPECT_FALSE(a().get_replace_confirm_open());
}

TEST_F(AccountKeyTree, OneConfirmationAndOnePanelAtATimeKeyedByTheKey) {
  open_without_session();
  show_state(a(), 1, true);
  fixture_->settle();
  press(item("old_key_erase_button"));  // the first card's
  fixture_->settle();
  EXPECT_EQ(a().get_old_key_erasing(), QStringLiteral("KEY-ONE"));
  a().set_old_key_transfer_code(QStringLiteral("typed"));
  press(item("old_key_transfer_button"));
  fixture_->settle();
  EXPECT_EQ(a().get_old_key_transfer_fingerprint(), QStringLiteral("KEY-ONE"));
  EXPECT_TRUE(a().get_old_key_transfer_code().isEmpty());
  EXPECT_NE(item("old_key_code_field"), nullptr);
  // The send state decides between the form and the note: exactly one of
  // them exists, and leaving 2 destroys the note again.
  for (int state : {0, 1, 3, 2, 0}) {
    a().set_old_key_transfer_state(static_cast<app::ui::OldKeyTransferState>(state));
    fixture_->settle();
    EXPECT_EQ(item("old_key_code_field") != nullptr, state != 2) << state;
    EXPECT_EQ(item("old_key_sent_note") != nullptr, state == 2) << state;
  }
  press(item("old_key_transfer_button"));
  fixture_->settle();
  EXPECT_TRUE(a().get_old_key_transfer_fingerprint().isEmpty());
  EXPECT_EQ(item("old_key_transfer_panel"), nullptr);
  // The last old key gone: the section goes with it.
  dynamic_cast<app::ui::RowModel<app::ui::OldKeyEntry>*>(a().get_old_keys())->set_rows({});
  fixture_->settle();
  EXPECT_EQ(item("old_keys_section"), nullptr);
}

// The second line of an old key's card in each language: the day it was
// replaced or the time before the single key, then its one address or a
// count with its unit (French alone has the singular, for none); the
// section's heading counts the cards.
TEST_F(AccountKeyTree, TheOldKeyLineNamesTheDayAndTheAddressesInEachLanguage) {
  open_without_session();
  show_state(a(), 1, false);
  struct Case {
    int language;
    const char* date;
    int count;
    const char* line;
    const char* heading;
  };
  const Case cases[] = {
      {1, "3 March 2025", 1, "Replaced on 3 March 2025 \u00b7 alice@example.com", "Old keys on this device (1)"},
      {1, "", 0, "From before the single account key \u00b7 0 addresses", "Old keys on this device (1)"},
      {2, "3. M\u00e4rz 2025", 2, "Ersetzt am 3. M\u00e4rz 2025 \u00b7 2 Adressen", "Alte Schl\u00fcssel dieses Ger\u00e4ts (1)"},
      {2, "", 0, "Aus der Zeit vor dem einheitlichen Kontoschl\u00fcssel \u00b7 0 Adressen",
       "Alte Schl\u00fcssel dieses Ger\u00e4ts (1)"},
      {0, "3 mars 2025", 2, "Remplac\u00e9e le 3 mars 2025 \u00b7 2 adresses", "Anciennes cl\u00e9s de cet appareil (1)"},
      {0, "", 0, "D'avant la cl\u00e9 unique du compte \u00b7 0 adresse", "Anciennes cl\u00e9s de cet appareil (1)"},
      {0, "", 1, "D'avant la cl\u00e9 unique du compte \u00b7 alice@example.com",
       "Anciennes cl\u00e9s de cet appareil (1)"},
  };
  for (const auto& c : cases) {
    fixture_->main().set_language(c.language);
    app::ui::OldKeyEntry row;
    row.address = QString::fromLatin1(kEmail);
    row.key = QStringLiteral("KEY-ONE");
    row.date = QString::fromUtf8(c.date);
    row.fingerprint = QStringLiteral("0B7E 55C1 9A20 4D6F");
    row.count = c.count;
    dynamic_cast<app::ui::RowModel<app::ui::OldKeyEntry>*>(a().get_old_keys())->set_rows({row});
    fixture_->settle();
    QQuickItem* line = item("old_key_summary");
    QQuickItem* heading = item("old_keys_heading");
    ASSERT_NE(line, nullptr) << c.line;
    ASSERT_NE(heading, nullptr) << c.line;
    EXPECT_EQ(line->property("text").toString().toStdString(), c.line);
    EXPECT_EQ(heading->property("text").toString().toStdString(), c.heading);
    EXPECT_EQ(item("old_key_transfer_button") != nullptr, c.date[0] != '\0') << c.line;
  }
}

// The column's cells: the backup slot and the replacement's failure line
// keep their places even at no height, so the 12 px gaps around them stay;
// every other block takes its gap only while it exists.
TEST_F(AccountKeyTree, TheColumnKeepsTheGapsOfItsAlwaysPresentCells) {
  open_without_session();
  show_state(a(), 0, false);
  a().set_key_flag_a(false);
  a().set_key_flag_b(false);
  fixture_->settle();
  QQuickItem* details = item("account_key_details");
  QQuickItem* failure = item("replace_key_error");
  ASSERT_NE(details, nullptr);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(details->height(), 24) << "the empty slot, a gap, the empty line and the bottom padding";
  EXPECT_EQ(failure->height(), 0);
  EXPECT_EQ(failure->mapToItem(details, QPointF(0, 0)).x(), 16);
  EXPECT_EQ(failure->width(), details->width() - 32);

  // A long failure wraps inside the column and pushes what follows down.
  a().set_replace_error(QString(QStringLiteral("the directory answered with an error ")).repeated(8));
  fixture_->settle();
  EXPECT_GT(failure->height(), 40) << "several lines and their 8 px";
  EXPECT_EQ(details->height(), 24 + failure->height());

  // The replacement button brings its 32 px row and one more gap; the old
  // keys their section under the failure line.
  a().set_key_flag_a(true);
  fixture_->settle();
  EXPECT_EQ(details->height(), 24 + 12 + 32 + failure->height());
  show_state(a(), 0, true);
  a().set_key_flag_b(false);
  fixture_->settle();
  QQuickItem* old_keys = item("old_keys_section");
  ASSERT_NE(old_keys, nullptr);
  EXPECT_EQ(old_keys->mapToItem(details, QPointF(0, 0)).y(),
            failure->mapToItem(details, QPointF(0, 0)).y() + failure->height() + 12);
  EXPECT_EQ(details->height(), 24 + 12 + 32 + failure->height() + 12 + old_keys->height());
}

// ---- Reference pictures --------------------------------------------------------

enum class Screen { Enable, Replace, OldKeys };

struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

class AccountKeyScreens : public AccountKeyTree, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(AccountKeyScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  fixture_->main().set_language(c.language);
  fixture_->main().set_dark_theme(c.dark);
  open_without_session();
  fixture_->window().resize(1190, 760);
  fixture_->wait_for([&] { return fixture_->window().contentItem()->width() == 1190; });
  switch (c.screen) {
    case Screen::Enable:
      show_state(a(), 2, false);
      a().set_key_password_input(QStringLiteral("secret"));
      a().set_key_backup_error(c.language == 1 ? QStringLiteral("incorrect password")
                                               : QStringLiteral("falsches Passwort"));
      break;
    case Screen::Replace:
      show_state(a(), 4, false);
      a().set_replace_confirm_open(true);
      a().set_key_password_input(QStringLiteral("secret"));
      break;
    case Screen::OldKeys:
      show_state(a(), 1, true, c.language);
      a().set_old_key_transfer_fingerprint(QStringLiteral("KEY-ONE"));
      a().set_old_key_transfer_code(QStringLiteral("7QK2 9XMB HC"));
      break;
  }
  fixture_->settle(400);
  QImage shot = fixture_->window().grabWindow().convertToFormat(QImage::Format_RGB32);
  const auto result = ui::match_screen_reference(shot, QStringLiteral("ui/transfer"), QString::fromLatin1(c.name));
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Themes, AccountKeyScreens,
    ::testing::Values(ScreenCase{"account_key_enable_en_light", 1, false, Screen::Enable},
                      ScreenCase{"account_key_enable_de_dark", 2, true, Screen::Enable},
                      ScreenCase{"account_key_replace_fr_dark", 0, true, Screen::Replace},
                      ScreenCase{"account_key_replace_en_light", 1, false, Screen::Replace},
                      ScreenCase{"account_key_old_keys_de_light", 2, false, Screen::OldKeys},
                      ScreenCase{"account_key_old_keys_fr_dark", 0, true, Screen::OldKeys}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelv::test::transfer
