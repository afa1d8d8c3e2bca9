// The settings window's devices page on the real core: two installations
// (each its own data folder and settings window) link and join through the
// stand-in of the maker's directory and sync service; the settings
// synchronisation's switch and manual run; the account key moved between
// them; the browser session through the relay stand-in. Each case goes
// through the page's elements (pressed as assistive technology does) or,
// where the handler's guard is the point, through the callbacks.

#include "app/devices/devices_page.h"
#include "app/devices/linked_devices.h"
#include "app/helpers/names.h"
#include "app/maker/maker_account.h"
#include "app/transfer/account_key_page.h"
#include "core/api/directory/account_key.h"
#include "core/api/directory_config.h"
#include "core/api/api_config.h"
#include "core/api/devices/link_text.h"
#include "bridge/pairing.h"
#include "core/crypto/identity_keys.h"
#include "core/crypto/pairing.h"
#include "core/keyring/keyring.h"
#include "base/text/base64.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "core/storage/features/signatures.h"
#include "shim/app_handle.h"
#include "shim/clock.h"

#include <functional>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickImageProvider>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <thread>
#include <nlohmann/json.hpp>

#include "../settings/settings_fixture.h"
#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "bridge/test_browser.h"
#include "support/directory_stand_in.h"
#include "support/log_capture.h"
#include "support/process_handle.h"
#include "support/relay_stand_in.h"
#include "support/sync_service_stand_in.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::devices {

namespace {

using settings::key;
using settings::press;
using settings::SettingsFixture;

std::shared_ptr<core::storage::CacheDb> open_db(const TempDir& dir) {
  auto opened = core::storage::db_open(dir.path() / "kelv-mails.sqlite", std::string(64, 'd'), {}, {});
  EXPECT_TRUE(opened) << opened.error().text();
  return opened ? *opened : nullptr;
}

// The process's own installation: its database is the application state's,
// which the browser session reads.
struct ProcessInstall {
  TempDir dir;
  std::shared_ptr<core::storage::CacheDb> db;
  ProcessInstall() {
    process_handle().manage(std::make_shared<core::state::AppState>(dir.path()));
    db = open_db(dir);
    core::state::app_state(process_handle()).db->publish(db);
  }
};
ProcessInstall& process_install() {
  static ProcessInstall install;
  return install;
}

constexpr const char* kEmail = "ana@example.org";

// One installation with its settings window and devices page.
struct Install {
  std::shared_ptr<core::storage::CacheDb> db;
  std::unique_ptr<SettingsFixture> fixture;
  std::shared_ptr<app::devices::DevicesPage> page;
  // The maker account's handlers (the account key's status among them);
  // they work on the process's database, so only the giver has them.
  std::shared_ptr<app::maker::MakerAccount> maker;
  // The account key's advanced section, as the program installs it.
  std::shared_ptr<app::transfer::AccountKeyPage> key_page;
  std::vector<std::string> copied;

  app::ui::DevicesGlobal& d() { return fixture->settings().globals().devices_global(); }
  app::ui::WebSessionGlobal& w() { return fixture->settings().globals().web_session_global(); }
  app::ui::AccountSessionGlobal& a() { return fixture->settings().globals().account_session_global(); }
  QQuickItem* item(const char* name) { return fixture->item(name); }
  bool wait(const std::function<bool()>& done) {
    const bool ok = fixture->wait_for(done, 20000);
    fixture->settle(40);
    return ok;
  }
  // The devices page on screen, the maker account as `signed_in` says.
  void open(bool signed_in) {
    fixture->main().globals().settings_state().invoke_open_settings_page(2, 0);
    fixture->open();
    a().set_account_area_page(signed_in ? app::ui::AccountAreaPage::SignedIn : app::ui::AccountAreaPage::SignedOut);
    fixture->settle();
  }
  // Which of `slots` are loaded now.
  std::vector<std::string> active(std::initializer_list<const char*> slots) {
    std::vector<std::string> on;
    for (const char* s : slots) {
      if (QQuickItem* loader = item(s); loader && loader->property("active").toBool()) on.emplace_back(s);
    }
    return on;
  }
};

class DevicesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    core::keyring::set_keyring_backend(secrets_);
    (void)shell::process_main_window();
    account_id_ = stand_in_.add_account(kEmail, "pw");
    key_ = account_key(7);
    const auto id = identity_of(key_);
    stand_in_.set_directory_view(
        account_id_,
        nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(id.ed25519_public)}}},
                       {"addresses", nlohmann::json::array()}});
  }
  void TearDown() override {
    for (auto* i : {&joiner_, &giver_}) {
      if (i->fixture) i->fixture->settle(50);
      i->maker.reset();
      i->key_page.reset();
      i->page.reset();
      i->fixture.reset();
    }
    bridge::end_web_session();
    EXPECT_TRUE(bridge::wait_for_web_session_tasks(std::chrono::seconds(10)));
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }

  static core::storage::StoredIdentity account_key(std::uint8_t seed) {
    core::storage::StoredIdentity s;
    s.email = kEmail;
    s.created_at = "2026-01-01T00:00:00Z";
    s.x25519_secret.fill(seed);
    s.mlkem_seed.fill(static_cast<std::uint8_t>(seed + 1));
    s.ed25519_seed.fill(static_cast<std::uint8_t>(seed + 2));
    s.mldsa_seed.fill(static_cast<std::uint8_t>(seed + 3));
    s.fingerprint = core::crypto::identity_fingerprint(identity_of(s));
    return s;
  }
  static core::crypto::TransferIdentity identity_of(const core::storage::StoredIdentity& s) {
    return core::crypto::identity_from_seeds(s.email, s.created_at, s.x25519_secret, s.mlkem_seed, s.ed25519_seed,
                                             s.mldsa_seed);
  }

  // An installation on `db`, pointed at the stand-in; signed in and
  // holding the account key as told.
  void make(Install& i, std::shared_ptr<core::storage::CacheDb> db, bool signed_in, bool holds_key) {
    i.db = std::move(db);
    ASSERT_TRUE(core::api::set_api_base_url(*i.db, stand_in_.api_url()));
    ASSERT_TRUE(core::storage::kv_setting_set(*i.db, "directory_base_url", stand_in_.directory_url()));
    ASSERT_TRUE(core::storage::kv_setting_set(
        *i.db, "directory_session_token", signed_in ? stand_in_.open_session(account_id_) : std::string()));
    ASSERT_TRUE(core::storage::kv_setting_set(*i.db, "directory_account_id", signed_in ? account_id_ : ""));
    if (holds_key) {
      ASSERT_TRUE(core::storage::transfer_identity_save(*i.db, key_));
    }
    i.fixture = std::make_unique<SettingsFixture>();
    auto core = app::devices::devices_core_for(process_handle());
    core.database = [db = i.db] { return db; };
    core.start_timers = false;
    core.copy_text = [&i](const std::string& text) { i.copied.push_back(text); };
    i.page = app::devices::DevicesPage::install(i.fixture->settings_ptr(), std::move(core));
  }

  // The giving installation: the process's database, signed in, holding
  // the key, with one account, its password and a signature.
  // The giver shows a link code and the joiner, its join panel open,
  // submits it: both wait on the link's second step.
  void link_and_join() {
    giver_.d().invoke_start_link();
    ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; }));
    joiner_.d().set_join_panel_open(true);
    joiner_.d().set_join_code_input(giver_.d().get_link_code());
    joiner_.d().invoke_submit_join_code();
    ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_join_step() == 2; }))
        << joiner_.d().get_join_error().toStdString();
  }

  // The device holding the account key and one signed in without it, both
  // pages open: the giver ready to send, the joiner knowing the key exists.
  void open_giver_and_joiner() {
    giver();
    make(joiner_, open_db(joiner_dir_), true, false);
    giver_.open(true);
    joiner_.open(true);
    ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_key_send_ready(); }));
    ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_account_key_exists(); }));
  }

  void giver() {
    auto db = process_install().db;
    (void)core::storage::account_delete(*db, "acc-1");
    core::records::Account acc;
    acc.id = "acc-1";
    acc.email = kEmail;
    acc.imapHost = acc.smtpHost = "mail.example.org";
    ASSERT_TRUE(core::storage::account_insert(*db, acc));
    core::records::Signature sig;
    sig.id = "sig-1";
    sig.accountId = "acc-1";
    sig.body = "Ana";
    ASSERT_TRUE(core::storage::signature_save(*db, sig));
    ASSERT_TRUE(core::keyring::secret_set("acc-1", "mot de passe"));
    make(giver_, db, true, true);
  }

  // Ticks the page timer of `i` until `done` (each tick a second of the page).
  bool tick_until(Install& i, const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000) {
      i.page->devices_page_tick();
      i.fixture->settle(20);
    }
    return done();
  }

  DirectoryStandIn stand_in_;
  SyncServiceStandIn service_{stand_in_};
  std::string account_id_;
  core::storage::StoredIdentity key_;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
  TempDir joiner_dir_;
  Install giver_, joiner_;
  std::uint8_t saved_lang_ = 0;
};

// The text a QR image carries, read back by zbarimg.
std::string decoded_qr(const QImage& image, const TempDir& dir) {
  const QString path = QString::fromStdString((dir.path() / "qr.png").string());
  EXPECT_TRUE(image.save(path));
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
  EXPECT_TRUE(zbar.waitForFinished(20000));
  return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString();
}

TEST_F(DevicesPageTest, EveryCallbackOfTheDevicesAndBrowserSessionGlobalsHasItsHandler) {
  giver();
  EXPECT_EQ(giver_.d().callbacks_without_handler(), QStringList());
  EXPECT_EQ(giver_.w().callbacks_without_handler(), QStringList());
}

// Every control a screen reader reaches on the devices page has a name in
// each language, on the page as it opens and on the link code's step; a
// control without one is reported by its role, its object's name and the
// items around it.
TEST_F(DevicesPageTest, EveryControlIsNamedInEachLanguage) {
  giver();
  giver_.open(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_key_send_ready(); }));
  const auto walk = [&](const char* where) {
    for (int language : {0, 1, 2}) {
      giver_.fixture->main().set_language(language);
      giver_.fixture->settle(40);
      const auto seen = test::ui::control_names(giver_.fixture->window());
      EXPECT_EQ(seen.unnamed.join(" | ").toStdString(), "") << where << " in language " << language;
      // More than the window's frame and navigation (the close button,
      // the search field and the eleven entries).
      EXPECT_GT(seen.named.size(), 13) << where << " in language " << language << ": "
                                       << seen.named.join(" | ").toStdString();
    }
  };
  walk("the page");
  giver_.d().invoke_start_link();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; }));
  walk("the link code");
}

// ---- The account key's status in the KelvPass card -------------------------

class AccountKeyStatusTest : public DevicesPageTest {
 protected:
  // The process's database is shared with the later tests: a key created
  // here does not stay behind.
  void TearDown() override {
    DevicesPageTest::TearDown();
    auto db = process_install().db;
    if (auto all = core::storage::transfer_identities_load(*db)) {
      for (const auto& id : *all) {
        if (id.fingerprint != key_.fingerprint) {
          EXPECT_TRUE(core::storage::transfer_identity_delete(*db, id.fingerprint));
        }
      }
    }
  }
  // The giver with the maker account's handlers, its key on this device or
  // not, the devices page open.
  void open_giver(bool holds_key) {
    auto db = process_install().db;
    ASSERT_TRUE(core::storage::transfer_identity_delete(*db, key_.fingerprint));
    make(giver_, db, true, holds_key);
    auto core = app::maker::maker_account_core_for(process_handle());
    core.start_token_refresh = false;
    core.request_settings_sync = [this] { ++sync_requests_; };
    giver_.maker = app::maker::MakerAccount::install(giver_.fixture->settings_ptr(), std::move(core));
    app::transfer::AccountKeyCore key_core;
    key_core.handle = process_handle();
    giver_.key_page = app::transfer::AccountKeyPage::install(giver_.fixture->settings_ptr(), std::move(key_core));
    giver_.open(true);
  }
  bool shows(const char* slot) {
    QQuickItem* loader = giver_.item(slot);
    return loader && loader->property("active").toBool();
  }
  // The key copy the service keeps, sealed with `password` by a device that
  // holds the key.
  std::string sealed_copy(const std::string& password) {
    TempDir other;
    auto db = open_db(other);
    EXPECT_TRUE(core::api::set_api_base_url(*db, stand_in_.api_url()));
    EXPECT_TRUE(core::storage::kv_setting_set(*db, "directory_base_url", stand_in_.directory_url()));
    EXPECT_TRUE(core::storage::kv_setting_set(*db, "directory_session_token", stand_in_.open_session(account_id_)));
    EXPECT_TRUE(core::storage::kv_setting_set(*db, "directory_account_id", account_id_));
    EXPECT_TRUE(core::storage::transfer_identity_save(*db, key_));
    auto config = core::api::load_directory_config(*db);
    EXPECT_TRUE(config);
    std::optional<std::string> sealed;
    std::atomic<bool> done{false};
    shim::spawn_detached([&]() -> boost::asio::awaitable<void> {
      sealed = co_await core::api::directory::seal_account_key_backup(*db, *config, password);
      done = true;
    });
    EXPECT_TRUE(giver_.wait([&] { return done.load(); }));
    EXPECT_TRUE(sealed);
    return sealed.value_or("");
  }
  int sync_requests_ = 0;
};

TEST_F(AccountKeyStatusTest, TheCardShowsTheStateReadAsThePageOpens) {
  struct Case {
    const char* name;
    bool holds_key;
    bool key_published;
    int key_state;
    const char* description;
  };
  const Case cases[] = {
      {"key here", true, true, 2, "Ready to receive encrypted files"},
      {"key on another device", false, true, 3, "On another of your devices"},
      {"no key yet, no verified address", false, false, 1, "Verify an address on the account first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.key_published)
      stand_in_.set_directory_view(account_id_, nlohmann::json{{"addresses", nlohmann::json::array()}});
    open_giver(c.holds_key);
    ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == static_cast<app::ui::AccountKeyPresence>(c.key_state); }));
    EXPECT_FALSE(shows("key_status_error_slot"));
    EXPECT_FALSE(shows("account_key_error_slot"));
    EXPECT_EQ(giver_.item("account_key_row")->property("description").toString().toStdString(), c.description);
    giver_.maker.reset();
    giver_.page.reset();
    giver_.fixture.reset();
  }
}

TEST_F(AccountKeyStatusTest, AnUnreadableStatusIsRetriedFromTheCard) {
  stand_in_.set_fault("/v1/account/me", DirectoryFault::Unavailable);
  open_giver(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_check_failed(); }));
  EXPECT_TRUE(shows("key_status_error_slot"));
  EXPECT_FALSE(shows("account_key_error_slot"));
  EXPECT_EQ(giver_.a().get_key_state(), app::ui::AccountKeyPresence::Unknown);
  const QString error = giver_.a().get_key_status_text();
  EXPECT_FALSE(error.isEmpty());
  auto* row = giver_.item("key_status_error_row");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->property("title").toString(), QStringLiteral("Key status unreadable: ") + error);
  auto* retry = row->findChild<QQuickItem*>("flow_row_button");
  ASSERT_NE(retry, nullptr);

  // A retry that fails again keeps the row; once the service answers, the
  // check succeeds and counts the verified addresses the key answers for.
  const auto requests = [&] {
    std::size_t n = 0;
    for (const auto& r : stand_in_.api.requests()) n += r.target == "/v1/account/me" ? 1 : 0;
    for (const auto& r : stand_in_.directory.requests()) n += r.target == "/v1/account/me" ? 1 : 0;
    return n;
  };
  const std::size_t before = requests();
  giver_.a().set_key_status_text({});
  press(retry);
  ASSERT_TRUE(giver_.wait([&] { return requests() > before && !giver_.a().get_key_status_text().isEmpty(); }));
  EXPECT_TRUE(giver_.a().get_key_check_failed());
  EXPECT_FALSE(giver_.a().get_key_check_ok());
  EXPECT_TRUE(shows("key_status_error_slot"));

  const auto id = identity_of(key_);
  stand_in_.set_directory_view(
      account_id_,
      nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(id.ed25519_public)},
                                            {"emails", nlohmann::json::array({kEmail})}}},
                     {"addresses", nlohmann::json::array({nlohmann::json{{"email", kEmail}, {"verified", true},
                                                                         {"devices", nlohmann::json::array()}}})}});
  stand_in_.set_fault("/v1/account/me", DirectoryFault::None);
  press(retry);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_check_ok(); }));
  EXPECT_FALSE(giver_.a().get_key_check_failed());
  EXPECT_EQ(giver_.a().get_key_status_text(), QString());
  EXPECT_EQ(giver_.a().get_key_state(), app::ui::AccountKeyPresence::Here);
  EXPECT_EQ(giver_.a().get_key_status_number(), 1);
  EXPECT_FALSE(shows("key_status_error_slot"));
  EXPECT_FALSE(shows("account_key_error_slot"));
}

// The advanced row is the last block of the KelvPass card, without a
// divider; it opens and closes the key's column inside the card, and the
// column is open again when the page is shown anew.
TEST_F(AccountKeyStatusTest, TheAdvancedBlockOpensInsideTheKeyCard) {
  open_giver(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Here; }));
  auto& service = giver_.fixture->settings().globals().service_account_global();
  QQuickItem* card = giver_.item("kelvpass_card");
  QQuickItem* slot = giver_.item("account_key_section_slot");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(slot->property("active").toBool());
  EXPECT_TRUE(card->isAncestorOf(slot));
  const auto bottom_gap = [&] {
    giver_.fixture->settle();
    return card->height() - (slot->mapToItem(card, QPointF(0, 0)).y() + slot->height());
  };
  EXPECT_EQ(bottom_gap(), 1) << "the last block, over the card's 1 px border";
  QQuickItem* header = giver_.item("account_key_header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->mapToItem(slot, QPointF(0, 0)).y(), 0);
  EXPECT_EQ(header->height(), 52) << "no divider above the row";
  // The card's lines span its whole width from 1 px below its top.
  QQuickItem* content = card->findChild<QQuickItem*>("card_content");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->mapToItem(card, QPointF(0, 0)), QPointF(0, 1));
  EXPECT_EQ(content->width(), card->width());
  // What the lines paint stops at the border's inner edge.
  QQuickItem* clip = content->parentItem();
  EXPECT_TRUE(clip->clip());
  EXPECT_EQ(clip->mapToItem(card, QPointF(0, 0)), QPointF(1, 1));
  EXPECT_EQ(clip->width(), card->width() - 2);
  EXPECT_EQ(header->width(), card->width());
  EXPECT_TRUE(header->property("ends_card").toBool()) << "closed, the row is the card's last line";

  const qreal closed = card->height();
  press(header);
  giver_.fixture->settle();
  ASSERT_TRUE(service.get_key_advanced_open());
  EXPECT_FALSE(header->property("ends_card").toBool()) << "the column is under it";
  QQuickItem* details = giver_.item("account_key_details");
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(card->isAncestorOf(details));
  EXPECT_EQ(card->height(), closed + 10 + details->height());
  EXPECT_EQ(bottom_gap(), 1);
  press(header);
  giver_.fixture->settle();
  EXPECT_FALSE(service.get_key_advanced_open());
  EXPECT_EQ(giver_.item("account_key_details"), nullptr);
  EXPECT_EQ(card->height(), closed);

  press(header);
  giver_.fixture->settings().globals().settings_state().invoke_go_to_settings_page(3, 0);
  giver_.fixture->settle();
  EXPECT_EQ(giver_.item("kelvpass_card"), nullptr);
  giver_.fixture->settings().globals().settings_state().invoke_go_to_settings_page(2, 0);
  ASSERT_TRUE(giver_.wait([&] { return giver_.item("account_key_details") != nullptr; }));
  EXPECT_TRUE(giver_.item("kelvpass_card")->isAncestorOf(giver_.item("account_key_details")));
}

// The advanced row follows other lines of the KelvPass card: hovered, its
// fill covers the whole line up to the card's border, with square top
// corners; the bottom corners follow the card's rounding only while the row
// ends the card (column closed).
TEST_F(AccountKeyStatusTest, TheHoveredAdvancedRowFillsItsWholeLine) {
  open_giver(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Here; }));
  auto& service = giver_.fixture->settings().globals().service_account_global();
  service.set_key_advanced_open(false);
  QQuickWindow& window = giver_.fixture->window();
  QQuickItem* header = giver_.item("account_key_header");
  ASSERT_NE(header, nullptr);
  // The row in view, near the top of the page's scroll area.
  auto* area = qobject_cast<QQuickItem*>(giver_.item("settings_content_area"));
  ASSERT_NE(area, nullptr);
  QQuickItem* content = area->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(content, nullptr);
  area->setProperty("contentY", header->mapToItem(content, QPointF(0, 0)).y() - 8);
  giver_.fixture->settle();
  const QColor hover = QColor(QStringLiteral("#f7f5f0"));
  struct Case {
    bool open;
    bool rounded_bottom;
  };
  const Case cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    service.set_key_advanced_open(c.open);
    giver_.fixture->settle();
    const qreal h = 52;  // the line, without a divider
    ASSERT_EQ(header->height(), h);
    const QPointF top_left = header->mapToScene(QPointF(0, 0));
    ASSERT_GE(top_left.y(), 0);
    ASSERT_LE(top_left.y() + h, window.height());
    QTest::mouseMove(&window, header->mapToScene(QPointF(header->width() / 2, h / 2)).toPoint());
    auto* fill = header->findChild<QQuickItem*>("link_row_hover");
    ASSERT_TRUE(fill != nullptr);
    // The move reaches the line in its own time on a busy machine.
    ASSERT_TRUE(giver_.wait([&] { return fill->property("color").value<QColor>() == hover; })) << "open " << c.open;
    giver_.fixture->settle();
    const qreal scale = window.devicePixelRatio();
    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    // 2 px inside the line's corners: inside the 11 px rounding of a
    // rounded corner, on the fill of a square one.
    const auto at = [&](qreal x, qreal y) {
      const QPointF p = header->mapToScene(QPointF(x, y)) * scale;
      return QColor(shot.pixel(int(p.x()), int(p.y())));
    };
    const qreal w = header->width();
    EXPECT_EQ(at(w / 2, h / 2), hover) << "hovered, open " << c.open;
    EXPECT_EQ(at(2, 1), hover) << "top left, open " << c.open;
    EXPECT_EQ(at(w - 3, 1), hover) << "top right, open " << c.open;
    EXPECT_EQ(at(2, h - 2) == hover, !c.rounded_bottom) << "bottom left, open " << c.open;
    EXPECT_EQ(at(w - 3, h - 2) == hover, !c.rounded_bottom) << "bottom right, open " << c.open;
    QTest::mouseMove(&window, QPoint(1, 1));
    giver_.fixture->settle();
  }
}

// A status read that finds no session any more forgets the key's state:
// the card no longer names a key it cannot see.
TEST_F(AccountKeyStatusTest, AStatusReadWithoutSessionForgetsTheKeysState) {
  open_giver(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Here; }));
  ASSERT_TRUE(core::storage::kv_setting_set(*process_install().db, "directory_session_token", ""));
  giver_.a().invoke_account_pages_opened();
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_account_area_page() == app::ui::AccountAreaPage::SignedOut; }));
  EXPECT_EQ(giver_.a().get_key_state(), app::ui::AccountKeyPresence::Unknown);
  EXPECT_EQ(giver_.item("account_key_row")->property("description").toString().toStdString(), "Not created yet");
  EXPECT_FALSE(shows("account_key_section_slot"));
}

TEST_F(AccountKeyStatusTest, TheKeyComesBackFromTheServicesCopy) {
  open_giver(false);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Elsewhere; }));
  const std::string copy = sealed_copy("le bon mot de passe");
  ASSERT_FALSE(copy.empty());
  struct Case {
    const char* name;
    std::optional<std::string> backup;
    const char* password;
    const char* error;  // empty: recovered
  };
  const Case cases[] = {
      {"no copy on the service", std::nullopt, "le bon mot de passe", "the service keeps no copy of the key"},
      {"wrong password", copy, "un autre", "the key copy does not open with this password: receive the key from another device"},
      {"recovered", copy, "le bon mot de passe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stand_in_.set_backup(account_id_, c.backup);
    auto& service = giver_.fixture->settings().globals().service_account_global();
    service.set_key_password_input(QString::fromUtf8(c.password));
    const int syncs = sync_requests_;
    giver_.a().set_key_recovered(*c.error != '\0');
    giver_.a().invoke_recover_key();
    EXPECT_EQ(service.get_key_password_input(), QString());
    if (*c.error) {
      ASSERT_TRUE(giver_.wait([&] { return !giver_.a().get_key_status_text().isEmpty(); }));
      EXPECT_FALSE(giver_.a().get_key_recovered());
      EXPECT_EQ(giver_.a().get_key_status_text().toStdString(), c.error);
      // A failed operation while the status reads fine: the red note.
      EXPECT_TRUE(shows("account_key_error_slot"));
      EXPECT_FALSE(shows("key_status_error_slot"));
      EXPECT_EQ(giver_.a().get_key_state(), app::ui::AccountKeyPresence::Elsewhere);
      EXPECT_EQ(sync_requests_, syncs);
    } else {
      ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_recovered(); }));
      ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Here; }));
      EXPECT_EQ(giver_.a().get_key_status_text(), QString());
      EXPECT_FALSE(shows("account_key_error_slot"));
      // The key is new here: the synchronisation starts over.
      EXPECT_EQ(sync_requests_, syncs + 1);
      auto state = core::storage::kv_setting_get(*process_install().db, "sync_state");
      ASSERT_TRUE(state);
      EXPECT_EQ(state->value_or("x"), "");
    }
  }
}

TEST_F(AccountKeyStatusTest, TheAccountKeyIsCreatedFromTheCard) {
  const auto view_without_key = [&](bool verified) {
    stand_in_.set_directory_view(
        account_id_, nlohmann::json{{"addresses", nlohmann::json::array({nlohmann::json{
                                                      {"email", kEmail}, {"verified", verified},
                                                      {"devices", nlohmann::json::array()}}})}});
  };
  view_without_key(false);
  open_giver(false);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Missing; }));
  QQuickItem* button = giver_.item("create_account_key_button");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(giver_.item("account_key_row")->property("description").toString(),
            QStringLiteral("Verify an address on the account first."));
  press(button);
  giver_.fixture->settle(20);
  EXPECT_TRUE(stand_in_.published().empty());

  // Once an address is verified the same button turns enabled.
  view_without_key(true);
  giver_.a().invoke_load_key_state();
  ASSERT_TRUE(giver_.wait([&] { return button->isEnabled(); }));
  EXPECT_EQ(giver_.item("create_account_key_button"), button);

  // A refused publication shows its error in red and leaves the button for
  // another attempt; the next one publishes and the button goes.
  stand_in_.set_fault("/v1/keys", DirectoryFault::Unavailable);
  press(button);
  ASSERT_TRUE(giver_.wait([&] { return !giver_.a().get_key_publishing() && !giver_.a().get_key_status_text().isEmpty(); }));
  EXPECT_TRUE(shows("account_key_error_slot"));
  EXPECT_FALSE(shows("key_status_error_slot"));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(giver_.a().get_key_state(), app::ui::AccountKeyPresence::Missing);

  stand_in_.set_fault("/v1/keys", DirectoryFault::None);
  press(button);
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Here; }));
  EXPECT_EQ(stand_in_.published().size(), 1u);
  EXPECT_FALSE(shows("account_key_error_slot"));
  EXPECT_EQ(giver_.item("create_account_key_button"), nullptr);
  EXPECT_EQ(giver_.item("account_key_row")->property("description").toString(),
            QStringLiteral("Ready to receive encrypted files"));
}

// A key held here that the account does not list yet under a verified
// address is published again, for every verified address, as the page
// reads the status, without the user; a refused publication is not sent
// again for the same missing addresses.
TEST_F(AccountKeyStatusTest, AVerifiedAddressTheKeyMissesIsPublishedOnce) {
  const auto id = identity_of(key_);
  const auto view = [&](std::vector<std::string> verified) {
    nlohmann::json addresses = nlohmann::json::array();
    for (const auto& e : verified)
      addresses.push_back({{"email", e}, {"verified", true}, {"devices", nlohmann::json::array()}});
    addresses.push_back({{"email", "ana.pending@example.org"}, {"verified", false}, {"devices", nlohmann::json::array()}});
    stand_in_.set_directory_view(
        account_id_, nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(id.ed25519_public)},
                                                         {"emails", nlohmann::json::array({kEmail})}}},
                                    {"addresses", addresses}});
  };
  const auto key_posts = [&] {
    std::size_t n = 0;
    for (const auto& r : stand_in_.directory.requests()) n += r.method == "POST" && r.target == "/v1/keys" ? 1 : 0;
    return n;
  };

  // The address the service lists in capitals counts as covered: only the
  // alias is missing, and the publication sends both.
  view({"Ana@Example.ORG", "ana.alias@example.org"});
  open_giver(true);
  ASSERT_TRUE(giver_.wait([&] { return stand_in_.published().size() == 2 && !giver_.a().get_key_publishing(); }));
  EXPECT_EQ(stand_in_.published()[0]["bundle"]["email"], "ana@example.org");
  EXPECT_EQ(stand_in_.published()[1]["bundle"]["email"], "ana.alias@example.org");
  for (const auto& p : stand_in_.published()) EXPECT_FALSE(p["replace"].get<bool>());
  ASSERT_TRUE(giver_.wait([&] { return giver_.a().get_key_state() == app::ui::AccountKeyPresence::Here; }));
  EXPECT_EQ(giver_.a().get_key_status_text(), QString());
  EXPECT_FALSE(shows("account_key_error_slot"));
  // The status read again lists the address now: nothing more is sent.
  giver_.maker->load_key_state();
  giver_.fixture->settle(200);
  EXPECT_EQ(key_posts(), 2u);

  // Another verified address, its publication refused: the error shows,
  // and later reads of the same status do not send it again.
  view({kEmail, "ana.alias@example.org", "ana.third@example.org"});
  stand_in_.set_fault("/v1/keys", DirectoryFault::Unavailable);
  giver_.maker->load_key_state();
  ASSERT_TRUE(giver_.wait([&] { return key_posts() == 3 && !giver_.a().get_key_publishing() &&
                                       !giver_.a().get_key_status_text().isEmpty(); }));
  EXPECT_TRUE(shows("account_key_error_slot"));
  stand_in_.set_fault("/v1/keys", DirectoryFault::None);
  giver_.maker->load_key_state();
  giver_.fixture->settle(200);
  EXPECT_EQ(key_posts(), 3u);
  EXPECT_EQ(stand_in_.published().size(), 2u);
}

TEST_F(DevicesPageTest, EachStepValueShowsExactlyOnePanel) {
  giver();
  giver_.open(true);
  // The page's own status read sets whether joining is done: it is let in
  // first, so that it does not undo the state set below.
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_sync_status_loaded(); }));
  giver_.d().set_link_panel_open(true);
  giver_.d().set_join_completed(true);
  giver_.d().set_join_panel_open(true);
  giver_.fixture->settle();
  const auto link = {"link_start_slot", "link_preparing_slot", "link_code_slot", "link_check_slot",
                     "link_sending_slot", "link_sent_slot"};
  const struct {
    int step;
    std::vector<std::string> shown;
  } link_cases[] = {{0, {"link_start_slot"}},    {1, {"link_preparing_slot"}}, {2, {"link_code_slot"}},
                    {3, {"link_check_slot"}},    {4, {"link_sending_slot"}},   {5, {"link_sent_slot"}},
                    {6, {"link_start_slot"}},    {7, {"link_start_slot"}},     {8, {}},
                    {-1, {}}};
  for (const auto& c : link_cases) {
    SCOPED_TRACE(c.step);
    giver_.d().set_link_step(static_cast<app::ui::LinkStep>(c.step));
    // The slots follow the step as the page is laid out; a loaded
    // machine may need more than one turn of the event loop.
    giver_.wait([&] { return giver_.active(link) == c.shown; });
    EXPECT_EQ(giver_.active(link), c.shown);
  }
  const auto join = {"join_code_slot", "join_check_slot", "join_installed_slot"};
  const struct {
    int step;
    std::vector<std::string> shown;
  } join_cases[] = {{0, {"join_code_slot"}},  {1, {"join_code_slot"}},      {2, {"join_check_slot"}},
                    {3, {"join_installed_slot"}}, {4, {"join_code_slot"}}, {5, {}}};
  for (const auto& c : join_cases) {
    SCOPED_TRACE(c.step);
    giver_.d().set_join_step(c.step);
    giver_.wait([&] { return giver_.active(join) == c.shown; });
    EXPECT_EQ(giver_.active(join), c.shown);
  }
  const auto web = {"web_connecting_slot", "web_verify_slot", "web_active_slot", "web_code_slot"};
  const struct {
    int state;
    std::vector<std::string> shown;
  } web_cases[] = {{0, {"web_code_slot"}},   {1, {"web_connecting_slot"}}, {2, {"web_verify_slot"}},
                   {3, {"web_active_slot"}}, {4, {"web_code_slot"}},       {5, {}}};
  for (const auto& c : web_cases) {
    SCOPED_TRACE(c.state);
    giver_.w().set_session_state(static_cast<app::ui::WebSessionState>(c.state));
    giver_.wait([&] { return giver_.active(web) == c.shown; });
    EXPECT_EQ(giver_.active(web), c.shown);
  }
}

TEST_F(DevicesPageTest, ANewDeviceIsLinkedAfterBothShowTheSameCheckCode) {
  giver();
  make(joiner_, open_db(joiner_dir_), false, false);
  giver_.open(true);
  joiner_.open(false);
  LogCapture log("devices", spdlog::level::trace);

  // The giver's row opens the flow and creates the link.
  press(giver_.item("add_device_row")->findChild<QQuickItem*>("flow_row_button"));
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Preparing);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; })) << giver_.d().get_link_error().toStdString();
  const std::string code = giver_.d().get_link_code().toStdString();
  EXPECT_FALSE(code.empty());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+:[0-5][0-9]$")).match(giver_.d().get_link_expires_in()).hasMatch())
      << giver_.d().get_link_expires_in().toStdString();

  // The QR image as drawn: 200 px, unsmoothed, and it reads back as the link.
  QQuickItem* qr = giver_.item("link_qr_image");
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr->width(), 200);
  EXPECT_EQ(qr->height(), 200);
  EXPECT_FALSE(qr->property("smooth").toBool());
  giver_.fixture->settle(200);
  const QPointF at = qr->mapToScene(QPointF(0, 0));
  const qreal scale = giver_.fixture->window().devicePixelRatio();
  const QImage drawn = giver_.fixture->window().grabWindow().copy(
      QRect(int((at.x() - 4) * scale), int((at.y() - 4) * scale), int(208 * scale), int(208 * scale)));
  const std::string carried = decoded_qr(drawn, joiner_dir_);
  EXPECT_EQ(carried.rfind(std::string(core::api::devices::kDeviceLinkPrefix), 0), 0u) << carried;

  // The new device, without a mail account, offers to be set up; it types
  // the short code and shows its check code.
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.item("join_device_row") != nullptr; }));
  press(joiner_.item("join_device_row")->findChild<QQuickItem*>("flow_row_button"));
  ASSERT_TRUE(joiner_.d().get_join_panel_open());
  joiner_.d().set_join_code_input(QString::fromStdString(" " + code + " "));
  joiner_.fixture->settle();
  press(joiner_.item("join_continue_chip"));
  EXPECT_EQ(joiner_.d().get_join_step(), 1);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_join_step() == 2; })) << joiner_.d().get_join_error().toStdString();
  const QString joiner_code = joiner_.d().get_join_verification_code();
  EXPECT_FALSE(joiner_code.isEmpty());

  // The giver finds the joined device and shows the same code; nothing
  // has been sent yet.
  ASSERT_TRUE(tick_until(giver_, [&] { return giver_.d().get_link_step() == app::ui::LinkStep::Compare; }));
  EXPECT_EQ(giver_.d().get_link_verification_code(), joiner_code);
  joiner_.page->devices_page_tick();
  joiner_.page->devices_page_tick();
  joiner_.fixture->settle(300);
  EXPECT_EQ(joiner_.d().get_join_step(), 2) << "nothing is delivered before the giver confirms";
  const QString dump = ui::accessibility_dump(giver_.fixture->window());
  EXPECT_TRUE(dump.contains(QStringLiteral("StaticText \"Verification code %1\"").arg(joiner_code))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("Button \"The code matches, send\""))) << dump.toStdString();
  const QString joiner_dump = ui::accessibility_dump(joiner_.fixture->window());
  EXPECT_TRUE(joiner_dump.contains(QStringLiteral("StaticText \"Verification code %1\"").arg(joiner_code)));
  EXPECT_TRUE(joiner_dump.contains(QStringLiteral("StaticText \"Waiting for confirmation…\"")));

  // Confirmed through assistive technology: sent, then installed there.
  press(giver_.item("link_confirm_chip"));
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Sending);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Sent; })) << giver_.d().get_link_error().toStdString();
  ASSERT_TRUE(tick_until(joiner_, [&] { return joiner_.d().get_join_step() == 3; }))
      << joiner_.d().get_join_error().toStdString();
  EXPECT_EQ(joiner_.d().get_joined_accounts(), 1);
  EXPECT_EQ(joiner_.d().get_joined_signatures(), 1);
  EXPECT_EQ(joiner_.d().get_joined_transfer_keys(), 1);
  EXPECT_EQ(joiner_.item("join_installed_step")->findChild<QQuickItem*>("success_line_text")->property("text").toString(),
            QStringLiteral("1 account, 1 signature, 1 KelvPass key installed."));
  EXPECT_EQ(core::storage::account_get(*joiner_.db, "acc-1")->email, kEmail);

  // Done returns the giver to the start.
  press(giver_.item("link_done_button"));
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Start);

  // The flow was logged, its codes never.
  const auto lines = log.lines();
  EXPECT_GE(lines.size(), 4u);
  // The opened link's line gives the width of the QR image in pixels.
  const QRegularExpression opened(QStringLiteral("liaison ouverte \\(code court affiché, QR [1-9][0-9]*\\)$"));
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
    return opened.match(QString::fromStdString(line)).hasMatch();
  }));
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(code), std::string::npos) << line;
    EXPECT_EQ(line.find(joiner_code.toStdString()), std::string::npos) << line;
  }
}


TEST_F(DevicesPageTest, LateAnswersOfAnAbandonedAttemptAreDropped) {
  giver();
  make(joiner_, open_db(joiner_dir_), false, false);
  giver_.open(true);
  joiner_.open(false);

  // Cancelled while the link is being made: its answer shows nothing and
  // the link it made is withdrawn at the service.
  giver_.d().invoke_toggle_link_panel();
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Preparing);
  giver_.d().invoke_cancel_link();
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Start);
  const auto withdrawn = [&] {
    std::size_t n = 0;
    for (const auto& r : stand_in_.api.requests()) n += r.method == "DELETE" ? 1 : 0;
    for (const auto& r : stand_in_.directory.requests()) n += r.method == "DELETE" ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(giver_.wait([&] { return withdrawn() == 1; }));
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Start);
  EXPECT_EQ(giver_.d().get_link_code(), QString());

  // A join abandoned by closing its panel: the answer leaves the step at 0.
  giver_.d().invoke_start_link();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; }));
  joiner_.d().set_join_panel_open(true);
  joiner_.d().set_join_code_input(giver_.d().get_link_code());
  joiner_.d().invoke_submit_join_code();
  EXPECT_EQ(joiner_.d().get_join_step(), 1);
  joiner_.d().invoke_toggle_join_panel();
  EXPECT_EQ(joiner_.d().get_join_step(), 0);
  joiner_.fixture->settle(1500);
  EXPECT_EQ(joiner_.d().get_join_step(), 0);
  EXPECT_EQ(joiner_.d().get_join_verification_code(), QString());

  // Leaving the page ends the link that was shown.
  giver_.fixture->state().set_page_index(7);
  giver_.fixture->settle();
  giver_.page->devices_page_tick();
  EXPECT_FALSE(giver_.d().get_link_panel_open());
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Start);
}

// Callbacks outside the step they belong to change nothing: no material
// leaves before the codes were compared, a second confirmation sends once,
// and a code submitted again while the join runs starts no second join.
TEST_F(DevicesPageTest, CallbacksOutsideTheirStepChangeNothing) {
  giver();
  make(joiner_, open_db(joiner_dir_), false, false);
  giver_.open(true);
  joiner_.open(false);
  const auto posts = [&](const char* tail) {
    std::size_t n = 0;
    for (const auto* side : {&stand_in_.api, &stand_in_.directory}) {
      for (const auto& r : side->requests()) n += r.method == "POST" && r.target.ends_with(tail);
    }
    return n;
  };
  giver_.d().invoke_confirm_link();
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Start);
  // Off the user-interface thread no handler acts.
  std::thread([&] {
    giver_.d().invoke_start_link();
    giver_.d().invoke_toggle_link_panel();
  }).join();
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Start) << "started from a worker thread";
  EXPECT_FALSE(giver_.d().get_link_panel_open());
  giver_.d().invoke_start_link();
  giver_.d().invoke_confirm_link();
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Preparing);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; })) << giver_.d().get_link_error().toStdString();
  giver_.d().invoke_confirm_link();
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Code) << "nobody has compared a code yet";

  joiner_.d().set_join_panel_open(true);
  joiner_.d().set_join_code_input(giver_.d().get_link_code());
  joiner_.d().invoke_submit_join_code();
  joiner_.d().invoke_submit_join_code();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_join_step() == 2; })) << joiner_.d().get_join_error().toStdString();
  joiner_.d().invoke_submit_join_code();
  EXPECT_EQ(joiner_.d().get_join_step(), 2);
  EXPECT_EQ(posts("/join"), 1u);

  ASSERT_TRUE(tick_until(giver_, [&] { return giver_.d().get_link_step() == app::ui::LinkStep::Compare; }));
  EXPECT_EQ(posts("/deliver"), 0u);
  giver_.d().invoke_confirm_link();
  giver_.d().invoke_confirm_link();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Sent; })) << giver_.d().get_link_error().toStdString();
  giver_.d().invoke_confirm_link();
  giver_.fixture->settle(300);
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Sent);
  EXPECT_EQ(posts("/deliver"), 1u);
}

TEST_F(DevicesPageTest, TheCodeExpiresWhenItsTimeRunsOut) {
  giver();
  giver_.open(true);
  giver_.d().invoke_toggle_link_panel();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; }));
  // The page's clock, kept for the process: timers set on it may outlive
  // the test.
  static auto clock = std::make_shared<shim::ManualClock>(std::chrono::system_clock::now());
  shim::set_clock(clock);
  giver_.page->devices_page_tick();
  const QString shown = giver_.d().get_link_expires_in();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+:[0-5][0-9]$")).match(shown).hasMatch()) << shown.toStdString();
  giver_.d().set_link_error(QStringLiteral("an older failure"));
  // The stand-in's links run until 2099.
  clock->advance(std::chrono::hours(24 * 366 * 80));
  giver_.page->devices_page_tick();
  shim::set_clock(nullptr);
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Expired);
  EXPECT_EQ(giver_.d().get_link_expires_in(), QStringLiteral("0:00"));
  giver_.fixture->settle();
  EXPECT_EQ(giver_.item("link_status_badge")->property("text").toString(),
            QStringLiteral("The code has expired: show a new one."));
  // The chip starts a new attempt.
  press(giver_.item("show_qr_chip"));
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Preparing);
  EXPECT_EQ(giver_.d().get_link_error(), QString());
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Code; }));
  // A link already out of time when it arrives goes straight on to the
  // expiry: the page does not wait for its next second (no tick runs here).
  shim::set_clock(clock);
  giver_.d().invoke_start_link();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() != app::ui::LinkStep::Preparing; }));
  shim::set_clock(nullptr);
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Expired) << giver_.d().get_link_error().toStdString();
  EXPECT_EQ(giver_.d().get_link_expires_in(), QStringLiteral("0:00"));
}

TEST_F(DevicesPageTest, JoinRefusalsStayOnTheCodeStep) {
  make(joiner_, open_db(joiner_dir_), false, false);
  joiner_.open(false);
  joiner_.d().set_join_completed(true);
  joiner_.d().invoke_toggle_join_panel();
  joiner_.fixture->settle();
  // Blank codes start nothing; an unknown code comes back as a message.
  joiner_.d().set_join_code_input(QStringLiteral("   "));
  joiner_.d().invoke_submit_join_code();
  EXPECT_EQ(joiner_.d().get_join_step(), 0);
  joiner_.d().set_join_code_input(QStringLiteral("ZZZZ-ZZZZ"));
  joiner_.fixture->settle();
  EXPECT_TRUE(joiner_.item("join_continue_chip")->isEnabled());
  press(joiner_.item("join_continue_chip"));
  EXPECT_EQ(joiner_.d().get_join_step(), 1);
  EXPECT_FALSE(joiner_.item("join_continue_chip")->isEnabled());
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_join_step() == 4; }));
  EXPECT_FALSE(joiner_.d().get_join_error().isEmpty());
  EXPECT_EQ(joiner_.item("join_message")->property("text").toString(), joiner_.d().get_join_error());
  EXPECT_EQ(joiner_.d().get_join_code_input(), QStringLiteral("ZZZZ-ZZZZ"));
  EXPECT_TRUE(joiner_.item("join_continue_chip")->isEnabled());

  // A link that names another service is not joined; it says where it points.
  const auto before = stand_in_.api.requests().size() + stand_in_.directory.requests().size();
  joiner_.d().set_join_code_input(QString::fromStdString(
      core::api::devices::device_link_url("abcdefghijkl", "https://elsewhere.example")));
  joiner_.d().invoke_submit_join_code();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_join_step() == 4; }));
  EXPECT_TRUE(joiner_.d().get_join_error().contains(QStringLiteral("https://elsewhere.example")))
      << joiner_.d().get_join_error().toStdString();
  EXPECT_EQ(stand_in_.api.requests().size() + stand_in_.directory.requests().size(), before);
}

TEST_F(DevicesPageTest, SyncSwitchAndSyncNowWithTheirOutcomes) {
  giver();
  giver_.open(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_sync_status_loaded(); }));
  EXPECT_TRUE(giver_.d().get_sync_enabled());
  EXPECT_EQ(giver_.d().get_sync_unavailable_reason(), QString());
  EXPECT_EQ(giver_.d().get_last_sync_unit(), app::ui::AgeUnit::Never);
  EXPECT_NE(giver_.item("sync_switch_row"), nullptr);

  // A first run pushes this device's things; a second finds nothing new.
  press(giver_.item("sync_now_button"));
  EXPECT_TRUE(giver_.d().get_sync_running());
  ASSERT_TRUE(giver_.wait([&] { return !giver_.d().get_sync_running(); }));
  EXPECT_EQ(giver_.d().get_sync_state(), app::ui::SyncOutcome::Exchanged) << giver_.d().get_sync_last().toStdString();
  EXPECT_GT(giver_.d().get_sync_sent(), 0);
  EXPECT_TRUE(giver_.item("sync_counts_note")->isVisible());
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_last_sync_unit() == app::ui::AgeUnit::JustNow; }));
  giver_.d().invoke_sync_now();
  ASSERT_TRUE(giver_.wait([&] { return !giver_.d().get_sync_running(); }));
  EXPECT_EQ(giver_.d().get_sync_state(), app::ui::SyncOutcome::UpToDate);
  EXPECT_EQ(giver_.item("sync_up_to_date_note")->property("text").toString(), QStringLiteral("Everything is up to date."));

  // The switch is stored, and the status follows it.
  press(giver_.item("sync_switch_row")->findChild<QQuickItem*>("switch"));
  ASSERT_TRUE(giver_.wait([&] { return !giver_.d().get_sync_enabled(); }));
  EXPECT_EQ(core::storage::kv_setting_get(*giver_.db, "sync_last_error").value().value_or(""), "");
  EXPECT_EQ(core::storage::kv_setting_get(*giver_.db, "sync_enabled").value(), "0");
  EXPECT_FALSE(giver_.item("sync_now_button")->isEnabled());
  giver_.d().invoke_sync_enabled_toggled(true);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_sync_enabled(); }));

  // A device without the key cannot run: the manual run fails with why.
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_sync_status_loaded(); }));
  EXPECT_FALSE(joiner_.d().get_sync_unavailable_reason().isEmpty());
  joiner_.d().invoke_sync_now();
  ASSERT_TRUE(joiner_.wait([&] { return !joiner_.d().get_sync_running(); }));
  EXPECT_EQ(joiner_.d().get_sync_state(), app::ui::SyncOutcome::Failed);
  EXPECT_EQ(joiner_.d().get_sync_last(), QStringLiteral("sync unavailable on this device"));

  // The failed round stays shown until the next manual sync: reading the
  // status afresh (as the page does each time it opens) leaves it.
  joiner_.d().set_last_sync_unit(static_cast<app::ui::AgeUnit>(-1));
  joiner_.d().invoke_load_sync_status();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_last_sync_unit() == app::ui::AgeUnit::Never; }));
  EXPECT_EQ(joiner_.d().get_sync_state(), app::ui::SyncOutcome::Failed);
  EXPECT_EQ(joiner_.d().get_sync_last(), QStringLiteral("sync unavailable on this device"));
  EXPECT_TRUE(joiner_.item("sync_error_note")->isVisible());

  // Its switch is stored like any other, without a word: the outcome shown
  // is still the manual run's.
  joiner_.d().invoke_sync_enabled_toggled(false);
  ASSERT_TRUE(joiner_.wait([&] { return !joiner_.d().get_sync_enabled(); }));
  EXPECT_EQ(core::storage::kv_setting_get(*joiner_.db, "sync_enabled").value(), "0");
  EXPECT_EQ(joiner_.d().get_sync_state(), app::ui::SyncOutcome::Failed);
  EXPECT_EQ(joiner_.d().get_sync_last(), QStringLiteral("sync unavailable on this device"));
  joiner_.d().invoke_sync_enabled_toggled(true);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_sync_enabled(); }));
  EXPECT_EQ(core::storage::kv_setting_get(*joiner_.db, "sync_enabled").value(), "1");
}

// Linking another device asks only that this one be signed in to the maker
// account: one that does not hold the account key shows a link as well.
TEST_F(DevicesPageTest, ASignedInDeviceWithoutTheAccountKeyShowsALink) {
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_account_key_exists(); }));
  ASSERT_FALSE(joiner_.d().get_has_account_key());
  QQuickItem* show = joiner_.item("add_device_row")->findChild<QQuickItem*>("flow_row_button");
  ASSERT_NE(show, nullptr);
  ASSERT_TRUE(show->isEnabled());
  press(show);
  EXPECT_TRUE(joiner_.d().get_link_panel_open());
  EXPECT_EQ(joiner_.d().get_link_step(), app::ui::LinkStep::Preparing);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_link_step() == app::ui::LinkStep::Code; })) << joiner_.d().get_link_error().toStdString();
  EXPECT_FALSE(joiner_.d().get_link_code().isEmpty());
  press(show);
  EXPECT_FALSE(joiner_.d().get_link_panel_open());
  EXPECT_EQ(joiner_.d().get_link_step(), app::ui::LinkStep::Start);
}

TEST_F(DevicesPageTest, AnOlderStatusAnswerArrivingLastIsDropped) {
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_sync_status_loaded(); }));
  const QString reason = joiner_.d().get_sync_unavailable_reason();
  ASSERT_FALSE(reason.isEmpty());
  // The account's view: the first request answers late with a failure,
  // the later ones at once as the directory does.
  const nlohmann::json view = {
      {"key", {{"ed25519", base::text::base64_encode(identity_of(key_).ed25519_public)}}},
      {"addresses", nlohmann::json::array()},
      {"accountId", "directory-says-" + account_id_}};
  auto served = std::make_shared<std::atomic<int>>(0);
  stand_in_.directory.route("/v1/account/me", [this, view, served](const StandInRequest& r) {
    if (stand_in_.account_of_identity(r).empty()) return reply(401, {}, R"({"error":"not_authenticated"})");
    if (served->fetch_add(1) == 0) {
      StandInReply late = reply(503, {{"Content-Type", "application/json"}}, R"({"error":"unavailable"})");
      late.delay = std::chrono::milliseconds(1500);
      return late;
    }
    return reply(200, {{"Content-Type", "application/json"}}, view.dump());
  });
  joiner_.page->refresh_devices();
  ASSERT_TRUE(joiner_.wait([&] { return served->load() >= 1; }));
  joiner_.page->refresh_devices();
  ASSERT_TRUE(joiner_.wait([&] { return served->load() >= 3; }));
  // Long enough for the late answer to come back (its post is dropped).
  joiner_.fixture->settle(5000);
  EXPECT_EQ(joiner_.d().get_sync_unavailable_reason(), reason);
  EXPECT_NE(joiner_.d().get_sync_state(), app::ui::SyncOutcome::Failed);
  EXPECT_TRUE(joiner_.d().get_account_key_exists());
}

// A refresh that cannot read the directory configuration (the keyring
// holding the service key is locked) reports the failure, and the key
// status it could not read clears the account-has-a-key flag and the
// status's own flag alone.
TEST_F(DevicesPageTest, AnUnreadableConfigurationClearsOnlyTheKeyFlags) {
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_sync_status_loaded() && joiner_.d().get_account_key_exists(); }));
  ASSERT_TRUE(joiner_.d().get_key_elsewhere());
  ASSERT_TRUE(joiner_.d().get_key_status_flag());
  const QString reason = joiner_.d().get_sync_unavailable_reason();
  // The error note appears with this failure's text, not an earlier one's.
  joiner_.d().set_sync_last(QStringLiteral("an earlier failure"));
  QString text_when_shown;
  const QMetaObject::Connection watch =
      QObject::connect(&joiner_.d(), &app::ui::DevicesGlobal::sync_stateChanged, &joiner_.d(), [&] {
        if (joiner_.d().get_sync_state() == app::ui::SyncOutcome::Failed) text_when_shown = joiner_.d().get_sync_last();
      });
  secrets_->fail_with(core::CoreError::message("keyring locked"));
  joiner_.page->refresh_devices();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_sync_state() == app::ui::SyncOutcome::Failed; }));
  EXPECT_TRUE(joiner_.d().get_sync_last().contains(QStringLiteral("keyring locked")))
      << joiner_.d().get_sync_last().toStdString();
  QObject::disconnect(watch);
  EXPECT_EQ(text_when_shown, joiner_.d().get_sync_last()) << "the text is stored before the outcome";
  EXPECT_TRUE(joiner_.wait([&] { return !joiner_.d().get_account_key_exists(); }))
      << "the key status could not be read";
  EXPECT_FALSE(joiner_.d().get_key_status_flag()) << "an unread status carries no flag";
  EXPECT_TRUE(joiner_.d().get_key_elsewhere()) << "the other key properties keep their values";
  EXPECT_FALSE(joiner_.d().get_has_account_key());
  EXPECT_EQ(joiner_.d().get_sync_unavailable_reason(), reason);
  secrets_->fail_with(std::nullopt);
}

// Each status read works out again whether the device is offered to be set
// up from another one (while it holds no mail account, or once a join
// installed its material here) and whether the key held elsewhere is one
// the directory names.
TEST_F(DevicesPageTest, EachStatusReadRecomputesTheSetUpOfferAndTheKeyElsewhere) {
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  auto& d = joiner_.d();
  ASSERT_TRUE(joiner_.wait([&] { return d.get_sync_status_loaded() && d.get_account_key_exists(); }));
  EXPECT_TRUE(d.get_join_completed()) << "a device without a mail account is offered the set-up";
  EXPECT_TRUE(d.get_key_elsewhere());
  EXPECT_FALSE(d.get_key_elsewhere_known()) << "the directory does not say which key it is";

  // A mail account of its own, with nothing listed yet: the set-up is no
  // longer offered. The directory now names the key.
  core::records::Account acc;
  acc.id = "acc-own";
  acc.email = kEmail;
  acc.imapHost = acc.smtpHost = "mail.example.org";
  ASSERT_TRUE(core::storage::account_insert(*joiner_.db, acc));
  stand_in_.set_directory_view(
      account_id_,
      nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(identity_of(key_).ed25519_public)},
                                            {"keyFingerprint", key_.fingerprint}}},
                     {"addresses", nlohmann::json::array()}});
  joiner_.page->refresh_devices();
  ASSERT_TRUE(joiner_.wait([&] { return !d.get_join_completed() && d.get_key_elsewhere_known(); }));
  EXPECT_TRUE(d.get_key_elsewhere());

  // A join that installed its material keeps the row, accounts or not.
  d.set_join_step(3);
  joiner_.page->refresh_devices();
  EXPECT_TRUE(joiner_.wait([&] { return d.get_join_completed(); }));

  // The key on this device: it is not elsewhere, named or not.
  d.set_join_step(0);
  ASSERT_TRUE(core::storage::transfer_identity_save(*joiner_.db, key_));
  joiner_.page->refresh_devices();
  ASSERT_TRUE(joiner_.wait([&] { return d.get_has_account_key(); }));
  EXPECT_FALSE(d.get_key_elsewhere());
  EXPECT_FALSE(d.get_key_elsewhere_known());
  EXPECT_FALSE(d.get_join_completed());
}

// The devices the directory lists under the account's addresses show in
// the "Link a device" card while signed in, in the window's language, and
// go once the account can no longer be read.
TEST_F(DevicesPageTest, TheLinkedDevicesListShowsTheDevicesOfTheAccount) {
  const auto id = identity_of(key_);
  stand_in_.set_directory_view(
      account_id_,
      nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(id.ed25519_public)}}},
                     {"addresses",
                      {{{"email", kEmail},
                        {"verified", true},
                        {"devices",
                         {{{"fingerprint", "aa11 bb22 cc33 dd44 ee55"}, {"label", "Bureau"}},
                          {{"fingerprint", "ff66 0077 8899"}, {"label", " "}}}}},
                       {{"email", "ana@work.example"},
                        {"verified", true},
                        {"devices", {{{"fingerprint", "aa11bb22cc33dd44ee55"}, {"label", "Bureau"}}}}}}}});
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.item("linked_device_row_1") != nullptr; }));
  EXPECT_EQ(joiner_.item("linked_device_row_2"), nullptr) << "a device listed twice shows once";
  // The list is the last block of the "Link a device" card.
  QQuickItem* card = joiner_.item("link_card");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->findChild<QQuickItem*>("linked_devices"), nullptr);
  const auto text = [&](const char* row, const char* name) {
    QQuickItem* line = joiner_.item(row)->findChild<QQuickItem*>(name);
    return line && line->isVisible() ? line->property("text").toString().toStdString() : std::string("(hidden)");
  };
  EXPECT_EQ(joiner_.item("linked_devices_heading")->property("text").toString(), QStringLiteral("Linked devices"));
  EXPECT_EQ(text("linked_device_row_0", "device_initial"), "B");
  EXPECT_EQ(text("linked_device_row_0", "device_name"), "Bureau");
  EXPECT_EQ(text("linked_device_row_0", "device_fingerprint"), "aa11 bb22 cc33 dd44 ee55");
  // A blank label names the device by its fingerprint, shown once.
  EXPECT_EQ(text("linked_device_row_1", "device_initial"), "F");
  EXPECT_EQ(text("linked_device_row_1", "device_name"), "ff66 0077 8899");
  EXPECT_EQ(text("linked_device_row_1", "device_fingerprint"), "(hidden)");
  EXPECT_EQ(text("linked_device_row_1", "device_phone_mark"), "(hidden)");
  // The page follows the window's language.
  joiner_.fixture->main().set_language(2);
  joiner_.fixture->settle();
  EXPECT_EQ(joiner_.item("linked_devices_heading")->property("text").toString(), QStringLiteral("Verbundene Geräte"));
  joiner_.fixture->main().set_language(1);

  // Signed out, the account cannot be read: the list goes with it.
  ASSERT_TRUE(core::storage::kv_setting_set(*joiner_.db, "directory_session_token", ""));
  joiner_.page->refresh_devices();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_linked_devices()->count() == 0; }));
  EXPECT_EQ(joiner_.item("linked_device_row_0"), nullptr);
}

TEST_F(DevicesPageTest, SignedOutTheReasonIsTheSignIn) {
  make(joiner_, open_db(joiner_dir_), false, false);
  joiner_.open(false);
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_sync_status_loaded(); }));
  EXPECT_EQ(joiner_.d().get_sync_unavailable_reason(), QStringLiteral("sign in to your Kelvaran account"));
  EXPECT_NE(joiner_.item("devices_sign_in_card"), nullptr);
  EXPECT_FALSE(joiner_.item("add_device_row")->findChild<QQuickItem*>("flow_row_button")->isEnabled());
  joiner_.d().invoke_toggle_link_panel();
  EXPECT_FALSE(joiner_.d().get_link_panel_open());
  // The card's chip leads to the maker-account page, where the sign-in is.
  press(joiner_.item("devices_sign_in_chip"));
  joiner_.fixture->settle();
  EXPECT_EQ(joiner_.fixture->state().get_page_index(), 1);
}

TEST_F(DevicesPageTest, TheAccountKeyMovesToTheDeviceShowingTheCode) {
  ASSERT_NO_FATAL_FAILURE(open_giver_and_joiner());
  EXPECT_FALSE(joiner_.d().get_has_account_key());

  // Closed while its pairing is being made: the late answer shows no code.
  joiner_.d().invoke_toggle_key_transfer();
  EXPECT_TRUE(joiner_.d().get_key_receive_open());
  joiner_.d().invoke_toggle_key_transfer();
  EXPECT_FALSE(joiner_.d().get_key_receive_open());
  joiner_.fixture->settle(1500);
  EXPECT_EQ(joiner_.d().get_key_receive_code(), QString());
  EXPECT_EQ(joiner_.d().get_key_receive_step(), app::ui::KeyReceiveStep::Preparing);

  // The receiving side shows its pairing's code.
  QQuickItem* receive_row = joiner_.item("key_transfer_row");
  ASSERT_NE(receive_row, nullptr);
  EXPECT_EQ(receive_row->property("title").toString(), QStringLiteral("Receive the account key"));
  press(receive_row->findChild<QQuickItem*>("flow_row_button"));
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_key_receive_step() == app::ui::KeyReceiveStep::Code; }))
      << joiner_.d().get_key_receive_error().toStdString();
  const QString code = joiner_.d().get_key_receive_code();
  EXPECT_EQ(code.size(), 10);
  press(joiner_.item("key_copy_button"));
  EXPECT_EQ(joiner_.copied, std::vector<std::string>{code.toStdString()});
  EXPECT_TRUE(joiner_.d().get_key_transfer_code_copied());

  // A wrong code is refused and can be corrected.
  press(giver_.item("key_transfer_row")->findChild<QQuickItem*>("flow_row_button"));
  ASSERT_NE(giver_.item("key_send_panel"), nullptr);
  // The field's label: bold, on one line.
  QQuickItem* label = giver_.item("key_send_label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->property("font").value<QFont>().weight(), QFont::DemiBold);
  EXPECT_EQ(label->property("wrapMode").toInt(), 0);
  EXPECT_EQ(label->property("lineCount").toInt(), 1);
  giver_.d().set_key_code_input(QStringLiteral("0000000000"));
  giver_.d().invoke_submit_key_code();
  EXPECT_EQ(giver_.d().get_key_code_state(), 1);
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_key_code_state() == 0; }));
  EXPECT_EQ(giver_.d().get_key_code_error(), QStringLiteral("pairing code not found or expired"));
  giver_.d().set_key_code_input(code.toLower());
  giver_.fixture->settle();
  press(giver_.item("key_send_chip"));
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_key_code_state() == 2; })) << giver_.d().get_key_code_error().toStdString();
  ASSERT_NE(giver_.item("key_sent_step"), nullptr);

  // The receiving side installs it, says so, closes the panel and reports
  // the key.
  std::vector<app::ui::KeyReceiveStep> phases;
  QObject::connect(&joiner_.d(), &app::ui::DevicesGlobal::key_receive_stepChanged, &joiner_.d(),
                   [&] { phases.push_back(joiner_.d().get_key_receive_step()); });
  ASSERT_TRUE(tick_until(joiner_, [&] { return !joiner_.d().get_key_receive_open(); }))
      << joiner_.d().get_key_receive_error().toStdString();
  EXPECT_EQ(phases, (std::vector<app::ui::KeyReceiveStep>{app::ui::KeyReceiveStep::Installing, app::ui::KeyReceiveStep::Preparing}));
  EXPECT_EQ(joiner_.d().get_key_receive_code(), QString());
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_has_account_key(); }));
  EXPECT_EQ(core::storage::transfer_identities_load(*joiner_.db)->front().fingerprint, key_.fingerprint);
  press(giver_.item("key_sent_close"));
  EXPECT_FALSE(giver_.d().get_key_receive_open());
  EXPECT_EQ(giver_.d().get_key_code_state(), 0);
}

// The refusals of a key transfer reach the page in their own words, not as
// the sentence of an unexpected failure: the key to send is no longer held
// by the giving device, and the key received is not the account's.
TEST_F(DevicesPageTest, KeyTransferRefusalsAreShownInTheirOwnWords) {
  ASSERT_NO_FATAL_FAILURE(open_giver_and_joiner());
  joiner_.d().invoke_toggle_key_transfer();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_key_receive_step() == app::ui::KeyReceiveStep::Code; }))
      << joiner_.d().get_key_receive_error().toStdString();
  giver_.d().invoke_toggle_key_transfer();
  giver_.d().set_key_code_input(joiner_.d().get_key_receive_code());

  // Erased here since the page read it.
  ASSERT_TRUE(core::storage::transfer_identity_delete(*giver_.db, key_.fingerprint));
  giver_.d().invoke_submit_key_code();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_key_code_state() == 0; }));
  EXPECT_EQ(giver_.d().get_key_code_error().toStdString(), "identity " + key_.fingerprint + " not found");

  // Back in place it is sent, but the account has another key by now.
  ASSERT_TRUE(core::storage::transfer_identity_save(*giver_.db, key_));
  stand_in_.set_directory_view(
      account_id_, nlohmann::json{{"key", nlohmann::json{{"ed25519", base::text::base64_encode(
                                                                        identity_of(account_key(9)).ed25519_public)}}},
                                  {"addresses", nlohmann::json::array()}});
  giver_.d().invoke_submit_key_code();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_key_code_state() == 2; }))
      << giver_.d().get_key_code_error().toStdString();
  ASSERT_TRUE(tick_until(joiner_, [&] { return joiner_.d().get_key_receive_step() == app::ui::KeyReceiveStep::Failed; }));
  EXPECT_EQ(joiner_.d().get_key_receive_error(),
            QStringLiteral("received key unknown to the account — transfer rejected"));
  auto stored = core::storage::transfer_identities_load(*joiner_.db);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty()) << "nothing stored";
}

// A poll for the delivery still on its way when the join is abandoned holds
// back the polls of the next join until it ended: two polls at once could
// both reach for the one pending link, and the older one would take the new
// link's secret.
TEST_F(DevicesPageTest, APollStillOnItsWayHoldsBackTheNextJoinsPolls) {
  giver();
  make(joiner_, open_db(joiner_dir_), false, false);
  giver_.open(true);
  joiner_.open(false);
  ASSERT_NO_FATAL_FAILURE(link_and_join());
  const auto slow = std::chrono::milliseconds(3000);
  service_.delay_link_results(slow);
  ASSERT_TRUE(tick_until(joiner_, [&] { return service_.link_result_arrivals().size() == 1; }));
  joiner_.d().invoke_toggle_join_panel();
  ASSERT_EQ(joiner_.d().get_join_step(), 0);
  ASSERT_NO_FATAL_FAILURE(link_and_join());
  service_.delay_link_results(std::chrono::milliseconds(0));
  ASSERT_TRUE(tick_until(joiner_, [&] { return service_.link_result_arrivals().size() >= 2; }));
  const auto arrivals = service_.link_result_arrivals();
  EXPECT_GE(arrivals[1] - arrivals[0], slow) << "the next join polled while the first poll was on its way";
}

// The status reads of the shown link (not its join, delivery or result).
std::size_t link_status_reads(const DirectoryStandIn& stand_in) {
  std::size_t n = 0;
  for (const auto& r : stand_in.api.requests())
    n += r.method == "GET" && r.target.starts_with("/v1/link/") && r.target.find('/', 9) == std::string::npos;
  return n;
}

// The link moves on to the comparison of the codes only when the service
// says "joined" and brings the key of the device that joined: another
// status word, even with that key, leaves the link waiting and the page
// asking again.
TEST_F(DevicesPageTest, OnlyAJoinedStatusShowsTheCheckCode) {
  giver();
  make(joiner_, open_db(joiner_dir_), false, false);
  giver_.open(true);
  joiner_.open(false);
  ASSERT_NO_FATAL_FAILURE(link_and_join());
  for (const char* word : {"pending", "delivered", "Joined"}) {
    service_.answer_link_statuses_as(word);
    const std::size_t before = link_status_reads(stand_in_);
    ASSERT_TRUE(tick_until(giver_, [&] {
      return link_status_reads(stand_in_) >= before + 2 || giver_.d().get_link_step() != app::ui::LinkStep::Code;
    })) << word;
    EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Code) << word;
    EXPECT_TRUE(giver_.d().get_link_verification_code().isEmpty()) << word;
    EXPECT_TRUE(giver_.d().get_link_error().isEmpty()) << word;
  }
  service_.answer_link_statuses_as(std::nullopt);
  ASSERT_TRUE(tick_until(giver_, [&] { return giver_.d().get_link_step() == app::ui::LinkStep::Compare; }));
  EXPECT_EQ(giver_.d().get_link_verification_code(), joiner_.d().get_join_verification_code());
}

// A poll hands its flag back as soon as its answer is in, before the page
// applies that answer, so the next tick may already ask again. An answer
// that comes once its flow has moved on changes nothing: a status read
// again after the device presented itself leaves the check code shown, and
// a delivery asked for again once the material is installed (the link is
// then no longer pending here) does not turn the join into a failure.
TEST_F(DevicesPageTest, APollGivesItsFlagBackBeforeItsAnswerIsApplied) {
  giver();
  make(joiner_, open_db(joiner_dir_), false, false);
  giver_.open(true);
  joiner_.open(false);
  ASSERT_NO_FATAL_FAILURE(link_and_join());
  // Ticks and waits that do not run the event loop: no answer is applied
  // meanwhile.
  const auto tick_twice = [](Install& i) {
    i.page->devices_page_tick();
    i.page->devices_page_tick();
  };
  const auto wait_quietly = [](const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  const auto answer_posted = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); };

  const std::size_t before = link_status_reads(stand_in_);
  tick_twice(giver_);
  ASSERT_TRUE(wait_quietly([&] { return link_status_reads(stand_in_) == before + 1; }));
  answer_posted();
  tick_twice(giver_);
  EXPECT_TRUE(wait_quietly([&] { return link_status_reads(stand_in_) == before + 2; }))
      << "the next poll waited for the first answer to be applied";
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Compare; })) << giver_.d().get_link_error().toStdString();
  giver_.fixture->settle(300);
  EXPECT_EQ(giver_.d().get_link_step(), app::ui::LinkStep::Compare);
  EXPECT_EQ(giver_.d().get_link_verification_code(), joiner_.d().get_join_verification_code());

  giver_.d().invoke_confirm_link();
  ASSERT_TRUE(giver_.wait([&] { return giver_.d().get_link_step() == app::ui::LinkStep::Sent; })) << giver_.d().get_link_error().toStdString();
  tick_twice(joiner_);
  ASSERT_TRUE(wait_quietly([&] { return core::storage::account_get(*joiner_.db, "acc-1").has_value(); }));
  answer_posted();
  tick_twice(joiner_);
  answer_posted();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_join_step() == 3; })) << joiner_.d().get_join_error().toStdString();
  joiner_.fixture->settle(300);
  EXPECT_EQ(joiner_.d().get_join_step(), 3);
  EXPECT_TRUE(joiner_.d().get_join_error().isEmpty()) << joiner_.d().get_join_error().toStdString();
  EXPECT_EQ(joiner_.d().get_joined_accounts(), 1);
}

// The same for the account key: a pairing left while its read is on its
// way holds back the reads of the next pairing until that read ended.
TEST_F(DevicesPageTest, APairingReadStillOnItsWayHoldsBackTheNextPairingsReads) {
  make(joiner_, open_db(joiner_dir_), true, false);
  joiner_.open(true);
  const auto slow = std::chrono::milliseconds(3000);
  service_.delay_pairing_reads(slow);
  joiner_.page->open_key_receive();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_key_receive_step() == app::ui::KeyReceiveStep::Code; }))
      << joiner_.d().get_key_receive_error().toStdString();
  ASSERT_TRUE(tick_until(joiner_, [&] { return service_.pairing_read_arrivals().size() == 1; }));
  joiner_.page->reset_device_link();
  joiner_.page->open_key_receive();
  ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_key_receive_step() == app::ui::KeyReceiveStep::Code; }));
  service_.delay_pairing_reads(std::chrono::milliseconds(0));
  ASSERT_TRUE(tick_until(joiner_, [&] { return service_.pairing_read_arrivals().size() >= 2; }));
  const auto arrivals = service_.pairing_read_arrivals();
  EXPECT_GE(arrivals[1] - arrivals[0], slow) << "the next pairing was read while the first read was on its way";
}

// A device that waits for what the other one sends asks for it every
// other second of the page's timer, one request at a time: the joined
// device for the link's delivery, the device receiving the account key for
// the key.
enum class Waiting { LinkDelivery, AccountKey };

class WaitingDeviceTest : public DevicesPageTest, public ::testing::WithParamInterface<Waiting> {};

TEST_P(WaitingDeviceTest, AsksOnItsOwnBeatOfTheTimer) {
  std::function<std::size_t()> polls;
  if (GetParam() == Waiting::LinkDelivery) {
    giver();
    make(joiner_, open_db(joiner_dir_), false, false);
    giver_.open(true);
    joiner_.open(false);
    ASSERT_NO_FATAL_FAILURE(link_and_join());
    polls = [&] {
      std::size_t n = 0;
      for (const auto& r : stand_in_.api.requests()) n += r.method == "GET" && r.target.ends_with("/result");
      return n;
    };
  } else {
    make(joiner_, open_db(joiner_dir_), true, false);
    joiner_.open(true);
    joiner_.page->open_key_receive();
    ASSERT_TRUE(joiner_.wait([&] { return joiner_.d().get_key_receive_step() == app::ui::KeyReceiveStep::Code; }))
        << joiner_.d().get_key_receive_error().toStdString();
    polls = [&] {
      std::size_t n = 0;
      for (const auto& r : stand_in_.directory.requests()) {
        n += r.method == "GET" && r.target.starts_with("/v1/pairing/") && r.target != "/v1/pairing/pending";
      }
      return n;
    };
  }
  const std::size_t every = 2;
  const std::size_t before = polls();
  for (std::size_t second = 1; second <= 6; ++second) {
    joiner_.page->devices_page_tick();
    // Whatever the timer's phase, after n ticks between n/every and
    // n/every rounded up requests went out.
    const std::size_t least = second / every, most = (second + every - 1) / every;
    EXPECT_TRUE(joiner_.wait([&] { return polls() >= before + least; })) << "second " << second;
    EXPECT_LE(polls(), before + most) << "second " << second;
  }
  EXPECT_EQ(polls(), before + 6 / every);
}

INSTANTIATE_TEST_SUITE_P(Flows, WaitingDeviceTest, ::testing::Values(Waiting::LinkDelivery, Waiting::AccountKey),
                         [](const ::testing::TestParamInfo<Waiting>& info) {
                           return info.param == Waiting::LinkDelivery ? "LinkDelivery" : "AccountKey";
                         });

// The status a link's poll hands over: the check code comes with any
// answer that carries the key of a device that joined (the page then looks
// at the status word itself); a key that is not base64 fails the poll.
TEST(DevicesLinkStatus, TheCheckCodeComesWithTheKeyOfTheDeviceThatJoined) {
  const std::vector<std::uint8_t> x(32, 7), m(1184, 9);
  const core::records::EphPub key{base::text::base64_encode(x), base::text::base64_encode(m)};
  const std::string code = core::crypto::check_code_of_keys(x, m);
  const struct {
    const char* status;
    std::optional<core::records::EphPub> key;
    std::optional<std::string> code;
  } cases[] = {{"joined", key, code}, {"pending", key, code}, {"joined", std::nullopt, std::nullopt},
               {"expired", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    const auto shown = app::devices::link_status_shown(core::records::LinkStatus{c.status, c.key});
    ASSERT_TRUE(shown) << c.status;
    EXPECT_EQ(*shown, (app::devices::LinkStatusShown{c.status, c.code})) << c.status;
  }
  EXPECT_FALSE(app::devices::link_status_shown(
      core::records::LinkStatus{"joined", core::records::EphPub{"not base64!", key.mlkem768}}));
}

TEST(DevicesTexts, LastSyncAge) {
  using enum app::ui::AgeUnit;
  const struct {
    std::optional<std::int64_t> last;
    std::int64_t now;
    app::devices::AgeShown shown;
  } cases[] = {
      {std::nullopt, 9000, {Never, 0}}, {0, 9000, {Never, 0}},      {-5, 9000, {Never, 0}},
      {8941, 9000, {JustNow, 0}},       {8940, 9000, {Minutes, 1}},   {8911, 9000, {Minutes, 1}},
      {8910, 9000, {Minutes, 2}},       {9000 - 3599, 9000, {Minutes, 60}},
      {9000 - 3600, 9000, {Longer, 0}}, {9500, 9000, {JustNow, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::devices::last_sync_age(c.last, c.now), c.shown) << c.last.value_or(-1);
  }
  EXPECT_EQ(app::devices::parse_sync_last("1700000000"), 1700000000);
  EXPECT_EQ(app::devices::parse_sync_last("+12"), 12);
  EXPECT_EQ(app::devices::parse_sync_last("-12"), -12);
  for (const char* bad : {"", "abc", "12a", "+", "99999999999999999999", " 12"})
    EXPECT_FALSE(app::devices::parse_sync_last(bad)) << bad;
}

TEST(DevicesTexts, BrowserSessionRecord) {
  const std::int64_t now = 1'700'000'000'000;
  auto shown = [&](nlohmann::ordered_json j) { return app::devices::web_session_shown(j, now); };
  // Unknown or missing states change nothing.
  EXPECT_FALSE(shown({{"state", "paused"}}));
  EXPECT_FALSE(shown({{"readOnly", true}}));
  EXPECT_FALSE(shown({{"state", 3}}));
  const struct {
    std::int64_t started_ago, active_ago;
    int unit, count, time_left, minutes;
  } cases[] = {
      {60'000, 59'999, 1, 0, 1, 15},
      {60'000, 60'000, 2, 1, 1, 14},
      {3'600'000, 3'580'000, 2, 60, 0, 0},
      {3'600'000, 3'600'000, 3, 1, 0, 0},
      {6'000'000, 5'400'000, 3, 2, 0, 0},
      {42'600'000, 0, 1, 0, 1, 10},       // the 12-hour limit is nearer
      {1'000'000, 870'000, 2, 15, 1, 1},  // 30 s left, rounded up
      {1'000'000, 900'000, 2, 15, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active_ago);
    auto s = shown({{"state", "active"}, {"startedAt", now - c.started_ago}, {"lastActivity", now - c.active_ago}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, app::ui::WebSessionState::Active);
    EXPECT_EQ(s->activity, (app::devices::AgeShown{static_cast<app::ui::AgeUnit>(c.unit), c.count}));
    EXPECT_EQ(s->time_left, static_cast<app::ui::WebTimeLeft>(c.time_left));
    EXPECT_EQ(s->minutes_left, c.minutes);
  }
  // Without a usable last activity the age and the idle time count from
  // the start: two minutes ago, thirteen minutes left.
  for (const auto& j : {nlohmann::ordered_json{{"state", "active"}, {"startedAt", now - 120'000}},
                        nlohmann::ordered_json{{"state", "active"}, {"startedAt", now - 120'000}, {"lastActivity", -5}}}) {
    SCOPED_TRACE(j.dump());
    auto s = shown(j);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->activity, (app::devices::AgeShown{app::ui::AgeUnit::Minutes, 2}));
    EXPECT_EQ(s->time_left, app::ui::WebTimeLeft::Minutes);
    EXPECT_EQ(s->minutes_left, 13);
  }
  auto waiting = shown({{"state", "waiting_web"}, {"readOnly", "true"}});
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->state, app::ui::WebSessionState::Connecting);
  EXPECT_TRUE(waiting->busy);
  EXPECT_FALSE(waiting->read_only) << "a text is not the JSON true";
  auto ended = shown({{"state", "ended"}, {"endReason", "idle"}, {"startedAt", 1.5}});
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->state, app::ui::WebSessionState::Ended);
  EXPECT_EQ(ended->end_reason, "idle");
  EXPECT_FALSE(ended->busy);
  EXPECT_TRUE(app::devices::is_end_code("fingerprint_mismatch"));
  EXPECT_FALSE(app::devices::is_end_code("fingerprint mismatch"));
}

// The linked-devices list from the directory's account view: one row per
// device key in the directory's order, named by its label, else by its
// whole fingerprint, which otherwise stands under the name.
TEST(LinkedDevices, OneRowPerDeviceKeyNamedByItsLabel) {
  core::records::AccountView view;
  view.addresses = {
      {"ana@example.org", true,
       {{"AB12CD34EF56ab78 90cd", "  éric's laptop "}, {"1122334455667788", ""}, {"", ""}}},
      // The first device again under a second address, written with other
      // blanks; a device with a label and no fingerprint.
      {"ana@work.example", false, {{"AB12 CD34 EF56 ab78 90cd", "again"}, {"", "Tablette"}}},
  };
  const auto entries = app::devices::linked_device_entries(view);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, std::optional<std::string>("éric's laptop"));
  EXPECT_EQ(entries[0].fallback, "AB12 CD34 EF56 ab78 90cd");
  EXPECT_EQ(entries[1].name, std::nullopt);
  EXPECT_EQ(entries[1].fallback, "1122 3344 5566 7788");
  EXPECT_EQ(entries[2].name, std::optional<std::string>("Tablette"));
  for (const auto& e : entries) EXPECT_TRUE(e.kinds.empty());
  const auto rows = app::helpers::device_rows(entries, "phone");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (app::helpers::DeviceRow{"\u00c9", "", "AB12 CD34 EF56 ab78 90cd", "éric's laptop", false}));
  EXPECT_EQ(rows[1], (app::helpers::DeviceRow{"1", "", "", "1122 3344 5566 7788", false}));
  EXPECT_EQ(rows[2], (app::helpers::DeviceRow{"T", "", "", "Tablette", false}));
  EXPECT_TRUE(app::devices::linked_device_entries({}).empty());
}

// The browser session through the relay stand-in, on the process's own
// installation, which the bridge reads.
class WebSessionTest : public DevicesPageTest {
 protected:
  void SetUp() override {
    DevicesPageTest::SetUp();
    auto db = process_install().db;
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_session_token", "tok"));
    make(giver_, db, true, false);
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "api_base_url", relay_.base_url()));
    ASSERT_TRUE(core::storage::kv_setting_set(*db, "directory_session_token", "tok"));
    giver_.open(true);
  }
  // Types the browser's link and waits for the browser's hello to be
  // answered: the page then asks the user to compare the code.
  void connect(TestBrowser& browser, const std::string& channel) {
    giver_.w().set_browser_code_input(QString::fromStdString("kelvaran-web:" + channel + ":" + browser.fingerprint()));
    giver_.fixture->settle();
    press(giver_.item("web_continue_chip"));
    EXPECT_EQ(giver_.w().get_session_state(), app::ui::WebSessionState::Connecting);
    ASSERT_TRUE(giver_.wait([&] { return relay_.host_connected(channel); }));
    relay_.web_send(channel, browser.hello_frame());
    auto reply = relay_.web_receive(channel);
    ASSERT_TRUE(reply && browser.finish(*reply));
    ASSERT_TRUE(giver_.wait([&] { return giver_.w().get_session_state() == app::ui::WebSessionState::Verifying; }));
  }
  RelayStandIn relay_;
};

TEST_F(WebSessionTest, TheBrowserIsAllowedFullyOrReadOnlyOrRefused) {
  const struct {
    const char* button;
    int state;
    bool read_only;
    QString end;
    std::string channel;
  } cases[] = {{"web_allow_chip", 3, false, {}, "ChannelChannelChannelA"},
               {"web_read_only_button", 3, true, {}, "ChannelChannelChannelB"},
               {"web_refuse_button", 4, false, QStringLiteral("refused"), "ChannelChannelChannelC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TestBrowser browser;
    connect(browser, c.channel);
    const auto status = bridge::web_session_status();
    ASSERT_TRUE(status && status->verification);
    EXPECT_EQ(giver_.w().get_verification_code().toStdString(), *status->verification);
    EXPECT_EQ(giver_.item("web_verification_code")->property("accessible_code_label").toString(),
              QStringLiteral("Verification code ") + giver_.w().get_verification_code());
    press(giver_.item(c.button));
    ASSERT_TRUE(giver_.wait([&] { return giver_.w().get_session_state() == static_cast<app::ui::WebSessionState>(c.state); }));
    EXPECT_EQ(giver_.w().get_read_only(), c.read_only);
    EXPECT_EQ(giver_.w().get_end_reason(), c.end);
    if (c.state == 3) {
      EXPECT_EQ(giver_.w().get_time_left(), app::ui::WebTimeLeft::Minutes);
      EXPECT_EQ(giver_.w().get_minutes_left(), 15);
      EXPECT_EQ(giver_.item("web_active_title")->property("text").toString(),
                c.read_only ? QStringLiteral("Browser connected — read-only") : QStringLiteral("Browser connected"));
      // Revoked from the page: the ended notice says why, OK returns.
      press(giver_.item("web_revoke_button"));
      ASSERT_TRUE(giver_.wait([&] { return giver_.w().get_session_state() == app::ui::WebSessionState::Ended; }));
      EXPECT_EQ(giver_.w().get_end_reason(), QStringLiteral("revoked"));
    }
    const QString dump = ui::accessibility_dump(giver_.fixture->window());
    EXPECT_TRUE(dump.contains(c.state == 3 ? QStringLiteral("StaticText \"Session revoked.\"")
                                           : QStringLiteral("StaticText \"Session refused.\"")))
        << dump.toStdString();
    press(giver_.item("web_ended_ok"));
    EXPECT_EQ(giver_.w().get_session_state(), app::ui::WebSessionState::Idle);
    EXPECT_EQ(giver_.w().get_end_reason(), QString());
    giver_.fixture->settle();
  }
}

// A browser found through a short code was not announced by its own link:
// whatever the user allows, it stays read-only until the user has compared
// the long code. The page shows that code and its button lifts the hold; a
// read-only choice has nothing to lift and shows no code.
TEST_F(WebSessionTest, ACodePairedBrowserWritesOnlyOnceTheLongCodeMatches) {
  const struct {
    const char* button;
    bool held;
    std::string channel;
  } cases[] = {{"web_allow_chip", true, "ChannelChannelChannelD"},
               {"web_read_only_button", false, "ChannelChannelChannelE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    relay_.set_resolve("482913", {200, R"({"channel":")" + c.channel + R"("})"});
    TestBrowser browser;
    giver_.w().set_browser_code_input(QStringLiteral("482913"));
    giver_.fixture->settle();
    press(giver_.item("web_continue_chip"));
    ASSERT_TRUE(giver_.wait([&] { return relay_.host_connected(c.channel); }));
    relay_.web_send(c.channel, browser.hello_frame());
    auto reply = relay_.web_receive(c.channel);
    ASSERT_TRUE(reply && browser.finish(*reply));
    ASSERT_TRUE(giver_.wait([&] { return giver_.w().get_session_state() == app::ui::WebSessionState::Verifying; }));
    press(giver_.item(c.button));
    ASSERT_TRUE(giver_.wait([&] { return giver_.w().get_session_state() == app::ui::WebSessionState::Active; }));
    EXPECT_TRUE(giver_.w().get_read_only());
    giver_.fixture->settle();
    ASSERT_TRUE(giver_.item("web_check_slot"));
    EXPECT_EQ(giver_.item("web_check_slot")->property("active").toBool(), c.held);
    if (c.held) {
      EXPECT_EQ(giver_.w().get_check_code().toStdString(), browser.check_code());
      EXPECT_EQ(giver_.item("web_check_code")->property("code").toString().toStdString(), browser.check_code());
      press(giver_.item("web_check_match_button"));
      ASSERT_TRUE(giver_.wait([&] { return !giver_.w().get_read_only(); }));
      EXPECT_EQ(giver_.w().get_check_code(), QString());
      giver_.fixture->settle();
      EXPECT_FALSE(giver_.item("web_check_slot")->property("active").toBool());
      EXPECT_EQ(giver_.item("web_active_title")->property("text").toString(), QStringLiteral("Browser connected"));
    } else {
      EXPECT_EQ(giver_.w().get_check_code(), QString());
    }
    press(giver_.item("web_revoke_button"));
    ASSERT_TRUE(giver_.wait([&] { return giver_.w().get_session_state() == app::ui::WebSessionState::Ended; }));
    press(giver_.item("web_ended_ok"));
    giver_.fixture->settle();
  }
}

TEST_F(WebSessionTest, AFailedConnectionSaysWhy) {
  relay_.set_resolve("482913", {404, R"({"error":"not_found"})"});
  const struct {
    QString code;
    QString badge;
  } cases[] = {{QStringLiteral("482913"), QStringLiteral("unknown or expired code: display a new one in the browser")},
               {QStringLiteral("kelvaran-web:short"), {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.toStdString());
    giver_.w().set_browser_code_input(c.code);
    giver_.w().invoke_pair_browser();
    EXPECT_TRUE(giver_.w().get_pairing_busy());
    // A second connect while one is on its way starts nothing.
    giver_.w().invoke_pair_browser();
    ASSERT_TRUE(giver_.wait([&] { return !giver_.w().get_pairing_busy(); }));
    EXPECT_EQ(giver_.w().get_session_state(), app::ui::WebSessionState::Idle);
    const QString badge = giver_.item("web_error_badge")->property("text").toString();
    EXPECT_FALSE(badge.isEmpty());
    if (!c.badge.isEmpty()) {
      EXPECT_EQ(badge, c.badge);
    }
    EXPECT_EQ(giver_.w().get_browser_code_input(), c.code) << "the code stays to be corrected";
  }
  EXPECT_LE(relay_.resolve_bodies().size(), 2u);
}


// The page with idle handlers (no database): what it shows follows what
// the test sets in the globals.
class DevicesViews : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)shell::process_main_window();
    fixture_ = std::make_unique<SettingsFixture>();
    auto core = app::devices::devices_core_for(process_handle());
    core.database = [] { return std::shared_ptr<core::storage::CacheDb>(); };
    core.start_timers = false;
    page_ = app::devices::DevicesPage::install(fixture_->settings_ptr(), std::move(core));
    fixture_->main().globals().settings_state().invoke_open_settings_page(2, 0);
    fixture_->open();
    g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedIn);
    d().set_sync_status_loaded(true);
  }
  void TearDown() override {
    fixture_->settle(50);
    page_.reset();
    fixture_.reset();
  }
  app::ui::GlobalsRecord& g() { return fixture_->settings().globals(); }
  app::ui::DevicesGlobal& d() { return g().devices_global(); }
  app::ui::WebSessionGlobal& w() { return g().web_session_global(); }
  QString text_of(const char* name, const char* inner = nullptr) {
    fixture_->settle();
    QQuickItem* at = fixture_->item(name);
    if (at && inner) at = at->findChild<QQuickItem*>(inner);
    return at ? at->property("text").toString() : QStringLiteral("(absent)");
  }
  // A flow row alone in a column that gives it the whole width, and the
  // column's whole height when `fill_height`; null (with the failure said)
  // when the component does not load.
  std::unique_ptr<QQuickItem> flow_row_in_column(bool fill_height) {
    QQmlComponent component(&fixture_->settings().engine());
    component.setData(QByteArray("import QtQuick\nimport QtQuick.Layouts\nimport Kelvaran.SettingsDevices\n"
                                 "ColumnLayout { property Item row: probe; spacing: 0\n"
                                 "  SettingsActionRow { id: probe; Layout.fillWidth: true") +
                          (fill_height ? "; Layout.fillHeight: true" : "") + " } }",
                      QUrl());
    std::unique_ptr<QQuickItem> holder(qobject_cast<QQuickItem*>(component.create()));
    if (!holder) {
      ADD_FAILURE() << component.errorString().toStdString();
      return holder;
    }
    holder->setParentItem(fixture_->window().contentItem());
    return holder;
  }
  void language(int l) {
    fixture_->main().set_language(l);
    fixture_->settle();
  }
  std::unique_ptr<SettingsFixture> fixture_;
  std::shared_ptr<app::devices::DevicesPage> page_;
};

TEST_F(DevicesViews, TheStartStepsBadge) {
  d().set_link_panel_open(true);
  const struct {
    int language, step;
    const char* message;
    const char* badge;
  } cases[] = {
      {1, 7, "network down", "The code has expired: show a new one."},
      {0, 7, "", "Le code a expiré : affichez-en un nouveau."},
      {2, 7, "", "Der Code ist abgelaufen: Lassen Sie einen neuen anzeigen."},
      {1, 6, "network down", "network down"},
      {1, 6, "", ""},
      {1, 0, "left from before", "left from before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.badge);
    language(c.language);
    d().set_link_error(QString::fromUtf8(c.message));
    d().set_link_step(static_cast<app::ui::LinkStep>(c.step));
    EXPECT_EQ(text_of("link_status_badge"), QString::fromUtf8(c.badge));
    QQuickItem* badge = fixture_->item("link_status_badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->height() == 0, c.badge[0] == '\0');
    // An empty badge takes no height but keeps both gaps around it.
    fixture_->lay_out();
    QQuickItem* step = fixture_->item("link_start_step");
    const qreal chip_top = fixture_->item("show_qr_chip")->mapToItem(step, QPointF(0, 0)).y();
    EXPECT_EQ(chip_top, fixture_->item("link_explanation")->height() + 8 + badge->height() + 8);
  }
  language(2);
  EXPECT_EQ(text_of("show_qr_chip"), QStringLiteral("QR-Code anzeigen"));
}

// A flow's row button: "Close" in the window's language while its flow is
// open, its action otherwise; a disabled button takes no press; the first
// row of a card has no divider line above it.
TEST_F(DevicesViews, TheFlowRowButtonFollowsItsFlow) {
  int toggles = 0;
  d().on_toggle_link_panel([&toggles] { ++toggles; });
  QQuickItem* row = fixture_->item("add_device_row");
  ASSERT_NE(row, nullptr);
  QQuickItem* button = row->findChild<QQuickItem*>("flow_row_button");
  ASSERT_NE(button, nullptr);
  const struct {
    int language;
    bool open, disabled;
    const char* action;
    const char* shown;
  } cases[] = {
      {1, false, false, "Show", "Show"},       {1, true, false, "Show", "Close"},
      {0, true, false, "Afficher", "Fermer"}, {2, true, true, "Anzeigen", "Schließen"},
      {1, false, true, "Show", "Show"},       {1, false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    language(c.language);
    row->setProperty("action_label", QString::fromUtf8(c.action));
    row->setProperty("open", c.open);
    row->setProperty("disabled", c.disabled);
    fixture_->settle();
    fixture_->lay_out();
    EXPECT_EQ(button->property("text").toString(), QString::fromUtf8(c.shown));
    EXPECT_EQ(button->isEnabled(), !c.disabled);
    EXPECT_GE(button->width(), 40);
    EXPECT_EQ(button->height(), 32);
    EXPECT_EQ(button->x() + button->width(), row->width() - 16) << "the button sits at the row's right inset";
    const int before = toggles;
    press(button);
    EXPECT_EQ(toggles - before, c.disabled ? 0 : 1);
  }
  const qreal without = row->implicitHeight();
  row->setProperty("hide_divider", false);
  fixture_->settle();
  EXPECT_EQ(row->implicitHeight(), without + 1);
}

// Each control of the link, join and key flows invokes its own callback and
// no other: "It differs, cancel" must never reach the sending.
TEST_F(DevicesViews, EachControlOfTheFlowsInvokesItsOwnCallback) {
  std::vector<std::string> calls;
  const auto record = [&calls](const char* name) { return [&calls, name] { calls.emplace_back(name); }; };
  d().on_start_link(record("start_link"));
  d().on_cancel_link(record("cancel_link"));
  d().on_confirm_link(record("confirm_link"));
  d().on_reset_link_step(record("reset_link_step"));
  d().on_toggle_link_panel(record("toggle_link_panel"));
  d().on_toggle_join_panel(record("toggle_join_panel"));
  d().on_submit_join_code(record("submit_join_code"));
  d().on_close_key_receive(record("close_key_receive"));
  d().on_submit_key_code(record("submit_key_code"));
  d().set_link_panel_open(true);
  d().set_join_completed(true);
  d().set_account_key_exists(true);
  d().set_has_account_key(true);
  d().set_key_send_ready(true);
  const struct {
    std::function<void()> show;
    const char* control;
    const char* inner;
    bool enter;  // Return in the focused field instead of a press
    const char* callback;
  } cases[] = {
      {[&] { d().set_link_step(app::ui::LinkStep::Start); }, "show_qr_chip", nullptr, false, "start_link"},
      {[&] { d().set_link_step(app::ui::LinkStep::Code); }, "link_cancel_button", nullptr, false, "cancel_link"},
      {[&] { d().set_link_step(app::ui::LinkStep::Compare); }, "link_confirm_chip", nullptr, false, "confirm_link"},
      {[&] { d().set_link_step(app::ui::LinkStep::Compare); }, "link_differs_button", nullptr, false, "cancel_link"},
      {[&] { d().set_link_step(app::ui::LinkStep::Sent); }, "link_done_button", nullptr, false, "reset_link_step"},
      {[] {}, "add_device_row", "flow_row_button", false, "toggle_link_panel"},
      {[] {}, "join_device_row", "flow_row_button", false, "toggle_join_panel"},
      {[&] {
         d().set_join_panel_open(true);
         d().set_join_step(0);
         d().set_join_code_input(QStringLiteral("K7QP-4XWM"));
       },
       "join_continue_chip", nullptr, false, "submit_join_code"},
      {[&] { d().set_join_panel_open(false); d().set_join_panel_open(true); }, "join_code_field", nullptr, true,
       "submit_join_code"},
      {[&] {
         d().set_key_code_state(0);
         d().set_key_receive_open(true);
         d().set_key_code_input(QStringLiteral("8F3KQ-T2M9W"));
       },
       "key_send_chip", nullptr, false, "submit_key_code"},
      {[&] { d().set_key_code_state(0); }, "key_send_cancel", nullptr, false, "close_key_receive"},
      {[&] { d().set_key_code_state(2); }, "key_sent_close", nullptr, false, "close_key_receive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    c.show();
    fixture_->settle();
    QQuickItem* control = fixture_->item(c.control);
    ASSERT_NE(control, nullptr);
    if (c.inner) control = control->findChild<QQuickItem*>(c.inner);
    ASSERT_NE(control, nullptr);
    calls.clear();
    if (c.enter) {
      ASSERT_TRUE(control->property("input_focused").toBool());
      key(fixture_->window(), Qt::Key_Return);
    } else {
      press(control);
    }
    EXPECT_EQ(calls, std::vector<std::string>{c.callback});
  }
}

// The join row's button opens and closes the flow, drops the last failure
// and starts the code entry again, except after an installation, whose
// summary stays; leaving the page ends the link, the join (summary
// included) and the key transfer.
TEST_F(DevicesViews, TheJoinRowKeepsTheSummaryAndLeavingThePageEndsTheFlows) {
  d().set_join_completed(true);
  const struct {
    int step;
    int after;
    const char* shown;
  } toggles[] = {{0, 0, "join_code_step"}, {1, 0, "join_code_step"},     {2, 0, "join_code_step"},
                 {3, 3, "join_installed_step"}, {4, 0, "join_code_step"}};
  for (const auto& c : toggles) {
    SCOPED_TRACE(c.step);
    for (bool open : {false, true}) {
      d().set_join_panel_open(open);
      d().set_join_step(c.step);
      d().set_join_error(QStringLiteral("the last failure"));
      press(fixture_->item("join_device_row")->findChild<QQuickItem*>("flow_row_button"));
      fixture_->settle();
      EXPECT_EQ(d().get_join_panel_open(), !open);
      EXPECT_EQ(d().get_join_step(), c.after);
      EXPECT_EQ(d().get_join_error(), QString());
      EXPECT_EQ(fixture_->item(c.shown) != nullptr, !open);
    }
  }

  d().set_link_panel_open(true);
  d().set_link_step(app::ui::LinkStep::Sent);
  d().set_join_panel_open(true);
  d().set_join_step(3);
  d().set_account_key_exists(true);
  d().set_has_account_key(true);
  d().set_key_receive_open(true);
  d().set_key_code_input(QStringLiteral("8F3KQ-T2M9W"));
  d().set_key_code_state(2);
  fixture_->settle();
  ASSERT_NE(fixture_->item("key_sent_step"), nullptr);
  page_->devices_page_tick();
  EXPECT_TRUE(d().get_link_panel_open()) << "the page is still shown";
  g().settings_state().invoke_go_to_settings_page(3, 0);
  fixture_->settle();
  page_->devices_page_tick();
  EXPECT_FALSE(d().get_link_panel_open());
  EXPECT_EQ(d().get_link_step(), app::ui::LinkStep::Start);
  EXPECT_FALSE(d().get_join_panel_open());
  EXPECT_EQ(d().get_join_step(), 0);
  EXPECT_FALSE(d().get_key_receive_open());
  EXPECT_EQ(d().get_key_code_state(), 0);
  EXPECT_EQ(d().get_key_code_input(), QString());
}

// The link and join steps follow a change of language while they are on
// screen, in the words of each language; the start step stays the same view
// through the idle, failed and expired values.
TEST_F(DevicesViews, TheStepsFollowTheLanguageWhileShown) {
  d().set_link_panel_open(true);
  d().set_link_code(QStringLiteral("K7QP-4XWM"));
  d().set_link_expires_in(QStringLiteral("4:05"));
  d().set_link_verification_code(QStringLiteral("7KQ4X-M2P9D"));
  d().set_join_completed(true);
  d().set_join_panel_open(true);
  d().set_join_step(2);
  d().set_join_verification_code(QStringLiteral("7KQ4X-M2P9D"));
  using Texts = std::array<std::vector<const char*>, 3>;  // French, English, German
  const struct {
    int link_step;
    Texts texts;
  } cases[] = {
      {0,
       {{{"Le nouvel appareil reçoit comptes, mots de passe, clé KelvPass, signatures et réglages, chiffrés pour lui seul.",
          "Afficher le QR code"},
         {"The new device receives accounts, passwords, KelvPass key, signatures and settings, encrypted for it alone.",
          "Show the QR code"},
         {"Das neue Gerät erhält Konten, Passwörter, KelvPass-Schlüssel, Signaturen und Einstellungen, nur für es "
          "verschlüsselt.",
          "QR-Code anzeigen"}}}},
      {1, {{{"Afficher le QR code"}, {"Show the QR code"}, {"QR-Code anzeigen"}}}},
      {2,
       {{{"QR code de liaison",
          "Sur le nouvel appareil : « J'ai déjà Kelvaran sur un autre appareil », puis scannez ce QR code ou saisissez :",
          "En attente du nouvel appareil · expire dans 4:05", "Annuler"},
         {"Device link QR code",
          "On the new device: \"I already have Kelvaran on another device\", then scan this QR code or enter:",
          "Waiting for the new device · expires in 4:05", "Cancel"},
         {"QR-Code zur Geräteverknüpfung",
          "Auf dem neuen Gerät: „Ich habe Kelvaran bereits auf einem anderen Gerät“, dann diesen QR-Code scannen oder "
          "eingeben:",
          "Warten auf das neue Gerät · läuft ab in 4:05", "Abbrechen"}}}},
      {3,
       {{{"Le nouvel appareil doit afficher exactement ce code :", "Code de vérification 7KQ4X-M2P9D",
          "Vos mots de passe vont être envoyés : ne confirmez que si le code est identique et que l'appareil est à vous.",
          "Le code est identique, envoyer", "Il est différent, annuler"},
         {"The new device must show exactly this code:", "Verification code 7KQ4X-M2P9D",
          "Your passwords will be sent: confirm only if the code matches and the device is yours.",
          "The code matches, send", "It differs, cancel"},
         {"Das neue Gerät muss genau diesen Code anzeigen:", "Sicherheitscode 7KQ4X-M2P9D",
          "Ihre Passwörter werden gesendet: Bestätigen Sie nur, wenn der Code übereinstimmt und das Gerät Ihnen gehört.",
          "Code ist identisch, senden", "Er ist anders, abbrechen"}}}},
      {4, {{{"Envoi chiffré…"}, {"Sending encrypted…"}, {"Verschlüsselter Versand…"}}}},
      {5,
       {{{"Envoyé. Le nouvel appareil se configure.", "Terminé"},
         {"Sent. The new device is setting up.", "Done"},
         {"Gesendet. Das neue Gerät wird eingerichtet.", "Fertig"}}}},
  };
  // The join step beside each link step, in the same three languages.
  const Texts join = {{{"Vérifiez que l'autre appareil affiche ce code, puis confirmez-y :", "En attente de la confirmation…"},
                       {"Check that the other device shows this code, then confirm there:", "Waiting for confirmation…"},
                       {"Prüfen Sie, ob das andere Gerät diesen Code anzeigt, und bestätigen Sie dort:",
                        "Warten auf Bestätigung…"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link_step);
    language(0);
    d().set_link_step(static_cast<app::ui::LinkStep>(c.link_step));
    fixture_->settle();
    QQuickItem* join_view = fixture_->item("join_check_step");
    ASSERT_NE(join_view, nullptr);
    // French, English, German, then back to French, without a new view.
    for (int l : {0, 1, 2, 0}) {
      SCOPED_TRACE(l);
      language(l);
      const QString dump = ui::accessibility_dump(fixture_->window());
      for (const auto* lines : {&c.texts[l], &join[l]}) {
        for (const char* text : *lines) {
          EXPECT_TRUE(dump.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(text)))) << text;
        }
      }
      EXPECT_EQ(fixture_->item("join_check_step"), join_view);
    }
  }
  d().set_link_step(app::ui::LinkStep::Start);
  fixture_->settle();
  QQuickItem* start = fixture_->item("link_start_step");
  for (int step : {6, 7, 0}) {
    d().set_link_step(static_cast<app::ui::LinkStep>(step));
    fixture_->settle();
    EXPECT_EQ(fixture_->item("link_start_step"), start) << step;
  }
}

// Values that do not fit their place: an empty check code leaves the
// display's spoken prefix alone; a code wider than the display stays centred
// on it; an empty time left leaves the waiting words alone; a long one is
// cut on its line; a success sentence wraps in a narrow window and the step
// grows with it.
TEST_F(DevicesViews, CodesAndLinesThatDoNotFitTheirPlace) {
  language(1);
  d().set_link_panel_open(true);
  d().set_link_step(app::ui::LinkStep::Compare);
  d().set_link_verification_code(QString());
  fixture_->settle();
  EXPECT_TRUE(ui::accessibility_dump(fixture_->window()).contains(QStringLiteral("StaticText \"Verification code \"\n")));
  EXPECT_EQ(fixture_->item("link_check_code")->height(), 52);

  d().set_link_verification_code(QString(60, QLatin1Char('W')));
  fixture_->settle();
  fixture_->lay_out();
  QQuickItem* display = fixture_->item("link_check_code");
  QQuickItem* code = display->findChild<QQuickItem*>("pairing_code_text");
  ASSERT_NE(code, nullptr);
  EXPECT_GT(code->width(), display->width());
  EXPECT_LT(code->x(), 0);
  EXPECT_NEAR(code->x() + code->width() / 2, display->width() / 2, 0.5);
  EXPECT_NEAR(code->y() + code->height() / 2, 26, 0.5);
  EXPECT_EQ(display->implicitHeight(), code->implicitHeight()) << "the display asks for its code's own height";

  d().set_link_step(app::ui::LinkStep::Code);
  const struct {
    QString left;
    QString shown;
    bool cut;
  } waits[] = {
      {QString(), QStringLiteral("Waiting for the new device · expires in "), false},
      {QStringLiteral("4:05"), QStringLiteral("Waiting for the new device · expires in 4:05"), false},
      {QString(300, QLatin1Char('9')), QStringLiteral("Waiting for the new device · expires in ") + QString(300, QLatin1Char('9')),
       true},
  };
  for (const auto& c : waits) {
    SCOPED_TRACE(c.left.size());
    d().set_link_expires_in(c.left);
    fixture_->settle();
    QQuickItem* line = fixture_->item("link_waiting_line")->findChild<QQuickItem*>("busy_line_text");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("text").toString(), c.shown);
    EXPECT_EQ(line->property("truncated").toBool(), c.cut);
    EXPECT_EQ(line->property("lineCount").toInt(), 1);
    EXPECT_EQ(line->height(), 22);
  }

  d().set_link_step(app::ui::LinkStep::Sent);
  language(2);
  const auto sent_lines = [&] {
    fixture_->settle(100);
    fixture_->lay_out();
    return fixture_->item("link_sent_step")->findChild<QQuickItem*>("success_line_text")->property("lineCount").toInt();
  };
  EXPECT_EQ(sent_lines(), 1);
  fixture_->window().resize(200, 860);
  ASSERT_TRUE(fixture_->wait_for([&] { return sent_lines() > 1; }));
  QQuickItem* step = fixture_->item("link_sent_step");
  QQuickItem* text = step->findChild<QQuickItem*>("success_line_text");
  QQuickItem* done = fixture_->item("link_done_button");
  EXPECT_EQ(text->height(), text->implicitHeight() + 4);
  EXPECT_EQ(done->mapToItem(step, QPointF(0, 0)).y(), text->height() + 8) << "the button row moves down";
  EXPECT_EQ(done->height(), 32);
}

// The code step stacks instruction, link text, waiting line and the cancel
// row with one 6 px gap between each (the cancel row adds 6 px above its
// button), beside the 208 px QR card.
// A window too narrow for the sign-in card's sentence cuts the sentence,
// not the chip: the card stays 64 high and at least as wide as the chip
// with its paddings and gap, so the chip keeps its whole label inside it.
TEST_F(DevicesViews, ANarrowWindowCutsTheSignInSentenceNotItsChip) {
  language(1);
  g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedOut);
  fixture_->window().resize(200, 860);
  QQuickItem* card = nullptr;
  ASSERT_TRUE(fixture_->wait_for([&] {
    fixture_->settle(50);
    fixture_->lay_out();
    card = fixture_->item("devices_sign_in_card");
    return card && fixture_->item("devices_sign_in_text")->property("truncated").toBool();
  }));
  QQuickItem* chip = fixture_->item("devices_sign_in_chip");
  EXPECT_EQ(card->height(), 64);
  EXPECT_NEAR(chip->width(), chip->implicitWidth(), 1) << "the chip keeps its label";
  EXPECT_EQ(chip->property("text").toString(), QStringLiteral("Sign in"));
  EXPECT_LE(chip->mapToItem(card, QPointF(chip->width(), 0)).x(), card->width() - 12) << "inside the card's padding";
}

TEST_F(DevicesViews, TheCodeStepStacksItsLinesBesideTheQrCard) {
  language(1);
  d().set_link_panel_open(true);
  d().set_link_code(QStringLiteral("KV-7Q2M-4XPA"));
  d().set_link_expires_in(QStringLiteral("4:59"));
  d().set_link_step(app::ui::LinkStep::Code);
  fixture_->settle();
  fixture_->lay_out();
  QQuickItem* step = fixture_->item("link_code_step");
  QQuickItem* code = fixture_->item("link_code_line");
  QQuickItem* wait = fixture_->item("link_waiting_line");
  QQuickItem* cancel = fixture_->item("link_cancel_button");
  ASSERT_TRUE(step && code && wait && cancel);
  const auto top = [&](QQuickItem* i) { return i->mapToItem(step, QPointF(0, 0)).y(); };
  EXPECT_EQ(fixture_->item("link_qr_frame")->width(), 208);
  EXPECT_EQ(code->height(), 36);
  EXPECT_EQ(wait->height(), 22);
  // The waiting line's 14 px icon starts the line, the text follows after
  // an 8 px gap.
  QQuickItem* icon = wait->findChild<QQuickItem*>("busy_line_icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 14);
  EXPECT_EQ(icon->x(), 0);
  EXPECT_EQ(icon->y(), 4);
  EXPECT_EQ(wait->findChild<QQuickItem*>("busy_line_text")->x(), 22);
  EXPECT_EQ(cancel->height(), 32);
  EXPECT_EQ(top(wait), top(code) + 36 + 6);
  EXPECT_EQ(top(cancel), top(wait) + 22 + 6 + 6) << "the column's gap, then the button row's own 6 px above Cancel";
  EXPECT_EQ(step->implicitHeight(), std::max(208.0, top(cancel) + 32));
  // Across, it asks for the QR card, the gap and the widest of its lines.
  EXPECT_GE(step->implicitWidth(), 208 + 16 + code->implicitWidth());
  EXPECT_GE(step->implicitWidth(), 208 + 16 + cancel->implicitWidth());
}

// The two shared lines of the flows on their own: the waiting line keeps
// one 22 px line whatever its text, the success line grows by its text's
// lines plus 4 px with the check mark beside the first line, and an empty
// sentence measures nothing.
TEST_F(DevicesViews, TheWaitingAndSuccessLinesMeasureTheirText) {
  language(1);
  const auto line = [&](const char* type, const QString& text, qreal width) {
    QQmlComponent component(&fixture_->settings().engine());
    component.setData(QByteArray("import Kelvaran.SettingsDevices\n") + type + " {}", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"label", text}, {"width", width}}));
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    if (item) item->setParentItem(fixture_->window().contentItem());
    return std::unique_ptr<QQuickItem>(item);
  };
  const QString long_text = QStringLiteral("Sent. The new device is setting up, and this sentence goes on. ").repeated(3);
  const struct {
    const char* text;
    qreal width;
  } cases[] = {{"", 300}, {"Waiting for confirmation…", 300}, {nullptr, 160}};
  for (const auto& c : cases) {
    const QString text = c.text ? QString::fromUtf8(c.text) : long_text;
    SCOPED_TRACE(text.toStdString());
    auto busy = line("PairingStatusLine", text, c.width);
    auto done = line("PairingDoneLine", text, c.width);
    ASSERT_TRUE(busy && done);
    fixture_->settle();
    QQuickItem* icon = busy->findChild<QQuickItem*>("busy_line_icon");
    QQuickItem* busy_text = busy->findChild<QQuickItem*>("busy_line_text");
    ASSERT_TRUE(icon && busy_text);
    EXPECT_EQ(QRectF(icon->x(), icon->y(), icon->width(), icon->height()), QRectF(0, 4, 14, 14));
    EXPECT_EQ(busy_text->x(), 22);
    EXPECT_EQ(busy_text->width(), c.width - 22);
    EXPECT_EQ(busy->height(), 22) << "the waiting line never wraps";

    QQuickItem* done_text = done->findChild<QQuickItem*>("success_line_text");
    ASSERT_NE(done_text, nullptr);
    const int lines = done_text->property("lineCount").toInt();
    const qreal expected = text.isEmpty() ? 4 : done_text->implicitHeight() + 4;
    EXPECT_EQ(done_text->height(), expected);
    EXPECT_EQ(done->implicitHeight(), std::max<qreal>(15, expected));
    if (!c.text) {
      EXPECT_GE(lines, 3) << "the long sentence wraps";
    }
    const auto marks = done->findChildren<QQuickItem*>();
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](QQuickItem* i) { return i != done_text; });
    ASSERT_NE(mark, marks.end());
    EXPECT_EQ((*mark)->y(), 2) << "the check mark stays beside the first line";
  }
}

// A flow row in a holder's layout asks for its separator plus its content
// height (the setting or the 32 px button with 8 px above and below, never
// under 52 px) as its least and its most: a holder that gives more leaves
// the rest empty below, and one that gives less never cuts the line of
// the description.
TEST_F(DevicesViews, TheFlowRowKeepsItsContentHeightWhateverItsHolderGives) {
  language(1);
  std::unique_ptr<QQuickItem> holder = flow_row_in_column(true);
  ASSERT_NE(holder, nullptr);
  auto* row = holder->property("row").value<QQuickItem*>();
  ASSERT_NE(row, nullptr);
  QQuickItem* button = row->findChild<QQuickItem*>("flow_row_button");
  QQuickItem* hint = row->findChild<QQuickItem*>("flow_row_hint");
  QQuickItem* setting = row->findChild<QQuickItem*>("flow_row_setting");
  ASSERT_TRUE(button && hint && setting);
  const struct {
    bool hidden;
    bool tall;
    qreal given;
    const char* what;
  } cases[] = {
      {false, false, 80, "more than it asks: 53 used, the rest empty"},
      {true, false, 80, "no separator: 52, one pixel less"},
      {false, false, 20, "less than 52: still 53"},
      {false, true, 400, "with a description: its content height"},
      {false, true, 54, "with a description, given less: still its content height"},
      {true, true, 20, "with a description and no separator, given little"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    row->setProperty("hide_separator", c.hidden);
    row->setProperty("title", QStringLiteral("Add a device"));
    row->setProperty("description", c.tall ? QStringLiteral("Show a code to scan on the new device.") : QString());
    row->setProperty("button_label", QStringLiteral("X"));
    holder->setWidth(300);
    holder->setHeight(c.given);
    fixture_->settle();
    const qreal separator = c.hidden ? 0 : 1;
    const qreal content = std::max(52.0, std::max(setting->implicitHeight(), 32.0) + 16);
    if (c.tall) {
      EXPECT_GT(content, 54) << "the description's line makes the row taller than 52 px";
    }
    EXPECT_EQ(row->implicitHeight(), separator + content);
    EXPECT_EQ(row->height(), separator + content);
    EXPECT_EQ(setting->mapToItem(row, QPointF(0, 0)), QPointF(16, separator + 8));
    EXPECT_EQ(setting->height(), content - 16);
    EXPECT_EQ(hint->y(), separator + content);
    EXPECT_EQ(button->width(), 40) << "a short label still gets 40 px";
    EXPECT_EQ(button->height(), 32);
    EXPECT_EQ(button->mapToItem(row, QPointF(0, 0)), QPointF(300 - 16 - 40, separator + 8));
    EXPECT_EQ(setting->width(), 300 - 32 - 12 - 40);
  }
}

// Across, the button keeps its natural width and the setting gives way
// first; only a row with no width left for the setting narrows the button,
// and never under 40 px. The button always follows the setting after the
// 12 px gap.
TEST_F(DevicesViews, TheFlowRowNarrowsItsSettingBeforeItsButton) {
  language(1);
  std::unique_ptr<QQuickItem> holder = flow_row_in_column(false);
  ASSERT_NE(holder, nullptr);
  auto* row = holder->property("row").value<QQuickItem*>();
  ASSERT_NE(row, nullptr);
  QQuickItem* button = row->findChild<QQuickItem*>("flow_row_button");
  QQuickItem* setting = row->findChild<QQuickItem*>("flow_row_setting");
  ASSERT_TRUE(button && setting);
  row->setProperty("title", QStringLiteral("Set up this device"));
  row->setProperty("description", QStringLiteral("Use a device where you are already signed in."));
  row->setProperty("button_label", QStringLiteral("Set up this device from another one"));
  fixture_->settle();
  const qreal preferred = button->implicitWidth();
  const qreal texts = setting->implicitWidth();
  ASSERT_GT(preferred, 60);
  ASSERT_GT(texts, 60);
  EXPECT_EQ(row->implicitWidth(), texts + preferred + 12 + 32);
  // The holder's layout gives whole pixels: the widths tried are rounded up.
  const qreal whole_texts = std::ceil(texts);
  const qreal whole_button = std::ceil(preferred);
  const struct {
    qreal parts;  // the row's width less its 32 px padding and 12 px gap
    qreal button;
    const char* what;
  } cases[] = {
      {whole_texts + whole_button + 50, preferred, "wider than it asks: the setting takes the rest"},
      {whole_texts + whole_button, preferred, "its wish"},
      {whole_button + 10, preferred, "narrow: only the setting gives way"},
      {whole_button, preferred, "no width left for the setting"},
      {whole_button - 15, whole_button - 15, "narrower still: the button narrows"},
      {40, 40, "down to the button's 40 px"},
      {10, 40, "narrower than 40: the button keeps its 40 px"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    holder->setWidth(c.parts + 44);
    fixture_->settle();
    EXPECT_EQ(button->width(), c.button);
    EXPECT_EQ(button->height(), 32);
    EXPECT_EQ(setting->width(), std::max<qreal>(0, c.parts - c.button));
    EXPECT_EQ(button->x(), 16 + setting->width() + 12);
  }
}

// The check code sits centred both ways in the room it is given, spilling
// equally past both sides when wider, and is read out after the language's
// prefix.
TEST_F(DevicesViews, TheCodeDisplayCentresItsCode) {
  const struct {
    int language;
    const char* code;
    qreal width;
    const char* label;
  } cases[] = {{1, "", 300, "Verification code "},
               {0, "7KQ4X-M2P9D", 300, "Code de vérification 7KQ4X-M2P9D"},
               {2, "7KQ4X-M2P9D-7KQ4X-M2P9D", 100, "Sicherheitscode 7KQ4X-M2P9D-7KQ4X-M2P9D"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    language(c.language);
    QQmlComponent component(&fixture_->settings().engine());
    component.setData("import Kelvaran.SettingsDevices\nPairingCodeText {}", QUrl());
    std::unique_ptr<QQuickItem> display(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{"code", QString::fromUtf8(c.code)}, {"width", c.width}, {"height", 52}})));
    ASSERT_NE(display, nullptr) << component.errorString().toStdString();
    display->setParentItem(fixture_->window().contentItem());
    fixture_->settle();
    QQuickItem* text = display->findChild<QQuickItem*>("pairing_code_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.code));
    EXPECT_EQ(text->x(), (c.width - text->width()) / 2);
    EXPECT_EQ(text->y(), (52 - text->height()) / 2);
    if (text->width() > c.width) {
      EXPECT_LT(text->x(), 0);
    }
    EXPECT_EQ(display->property("accessible_code_label").toString(), QString::fromUtf8(c.label));
  }
}

// The sync row says why the synchronisation cannot run on this device, after
// its prefix in the window's language, and says nothing once it can.
TEST_F(DevicesViews, TheSyncRowSaysWhyItCannotRunHere) {
  const struct {
    int language;
    const char* reason;
    const char* description;
  } cases[] = {
      {1, "sign in to your Kelvaran account", "Unavailable: sign in to your Kelvaran account"},
      {0, "connectez-vous à votre compte Kelvaran", "Indisponible : connectez-vous à votre compte Kelvaran"},
      {2, "Melden Sie sich bei Ihrem Kelvaran-Konto an", "Nicht verfügbar: Melden Sie sich bei Ihrem Kelvaran-Konto an"},
      {1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    language(c.language);
    d().set_sync_unavailable_reason(QString::fromUtf8(c.reason));
    fixture_->settle();
    QQuickItem* row = fixture_->item("sync_switch_row");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("description").toString().toStdString(), c.description);
  }
}

// While the page is shown, each change of the account's state asks for the
// devices again; once another page is shown, nothing is asked.
// Both watched values count: the account view and the account key's code.
TEST_F(DevicesViews, AnAccountChangeWhileShownReadsTheDevicesAgain) {
  auto& a = g().account_session_global();
  const struct Case {
    const char* name;
    std::function<void(int)> set;
  } cases[] = {
      {"account view", [&a](int v) { a.set_account_area_page(static_cast<app::ui::AccountAreaPage>(v)); }},
      {"account key code", [&a](int v) { a.set_key_state(static_cast<app::ui::AccountKeyPresence>(v)); }},
  };
  int loads = 0;
  d().on_load_sync_status([&loads] { ++loads; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g().settings_state().invoke_go_to_settings_page(2, 0);
    fixture_->settle();
    c.set(0);
    fixture_->settle();
    loads = 0;
    for (int state : {1, 2, 2, 0}) {
      c.set(state);
      fixture_->settle();
    }
    EXPECT_EQ(loads, 3) << "three changes, one repeat";
    g().settings_state().invoke_go_to_settings_page(3, 0);
    fixture_->settle();
    c.set(2);
    fixture_->settle();
    EXPECT_EQ(loads, 3);
  }
}

// Opening the page asks for the account's status and then for the devices,
// once each; the key's status comes with the account's, so neither the
// opening nor a later sign-in has the page read it a second time.
TEST_F(DevicesViews, OpeningThePageAsksForTheAccountThenTheDevicesOnce) {
  std::vector<std::string> calls;
  auto& a = g().account_session_global();
  a.on_account_pages_opened([&calls] { calls.push_back("account"); });
  a.on_check_key([&calls] { calls.push_back("key"); });
  d().on_load_sync_status([&calls] { calls.push_back("devices"); });
  g().settings_state().invoke_go_to_settings_page(3, 0);
  fixture_->settle();
  calls.clear();
  g().settings_state().invoke_go_to_settings_page(2, 0);
  fixture_->settle();
  ASSERT_NE(fixture_->item("devices_page"), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"account", "devices"}));
  calls.clear();
  a.set_account_area_page(app::ui::AccountAreaPage::SignedOut);
  fixture_->settle();
  a.set_account_area_page(app::ui::AccountAreaPage::SignedIn);
  fixture_->settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"devices", "devices"})) << "one devices refresh per change, no key read";
}

TEST_F(DevicesViews, AssistiveTechnologyReadsOnlyTheStepOnScreen) {
  d().set_link_panel_open(true);
  language(1);
  d().set_link_code(QStringLiteral("K7QP-4XWM"));
  d().set_link_expires_in(QStringLiteral("4:05"));
  d().set_link_verification_code(QStringLiteral("7KQ4X-M2P9D"));
  const QString head = QStringLiteral(
      "  StaticText \"Link a device\"\n"
      "  StaticText \"Add a device\"\n"
      "  StaticText \"QR code to scan from the other\"\n"
      "  Button \"Close\"\n"
      "    StaticText \"Close\"\n");
  const struct {
    int step;
    QString block;
  } cases[] = {
      {0, QStringLiteral("  StaticText \"The new device receives accounts, passwords, KelvPass key, signatures and settings, "
                         "encrypted for it alone.\"\n"
                         "  Button \"Show the QR code\"\n"
                         "    StaticText \"Show the QR code\"\n"
                         "  StaticText \"Web version\"\n")},
      {1, QStringLiteral("  StaticText \"Show the QR code\"\n  StaticText \"Web version\"\n")},
      {2, QStringLiteral("  Graphic \"Device link QR code\"\n"
                         "    Graphic\n"
                         "  StaticText \"On the new device: \"I already have Kelvaran on another device\", then scan this QR "
                         "code or enter:\"\n"
                         "  StaticText \"K7QP-4XWM\"\n"
                         "  StaticText \"Waiting for the new device · expires in 4:05\"\n"
                         "  Button \"Cancel\"\n"
                         "    StaticText \"Cancel\"\n"
                         "  StaticText \"Web version\"\n")},
      {3, QStringLiteral("  StaticText \"The new device must show exactly this code:\"\n"
                         "  StaticText \"Verification code 7KQ4X-M2P9D\"\n"
                         "    StaticText \"7KQ4X-M2P9D\"\n"
                         "  StaticText \"Your passwords will be sent: confirm only if the code matches and the device is yours.\"\n"
                         "  Button \"The code matches, send\"\n"
                         "    StaticText \"The code matches, send\"\n"
                         "  Button \"It differs, cancel\"\n"
                         "    StaticText \"It differs, cancel\"\n"
                         "  StaticText \"Web version\"\n")},
      {4, QStringLiteral("  StaticText \"Sending encrypted…\"\n  StaticText \"Web version\"\n")},
      {5, QStringLiteral("  StaticText \"Sent. The new device is setting up.\"\n"
                         "  Button \"Done\"\n"
                         "    StaticText \"Done\"\n"
                         "  StaticText \"Web version\"\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    d().set_link_step(static_cast<app::ui::LinkStep>(c.step));
    fixture_->settle();
    const QString dump = ui::accessibility_dump(fixture_->window());
    EXPECT_TRUE(dump.contains(head + c.block)) << dump.toStdString();
  }
  // The ended notice exists only for an ended session.
  w().set_session_state(app::ui::WebSessionState::Idle);
  fixture_->settle();
  EXPECT_FALSE(ui::accessibility_dump(fixture_->window()).contains(QStringLiteral("Session ended.")));
}

TEST_F(DevicesViews, AssistiveTechnologyReadsTheKeyAndBrowserSteps) {
  language(1);
  g().account_session_global().set_key_state(app::ui::AccountKeyPresence::Here);
  d().set_account_key_exists(true);
  d().set_has_account_key(true);
  d().set_key_send_ready(true);
  d().set_key_receive_open(true);
  w().set_verification_code(QStringLiteral("482 913"));
  w().set_session_state(app::ui::WebSessionState::Verifying);
  fixture_->settle();
  const QString dump = ui::accessibility_dump(fixture_->window());
  const QString send = QStringLiteral(
      "  StaticText \"Transfer the account key to another device\"\n"
      "  StaticText \"Code shown on the new device\"\n"
      "  EditableText \"Code shown on the new device\" focused\n"
      "  Button \"Cancel\"\n"
      "    StaticText \"Cancel\"\n"
      "  Button \"Send the key\"\n"
      "    StaticText \"Send the key\"\n");
  EXPECT_TRUE(dump.contains(send)) << dump.toStdString();
  const QString verify = QStringLiteral(
      "  StaticText \"The browser must show exactly this code. If it differs, refuse: someone is intercepting.\"\n"
      "  StaticText \"Verification code 482 913\"\n"
      "    StaticText \"482 913\"\n"
      "  Button \"Allow\"\n"
      "    StaticText \"Allow\"\n"
      "  Button \"Read-only\"\n"
      "    StaticText \"Read-only\"\n"
      "  Button \"Refuse\"\n"
      "    StaticText \"Refuse\"\n");
  EXPECT_TRUE(dump.contains(verify)) << dump.toStdString();
  // Send is inert until a code is typed, and while a sending runs.
  EXPECT_FALSE(fixture_->item("key_send_chip")->isEnabled());
  d().set_key_code_input(QStringLiteral(" "));
  fixture_->settle();
  EXPECT_TRUE(fixture_->item("key_send_chip")->isEnabled());
  d().set_key_code_state(1);
  fixture_->settle();
  EXPECT_FALSE(fixture_->item("key_send_chip")->isEnabled());
  EXPECT_FALSE(fixture_->item("key_send_cancel")->isEnabled());
}

// The key transfer shows one view per state of its side: the sending
// form until the key went out, then the sent notice; on the receiving side
// the preparing line, the code step for both the waiting and the installing
// phase, the failure badge, and for an unknown phase only the title and
// Cancel.
TEST_F(DevicesViews, TheKeyTransferShowsOneViewPerPhase) {
  language(1);
  d().set_account_key_exists(true);
  d().set_key_send_ready(true);
  d().set_key_receive_open(true);
  const auto views = {"key_send_slot", "key_sent_slot", "key_receive_slot", "key_preparing_slot",
                      "key_receive_code_slot", "key_receive_error_slot"};
  const auto shown = [&] {
    std::vector<std::string> on;
    fixture_->settle();
    for (const char* v : views) {
      if (QQuickItem* loader = fixture_->item(v); loader && loader->property("active").toBool()) on.emplace_back(v);
    }
    return on;
  };
  const struct {
    bool here;
    int send, receive;
    std::vector<std::string> on;
  } cases[] = {
      {true, 0, 0, {"key_send_slot"}},
      {true, 1, 0, {"key_send_slot"}},
      {true, 2, 0, {"key_sent_slot"}},
      {true, 3, 0, {"key_send_slot"}},
      {false, 2, 0, {"key_receive_slot", "key_preparing_slot"}},
      {false, 0, 1, {"key_receive_slot", "key_receive_code_slot"}},
      {false, 0, 2, {"key_receive_slot", "key_receive_code_slot"}},
      {false, 0, 3, {"key_receive_slot", "key_receive_error_slot"}},
      {false, 0, 4, {"key_receive_slot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.here << " " << c.send << " " << c.receive);
    d().set_has_account_key(c.here);
    d().set_key_code_state(c.send);
    d().set_key_receive_step(static_cast<app::ui::KeyReceiveStep>(c.receive));
    EXPECT_EQ(shown(), c.on);
  }

  // Waiting and installing are the same step: only its status line changes.
  d().set_key_receive_step(app::ui::KeyReceiveStep::Code);
  fixture_->settle();
  QQuickItem* step = fixture_->slot("key_receive_code_slot");
  ASSERT_NE(step, nullptr);
  const auto status = [&] {
    fixture_->settle();
    QQuickItem* now = fixture_->slot("key_receive_code_slot");
    QQuickItem* line = now ? now->findChild<QQuickItem*>("busy_line_text") : nullptr;
    return line ? line->property("text").toString().toStdString() : std::string();
  };
  EXPECT_EQ(status(), "Waiting for the other device…");
  d().set_key_receive_step(app::ui::KeyReceiveStep::Installing);
  EXPECT_EQ(status(), "Key received, installing…");
  EXPECT_EQ(fixture_->slot("key_receive_code_slot"), step);

  // A failure without a text: the badge takes no height but keeps both
  // spacings, so Cancel sits 16 px under the title.
  d().set_key_receive_error({});
  d().set_key_receive_step(app::ui::KeyReceiveStep::Failed);
  fixture_->settle();
  QQuickItem* panel = fixture_->item("key_receive_panel");
  QQuickItem* cancel = fixture_->item("key_receive_cancel");
  ASSERT_TRUE(panel && cancel);
  const QList<QQuickItem*> rows = panel->childItems();
  ASSERT_FALSE(rows.isEmpty());
  QQuickItem* title = rows.front();
  EXPECT_EQ(fixture_->item("key_receive_error_slot")->height(), 0.0);
  EXPECT_EQ(cancel->mapToItem(panel, QPointF(0, 0)).y(), title->height() + 16);
  d().set_key_receive_error(QStringLiteral("pairing expired"));
  fixture_->settle();
  EXPECT_GT(fixture_->item("key_receive_error_slot")->height(), 0.0);
  EXPECT_EQ(text_of("key_receive_error").toStdString(), "pairing expired");
}

// The look the key and browser steps keep: the receiving side's code is a
// plain 18-px code under a 13-px instruction, in a box never narrower than
// the code; actions beside a 34-px chip sit at the top of the row; the
// running session's title is 13 px, its Revoke is the destructive button,
// and the browser code's label stays on one line.
TEST_F(DevicesViews, TheKeyAndBrowserStepsKeepTheirLook) {
  language(1);
  const auto pixels = [&](const char* name, bool inner = false) {
    fixture_->settle();
    QQuickItem* at = fixture_->item(name);
    if (at && inner) at = at->findChild<QQuickItem*>();
    if (!at) return -1.0;
    const QFont font = at->property("font").value<QFont>();
    if (font.pixelSize() > 0) return double(font.pixelSize());
    return std::round(font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0 * 2) / 2;
  };
  const auto weight = [&](const char* name) {
    QQuickItem* at = fixture_->item(name);
    return at ? at->property("font").value<QFont>().weight() : -1;
  };
  const auto y_of = [&](const char* name) {
    fixture_->settle();
    QQuickItem* at = fixture_->item(name);
    return at ? at->y() : -1.0;
  };

  // The device without the key shows a code longer than the room left.
  g().account_session_global().set_key_state(app::ui::AccountKeyPresence::Elsewhere);
  d().set_account_key_exists(true);
  d().set_has_account_key(false);
  d().set_key_receive_open(true);
  d().set_key_receive_code(QStringLiteral("8F3KQ-T2M9W").repeated(8));
  d().set_key_receive_step(app::ui::KeyReceiveStep::Code);
  EXPECT_EQ(pixels("key_receive_instruction", true), 13.0);
  EXPECT_EQ(pixels("key_receive_code"), 18.0);
  EXPECT_EQ(weight("key_receive_code"), QFont::Normal);
  QQuickItem* box = fixture_->item("key_receive_code_box");
  QQuickItem* code = fixture_->item("key_receive_code");
  EXPECT_TRUE(box && code && box->width() >= code->width()) << "the box is narrower than the code";

  // The device with the key: Cancel at the top of the chip's row.
  d().set_has_account_key(true);
  d().set_key_send_ready(true);
  EXPECT_EQ(y_of("key_send_cancel"), 0.0);

  w().set_verification_code(QStringLiteral("482 913"));
  w().set_session_state(app::ui::WebSessionState::Verifying);
  for (const char* action : {"web_allow_chip", "web_read_only_button", "web_refuse_button"}) {
    EXPECT_EQ(y_of(action), 0.0) << action;
  }

  w().set_session_state(app::ui::WebSessionState::Active);
  EXPECT_EQ(pixels("web_active_title"), 13.0);
  EXPECT_EQ(weight("web_active_title"), QFont::DemiBold);
  fixture_->main().set_dark_theme(false);
  fixture_->settle();
  QQuickItem* revoke = fixture_->item("web_revoke_button");
  EXPECT_EQ(revoke ? revoke->property("caption_color").value<QColor>().name().toStdString() : "", "#be123c");

  w().set_session_state(app::ui::WebSessionState::Idle);
  fixture_->settle();
  QQuickItem* label = fixture_->item("web_code_label");
  EXPECT_EQ(label ? label->property("wrapMode").toInt() : -1, 0);
}

// "Continue" reacts only to a typed code while no pairing is being set
// up; blanks count as typed (the handler trims them away).
TEST_F(DevicesViews, TheBrowserCodesContinueWaitsForACodeAndNoPairing) {
  w().set_session_state(app::ui::WebSessionState::Idle);
  const struct {
    const char* code;
    bool busy;
    bool on;
  } cases[] = {{"", false, false}, {"AB12-CD34", false, true}, {"   ", false, true}, {"AB12-CD34", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.code << "\" " << c.busy);
    w().set_browser_code_input(QString::fromUtf8(c.code));
    w().set_pairing_busy(c.busy);
    fixture_->settle();
    QQuickItem* chip = fixture_->item("web_continue_chip");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->isEnabled(), c.on);
  }
}

TEST_F(DevicesViews, AStepWaitingForTypedInputTakesTheKeyboard) {
  const auto focused = [&](const char* name) {
    fixture_->settle();
    QQuickItem* field = fixture_->item(name);
    return field && field->property("input_focused").toBool();
  };
  const struct {
    const char* field;
    std::function<void()> create;
  } cases[] = {
      {"web_code_field", [&] { w().set_session_state(app::ui::WebSessionState::Idle); }},
      {"join_code_field",
       [&] {
         d().set_join_completed(true);
         d().set_join_panel_open(true);
         d().set_join_step(0);
       }},
      {"key_send_field",
       [&] {
         d().set_account_key_exists(true);
         d().set_has_account_key(true);
         d().set_key_send_ready(true);
         d().set_key_code_state(0);
         d().set_key_receive_open(true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Start with none of the steps on screen and the keyboard elsewhere.
    w().set_session_state(app::ui::WebSessionState::Verifying);
    d().set_join_panel_open(false);
    d().set_key_receive_open(false);
    fixture_->settle();
    ASSERT_EQ(fixture_->item(c.field), nullptr);
    fixture_->window().contentItem()->forceActiveFocus();
    c.create();
    EXPECT_TRUE(focused(c.field));
  }
  // The browser's code view stays through an ended session: the typed code
  // and the field are the same ones after the notice is closed.
  w().set_session_state(app::ui::WebSessionState::Idle);
  w().set_browser_code_input(QStringLiteral("AB12"));
  fixture_->settle();
  QQuickItem* before = fixture_->item("web_code_field");
  w().set_session_state(app::ui::WebSessionState::Ended);
  w().set_session_state(app::ui::WebSessionState::Idle);
  fixture_->settle();
  EXPECT_EQ(fixture_->item("web_code_field"), before);
  EXPECT_EQ(text_of("web_code_field"), QStringLiteral("AB12"));
}

TEST_F(DevicesViews, CountedTextsInTheThreeLanguages) {
  d().set_join_completed(true);
  d().set_join_panel_open(true);
  d().set_join_step(3);
  const struct {
    int language, a, s, k;
    const char* text;
  } installed[] = {
      {1, 1, 1, 1, "1 account, 1 signature, 1 KelvPass key installed."},
      {0, 0, 2, 0, "0 compte, 2 signatures, 0 clé KelvPass installés."},
      {2, 2, 1, 3, "2 Konten, 1 Signatur, 3 KelvPass-Schlüssel installiert."},
      {1, 0, 2, 0, "0 accounts, 2 signatures, 0 KelvPass keys installed."},
  };
  for (const auto& c : installed) {
    SCOPED_TRACE(c.text);
    language(c.language);
    d().set_joined_accounts(c.a);
    d().set_joined_signatures(c.s);
    d().set_joined_transfer_keys(c.k);
    EXPECT_EQ(text_of("join_installed_step", "success_line_text"), QString::fromUtf8(c.text));
  }
  d().set_sync_state(app::ui::SyncOutcome::Exchanged);
  const struct {
    int language, sent, received;
    const char* text;
  } counts[] = {
      {1, 12, 1, "12 items sent, 1 received."},
      {2, 12, 1, "12 Elemente gesendet, 1 empfangen."},
      {0, 12, 1, "12 éléments envoyés, 1 reçu."},
      {0, 0, 3, "0 élément envoyé, 3 reçus."},
      {1, 1, 0, "1 item sent, 0 received."},
      {0, -1, 2, "-1 éléments envoyés, 2 reçus."},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(c.text);
    language(c.language);
    d().set_sync_sent(c.sent);
    d().set_sync_received(c.received);
    EXPECT_EQ(text_of("sync_counts_note"), QString::fromUtf8(c.text));
  }
  const struct {
    int language, unit, minutes;
    const char* date;
    const char* text;
  } last_sync[] = {
      {1, 2, 60, "", "Last sync: 60 min ago"},
      {2, 1, 0, "", "Letzte Synchr.: gerade eben"},
      {0, 2, 5, "", "Dernière synchro : il y a 5 min"},
      {1, 3, 0, "19 December 2026, 08:00", "Last sync: 19 December 2026, 08:00"},
      {1, 9, 0, "", "Last sync: never"},
      {2, 0, 0, "", "Letzte Synchr.: nie"},
  };
  for (const auto& c : last_sync) {
    SCOPED_TRACE(c.text);
    language(c.language);
    d().set_last_sync_unit(static_cast<app::ui::AgeUnit>(c.unit));
    d().set_last_sync_minutes(c.minutes);
    d().set_last_sync_date(QString::fromUtf8(c.date));
    EXPECT_EQ(fixture_->item("computer_row")->property("description").toString(), QString::fromUtf8(c.text));
  }
}

// The web version's row explains where to open it: its help carries the
// build's host name in each language, and under it the session block or the
// sign-in hint follows the maker account's state; signed out, the prompts
// give the settings path of the sign-in.
TEST_F(DevicesViews, TheWebRowNamesTheWebAddressAndTheSignInPromptsNameTheirPage) {
  const QString host = QStringLiteral(KELV_WEB_VERSION_HOST);
  ASSERT_FALSE(host.isEmpty());
  ASSERT_FALSE(host.contains(QStringLiteral("://"))) << "the address is written without a scheme";
  EXPECT_EQ(d().get_web_address(), host);
  const struct {
    int language;
    const char* before;
    const char* after;
  } helps[] = {
      {0, "Ouvrez ", " sur un ordinateur : cet appareil lit et envoie vos mails pour lui. Sauf Gmail via Google."},
      {1, "Open ", " on a computer: this device reads and sends your email for it. Except Gmail via Google."},
      {2, "Öffnen Sie ", " am Computer: Dieses Gerät liest und sendet Ihre E-Mails dafür. Außer Gmail über Google."},
  };
  for (const auto& c : helps) {
    SCOPED_TRACE(c.language);
    language(c.language);
    QQuickItem* row = fixture_->item("web_row");
    ASSERT_NE(row, nullptr);
    const QString expected = QString::fromUtf8(c.before) + host + QString::fromUtf8(c.after);
    EXPECT_EQ(row->property("help").toString(), expected);
    QQuickItem* line = row->findChild<QQuickItem*>("panel_row");
    QQuickItem* hint = row->findChild<QQuickItem*>("panel_hint");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->property("shown").toBool()) << "the help shows only once its tip is opened";
    line->setProperty("help_open", true);
    fixture_->settle();
    EXPECT_TRUE(hint->property("shown").toBool());
    EXPECT_EQ(hint->property("text").toString(), expected);
    line->setProperty("help_open", false);
  }
  language(1);
  const struct {
    int account_status;
    bool session_block, sign_in_hint;
  } states[] = {{2, true, false}, {1, false, true}, {0, false, false}, {2, true, false}, {1, false, true}};
  for (const auto& c : states) {
    SCOPED_TRACE(c.account_status);
    g().account_session_global().set_account_area_page(static_cast<app::ui::AccountAreaPage>(c.account_status));
    fixture_->settle();
    EXPECT_EQ(fixture_->item("web_session_slot")->property("active").toBool(), c.session_block);
    EXPECT_EQ(fixture_->item("web_sign_in_prompt")->property("active").toBool(), c.sign_in_hint);
  }
  // Signed out, both sign-in prompts name the page where the sign-in is.
  const struct {
    int language;
    const char* prompt;
    const char* text;
  } prompts[] = {
      {1, "web_sign_in_prompt", "Sign in (Settings › Kelvaran+) to read your mail in a browser."},
      {0, "web_sign_in_prompt", "Connectez-vous (Réglages › Kelvaran+) pour lire vos mails dans un navigateur."},
      {2, "web_sign_in_prompt", "Melden Sie sich an (Einstellungen › Kelvaran+), um Ihre Mails im Browser zu lesen."},
      {1, "device_sign_in_prompt", "Sign in to your Kelvaran account (Settings › Kelvaran+) to add a device."},
      {0, "device_sign_in_prompt",
       "Connectez-vous à votre compte Kelvaran (Réglages › Kelvaran+) pour ajouter un appareil."},
      {2, "device_sign_in_prompt",
       "Melden Sie sich bei Ihrem Kelvaran-Konto an (Einstellungen › Kelvaran+), um ein Gerät hinzuzufügen."},
  };
  for (const auto& c : prompts) {
    SCOPED_TRACE(c.text);
    language(c.language);
    EXPECT_EQ(text_of(c.prompt), QString::fromUtf8(c.text));
  }
}

// The first text element under `item`, depth first.
QQuickItem* first_text(QQuickItem* item) {
  if (!item) return nullptr;
  if (item->inherits("QQuickText")) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = first_text(child)) return found;
  }
  return nullptr;
}

// The description of the "Account key" row and its creation button follow
// the key's state: a key that exists is named even while a publication is
// still under way, and an account without a verified address is asked for
// one before anything else.
TEST_F(DevicesViews, TheAccountKeyRowFollowsTheKeysState) {
  auto& a = g().account_session_global();
  language(1);
  const struct {
    int account_status, key_state;
    bool publishing, verified;
    const char* description;
    bool button, button_enabled;
  } cases[] = {
      {2, 2, true, true, "Ready to receive encrypted files", false, false},
      {2, 3, true, false, "On another of your devices", false, false},
      {2, 1, true, true, "Publishing the key…", true, false},
      {2, 1, false, false, "Verify an address on the account first.", true, false},
      {2, 0, false, false, "Verify an address on the account first.", false, false},
      {2, 0, false, true, "Not created yet", false, false},
      {2, 1, false, true, "Not created yet", true, true},
      {1, 2, false, true, "Not created yet", false, false},
      {0, 1, false, true, "Not created yet", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.description) + " / state " + std::to_string(c.key_state));
    a.set_account_area_page(static_cast<app::ui::AccountAreaPage>(c.account_status));
    a.set_key_state(static_cast<app::ui::AccountKeyPresence>(c.key_state));
    a.set_key_publishing(c.publishing);
    a.set_has_verified_address(c.verified);
    fixture_->settle();
    QQuickItem* row = fixture_->item("account_key_row");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("description").toString().toStdString(), c.description);
    QQuickItem* button = fixture_->item("create_account_key_button");
    ASSERT_EQ(button != nullptr, c.button);
    if (button) {
      EXPECT_EQ(button->isEnabled(), c.button_enabled);
    }
  }

  // An unreadable status is an action row: its divider, then Retry at the
  // top of the row line, never narrower than 40 px.
  a.set_account_area_page(app::ui::AccountAreaPage::SignedIn);
  a.set_key_status_text(QStringLiteral("service unavailable (503)"));
  a.set_key_check_failed(true);
  fixture_->settle();
  QQuickItem* row = fixture_->item("key_status_error_row");
  ASSERT_NE(row, nullptr);
  QQuickItem* retry = row->findChild<QQuickItem*>("flow_row_button");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Retry"));
  EXPECT_EQ(retry->mapToItem(row, QPointF(0, 0)).y(), 1 + 8);
  EXPECT_EQ(retry->height(), 32);
  EXPECT_GE(retry->width(), 40);
  EXPECT_EQ(row->height(), 1 + 52);
  EXPECT_EQ(fixture_->item("account_key_error_note"), nullptr) << "the unreadable row alone shows the error";
}

// The buttons of the "Link a device" rows: "Add a device" needs the
// signed-in account, also to close a flow left open by a sign-out; the
// key-transfer row of a device that holds the key needs it to be sendable,
// also to close.
TEST_F(DevicesViews, TheLinkRowsButtonsFollowTheAccountAndTheKey) {
  language(1);
  const auto button_of = [this](const char* row) -> QQuickItem* {
    fixture_->settle();
    QQuickItem* at = fixture_->item(row);
    return at ? at->findChild<QQuickItem*>("flow_row_button") : nullptr;
  };
  const struct {
    int account_status;
    bool open, enabled;
    const char* label;
  } add_device[] = {
      {2, false, true, "Show"}, {2, true, true, "Close"}, {1, true, false, "Close"},
      {1, false, false, "Show"}, {0, false, false, "Show"},
  };
  for (const auto& c : add_device) {
    SCOPED_TRACE(std::to_string(c.account_status) + (c.open ? " open" : " closed"));
    g().account_session_global().set_account_area_page(static_cast<app::ui::AccountAreaPage>(c.account_status));
    d().set_link_panel_open(c.open);
    QQuickItem* button = button_of("add_device_row");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), c.enabled);
    EXPECT_EQ(button->property("text").toString().toStdString(), c.label);
  }
  d().set_link_panel_open(false);

  g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedIn);
  d().set_account_key_exists(true);
  bool toggled = false;
  d().on_toggle_key_transfer([&toggled] { toggled = true; });
  const struct {
    bool holds_key, ready, open, enabled;
    const char* label;
  } transfer[] = {
      {true, true, false, true, "Send"},     {true, false, false, false, "Send"},
      {true, false, true, false, "Close"},   {true, true, true, true, "Close"},
      {false, false, false, true, "Receive"}, {false, false, true, true, "Close"},
  };
  for (const auto& c : transfer) {
    SCOPED_TRACE(std::string(c.label) + (c.holds_key ? " held" : " elsewhere") + (c.ready ? " ready" : ""));
    d().set_has_account_key(c.holds_key);
    d().set_key_send_ready(c.ready);
    d().set_key_receive_open(c.open);
    QQuickItem* button = button_of("key_transfer_row");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), c.enabled);
    EXPECT_EQ(button->property("text").toString().toStdString(), c.label);
    toggled = false;
    press(button);
    fixture_->settle();
    EXPECT_EQ(toggled, c.enabled);
  }
}

// The lines under the cards: the outcome notes, the stored last error and
// the device-link sign-in prompt are muted paragraphs 16 px in and 12 px
// below their top, 24 px higher than their text; the web version's prompt
// is its text alone, 16 px in. Their colours in both themes, and the
// sign-in card's background.
TEST_F(DevicesViews, TheLinesUnderTheCardsInBothThemes) {
  language(1);
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  const struct {
    const char* name;
    std::function<void()> show;
    double top, extra, pixels;
    const char* light;
    const char* dark;
  } lines[] = {
      {"sync_last_error_note", [this] { d().set_sync_state(app::ui::SyncOutcome::None); d().set_sync_last_error(QStringLiteral("disk full")); },
       12, 24, 13.5, "#be123c", "#be123c"},
      {"sync_up_to_date_note", [this] { d().set_sync_state(app::ui::SyncOutcome::UpToDate); }, 12, 24, 13.5, "#46536a", "#b7becd"},
      {"sync_counts_note", [this] { d().set_sync_state(app::ui::SyncOutcome::Exchanged); }, 12, 24, 13.5, "#46536a", "#b7becd"},
      {"sync_error_note", [this] { d().set_sync_last(QStringLiteral("timeout")); d().set_sync_state(app::ui::SyncOutcome::Failed); },
       12, 24, 13.5, "#46536a", "#b7becd"},
      {"device_sign_in_prompt", [this] { g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedOut); }, 12, 24, 13.5,
       "#46536a", "#b7becd"},
      {"web_sign_in_prompt", [this] { g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedOut); }, 0, 0, 13,
       "#46536a", "#b7becd"},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.name);
    g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedIn);
    d().set_sync_state(app::ui::SyncOutcome::None);
    d().set_sync_last_error({});
    c.show();
    for (const bool dark : {false, true}) {
      fixture_->main().set_dark_theme(dark);
      fixture_->settle();
      QQuickItem* slot = fixture_->item(c.name);
      ASSERT_NE(slot, nullptr);
      QQuickItem* text = first_text(slot);
      ASSERT_NE(text, nullptr);
      // 16 px free on each side of the card's column, whether the line
      // keeps them itself or the column gives them.
      QQuickItem* column = slot->parentItem();
      EXPECT_EQ(text->mapToItem(column, QPointF(0, 0)), QPointF(16, slot->y() + c.top));
      EXPECT_EQ(text->width(), column->width() - 32);
      EXPECT_EQ(slot->height(), text->height() + c.extra);
      EXPECT_NEAR(text->property("font").value<QFont>().pointSizeF(), c.pixels * 72.0 / dpi, 1e-3);
      EXPECT_EQ(text->property("color").value<QColor>().name(), QString::fromLatin1(dark ? c.dark : c.light));
    }
  }
  g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::Waiting);
  for (const auto& [dark, colour] : {std::pair{false, "#f1eee7"}, std::pair{true, "#1a2438"}}) {
    fixture_->main().set_dark_theme(dark);
    fixture_->settle();
    QQuickItem* card = fixture_->item("devices_sign_in_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("color").value<QColor>().name(), QString::fromLatin1(colour));
    EXPECT_EQ(card->height(), 64);
  }
  fixture_->main().set_dark_theme(false);
}

// The stored error of the last round shows only while no "Sync now"
// outcome stands: each outcome of the window's own "Sync now" takes its
// place, and it comes back once the outcome is cleared.
TEST_F(DevicesViews, TheLastErrorGivesWayToASyncNowOutcome) {
  language(1);
  g().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedIn);
  d().set_sync_last_error(QStringLiteral("disk full"));
  const auto shown = [this](const char* name) {
    fixture_->settle();
    QQuickItem* note = fixture_->item(name);
    return note && note->isVisible() && note->height() > 0;
  };
  const struct {
    app::ui::SyncOutcome state;
    const char* outcome_note;
    bool last_error_shown;
  } cases[] = {
      {app::ui::SyncOutcome::None, nullptr, true},
      {app::ui::SyncOutcome::UpToDate, "sync_up_to_date_note", false},
      {app::ui::SyncOutcome::Exchanged, "sync_counts_note", false},
      {app::ui::SyncOutcome::Failed, "sync_error_note", false},
      {app::ui::SyncOutcome::None, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    if (c.state == app::ui::SyncOutcome::Failed) d().set_sync_last(QStringLiteral("timeout"));
    d().set_sync_state(c.state);
    EXPECT_EQ(shown("sync_last_error_note"), c.last_error_shown);
    if (c.outcome_note) {
      EXPECT_TRUE(shown(c.outcome_note));
    }
  }
  d().set_sync_last_error({});
}

TEST_F(DevicesViews, BrowserSessionSentences) {
  w().set_session_state(app::ui::WebSessionState::Ended);
  const struct {
    int language;
    const char* reason;
    const char* text;
  } ended[] = {
      {1, "web_left", "The browser has disconnected."},
      {1, "closed", "The browser has disconnected."},
      {0, "idle", "Session verrouillée après 15 minutes sans activité."},
      {2, "expired", "Sitzung abgelaufen (höchstens 12 Std.)."},
      {1, "", "Session ended."},
      {1, "something new", "Session ended."},
      {2, "", "Sitzung beendet."},
  };
  for (const auto& c : ended) {
    SCOPED_TRACE(c.text);
    language(c.language);
    w().set_end_reason(QString::fromUtf8(c.reason));
    fixture_->settle();
    const QString dump = ui::accessibility_dump(fixture_->window());
    EXPECT_TRUE(dump.contains(QStringLiteral("StaticText \"%1\"").arg(QString::fromUtf8(c.text)))) << dump.toStdString();
  }
  // The badge: a plain failure text first, else the code's sentence.
  w().set_session_state(app::ui::WebSessionState::Idle);
  language(1);
  const struct {
    const char* code;
    const char* detail;
    const char* badge;
  } badges[] = {
      {"not_found", "", "Unknown or expired code: display a new one in the browser."},
      {"not_found", "relay unreachable: refused", "relay unreachable: refused"},
      {"fingerprint mismatch", "", ""},
      {"", "", ""},
  };
  for (const auto& c : badges) {
    SCOPED_TRACE(c.badge);
    w().set_pairing_error(QString::fromUtf8(c.code));
    w().set_pairing_detail(QString::fromUtf8(c.detail));
    EXPECT_EQ(text_of("web_error_badge"), QString::fromUtf8(c.badge));
  }
  // The running session's figures.
  w().set_session_state(app::ui::WebSessionState::Active);
  w().set_started_at(QStringLiteral("09:41"));
  const struct {
    int language, unit, amount, mode, value, part;
    const char* details;
    const char* left;
  } active[] = {
      {1, 1, 0, 1, 12, 0, "Since 09:41 · last activity just now · locks after 15 min of inactivity", "Time left: 12 min"},
      {0, 2, 3, 0, 0, 0, "Depuis 09:41 · dernière activité il y a 3 min · verrouillage après 15 min sans activité",
       "Temps restant : moins d'une minute"},
      // In the hours-and-minutes mode the value is whole hours and the
      // minutes part comes apart, with a 0 before a single digit.
      {2, 3, 2, 2, 2, 5, "Seit 09:41 · letzte Aktivität vor 2 Std. · Sperre nach 15 Min. Inaktivität",
       "Verbleibende Zeit: 2 Std. 05"},
      // "just now" and "less than a minute" carry no number, whatever is set.
      {1, 1, 7, 0, 30, 4, "Since 09:41 · last activity just now · locks after 15 min of inactivity",
       "Time left: less than a minute"},
      // A unit other than 1 and 2 counts hours; ten minutes and more need no 0.
      {1, 0, 0, 2, 1, 12, "Since 09:41 · last activity 0 h ago · locks after 15 min of inactivity", "Time left: 1 h 12"},
      {0, 7, 1, 2, 1, 9, "Depuis 09:41 · dernière activité il y a 1 h · verrouillage après 15 min sans activité",
       "Temps restant : 1 h 09"},
      {1, 2, 1, 2, 0, 0, "Since 09:41 · last activity 1 min ago · locks after 15 min of inactivity", "Time left: 0 h 00"},
  };
  for (const auto& c : active) {
    SCOPED_TRACE(c.details);
    language(c.language);
    w().set_last_activity_unit(static_cast<app::ui::AgeUnit>(c.unit));
    w().set_last_activity_amount(c.amount);
    w().set_time_left(static_cast<app::ui::WebTimeLeft>(c.mode));
    w().set_minutes_left(c.value);
    w().set_time_left_minutes(c.part);
    EXPECT_EQ(text_of("web_active_details"), QString::fromUtf8(c.details));
    EXPECT_EQ(text_of("web_time_left"), QString::fromUtf8(c.left));
  }
}

// A fixed QR image for the pictures: the page's own provider would draw
// each new link's random code.
class FixedQr final : public QQuickImageProvider {
 public:
  FixedQr() : QQuickImageProvider(QQuickImageProvider::Image) {
    auto url = core::api::devices::render_qr_png_data_url("kelvaran://link/0123456789abcdef");
    const auto comma = url ? url->find(',') : std::string::npos;
    if (comma != std::string::npos)
      image_.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(url->substr(comma + 1))));
  }
  QImage requestImage(const QString&, QSize* size, const QSize&) override {
    if (size) *size = image_.size();
    return image_;
  }

 private:
  QImage image_;
};

enum class Screen {
  LinkQr,
  LinkCheck,
  JoinCheck,
  SyncCounts,
  KeyReceive,
  WebVerify,
  WebActive,
  WebHeld,
  SignedOut,
  KeyCreate,
  KeyUnreadable
};

struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/devices/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

class DevicesScreens : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override { (void)shell::process_main_window(); }
  void TearDown() override {
    if (fixture_) fixture_->settle(50);
    page_.reset();
    fixture_.reset();
  }
  std::unique_ptr<SettingsFixture> fixture_;
  std::shared_ptr<app::devices::DevicesPage> page_;
};

TEST_P(DevicesScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  fixture_ = std::make_unique<SettingsFixture>();
  fixture_->settings().engine().addImageProvider(QStringLiteral("device-link-qr"), new FixedQr());
  // No database: the handlers stay idle and the page shows what is set here.
  auto core = app::devices::devices_core_for(process_handle());
  core.database = [] { return std::shared_ptr<core::storage::CacheDb>(); };
  core.start_timers = false;
  page_ = app::devices::DevicesPage::install(fixture_->settings_ptr(), std::move(core));
  auto& g = fixture_->settings().globals();
  auto& d = g.devices_global();
  auto& w = g.web_session_global();
  fixture_->main().set_language(c.language);
  fixture_->main().set_dark_theme(c.dark);
  fixture_->main().globals().settings_state().invoke_open_settings_page(2, 0);
  fixture_->open();
  g.account_session_global().set_account_area_page(c.screen == Screen::SignedOut ? app::ui::AccountAreaPage::SignedOut
                                                                                  : app::ui::AccountAreaPage::SignedIn);
  g.account_session_global().set_key_state(app::ui::AccountKeyPresence::Here);
  d.set_sync_status_loaded(true);
  d.set_sync_enabled(true);
  d.set_last_sync_unit(app::ui::AgeUnit::Minutes);
  d.set_last_sync_minutes(5);
  d.set_account_key_exists(true);
  d.set_has_account_key(true);
  d.set_key_send_ready(true);
  switch (c.screen) {
    case Screen::LinkQr:
      d.set_link_panel_open(true);
      d.set_link_code(QStringLiteral("K7QP-4XWM"));
      d.set_link_qr(QStringLiteral("image://device-link-qr/1"));
      d.set_link_expires_in(QStringLiteral("4:05"));
      d.set_link_step(app::ui::LinkStep::Code);
      break;
    case Screen::LinkCheck:
      d.set_link_panel_open(true);
      d.set_link_verification_code(QStringLiteral("7KQ4X-M2P9D"));
      d.set_link_step(app::ui::LinkStep::Compare);
      break;
    case Screen::JoinCheck:
      d.set_join_completed(true);
      d.set_join_panel_open(true);
      d.set_join_verification_code(QStringLiteral("7KQ4X-M2P9D"));
      d.set_join_step(2);
      break;
    case Screen::SyncCounts:
      d.set_sync_sent(12);
      d.set_sync_received(1);
      d.set_sync_state(app::ui::SyncOutcome::Exchanged);
      break;
    case Screen::KeyReceive:
      d.set_has_account_key(false);
      d.set_key_send_ready(false);
      g.account_session_global().set_key_state(app::ui::AccountKeyPresence::Elsewhere);
      d.set_key_receive_open(true);
      d.set_key_receive_code(QStringLiteral("8F3KQ-T2M9W"));
      d.set_key_receive_step(app::ui::KeyReceiveStep::Code);
      break;
    case Screen::WebVerify:
      w.set_verification_code(QStringLiteral("482 913"));
      w.set_session_state(app::ui::WebSessionState::Verifying);
      break;
    case Screen::WebActive:
    case Screen::WebHeld:
      w.set_started_at(QStringLiteral("09:41"));
      w.set_last_activity_unit(app::ui::AgeUnit::Minutes);
      w.set_last_activity_amount(3);
      w.set_time_left(app::ui::WebTimeLeft::Minutes);
      w.set_minutes_left(12);
      if (c.screen == Screen::WebHeld) {
        w.set_read_only(true);
        w.set_check_code(QStringLiteral("13868 96043 76989 24513 45942"));
      }
      w.set_session_state(app::ui::WebSessionState::Active);
      break;
    case Screen::SignedOut:
      break;
    case Screen::KeyCreate:
      d.set_account_key_exists(false);
      d.set_has_account_key(false);
      g.account_session_global().set_key_state(app::ui::AccountKeyPresence::Missing);
      g.account_session_global().set_has_verified_address(true);
      g.account_session_global().set_key_status_text(QStringLiteral("service unavailable (503)"));
      break;
    case Screen::KeyUnreadable:
      g.account_session_global().set_key_state(app::ui::AccountKeyPresence::Unknown);
      g.account_session_global().set_key_check_failed(true);
      g.account_session_global().set_key_status_text(QStringLiteral("service unavailable (503)"));
      break;
  }
  fixture_->window().resize(1190, 860);
  fixture_->wait_for([&] { return fixture_->window().contentItem()->width() == 1190; });
  fixture_->settle(400);
  // The flow in the picture is the one scrolled to.
  const bool web = c.screen == Screen::WebVerify || c.screen == Screen::WebActive || c.screen == Screen::WebHeld;
  const char* shown = web ? "web_card"
                    : c.screen == Screen::SyncCounts || c.screen == Screen::SignedOut ? "this_device_card"
                    : c.screen == Screen::KeyCreate || c.screen == Screen::KeyUnreadable ? "kelvpass_card"
                                                                                        : "link_card";
  if (QQuickItem* card = fixture_->item(shown)) {
    for (QQuickItem* up = card->parentItem(); up; up = up->parentItem()) {
      if (up->inherits("QQuickFlickable")) {
        const qreal top = card->mapToItem(up->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        const qreal last = up->property("contentHeight").toReal() - up->height();
        up->setProperty("contentY", std::max<qreal>(0, std::min(top - 60, last)));
        break;
      }
    }
  }
  fixture_->settle(200);
  QImage shot = fixture_->window().grabWindow().convertToFormat(QImage::Format_RGB32);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Themes, DevicesScreens,
    ::testing::Values(ScreenCase{"devices_link_qr_en_light", 1, false, Screen::LinkQr},
                      ScreenCase{"devices_link_qr_fr_dark", 0, true, Screen::LinkQr},
                      ScreenCase{"devices_link_check_de_light", 2, false, Screen::LinkCheck},
                      ScreenCase{"devices_link_check_en_dark", 1, true, Screen::LinkCheck},
                      ScreenCase{"devices_join_check_fr_light", 0, false, Screen::JoinCheck},
                      ScreenCase{"devices_sync_counts_de_dark", 2, true, Screen::SyncCounts},
                      ScreenCase{"devices_key_receive_en_light", 1, false, Screen::KeyReceive},
                      ScreenCase{"devices_web_verify_fr_dark", 0, true, Screen::WebVerify},
                      ScreenCase{"devices_web_active_de_light", 2, false, Screen::WebActive},
                      ScreenCase{"devices_web_held_en_light", 1, false, Screen::WebHeld},
                      ScreenCase{"devices_signed_out_en_dark", 1, true, Screen::SignedOut},
                      ScreenCase{"devices_key_create_en_light", 1, false, Screen::KeyCreate},
                      ScreenCase{"devices_key_unreadable_fr_dark", 0, true, Screen::KeyUnreadable}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelv::test::devices
