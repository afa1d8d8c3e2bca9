// The settings window's maker-account page on the real core, against the
// local stand-in of the maker's account API and directory: signing in and
// up with the code step, the account's page with its addresses, password
// change, export, deletion and signing out. Each case goes through the
// page's elements (pressed as assistive technology does) or, where the
// handler's guard is the point, through the callbacks themselves.

#include "app/maker/maker_account.h"
#include "core/api/api_config.h"
#include "core/keyring/keyring.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "shim/app_handle.h"

#include <QColor>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include <thread>
#include <nlohmann/json.hpp>

#include "../settings/process_store.h"
#include "../settings/settings_fixture.h"
#include "../shell/shell_fixture.h"
#include "app/accounts/resend_countdown.h"
#include "app/shell/event_dispatcher.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/row_model.h"
#include "support/event_recorder.h"
#include "support/directory_stand_in.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::maker {

namespace {

using settings::SettingsFixture;
using settings::press;

using settings::process_db;
using settings::process_dir;
using settings::process_handle;

// An element under `at` by its object name.
QQuickItem* within(QQuickItem* at, const char* name) {
  if (!at) return nullptr;
  if (at->objectName() == QLatin1String(name)) return at;
  for (QQuickItem* child : at->childItems()) {
    if (QQuickItem* found = within(child, name)) return found;
  }
  return nullptr;
}

constexpr const char* kEmail = "alice@example.com";
constexpr const char* kPassword = "correct horse";

// The settings window with the maker-account page installed on the
// process's database, which points at a fresh stand-in; the export dialog
// answers with a path in the test's folder.
class MakerPage : public ::testing::Test {
 protected:
  void SetUp() override { start(false); }
  void TearDown() override {
    if (fixture_) fixture_->settle(50);
    page_.reset();
    fixture_.reset();
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }

  void start(bool developer) {
    if (fixture_) {
      fixture_->settle(50);
      page_.reset();
      fixture_.reset();
    }
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    core::keyring::set_keyring_backend(secrets_);
    db_ = process_db();
    ASSERT_TRUE(core::api::set_api_base_url(*db_, stand_in_.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_base_url", stand_in_.directory_url() + "/"));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", ""));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_account_id", ""));
    (void)shell::process_main_window();
    fixture_ = std::make_unique<SettingsFixture>();
    auto core = app::maker::maker_account_core_for(process_handle());
    core.start_token_refresh = false;
    // The automatic reading of a mailed code starts when the test says so.
    core.register_autoverify = [this](const std::string&, const std::string&, const std::optional<std::string>&,
                                      std::int64_t, const std::string&) {
      ++registrations_;
      return autoverify_starts_;
    };
    core.developer_build = developer;
    core.request_settings_sync = [this] { ++sync_wakes_; };
    core.save_dialog = [this](const std::string& proposed, const std::optional<app::attachments::FileFilter>& filter,
                              std::function<void(app::attachments::SaveChoice)> done) {
      dialog_titles.push_back(filter ? QString::fromStdString(filter->title) : QString());
      suggested_names.push_back(QString::fromStdString(proposed));
      dialog_filters.push_back(filter);
      using Kind = app::attachments::SaveChoice::Kind;
      if (cancel_export_)
        done({Kind::Cancelled, {}, {}});
      else
        done({Kind::Chosen, export_target_.empty() ? (dir_.path() / "export.json").string() : export_target_, {}});
    };
    page_ = app::maker::MakerAccount::install(fixture_->settings_ptr(), std::move(core));
  }

  app::ui::AccountSessionGlobal& s() { return fixture_->settings().globals().account_session_global(); }
  app::ui::ServiceAccountGlobal& a() { return fixture_->settings().globals().service_account_global(); }
  QQuickItem* item(const char* name) { return fixture_->item(name); }
  bool wait(const std::function<bool()>& done) {
    const bool ok = fixture_->wait_for(done, 20000);
    fixture_->settle(60);
    return ok;
  }

  // Opens the account page of the settings window.
  void open_page() {
    fixture_->main().globals().settings_state().invoke_open_settings_page(1, 0);
    fixture_->open();
    ASSERT_TRUE(wait([&] { return s().get_account_area_page() != app::ui::AccountAreaPage::Waiting; }));
  }

  // An account at the stand-in, signed in on this device as a sign-in does.
  void signed_in_account(const nlohmann::json& directory_view = nullptr) {
    account_id_ = stand_in_.add_account(kEmail, kPassword);
    if (!directory_view.is_null()) stand_in_.set_directory_view(account_id_, directory_view);
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", stand_in_.open_session(account_id_)));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_account_id", account_id_));
    open_page();
    ASSERT_EQ(s().get_account_area_page(), app::ui::AccountAreaPage::SignedIn);
  }

  // The addresses list of `account` opened with its own address and one
  // waiting for its code; the two ways the address form asks for a code.
  void open_addresses_with_one_to_verify(const std::string& account, const char* own) {
    stand_in_.set_directory_view(
        account, nlohmann::json{{"addresses", nlohmann::json::array({
                                     {{"email", own}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                     {{"email", "old@example.com"}, {"verified", false}, {"devices", nlohmann::json::array()}}})}});
    press(item("account_addresses_row"));
    ASSERT_TRUE(wait([&] { return a().get_account_addresses() && a().get_account_addresses()->count() == 2; }));
  }
  void add_new_address() {
    a().set_new_address_input(QStringLiteral("new@example.com"));
    a().invoke_add_account_address();
  }
  void request_new_code() { a().invoke_request_code(QStringLiteral("old@example.com")); }

  void fill_sign_in(const QString& address, const QString& password) {
    s().set_email_input(address);
    s().set_password_input(password);
    fixture_->settle();
  }

  std::vector<QString> dialog_titles, suggested_names;
  // The save dialog answers as if the user cancelled it.
  bool cancel_export_ = false;
  std::string export_target_;
  std::vector<std::optional<app::attachments::FileFilter>> dialog_filters;
  int registrations_ = 0;
  int sync_wakes_ = 0;
  bool autoverify_starts_ = false;
  DirectoryStandIn stand_in_;
  std::string account_id_;
  TempDir dir_;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
  std::shared_ptr<core::storage::CacheDb> db_;
  std::unique_ptr<SettingsFixture> fixture_;
  std::shared_ptr<app::maker::MakerAccount> page_;
  std::uint8_t saved_lang_ = 0;
};

// The two readings of the service's refusal texts: the wait it asks for
// before another code, and whether it says the address is not verified.
TEST(MakerServiceTexts, WaitsAndUnverifiedAddressesAreReadFromTheRefusal) {
  const struct {
    const char* text;
    std::optional<int> wait;
  } waits[] = {
      {"trop d'essais : patientez 42 s", 42},
      {"please wait 5 s.", 5},
      {"Bitte warten Sie 7 s", 7},
      {"wait 5 seconds", std::nullopt},
      {"wait 99999999999 s", std::nullopt},
      {"too many requests", std::nullopt},
  };
  for (const auto& c : waits) EXPECT_EQ(app::maker::wait_seconds_from_error(c.text), c.wait) << c.text;
  // The refusal is the service's text: a run of digits of any length is
  // read without exhausting the stack.
  EXPECT_EQ(app::maker::wait_seconds_from_error("wait " + std::string(1 << 16, '9') + " s"), std::nullopt);
  const struct {
    const char* text;
    bool unverified;
  } refusals[] = {
      {"adresse non vérifiée", true},
      {"Adresse NON VÉRIFIÉE", true},
      {"Cette adresse est non vérifiée pour l'instant", true},
      {"The address is not verified yet", true},
      {"E-Mail-Adresse nicht bestätigt", true},
      {"unverified", false},
      {"mot de passe incorrect", false},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(app::maker::is_unverified_address_error(c.text), c.unverified) << c.text;
}

TEST_F(MakerPage, EveryCallbackOfTheFormsAndTheAccountPageHasItsHandler) {
  EXPECT_EQ(s().callbacks_without_handler(), QStringList());
  EXPECT_EQ(a().callbacks_without_handler(),
            QStringList({QStringLiteral("backup_account_key"), QStringLiteral("replace_account_key"),
                         QStringLiteral("erase_old_key"), QStringLiteral("transfer_old_keys")}));
}

// The pages' refresh reads the account's addresses again and wakes the
// settings synchronisation; the reads the page makes by itself do not.
TEST_F(MakerPage, TheAccountRefreshReadsTheAddressesAndWakesTheSync) {
  signed_in_account();
  const auto view = [](std::initializer_list<const char*> emails) {
    auto rows = nlohmann::json::array();
    for (const char* e : emails) rows.push_back({{"email", e}, {"verified", true}, {"devices", nlohmann::json::array()}});
    return nlohmann::json{{"addresses", rows}};
  };
  const auto rows = [&] { return a().get_account_addresses() ? a().get_account_addresses()->count() : -1; };
  stand_in_.set_directory_view(account_id_, view({kEmail}));
  a().invoke_open_account_page(app::ui::AccountPage::Addresses);
  ASSERT_TRUE(wait([&] { return rows() == 1; }));
  const int wakes = sync_wakes_;
  stand_in_.set_directory_view(account_id_, view({kEmail, "new@example.com"}));
  a().invoke_load_account();
  ASSERT_TRUE(wait([&] { return rows() == 2; }));
  EXPECT_EQ(sync_wakes_, wakes + 1);
  stand_in_.set_directory_view(account_id_, view({kEmail}));
  a().invoke_open_account_page(app::ui::AccountPage::Addresses);
  ASSERT_TRUE(wait([&] { return rows() == 1; }));
  EXPECT_EQ(sync_wakes_, wakes + 1);
}

// A refresh of the address list that fails leaves the page as it was: the
// rows stay and no error is shown.
TEST_F(MakerPage, AFailedAddressListLeavesThePageAsItWas) {
  signed_in_account(nlohmann::json{{"addresses", nlohmann::json::array({
                                        {{"email", kEmail}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                        {{"email", "old@example.com"}, {"verified", false}, {"devices", nlohmann::json::array()}}})}});
  const auto rows = [&] { return a().get_account_addresses() ? a().get_account_addresses()->count() : -1; };
  a().invoke_open_account_page(app::ui::AccountPage::Addresses);
  ASSERT_TRUE(wait([&] { return rows() == 2; }));
  ASSERT_TRUE(s().get_account_error().isEmpty());
  test::LogCapture logs("account", spdlog::level::warn);
  stand_in_.set_fault("/v1/account/me", DirectoryFault::Html500);
  a().invoke_load_account();
  // The failure's completion has run once its line is written.
  ASSERT_TRUE(wait([&] {
    for (const auto& l : logs.lines())
      if (l.find("compte> adresses non relues : ") != std::string::npos) return true;
    return false;
  })) << testing::PrintToString(logs.lines());
  EXPECT_TRUE(s().get_account_error().isEmpty()) << s().get_account_error().toStdString();
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(a().get_address_error().isEmpty());
}

// Signed out, the page offers two large buttons that share the row: the
// accent one creates an account, the neutral one signs in.
TEST_F(MakerPage, TheWelcomeOffersTwoLargeButtonsSideBySide) {
  open_page();
  struct Case {
    int language;
    const char* create;
    const char* sign_in;
  } const cases[] = {{0, "Cr\u00e9er un compte Kelvaran", "Se connecter"},
                     {1, "Create a Kelvaran account", "Sign in"},
                     {2, "Kelvaran-Konto erstellen", "Anmelden"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_->main().set_language(c.language);
    fixture_->settle();
    QQuickItem* create = item("welcome_create_button");
    QQuickItem* sign_in = item("welcome_sign_in_button");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(sign_in, nullptr);
    EXPECT_EQ(create->property("text").toString(), QString::fromUtf8(c.create));
    EXPECT_EQ(sign_in->property("text").toString(), QString::fromUtf8(c.sign_in));
    EXPECT_EQ(create->height(), 48.0);
    EXPECT_EQ(sign_in->height(), 48.0);
    EXPECT_DOUBLE_EQ(create->width(), sign_in->width()) << "the row is shared equally";
    EXPECT_DOUBLE_EQ(sign_in->x() - (create->x() + create->width()), 8.0);
    EXPECT_DOUBLE_EQ(create->width() + 8 + sign_in->width(), item("welcome_choice")->width());
  }
  // A label wider than half the row keeps its width, whichever button it
  // is on, and the other button takes the rest.
  {
    QQuickItem* choice = item("welcome_choice");
    QQuickItem* create = item("welcome_create_button");
    QQuickItem* sign_in = item("welcome_sign_in_button");
    const double shared = choice->width() - 8;
    for (QQuickItem* wide : {sign_in, create}) {
      SCOPED_TRACE(wide->objectName().toStdString());
      QQuickItem* other = wide == create ? sign_in : create;
      const QString before = wide->property("text").toString();
      // The label repeated until it needs just over half the row.
      for (int n = 2; n < 40 && wide->implicitWidth() <= shared / 2; ++n) {
        wide->setProperty("text", QString(before).repeated(n));
        fixture_->settle(0);
      }
      fixture_->settle();
      const double needed = wide->implicitWidth();
      ASSERT_GT(needed, shared / 2);
      ASSERT_LT(needed + other->implicitWidth(), shared);
      EXPECT_DOUBLE_EQ(wide->width(), needed);
      EXPECT_DOUBLE_EQ(other->width(), shared - needed);
      EXPECT_DOUBLE_EQ(create->width() + 8 + sign_in->width(), choice->width());
      wide->setProperty("text", before);
      fixture_->settle();
    }
  }
  auto fill = [&](const char* name) {
    return item(name)->findChild<QQuickItem*>(QStringLiteral("large_button_background"))->property("color").value<QColor>();
  };
  EXPECT_EQ(fill("welcome_create_button"), QColor("#1668c9"));
  EXPECT_EQ(fill("welcome_sign_in_button"), QColor("#f1eee7"));
  press(item("welcome_create_button"));
  fixture_->settle();
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::SignUp);
}

// Under the pointer the neutral large button darkens in the dark theme as in
// the light one, so that its light label stays readable.
TEST_F(MakerPage, TheNeutralLargeButtonKeepsItsLabelReadableUnderThePointer) {
  open_page();
  const struct {
    bool dark;
    const char* rest;
    const char* hovered;
  } cases[] = {{false, "#f1eee7", "#e2e0da"}, {true, "#1a2438", "#3d4a61"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dark);
    fixture_->main().set_dark_theme(c.dark);
    QTest::mouseMove(&fixture_->window(), QPoint(1, 1));
    fixture_->settle();
    QQuickItem* button = item("welcome_sign_in_button");
    ASSERT_NE(button, nullptr);
    QQuickItem* fill = button->findChild<QQuickItem*>(QStringLiteral("large_button_background"));
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor(c.rest));
    QTest::mouseMove(&fixture_->window(), button->mapToScene(QPointF(button->width() / 2, 24)).toPoint());
    fixture_->settle();
    ASSERT_TRUE(button->property("hovered").toBool());
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor(c.hovered));
  }
}

// A disabled large button fades to 55 %, keeps its fill under the pointer
// and takes neither a click nor the default action of assistive technology.
TEST_F(MakerPage, ADisabledLargeButtonFadesAndTakesNothing) {
  open_page();
  QQuickItem* create = item("welcome_create_button");
  ASSERT_NE(create, nullptr);
  EXPECT_DOUBLE_EQ(create->opacity(), 1.0);
  QQuickItem* fill = create->findChild<QQuickItem*>(QStringLiteral("large_button_background"));
  const QColor rest = fill->property("color").value<QColor>();
  create->setProperty("enabled", false);
  fixture_->settle();
  EXPECT_DOUBLE_EQ(create->opacity(), 0.55);
  const QPoint centre = create->mapToScene(QPointF(create->width() / 2, 24)).toPoint();
  QTest::mouseMove(&fixture_->window(), centre);
  fixture_->settle();
  EXPECT_FALSE(create->property("hovered").toBool());
  EXPECT_EQ(fill->property("color").value<QColor>(), rest);
  QTest::mouseClick(&fixture_->window(), Qt::LeftButton, Qt::NoModifier, centre);
  press(create);
  fixture_->settle();
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::Welcome);
  create->setProperty("enabled", true);
  fixture_->settle();
  QTest::mouseClick(&fixture_->window(), Qt::LeftButton, Qt::NoModifier, centre);
  fixture_->settle();
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::SignUp);
}

// A code card for which the service mailed nothing says so, and never that
// Kelvaran reads a code that will not come; a mailed code is named with its
// address.
TEST_F(MakerPage, TheAddressCodeCardNeverAnnouncesAMailThatWasNotSent) {
  signed_in_account();
  a().invoke_open_account_page(app::ui::AccountPage::Addresses);
  ASSERT_TRUE(wait([&] { return item("account_addresses_page") != nullptr && !a().get_address_busy(); }));
  const struct {
    bool sent, read_here;
    const char* lead;
    bool note;
  } cases[] = {{false, false, "The code could not be sent. Request a new one.", false},
               {false, true, "The code could not be sent. Request a new one.", false},
               {true, false, "Code sent to new@example.com", false},
               {true, true, "Or enter it yourself:", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sent) + std::to_string(c.read_here));
    a().set_pending_address(QStringLiteral("new@example.com"));
    a().set_code_sent(c.sent);
    a().set_auto_verify(c.read_here);
    a().set_verify_step(app::ui::AddressVerifyStep::Code);
    fixture_->settle();
    ASSERT_NE(item("address_code_lead"), nullptr);
    EXPECT_EQ(item("address_code_lead")->property("text").toString(), QString::fromUtf8(c.lead));
    EXPECT_EQ(item("address_auto_verify_note") != nullptr, c.note);
  }
}

TEST_F(MakerPage, AssistiveTechnologyReadsOnlyTheFormOnScreen) {
  stand_in_.add_account(kEmail, kPassword);
  open_page();
  press(item("welcome_sign_in_button"));
  fixture_->settle();
  const QString sign_in = ui::accessibility_dump(fixture_->window());
  // The form is read as a dialog named for its step, its controls in it.
  const QString form = QStringLiteral(
      "  Dialog \"Kelvaran sign-in\"\n"
      "    StaticText \"Kelvaran sign-in\"\n"
      "    EditableText \"email address\"\n"
      "    EditableText \"password (min. 8 characters)\"\n"
      "    Button \"Sign in\"\n"
      "      StaticText \"Sign in\"\n"
      "    Button \"Cancel\"\n"
      "      StaticText \"Cancel\"\n"
      "    Button \"No account? Sign up\"\n");
  EXPECT_TRUE(sign_in.contains(form)) << sign_in.toStdString();
  // The welcome choice is gone once the form shows.
  EXPECT_FALSE(sign_in.contains(QStringLiteral("I already have an account")));
  // Typing the password puts no value in the tree.
  fill_sign_in(QStringLiteral("alice@example.com"), QStringLiteral("secret password"));
  EXPECT_FALSE(ui::accessibility_dump(fixture_->window()).contains(QStringLiteral("secret password")));

  s().set_form_mode(app::ui::FormMode::Verify);
  s().set_verify_address(QStringLiteral("alice@example.com"));
  s().set_resend_seconds(42);
  fixture_->settle();
  const QString code = ui::accessibility_dump(fixture_->window());
  const QString code_form = QStringLiteral(
      "  Dialog \"Verify alice@example.com\"\n"
      "    StaticText \"Verify alice@example.com\"\n"
      "    StaticText \"6-digit code sent to this address, valid for 30 minutes.\"\n"
      "    EditableText \"Verification code\"\n"
      "    Button \"Verify\"\n"
      "      StaticText \"Verify\"\n"
      "    Button \"Resend code (42 s)\"\n"
      "      StaticText \"Resend code (42 s)\"\n"
      "    Button \"Cancel\"\n"
      "      StaticText \"Cancel\"\n"
      "    StaticText \"Check your spam folder.\"\n");
  EXPECT_TRUE(code.contains(code_form)) << code.toStdString();
  EXPECT_FALSE(code.contains(QStringLiteral("dev: ")));
  // Resend through assistive technology reaches the handler, which waits.
  press(item("code_resend"));
  fixture_->settle();
  EXPECT_EQ(stand_in_.api.hits("/v1/account/resend") + stand_in_.directory.hits("/v1/account/resend"), 0u);
}

// The code step shows the address, the service's failure text and a
// developer code as they are: "$&", "$$" or "$'" in them stay put.
TEST_F(MakerPage, TheCodeStepShowsItsValuesAsTheyAre) {
  open_page();
  s().set_form_mode(app::ui::FormMode::Verify);
  s().set_verify_address(QStringLiteral("a$&b@example.com"));
  s().set_awaiting_code(true);
  s().set_session_code_error(QStringLiteral("mailbox $' refused"));
  s().set_session_dev_code(QStringLiteral("91$$33"));
  fixture_->settle();
  EXPECT_EQ(item("code_title")->property("text").toString(), QStringLiteral("Verify a$&b@example.com"));
  EXPECT_TRUE(item("code_status")->property("text").toString().startsWith(
      QStringLiteral("A code has just been sent to a$&b@example.com. ")))
      << item("code_status")->property("text").toString().toStdString();
  EXPECT_EQ(item("code_auto_error")->property("text").toString(),
            QStringLiteral("Automatic verification failed: mailbox $' refused"));
  EXPECT_EQ(item("code_dev_line")->property("text").toString(), QStringLiteral("dev: 91$$33"));
  // The verified note takes no room until the session holds one.
  QQuickItem* verified = item("code_verified_note");
  ASSERT_NE(verified, nullptr);
  EXPECT_EQ(verified->property("text").toString(), QString());
  EXPECT_EQ(verified->height(), 0.0);
  s().set_verified_note(QStringLiteral("Welcome $1 back"));
  fixture_->settle();
  EXPECT_EQ(verified->property("text").toString(), QStringLiteral("Address verified. Welcome $1 back"));
  EXPECT_GT(verified->height(), 0.0);
  fixture_->main().set_language(2);
  fixture_->settle();
  EXPECT_EQ(verified->property("text").toString(), QStringLiteral("Adresse best\u00e4tigt. Welcome $1 back"));
  // Leaving the code step empties it with the rest of the step's state.
  press(item("code_cancel"));
  fixture_->settle();
  EXPECT_EQ(s().get_verified_note(), QString());
}

// The area holds one form at a time: the code form on step 3, the sign-in
// form on the steps that ask for the address and the password. Inside the
// code form each hint has its own condition; the new-code note gives way
// to the label for typing the code by hand.
TEST_F(MakerPage, TheCodeStepAndItsHintsFollowTheSessionState) {
  open_page();
  for (int step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    s().set_form_mode(static_cast<app::ui::FormMode>(step));
    fixture_->settle();
    EXPECT_EQ(item("sign_in_code_form") != nullptr, step == 3);
    EXPECT_EQ(item("sign_in_form") != nullptr, step != 3);
  }
  struct Case {
    const char* what;
    int requests;
    bool send_failed;
    bool reading_here;
    const char* dev;
    bool new_code, manual, spam;
  } const cases[] = {
      {"a second code went out", 2, false, false, "", true, false, true},
      {"a second code read here", 2, false, true, "", false, true, true},
      {"the first code went out", 1, false, false, "", false, false, true},
      {"no code went out", 2, true, false, " ", false, false, false},
      {"a developer text", 1, false, false, "4711", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s().set_code_request_count(c.requests);
    s().set_code_send_failed(c.send_failed);
    s().set_awaiting_code(c.reading_here);
    s().set_session_dev_code(QString::fromUtf8(c.dev));
    fixture_->settle();
    EXPECT_EQ(item("code_new_notice") != nullptr, c.new_code);
    EXPECT_EQ(item("code_manual_entry_label") != nullptr, c.manual);
    EXPECT_EQ(item("code_spam_hint") != nullptr, c.spam);
    QQuickItem* dev = item("code_dev_line");
    ASSERT_EQ(dev != nullptr, *c.dev != '\0') << "a text of one space still shows the line";
    if (dev) {
      EXPECT_EQ(dev->property("text").toString(), QStringLiteral("dev: ") + QString::fromUtf8(c.dev));
    }
  }
  ASSERT_NE(item("code_spam_hint"), nullptr);
  EXPECT_EQ(item("code_spam_hint")->property("text").toString(), QStringLiteral("Check your spam folder."));
  EXPECT_EQ(item("code_dev_line")->property("color").value<QColor>().name(), QStringLiteral("#b45309"));
  fixture_->main().set_language(2);
  fixture_->settle();
  EXPECT_EQ(item("code_spam_hint")->property("text").toString(), QStringLiteral("Sehen Sie auch im Spam nach."));
  EXPECT_EQ(item("code_dev_line")->property("text").toString(), QStringLiteral("dev: 4711"));
}

TEST_F(MakerPage, TheAutomaticReadingOfTheCodeSignsInOrSaysWhyItFailed) {
  autoverify_starts_ = true;
  open_page();
  struct Case {
    const char* address;
    bool verified;
    const char* error;  // the failure's reason as the service sends it; null: none
    const char* shown;
  } cases[] = {{"erin@example.com", false, "mailbox unreachable", "mailbox unreachable"},
               {"gus@example.com", false, nullptr, "?"},
               {"fay@example.com", true, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    s().invoke_open_form(app::ui::FormMode::SignUp);
    fill_sign_in(QString::fromUtf8(c.address), QStringLiteral("a long password"));
    s().invoke_submit_form();
    ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify; }));
    EXPECT_TRUE(s().get_awaiting_code());
    ASSERT_NE(item("sign_in_code_form"), nullptr);
    // Another address's outcome changes nothing.
    page_->auto_verify_event(nlohmann::json{{"email", "someone@example.com"}, {"verified", true}, {"error", nullptr}});
    EXPECT_FALSE(s().get_busy());
    // Only ASCII letters match without their case: a long s that folds to
    // "s" names another mailbox.
    QString folded = QString::fromUtf8(c.address);
    if (folded.contains(QLatin1Char('s'))) {
      folded.replace(QLatin1Char('s'), QChar(0x017F));
      page_->auto_verify_event(nlohmann::json{{"email", folded.toStdString()}, {"verified", true}, {"error", nullptr}});
      EXPECT_FALSE(s().get_busy());
      EXPECT_TRUE(s().get_awaiting_code());
    }
    const std::string upper = QString::fromUtf8(c.address).toUpper().toStdString();
    if (!c.verified) {
      nlohmann::json failed{{"email", upper}, {"verified", false}};
      if (c.error) failed["error"] = c.error;
      page_->auto_verify_event(failed);
      fixture_->settle();
      EXPECT_FALSE(s().get_awaiting_code());
      EXPECT_EQ(item("code_auto_error")->property("text").toString(),
                QStringLiteral("Automatic verification failed: ") + QString::fromUtf8(c.shown));
      EXPECT_TRUE(page_->holds_password());
      s().invoke_reset_form();
      continue;
    }
    page_->auto_verify_event(nlohmann::json{{"email", upper}, {"verified", true}, {"error", nullptr}});
    EXPECT_TRUE(s().get_busy());
    ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn; }));
    EXPECT_FALSE(page_->holds_password());
  }
  EXPECT_EQ(registrations_, 3);
  EXPECT_EQ(stand_in_.api.hits("/v1/account/login"), 1u);
}

// Every control a screen reader reaches on the Kelvaran+ page has a name in
// each language: signed out on the welcome choice and on the sign-in form,
// then signed in on My account. A control without one is reported by its
// role, its object's name and the items around it.
TEST_F(MakerPage, EveryControlIsNamedInEachLanguage) {
  const auto walk = [&](const char* where) {
    for (int language : {0, 1, 2}) {
      fixture_->main().set_language(language);
      fixture_->settle(40);
      const auto seen = test::ui::control_names(fixture_->window());
      EXPECT_EQ(seen.unnamed.join(" | ").toStdString(), "") << where << " in language " << language;
      // More than the window's frame and navigation (the close button,
      // the search field and the eleven entries).
      EXPECT_GT(seen.named.size(), 13) << where << " in language " << language << ": "
                                       << seen.named.join(" | ").toStdString();
    }
    fixture_->main().set_language(1);
    fixture_->settle(40);
  };
  stand_in_.add_account(kEmail, kPassword);
  open_page();
  ASSERT_NE(item("welcome_choice"), nullptr);
  walk("the welcome choice");
  press(item("welcome_sign_in_button"));
  fixture_->settle();
  ASSERT_NE(item("sign_in_form"), nullptr);
  walk("the sign-in form");
  fill_sign_in(QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  press(item("sign_in_submit"));
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn; }));
  ASSERT_TRUE(wait([&] { return item("my_account_page") != nullptr; }));
  walk("my account");
}

TEST_F(MakerPage, SignInFromTheWelcomeChoiceStoresTheSessionAndShowsMyAccount) {
  stand_in_.add_account(kEmail, kPassword);
  open_page();
  EXPECT_EQ(s().get_account_area_page(), app::ui::AccountAreaPage::SignedOut);
  ASSERT_NE(item("welcome_choice"), nullptr);
  press(item("welcome_sign_in_button"));
  fixture_->settle();
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::SignIn);
  ASSERT_NE(item("sign_in_form"), nullptr);
  // The address goes as the service keeps it: without the blanks around
  // it (a wide space too) and in lower case.
  const auto sent_emails = [&] {
    std::vector<std::string> out;
    for (const auto& r : stand_in_.api.requests())
      if (r.target == "/v1/account/auth-params") out.push_back(nlohmann::json::parse(r.body).value("email", ""));
    return out;
  };
  fill_sign_in(QStringLiteral("\t Alice@Example.COM \u2003"), QString::fromUtf8(kPassword));
  press(item("sign_in_submit"));
  // The password left the form's global as the request started.
  EXPECT_TRUE(s().get_busy());
  EXPECT_TRUE(s().get_password_input().isEmpty());
  // A second start while the first runs does nothing.
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn; }));
  EXPECT_EQ(sent_emails(), std::vector<std::string>{"alice@example.com"});
  EXPECT_FALSE(s().get_busy());
  EXPECT_EQ(s().get_account_email(), QStringLiteral("alice@example.com"));
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::Welcome);
  EXPECT_NE(item("my_account_page"), nullptr);
  auto token = core::storage::kv_setting_get(*db_, "directory_session_token");
  ASSERT_TRUE(token && token->has_value());
  EXPECT_FALSE(token->value().empty());
}

// A key backup that cannot be opened at sign-in keeps the session and says
// why above My account, in place of the notice of a recovered key.
TEST_F(MakerPage, AKeyBackupThatCannotBeOpenedAtSignInSaysWhy) {
  const auto id = stand_in_.add_account(kEmail, kPassword);
  stand_in_.set_backup(id, std::string("not a sealed key copy"));
  open_page();
  press(item("welcome_sign_in_button"));
  fixture_->settle();
  fill_sign_in(QString::fromUtf8(kEmail), QString::fromUtf8(kPassword));
  press(item("sign_in_submit"));
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn && item("my_account_page") != nullptr; }));
  EXPECT_EQ(s().get_account_notice(), app::ui::AccountNotice::KeyRecoveryFailed);
  EXPECT_EQ(s().get_restore_state(), app::ui::RestoreState::Failed);
  EXPECT_FALSE(s().get_restore_error().isEmpty());
  // Only the notice that account_notice names exists.
  EXPECT_EQ(item("account_restored_notice"), nullptr);
  QQuickItem* failed = item("account_recovery_error_notice");
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->isVisible());
  EXPECT_EQ(failed->property("text").toString(), s().get_restore_error());
}

TEST_F(MakerPage, SignInRefusalsShowTheirTextAndStartNothingWithoutBothFields) {
  stand_in_.add_account(kEmail, kPassword);
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignIn);
  struct Case {
    const char* address;
    const char* password;
    bool sent;
  } cases[] = {{"   ", "whatever1", false}, {"alice@example.com", "", false}, {"alice@example.com", "wrong password", true}};
  std::size_t logins = 0;
  // A submit from a worker thread sends nothing.
  fill_sign_in(QStringLiteral("alice@example.com"), QStringLiteral("wrong password"));
  std::thread([&] { s().invoke_submit_form(); }).join();
  EXPECT_FALSE(s().get_busy());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    fill_sign_in(QString::fromUtf8(c.address), QString::fromUtf8(c.password));
    s().invoke_submit_form();
    if (c.sent) ++logins;
    ASSERT_TRUE(wait([&] { return !s().get_busy(); }));
    EXPECT_EQ(stand_in_.api.hits("/v1/account/login"), logins);
  }
  EXPECT_FALSE(s().get_form_error().isEmpty());
  EXPECT_EQ(s().get_account_area_page(), app::ui::AccountAreaPage::SignedOut);
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::SignIn);
  // The switch spans the form, its words centred, so a press anywhere on its
  // line switches.
  QQuickItem* link = item("sign_in_switch");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->width(), item("sign_in_title")->width());
  EXPECT_EQ(link->mapToScene(QPointF()).x(), item("sign_in_title")->mapToScene(QPointF()).x());
  const auto labels = link->childItems();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_NEAR(labels[0]->x(), (link->width() - labels[0]->width()) / 2, 0.5);
  EXPECT_EQ(link->height(), 22);
  // Switching to the sign-up keeps the address, empties the error.
  press(link);
  fixture_->settle();
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::SignUp);
  EXPECT_TRUE(s().get_form_error().isEmpty());
  EXPECT_EQ(s().get_email_input(), QStringLiteral("alice@example.com"));
}

TEST_F(MakerPage, SignUpWaitsForTheCodeThenSignsInWithThePasswordItHeld) {
  stand_in_.set_verification_code("bob@example.com", "424242");
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignUp);
  // The account is created for the address trimmed and in lower case.
  fill_sign_in(QStringLiteral("Bob@Example.com "), QStringLiteral("a long password"));
  press(item("sign_in_submit"));
  EXPECT_TRUE(s().get_password_input().isEmpty());
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify; }));
  EXPECT_EQ(s().get_verify_address(), QStringLiteral("bob@example.com"));
  EXPECT_FALSE(s().get_code_send_failed());
  EXPECT_TRUE(page_->holds_password());
  EXPECT_TRUE(s().get_password_input().isEmpty());
  // The 60 s before another code; a resend is refused meanwhile.
  EXPECT_GE(s().get_resend_seconds(), 58);
  ASSERT_NE(item("sign_in_code_form"), nullptr);
  EXPECT_FALSE(item("code_resend")->isEnabled());
  s().invoke_resend_code();
  fixture_->settle();
  EXPECT_EQ(stand_in_.api.hits("/v1/account/resend") + stand_in_.directory.hits("/v1/account/resend"), 0u);
  // A release build shows no code of the service.
  EXPECT_TRUE(s().get_session_dev_code().isEmpty());
  EXPECT_EQ(item("code_dev_line"), nullptr);

  // A wrong code is refused with the service's text; nothing is signed in.
  s().set_session_code_input(QStringLiteral("000000"));
  press(item("code_verify"));
  ASSERT_TRUE(wait([&] { return !s().get_busy(); }));
  EXPECT_FALSE(s().get_form_error().isEmpty());
  EXPECT_EQ(s().get_account_area_page(), app::ui::AccountAreaPage::SignedOut);

  // Spaces around and inside the code, as it is typed from the mail.
  s().set_session_code_input(QStringLiteral(" 424 242\t"));
  press(item("code_verify"));
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn; }));
  EXPECT_FALSE(page_->holds_password());
  EXPECT_EQ(s().get_account_email(), QStringLiteral("bob@example.com"));
  EXPECT_EQ(stand_in_.api.hits("/v1/account/login"), 1u);
}

// A cache that could not be opened is told by the form and by the sign-out,
// and nothing is sent.
TEST_F(MakerPage, ACacheThatDidNotOpenIsToldByTheFormAndTheSignOut) {
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignUp);
  auto handle = shim::AppHandle::create(std::make_shared<kelv::test::EventRecorder>());
  auto state = std::make_shared<core::state::AppState>(dir_.path());
  state->db->record_open_failure(core::CoreError::message("disque plein"));
  handle.manage(state);
  auto core = app::maker::maker_account_core_for(handle);
  core.start_token_refresh = false;
  page_ = app::maker::MakerAccount::install(fixture_->settings_ptr(), std::move(core));
  fill_sign_in(QStringLiteral("bob@example.com"), QStringLiteral("a long password"));
  s().invoke_submit_form();
  fixture_->settle();
  EXPECT_FALSE(s().get_busy());
  EXPECT_TRUE(s().get_form_error().contains(QStringLiteral("disque plein"))) << s().get_form_error().toStdString();
  s().invoke_sign_out();
  fixture_->settle();
  EXPECT_TRUE(s().get_account_error().contains(QStringLiteral("disque plein"))) << s().get_account_error().toStdString();
  EXPECT_EQ(stand_in_.api.hits("/v1/account/signup") + stand_in_.directory.hits("/v1/account/signup"), 0u);
}

TEST_F(MakerPage, CancellingTheCodeStepWipesThePasswordAndReturnsToTheWelcome) {
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignUp);
  fill_sign_in(QStringLiteral("carol@example.com"), QStringLiteral("a long password"));
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify; }));
  ASSERT_TRUE(page_->holds_password());
  press(item("code_cancel"));
  fixture_->settle();
  EXPECT_FALSE(page_->holds_password());
  EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::Welcome);
  EXPECT_EQ(s().get_resend_seconds(), 0);
  EXPECT_TRUE(s().get_email_input().isEmpty());
  EXPECT_NE(item("welcome_choice"), nullptr);
  // An automatic verification arriving afterwards signs nobody in.
  page_->auto_verify_event(nlohmann::json{{"email", "carol@example.com"}, {"verified", true}, {"error", nullptr}});
  fixture_->settle();
  EXPECT_EQ(stand_in_.api.hits("/v1/account/login"), 0u);
}

// A token the service hands back with a new code: shown and filled in by a
// developer build only.
TEST_F(MakerPage, ServiceTokensReachTheFormOnlyInDeveloperBuilds) {
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer build" : "release build");
    const QString address = developer ? QStringLiteral("dan.dev@example.com") : QStringLiteral("dan@example.com");
    start(developer);
    StandInReply with_token;
    with_token.headers = {{"Content-Type", "application/json"}};
    with_token.body = R"({"email":"dan@example.com","codeSent":true,"verifyToken":"913370"})";
    stand_in_.set_directory_resend_answer(with_token);
    open_page();
    s().invoke_open_form(app::ui::FormMode::SignUp);
    fill_sign_in(address, QStringLiteral("a long password"));
    s().invoke_submit_form();
    ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify; }));
    app::accounts::start_code_resend_countdown(s(), 0);
    fixture_->settle();
    press(item("code_resend"));
    ASSERT_TRUE(wait([&] { return !s().get_busy() && s().get_code_request_count() == 2; }));
    EXPECT_EQ(s().get_session_dev_code(), developer ? QStringLiteral("913370") : QString());
    EXPECT_EQ(s().get_session_code_input(), developer ? QStringLiteral("913370") : QString());
    EXPECT_EQ(item("code_dev_line") != nullptr, developer);
    // A second code was asked for: the new-code notice shows.
    EXPECT_NE(item("code_new_notice"), nullptr);
    s().invoke_reset_form();
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", ""));
  }
}

// A sign-in the service refuses because the address is not verified yet:
// the code step for it with a new code and no error; the right code signs
// in with the password typed before.
TEST_F(MakerPage, ASignInThatNeedsACodeGoesThroughTheCodeStep) {
  stand_in_.add_account("frank@example.com", kPassword);
  stand_in_.set_unverified("frank@example.com");
  stand_in_.set_verification_code("frank@example.com", "424242");
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignIn);
  // Typed in capitals, the address is the code step's in lower case.
  fill_sign_in(QStringLiteral(" Frank@Example.COM"), QString::fromUtf8(kPassword));
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify && !s().get_busy(); }));
  EXPECT_EQ(s().get_verify_address(), QStringLiteral("frank@example.com"));
  EXPECT_TRUE(s().get_form_error().isEmpty());
  EXPECT_EQ(s().get_code_request_count(), 2) << "a code after the one of the sign-up was asked for";
  EXPECT_FALSE(s().get_code_send_failed());
  EXPECT_NE(item("code_new_notice"), nullptr);
  EXPECT_TRUE(page_->holds_password());
  EXPECT_NE(item("code_field"), nullptr);
  s().set_session_code_input(QStringLiteral("424242"));
  press(item("code_verify"));
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn; }));
  EXPECT_FALSE(page_->holds_password());
  EXPECT_EQ(s().get_account_email(), QStringLiteral("frank@example.com"));
}

// Each answer that mails a code names the address its mail comes from;
// the code forms show it, and the address form says when this program
// reads the code by itself.
TEST_F(MakerPage, TheCodeFormsNameTheSenderOfTheMailAndSayWhenItIsReadHere) {
  const QString sender_line = QStringLiteral("The code's message comes from verify@dir.test.");
  autoverify_starts_ = true;
  const std::string frank = stand_in_.add_account("frank@example.com", kPassword);
  stand_in_.set_unverified("frank@example.com");
  stand_in_.set_verification_code("frank@example.com", "424242");
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignIn);
  fill_sign_in(QStringLiteral("frank@example.com"), QString::fromUtf8(kPassword));
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify && !s().get_busy(); }));
  EXPECT_EQ(s().get_verify_sender(), QStringLiteral("verify@dir.test"));
  ASSERT_NE(item("code_sender_line"), nullptr);
  EXPECT_EQ(item("code_sender_line")->property("text").toString(), sender_line);
  s().set_session_code_input(QStringLiteral("424242"));
  press(item("code_verify"));
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedIn; }));
  EXPECT_TRUE(s().get_verify_sender().isEmpty());

  open_addresses_with_one_to_verify(frank, "frank@example.com");
  const auto add = [&] { add_new_address(); };
  const auto new_code = [&] { request_new_code(); };
  const struct {
    const char* name;
    std::function<void()> ask;
    const char* address;
    bool read_here;
  } cases[] = {{"added", add, "new@example.com", false},
               {"added, read here", add, "new@example.com", true},
               {"new code", new_code, "old@example.com", false},
               {"new code, read here", new_code, "old@example.com", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    autoverify_starts_ = c.read_here;
    c.ask();
    ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Code && !a().get_address_busy(); }))
        << a().get_address_error().toStdString();
    EXPECT_EQ(a().get_pending_sender(), QStringLiteral("verify@dir.test"));
    EXPECT_EQ(a().get_auto_verify(), c.read_here);
    ASSERT_NE(item("address_code_sender"), nullptr);
    EXPECT_EQ(item("address_code_sender")->property("text").toString(), sender_line);
    const QString lead = item("address_code_lead")->property("text").toString();
    const QString address = QString::fromUtf8(c.address);
    QQuickItem* note = item("address_auto_verify_note");
    EXPECT_TRUE(within(item("address_code_field"), "text_field_input")->hasActiveFocus());
    if (c.read_here) {
      ASSERT_NE(note, nullptr);
      const QString said = note->property("text").toString();
      EXPECT_TRUE(said.startsWith(QStringLiteral("A code has just been sent to %1. ").arg(address))) << said.toStdString();
      EXPECT_LT(note->mapToItem(item("address_code_form"), QPointF(0, 0)).y(),
                item("address_code_lead")->mapToItem(item("address_code_form"), QPointF(0, 0)).y());
      EXPECT_EQ(lead, QStringLiteral("Or enter it yourself:"));
    } else {
      EXPECT_EQ(note, nullptr);
      EXPECT_EQ(lead, QStringLiteral("Code sent to %1").arg(address));
    }
    a().invoke_close_address_form();
    fixture_->settle();
    EXPECT_TRUE(a().get_pending_sender().isEmpty());
    EXPECT_FALSE(a().get_auto_verify());
    EXPECT_EQ(item("address_code_sender"), nullptr);
  }
}

// The address form shows the sender the service names in its answer, also
// when it mailed no code this time, and none when it names none.
TEST_F(MakerPage, TheAddressFormShowsTheSenderOfEveryCodeAnswer) {
  signed_in_account();
  open_addresses_with_one_to_verify(account_id_, kEmail);
  const struct {
    const char* name;
    bool resend;
    const char* body;
    bool mailed;
    const char* sender;
  } cases[] = {
      {"added, no code mailed", false, R"({"email":"new@example.com","codeSent":false,"sender":"verify@dir.test"})",
       false, "verify@dir.test"},
      {"added, no sender", false, R"({"email":"new@example.com","codeSent":true})", true, ""},
      {"new code, none mailed", true, R"({"email":"old@example.com","codeSent":false,"sender":"verify@dir.test"})",
       false, "verify@dir.test"},
      {"new code, no sender", true, R"({"email":"old@example.com","codeSent":true,"sender":null})", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInReply answer;
    answer.status = 200;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = c.body;
    if (c.resend) stand_in_.set_directory_resend_answer(answer);
    else stand_in_.set_directory_add_address_answer(answer);
    if (c.resend) request_new_code();
    else add_new_address();
    ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Code && !a().get_address_busy(); }))
        << a().get_address_error().toStdString();
    EXPECT_EQ(a().get_pending_sender(), QString::fromUtf8(c.sender));
    QQuickItem* line = item("address_code_sender");
    if (*c.sender) {
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->property("text").toString(), QStringLiteral("The code's message comes from %1.").arg(c.sender));
    } else {
      EXPECT_EQ(line, nullptr);
    }
    EXPECT_EQ(a().get_code_sent(), c.mailed);
    if (!c.mailed) {
      EXPECT_EQ(item("address_code_lead")->property("text").toString(),
                QStringLiteral("The code could not be sent. Request a new one."));
    }
    a().invoke_close_address_form();
    fixture_->settle();
    stand_in_.set_directory_resend_answer(std::nullopt);
    stand_in_.set_directory_add_address_answer(std::nullopt);
  }
}

// The signed-out page holds the welcome choice or the card, never both;
// the card wraps its form in 16 px of padding and a 1 px border, keeps the
// same form between signing in and signing up, and shows the code form for
// the code step alone.
TEST_F(MakerPage, TheSignedOutPageHoldsOneItemForEachStep) {
  open_page();
  struct Case {
    int step;
    bool card;
    const char* form;
  } const cases[] = {{0, false, nullptr},         {1, true, "sign_in_form"},  {2, true, "sign_in_form"},
                     {3, true, "sign_in_code_form"}, {4, true, "sign_in_form"}, {-1, true, "sign_in_form"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    s().set_form_mode(static_cast<app::ui::FormMode>(c.step));
    fixture_->settle();
    QQuickItem* card = item("account_session_card");
    EXPECT_EQ(card != nullptr, c.card);
    EXPECT_EQ(item("welcome_choice") != nullptr, !c.card);
    if (!card) continue;
    QQuickItem* form = within(card, c.form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(within(card, c.step == 3 ? "sign_in_form" : "sign_in_code_form"), nullptr);
    EXPECT_DOUBLE_EQ(card->height(), form->height() + 34);
    EXPECT_DOUBLE_EQ(form->width(), card->width() - 32);
  }
  s().set_form_mode(app::ui::FormMode::SignIn);
  fixture_->settle();
  QQuickItem* const signing_in = item("sign_in_form");
  s().set_form_mode(app::ui::FormMode::SignUp);
  fixture_->settle();
  EXPECT_EQ(item("sign_in_form"), signing_in) << "switching to sign-up keeps the form";
}

// The account area shows one page at most, chosen by the session state, the
// sub-page and whether the mailing lists are open; any other combination
// leaves it empty.
TEST_F(MakerPage, TheAccountAreaShowsOnePageForTheSessionAndTheSubPage) {
  open_page();
  auto& lists = fixture_->settings().globals().lists_global();
  const char* const pages[] = {"account_area_waiting", "signed_out_account_page", "my_account_page",
                               "lists_page",           "account_addresses_page",  "change_password_page"};
  const struct {
    int session, sub_page;
    bool lists_open;
    const char* shown;  // nullptr: nothing
  } cases[] = {{0, 0, false, "account_area_waiting"},   {1, 2, false, "signed_out_account_page"},
               {2, 0, false, "my_account_page"},        {2, 0, true, "lists_page"},
               {2, 1, true, "account_addresses_page"},  {2, 2, false, "change_password_page"},
               {2, 3, false, nullptr},                  {3, 0, false, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.session << "/" << c.sub_page << "/" << c.lists_open);
    s().set_account_area_page(static_cast<app::ui::AccountAreaPage>(c.session));
    a().set_account_page(static_cast<app::ui::AccountPage>(c.sub_page));
    lists.set_lists_view_open(c.lists_open);
    fixture_->settle();
    for (const char* page : pages) EXPECT_EQ(item(page) != nullptr, c.shown && std::strcmp(page, c.shown) == 0) << page;
  }
}

// The forms of the sign-in area leave the keyboard where it is: the code
// step that replaces the form once the service has answered does not take
// it from the field the user is typing in, and neither does the sign-in
// form when the welcome choice gives way to it.
TEST_F(MakerPage, TheSignInFormsLeaveTheKeyboardWhereItIs) {
  open_page();
  QQuickItem* search = item("search_input");
  ASSERT_NE(search, nullptr);
  auto focused = [&](const char* field) {
    QQuickItem* f = item(field);
    return f && f->property("input_focused").toBool();
  };
  s().set_form_mode(app::ui::FormMode::Welcome);
  fixture_->settle();
  search->forceActiveFocus();
  press(item("welcome_sign_in_button"));
  fixture_->settle();
  ASSERT_NE(item("sign_in_address_field"), nullptr);
  EXPECT_FALSE(focused("sign_in_address_field"));
  EXPECT_FALSE(focused("sign_in_password_field"));
  EXPECT_TRUE(search->hasActiveFocus());
  s().set_form_mode(app::ui::FormMode::Verify);
  fixture_->settle();
  ASSERT_NE(item("code_field"), nullptr);
  EXPECT_FALSE(focused("code_field"));
  EXPECT_TRUE(search->hasActiveFocus()) << "the code step keeps the keys where they were";
}

// From the keyboard, the welcome's buttons open their form, which holds the
// keyboard: Tab goes round its own controls, and Escape goes back one step,
// to the welcome, with the keyboard on the button that opened the form and
// the window still open.
TEST_F(MakerPage, EscapeInASignInFormGoesBackToTheWelcome) {
  open_page();
  QQuickWindow& w = fixture_->window();
  auto inside = [&](const char* name) {
    QQuickItem* box = item(name);
    for (QQuickItem* i = w.activeFocusItem(); box && i; i = i->parentItem())
      if (i == box) return true;
    return false;
  };
  const struct {
    const char* button;
    app::ui::FormMode mode;
  } cases[] = {{"welcome_create_button", app::ui::FormMode::SignUp},
               {"welcome_sign_in_button", app::ui::FormMode::SignIn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    s().set_form_mode(app::ui::FormMode::Welcome);
    fixture_->settle();
    ASSERT_NE(item(c.button), nullptr);
    item(c.button)->forceActiveFocus();
    QTest::keyClick(&w, Qt::Key_Return);
    fixture_->settle();
    ASSERT_EQ(s().get_form_mode(), c.mode);
    EXPECT_TRUE(inside("account_session_card"));
    for (int n = 0; n < 8; ++n) {
      QTest::keyClick(&w, n < 5 ? Qt::Key_Tab : Qt::Key_Backtab, n < 5 ? Qt::NoModifier : Qt::ShiftModifier);
      fixture_->settle(20);
      EXPECT_TRUE(inside("account_session_card")) << n;
    }
    QTest::keyClick(&w, Qt::Key_Escape);
    fixture_->settle();
    EXPECT_EQ(s().get_form_mode(), app::ui::FormMode::Welcome);
    EXPECT_TRUE(fixture_->settings().globals().settings_state().get_window_shown());
    ASSERT_NE(item(c.button), nullptr);
    EXPECT_EQ(w.activeFocusItem(), item(c.button));
  }
}

// Signed in, a page pushed over My account (the addresses, the password
// change) goes back to My account on Escape, the window staying open;
// Escape on My account is the window's own step.
TEST_F(MakerPage, EscapeOnAPagePushedOverMyAccountGoesBackToIt) {
  signed_in_account();
  QQuickWindow& w = fixture_->window();
  auto& settings = fixture_->settings().globals().settings_state();
  const struct {
    app::ui::AccountPage page;
    const char* shown;
  } cases[] = {{app::ui::AccountPage::Password, "change_password_page"},
               {app::ui::AccountPage::Addresses, "account_addresses_page"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    a().invoke_open_account_page(c.page);
    ASSERT_TRUE(wait([&] { return item(c.shown) != nullptr; }));
    item("settings_key_scope")->forceActiveFocus();
    QTest::keyClick(&w, Qt::Key_Escape);
    fixture_->settle();
    EXPECT_EQ(a().get_account_page(), app::ui::AccountPage::MyAccount);
    EXPECT_TRUE(settings.get_window_shown());
    EXPECT_NE(item("my_account_page"), nullptr);
  }
  item("settings_key_scope")->forceActiveFocus();
  QTest::keyClick(&w, Qt::Key_Escape);
  fixture_->settle();
  EXPECT_FALSE(settings.get_window_shown());
}

// The resend button counts the seconds the application lowers, in whole
// seconds, and takes a click only once the wait is over and nothing runs.
TEST_F(MakerPage, TheResendButtonShowsTheWaitInSeconds) {
  open_page();
  s().set_form_mode(app::ui::FormMode::Verify);
  s().set_verify_address(QStringLiteral("alice@example.com"));
  struct Case {
    int language;
    int wait;
    bool busy;
    const char* label;
    bool enabled;
  } const cases[] = {{1, 42, false, "Resend code (42 s)", false},  {1, 1, false, "Resend code (1 s)", false},
                     {1, 0, false, "Resend code", true},           {1, -3, false, "Resend code", true},
                     {1, 0, true, "Resend code", false},           {2, 42, false, "Code erneut senden (42 s)", false},
                     {0, 5, false, "Renvoyer le code (5 s)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture_->main().set_language(c.language);
    s().set_resend_seconds(c.wait);
    s().set_busy(c.busy);
    fixture_->settle();
    QQuickItem* resend = item("code_resend");
    ASSERT_NE(resend, nullptr);
    EXPECT_EQ(resend->property("text").toString(), QString::fromUtf8(c.label));
    EXPECT_EQ(resend->isEnabled(), c.enabled);
  }
}

// A sign-in refused for an unverified address says that a code is being
// sent, and keeps saying so above the error when that request fails: no
// "code sent" status and no spam hint for a code that never went out.
TEST_F(MakerPage, AnUnverifiedSignInSaysTheCodeIsBeingSentUntilOneIs) {
  stand_in_.add_account("frank@example.com", kPassword);
  stand_in_.set_unverified("frank@example.com");
  StandInReply refusal;
  refusal.status = 502;
  refusal.headers = {{"Content-Type", "application/json"}};
  refusal.body = R"({"error":"email_failed"})";
  stand_in_.set_directory_resend_answer(refusal);
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignIn);
  fill_sign_in(QStringLiteral("frank@example.com"), QString::fromUtf8(kPassword));
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify && !s().get_busy() && !s().get_form_error().isEmpty(); }));
  ASSERT_NE(item("code_status"), nullptr);
  EXPECT_EQ(item("code_status")->property("text").toString(),
            QString::fromUtf8("This address is not verified yet: sending a code\u2026"));
  EXPECT_FALSE(ui::accessibility_dump(fixture_->window()).contains(QStringLiteral("Check your spam folder.")));

  // A code that does go out turns the status to the code-sent one.
  stand_in_.set_directory_resend_answer(std::nullopt);
  s().set_form_error({});
  press(item("code_resend"));
  ASSERT_TRUE(wait([&] { return !s().get_busy() && !s().get_code_send_failed(); })) << s().get_form_error().toStdString();
  EXPECT_EQ(item("code_status")->property("text").toString(),
            QStringLiteral("6-digit code sent to this address, valid for 30 minutes."));
  EXPECT_TRUE(ui::accessibility_dump(fixture_->window()).contains(QStringLiteral("Check your spam folder.")));
  // That code replaces the one mailed when the account was made.
  ASSERT_NE(item("code_new_notice"), nullptr);
  EXPECT_EQ(item("code_new_notice")->property("text").toString(),
            QStringLiteral("New code sent. The previous one no longer works."));
}

// Every answered code request starts the minute before the next one, also
// an answer that says no code went out.
TEST_F(MakerPage, AnAnsweredCodeRequestWaitsAMinuteBeforeTheNext) {
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignUp);
  fill_sign_in(QStringLiteral("erin@example.com"), QStringLiteral("a long password"));
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify; }));
  for (const bool sent : {true, false}) {
    SCOPED_TRACE(sent);
    StandInReply answer;
    answer.status = 200;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = sent ? R"({"email":"erin@example.com","codeSent":true})"
                       : R"({"email":"erin@example.com","codeSent":false})";
    stand_in_.set_directory_resend_answer(answer);
    app::accounts::start_code_resend_countdown(s(), 0);
    fixture_->settle();
    press(item("code_resend"));
    ASSERT_TRUE(wait([&] { return !s().get_busy(); }));
    EXPECT_GE(s().get_resend_seconds(), 58);
    EXPECT_EQ(s().get_code_send_failed(), !sent);
  }
}

// A refused code request that says how long to wait: the wait shows on the
// resend button and no error does; any other refusal is an error, under a
// step that still says where the earlier code went.
TEST_F(MakerPage, ACodeRefusalsWaitingTimeShowsOnTheResendButton) {
  open_page();
  s().invoke_open_form(app::ui::FormMode::SignUp);
  fill_sign_in(QStringLiteral("erin@example.com"), QStringLiteral("a long password"));
  s().invoke_submit_form();
  ASSERT_TRUE(wait([&] { return s().get_form_mode() == app::ui::FormMode::Verify; }));
  struct Case {
    std::string body;
    int status;
    int wait;
    bool error;
  } cases[] = {{R"({"error":"too_soon","retryAfter":42})", 429, 42, false},
               {R"({"error":"too_soon","retryAfter":7})", 429, 7, false},
               {R"({"error":"email_failed"})", 502, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    StandInReply refusal;
    refusal.status = c.status;
    refusal.headers = {{"Content-Type", "application/json"}};
    refusal.body = c.body;
    stand_in_.set_directory_resend_answer(refusal);
    app::accounts::start_code_resend_countdown(s(), 0);
    s().set_form_error({});
    fixture_->settle();
    press(item("code_resend"));
    ASSERT_TRUE(wait([&] { return !s().get_busy(); }));
    EXPECT_EQ(s().get_resend_seconds() >= c.wait - 1 && s().get_resend_seconds() <= c.wait, true) << s().get_resend_seconds();
    EXPECT_EQ(!s().get_form_error().isEmpty(), c.error);
    EXPECT_FALSE(s().get_code_send_failed());
    ASSERT_NE(item("code_status"), nullptr);
    EXPECT_EQ(item("code_status")->property("text").toString(),
              QStringLiteral("6-digit code sent to this address, valid for 30 minutes."));
    EXPECT_TRUE(ui::accessibility_dump(fixture_->window()).contains(QStringLiteral("Check your spam folder.")));
  }
}

TEST_F(MakerPage, PasswordChangeChecksLocallyThenChangesAndCountsSignedOutSessions) {
  signed_in_account();
  press(item("account_password_row"));
  fixture_->settle();
  ASSERT_NE(item("change_password_page"), nullptr);
  struct Check {
    const char* fresh;
    const char* again;
    int check;
  } checks[] = {{"short", "short", 1}, {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "x", 1},
                {"long enough 1", "long enough 2", 2}};
  for (const auto& c : checks) {
    SCOPED_TRACE(c.fresh);
    a().set_current_password_input(QString::fromUtf8(kPassword));
    a().set_new_password_input(QString::fromUtf8(c.fresh));
    a().set_confirm_password_input(QString::fromUtf8(c.again));
    a().invoke_change_password();
    fixture_->settle();
    EXPECT_EQ(a().get_password_check(), static_cast<app::ui::PasswordCheck>(c.check));
    EXPECT_FALSE(a().get_password_busy());
  }
  EXPECT_EQ(stand_in_.api.hits("/v1/account/password"), 0u);
  EXPECT_FALSE(item("password_error_line")->property("text").toString().isEmpty());

  // A wrong current password, or none: the service's refusal, the entries
  // left for a correction. An empty current password is sent all the same
  // (Enter in a field does that even while the chip is off).
  struct Refused {
    const char* current;
    std::size_t hits;
  } refused[] = {{"not it at all", 1}, {"", 2}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.current);
    a().set_current_password_input(QString::fromUtf8(r.current));
    a().set_new_password_input(QStringLiteral("new password 1"));
    a().set_confirm_password_input(QStringLiteral("new password 1"));
    fixture_->settle();
    EXPECT_EQ(item("change_password_button")->isEnabled(), *r.current != '\0');
    a().invoke_change_password();
    EXPECT_TRUE(a().get_password_busy());
    // While it runs, the chip and Cancel are off.
    EXPECT_FALSE(item("change_password_button")->isEnabled());
    EXPECT_FALSE(item("change_password_cancel")->isEnabled());
    ASSERT_TRUE(wait([&] { return !a().get_password_busy(); }));
    EXPECT_EQ(stand_in_.api.hits("/v1/account/password"), r.hits);
    EXPECT_FALSE(a().get_password_error().isEmpty());
    EXPECT_EQ(item("password_error_line")->property("text").toString(), a().get_password_error());
    EXPECT_EQ(a().get_password_changed(), app::ui::PasswordChanged::None);
    EXPECT_EQ(a().get_current_password_input(), QString::fromUtf8(r.current));
    EXPECT_EQ(a().get_new_password_input(), QStringLiteral("new password 1"));
    EXPECT_EQ(a().get_confirm_password_input(), QStringLiteral("new password 1"));
    EXPECT_TRUE(item("change_password_cancel")->isEnabled());
  }

  // Two other sessions, signed out with the change.
  (void)stand_in_.open_session(account_id_);
  (void)stand_in_.open_session(account_id_);
  const std::string salt_before = stand_in_.salt(account_id_);
  a().set_current_password_input(QString::fromUtf8(kPassword));
  a().set_new_password_input(QStringLiteral("new password 1"));
  a().set_confirm_password_input(QStringLiteral("new password 1"));
  a().set_sign_out_other_devices(true);
  test::LogCapture logs("account", spdlog::level::info);
  press(item("change_password_button"));
  // A second start while it runs sends nothing more.
  a().invoke_change_password();
  ASSERT_TRUE(wait([&] { return a().get_password_changed() != app::ui::PasswordChanged::None; }));
  EXPECT_EQ(stand_in_.api.hits("/v1/account/password"), 3u);
  EXPECT_EQ(a().get_password_changed(), app::ui::PasswordChanged::OthersSignedOut);
  EXPECT_EQ(a().get_signed_out_sessions(), 2);
  EXPECT_FALSE(a().get_sign_out_other_devices());
  // Accepted: the three fields are emptied.
  EXPECT_EQ(a().get_current_password_input(), QString());
  EXPECT_EQ(a().get_new_password_input(), QString());
  EXPECT_EQ(a().get_confirm_password_input(), QString());
  EXPECT_FALSE(item("change_password_button")->isEnabled());
  EXPECT_NE(stand_in_.salt(account_id_), salt_before);
  EXPECT_EQ(item("password_changed_notice")->property("text").toString(),
            QStringLiteral("Password changed. 2 other sessions signed out."));
  EXPECT_TRUE(logs.wait_for("compte> mot de passe chang\u00e9 (2 session(s) ferm\u00e9e(s))"));
  press(within(item("change_password_back"), "back_header_button"));
  fixture_->settle();
  EXPECT_NE(item("my_account_page"), nullptr);
}

// The password page's shape: the caret in the first field when it opens,
// a card with 12 px margins and 8 px between its rows, the hint at 12 px,
// and the result notice under the card, not inside it.
TEST_F(MakerPage, ThePasswordPageFocusesItsFirstFieldAndShowsTheNoticeUnderTheCard) {
  signed_in_account();
  press(item("account_password_row"));
  fixture_->settle();
  QQuickItem* page = item("change_password_page");
  QQuickItem* card = item("change_password_card");
  ASSERT_TRUE(page && card);
  EXPECT_TRUE(within(item("current_password_field"), "text_field_input")->hasActiveFocus());
  EXPECT_EQ(card->property("radius").toReal(), 8);
  EXPECT_EQ(card->y(), 44 + 10);
  struct Place {
    const char* name;
    qreal y;  // in the card
  } places[] = {{"current_password_field", 13}, {"new_password_field", 13 + 36 + 8}, {"confirm_password_field", 13 + 2 * 44}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    QQuickItem* field = item(p.name);
    ASSERT_NE(field, nullptr);
    const QPointF at = field->mapToItem(card, QPointF(0, 0));
    EXPECT_EQ(at.x(), 12);
    EXPECT_EQ(at.y(), p.y);
    EXPECT_EQ(field->width(), page->width() - 24);
  }
  QQuickItem* hint_text = nullptr;
  for (QQuickItem* child : item("sign_out_others_hint")->childItems())
    if (child->property("font").isValid()) hint_text = child;
  ASSERT_NE(hint_text, nullptr);
  const QFont font = hint_text->property("font").value<QFont>();
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  EXPECT_NEAR(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72, 12, 1e-6);

  // The result notice: one line under the card, in the page's width, gone
  // with the next opening of a sub-page.
  struct Result {
    int changed;
    int sessions;
    const char* text;
  } results[] = {{1, 0, "Password changed. Your other devices stay signed in."},
                 {2, 1, "Password changed. 1 other session signed out."},
                 {2, 0, "Password changed. 0 other sessions signed out."}};
  for (const auto& r : results) {
    SCOPED_TRACE(r.text);
    a().set_signed_out_sessions(r.sessions);
    a().set_password_changed(static_cast<app::ui::PasswordChanged>(r.changed));
    fixture_->settle();
    QQuickItem* notice = item("password_changed_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->property("text").toString().toStdString(), r.text);
    EXPECT_EQ(within(card, "password_changed_notice"), nullptr);
    const QPointF at = notice->mapToItem(page, QPointF(0, 0));
    EXPECT_EQ(at.y(), card->y() + card->height() + 10);
    EXPECT_EQ(notice->width(), page->width());
  }
  a().set_password_changed(app::ui::PasswordChanged::None);
  fixture_->settle();
  EXPECT_EQ(item("password_changed_notice"), nullptr);
}

TEST_F(MakerPage, ExportWritesTheDocumentOnce) {
  signed_in_account();
  test::LogCapture logs("account", spdlog::level::info);
  press(item("account_export_button"));
  // The export runs: a second press starts nothing.
  a().invoke_export_data();
  ASSERT_TRUE(wait([&] { return a().get_export_result() != app::ui::ExportResult::None; }));
  EXPECT_EQ(a().get_export_result(), app::ui::ExportResult::Exported) << a().get_export_error().toStdString();
  EXPECT_EQ(stand_in_.api.hits("/v1/account/export"), 1u);
  ASSERT_EQ(suggested_names.size(), 1u);
  EXPECT_EQ(suggested_names[0],
            QStringLiteral("kelvaran-mes-donnees-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
  const std::string saved_at = (dir_.path() / "export.json").string();
  EXPECT_TRUE(logs.wait_for("compte> donn\u00e9es export\u00e9es : " + saved_at));
  QFile file(QString::fromStdString(saved_at));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  ASSERT_EQ(dialog_filters.size(), 1u);
  ASSERT_TRUE(dialog_filters[0]);
  EXPECT_EQ(dialog_filters[0]->name, "JSON");
  EXPECT_EQ(dialog_filters[0]->extensions, std::vector<std::string>{"json"});
  const auto document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  ASSERT_TRUE(document.is_object());
  EXPECT_TRUE(document.contains("format"));
  EXPECT_TRUE(document.contains("exportedAt"));
}

TEST_F(MakerPage, ExportFailureSaysSo) {
  signed_in_account();
  stand_in_.set_fault("/v1/account/export", DirectoryFault::Html500);
  a().invoke_export_data();
  ASSERT_TRUE(wait([&] { return a().get_export_result() != app::ui::ExportResult::None; }));
  EXPECT_EQ(a().get_export_result(), app::ui::ExportResult::Failed);
  EXPECT_FALSE(a().get_export_error().isEmpty());
  EXPECT_FALSE(a().get_export_running());
  // The refusal comes before anything is asked of the user.
  EXPECT_TRUE(dialog_titles.empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString((dir_.path() / "export.json").string())));
}

// The save dialog names what is saved, in the user's language, and opens
// only once the document is ready: the page is busy until it is answered.
TEST_F(MakerPage, ExportAsksWhereToSaveInTheUsersLanguage) {
  signed_in_account();
  struct Case {
    int language;
    const char* title;
  } const cases[] = {{0, "Enregistrer mes donn\u00e9es Kelvaran"},
                     {1, "Save my Kelvaran data"},
                     {2, "Meine Kelvaran-Daten speichern"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_->main().set_language(c.language);
    fixture_->settle();
    dialog_titles.clear();
    a().invoke_export_data();
    EXPECT_TRUE(a().get_export_running());
    ASSERT_TRUE(wait([&] { return !a().get_export_running(); }));
    EXPECT_EQ(a().get_export_result(), app::ui::ExportResult::Exported) << a().get_export_error().toStdString();
    ASSERT_EQ(dialog_titles.size(), 1u);
    EXPECT_EQ(dialog_titles[0], QString::fromUtf8(c.title));
  }
}

// A chosen file that cannot be written fails the export with the writer's
// text; nothing is logged as exported.
TEST_F(MakerPage, AnUnwritableExportFileFails) {
  signed_in_account();
  export_target_ = (dir_.path() / "missing" / "export.json").string();
  a().invoke_export_data();
  ASSERT_TRUE(wait([&] { return !a().get_export_running(); }));
  EXPECT_EQ(a().get_export_result(), app::ui::ExportResult::Failed);
  EXPECT_FALSE(a().get_export_error().isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(export_target_)));
}

TEST_F(MakerPage, ACancelledExportWritesNothing) {
  signed_in_account();
  cancel_export_ = true;
  a().invoke_export_data();
  ASSERT_TRUE(wait([&] { return !a().get_export_running(); }));
  EXPECT_EQ(dialog_titles.size(), 1u);
  EXPECT_EQ(a().get_export_result(), app::ui::ExportResult::None);
  EXPECT_TRUE(a().get_export_error().isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString((dir_.path() / "export.json").string())));
}

TEST_F(MakerPage, DeletionNeedsTheRightPasswordAndThenSignsOut) {
  signed_in_account();
  press(item("delete_account_button"));
  fixture_->settle();
  EXPECT_EQ(a().get_account_panel(), app::ui::AccountPanel::DeleteConfirm);
  // The confirmation opens 4 px under the row (which stands under its 1 px
  // line) with the warning, which names the keys that go and the provider
  // that keeps the mails.
  QQuickItem* row = item("account_delete_row");
  QQuickItem* warning = item("delete_warning");
  QQuickItem* field = item("delete_password_field");
  ASSERT_NE(warning, nullptr);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(warning->isVisible());
  EXPECT_EQ(warning->property("font_size").toDouble(), 13.0);
  EXPECT_EQ(item("account_delete_divider")->height(), 1.0);
  EXPECT_EQ(item("account_delete_divider")->width(), row->width());
  EXPECT_EQ(warning->mapToItem(row, QPointF(0, 0)).y(), 1.0 + 52.0 + 4.0);
  EXPECT_EQ(field->mapToItem(row, QPointF(0, 0)).y(), 1.0 + 52.0 + 4.0 + warning->height() + 8.0);
  // Under the confirmation: its own 16 px and the 16 px of its slot.
  EXPECT_EQ(row->height(), 1.0 + 52.0 + 4.0 + item("delete_confirm")->height() + 16.0 + 16.0);
  // The password field holds the keyboard as soon as the confirmation
  // opens; Cancel empties it, and it is empty and focused again on reopening.
  EXPECT_TRUE(within(field, "text_field_input")->hasActiveFocus());
  EXPECT_FALSE(item("delete_account_button")->isEnabled());
  a().set_delete_password_input(QStringLiteral("half typed"));
  press(item("delete_cancel_button"));
  fixture_->settle();
  EXPECT_EQ(item("delete_confirm"), nullptr);
  EXPECT_TRUE(a().get_delete_password_input().isEmpty());
  press(item("delete_account_button"));
  fixture_->settle();
  field = item("delete_password_field");
  ASSERT_NE(field, nullptr);
  warning = item("delete_warning");
  EXPECT_TRUE(field->property("text").toString().isEmpty());
  EXPECT_TRUE(within(field, "text_field_input")->hasActiveFocus());
  const int language = fixture_->main().language();
  struct Words {
    int language;
    const char* keys;
    const char* provider;
  } const words[] = {{0, "cl\u00e9s KelvPass", "fournisseur"}, {1, "KelvPass keys", "mail provider"}, {2, "KelvPass-Schl\u00fcsseln", "Mail-Anbieter"}};
  for (const Words& w : words) {
    SCOPED_TRACE(w.language);
    fixture_->main().set_language(w.language);
    fixture_->settle();
    const QString text = warning->property("text").toString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(w.keys))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(w.provider))) << text.toStdString();
  }
  fixture_->main().set_language(language);
  fixture_->settle();
  // Nothing typed: nothing sent.
  a().invoke_delete_account();
  fixture_->settle();
  EXPECT_EQ(stand_in_.api.hits("/v1/account"), 0u);

  a().set_delete_password_input(QStringLiteral("not the password"));
  a().invoke_delete_account();
  EXPECT_TRUE(a().get_delete_password_input().isEmpty());
  a().set_delete_password_input(QStringLiteral("typed again"));
  a().invoke_delete_account();  // refused: one runs
  ASSERT_TRUE(wait([&] { return !a().get_delete_running(); }));
  EXPECT_EQ(stand_in_.api.hits("/v1/account"), 1u);
  EXPECT_FALSE(a().get_delete_error().isEmpty());
  EXPECT_FALSE(stand_in_.deleted_at_api(account_id_));

  a().set_delete_password_input(QString::fromUtf8(kPassword));
  // The notice of the sign-in's key restore goes with the account.
  s().set_account_notice(app::ui::AccountNotice::KeyRecovered);
  test::LogCapture logs("account", spdlog::level::info);
  press(item("delete_confirm_button"));
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedOut; }));
  EXPECT_EQ(s().get_account_notice(), app::ui::AccountNotice::None);
  EXPECT_EQ(s().get_key_state(), app::ui::AccountKeyPresence::Unknown);
  ASSERT_NE(a().get_account_addresses(), nullptr);
  EXPECT_EQ(a().get_account_addresses()->count(), 0);
  EXPECT_TRUE(logs.wait_for("compte> compte supprim\u00e9 : {\"deleted\":\"" + account_id_ + "\"}"));
  EXPECT_TRUE(stand_in_.deleted_at_api(account_id_));
  EXPECT_TRUE(a().get_delete_error().isEmpty());
  EXPECT_EQ(a().get_account_panel(), app::ui::AccountPanel::None);
  EXPECT_NE(item("signed_out_account_page"), nullptr);
}

TEST_F(MakerPage, AddressesAreAddedAndVerifiedWithTheirCode) {
  signed_in_account();
  stand_in_.set_directory_view(account_id_, nlohmann::json{{"addresses", nlohmann::json::array({
                                                              {{"email", kEmail}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                                              {{"email", "old@example.com"}, {"verified", false}, {"devices", nlohmann::json::array()}}})}});
  press(item("account_addresses_row"));
  ASSERT_TRUE(wait([&] { return a().get_account_addresses() && a().get_account_addresses()->count() == 2; }));
  ASSERT_NE(item("account_addresses_page"), nullptr);

  // Without an at sign: only the notice.
  a().set_new_address_input(QStringLiteral("not an address"));
  a().invoke_add_account_address();
  fixture_->settle();
  EXPECT_TRUE(a().get_address_invalid());
  EXPECT_EQ(item("account_address_message")->property("text").toString(), QStringLiteral("Invalid address."));
  EXPECT_EQ(stand_in_.directory.hits("/v1/account/addresses"), 0u);

  a().set_new_address_input(QStringLiteral(" New@Example.com "));
  press(item("address_entry_button"));
  a().invoke_add_account_address();  // refused: one runs
  ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Code; }));
  EXPECT_EQ(stand_in_.directory.hits("/v1/account/addresses"), 1u);
  EXPECT_FALSE(a().get_address_invalid());
  EXPECT_EQ(a().get_pending_address(), QStringLiteral("new@example.com"));
  EXPECT_TRUE(a().get_code_sent());
  EXPECT_TRUE(a().get_dev_code().isEmpty());
  ASSERT_NE(item("address_code_form"), nullptr);

  // An automatic verification of another address changes nothing; the
  // pending one in other letter case closes the form.
  page_->auto_verify_event(nlohmann::json{{"email", "other@example.com"}, {"verified", true}, {"error", nullptr}});
  EXPECT_EQ(a().get_verify_step(), app::ui::AddressVerifyStep::Code);
  stand_in_.set_verification_code("new@example.com", "111222");
  a().set_code_input(QStringLiteral("999999"));
  press(item("address_code_verify"));
  ASSERT_TRUE(wait([&] { return !a().get_address_busy(); }));
  EXPECT_FALSE(a().get_address_error().isEmpty());
  EXPECT_EQ(a().get_verify_step(), app::ui::AddressVerifyStep::Code);
  // Blanks only start nothing; blanks around and inside the code are not
  // sent.
  const auto verify_hits = stand_in_.directory.hits("/v1/account/verify");
  a().set_code_input(QStringLiteral(" \t "));
  a().invoke_verify_code();
  fixture_->settle();
  EXPECT_FALSE(a().get_address_busy());
  EXPECT_EQ(stand_in_.directory.hits("/v1/account/verify"), verify_hits);
  a().set_code_input(QStringLiteral(" 111 222\t"));
  a().invoke_verify_code();
  ASSERT_TRUE(wait([&] { return !a().get_address_busy(); }));
  EXPECT_TRUE(a().get_address_error().isEmpty()) << a().get_address_error().toStdString();
  ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Entry; }));
  EXPECT_TRUE(a().get_pending_address().isEmpty());

  // A new code for the unverified row, read automatically; its button is
  // inert while it waits.
  autoverify_starts_ = true;
  press(item("account_address_verify_1"));
  ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Code; }));
  EXPECT_EQ(a().get_pending_address(), QStringLiteral("old@example.com"));
  EXPECT_TRUE(a().get_auto_verify());
  EXPECT_FALSE(item("account_address_verify_1")->isEnabled());
  // A failure without a reason still says it failed and spends the code:
  // the form no longer counts it as sent, a later report is not waited
  // for, and the row asks for a new code again.
  page_->auto_verify_event(nlohmann::json{{"email", "OLD@example.com"}, {"verified", false}, {"error", nullptr}});
  fixture_->settle();
  EXPECT_EQ(a().get_verify_step(), app::ui::AddressVerifyStep::Code);
  EXPECT_FALSE(a().get_code_sent());
  EXPECT_FALSE(a().get_auto_verify());
  EXPECT_EQ(item("account_address_message")->property("text").toString(),
            QStringLiteral("Automatic verification failed: ?"));
  EXPECT_EQ(item("address_code_lead")->property("text").toString(),
            QStringLiteral("This code was not accepted. Request a new one."));
  EXPECT_TRUE(item("account_address_verify_1")->isEnabled());
  page_->auto_verify_event(nlohmann::json{{"email", "OLD@example.com"}, {"verified", true}, {"error", nullptr}});
  EXPECT_EQ(a().get_verify_step(), app::ui::AddressVerifyStep::Code);
  // A new code starts a new reading without the old failure's line, and its
  // success closes the form and reads the addresses again.
  press(item("account_address_verify_1"));
  ASSERT_TRUE(wait([&] { return !a().get_address_busy() && a().get_auto_verify(); }));
  fixture_->settle();
  EXPECT_TRUE(a().get_code_sent());
  EXPECT_TRUE(a().get_verify_error().isEmpty());
  EXPECT_NE(item("account_address_message")->property("text").toString(),
            QStringLiteral("Automatic verification failed: ?"));
  stand_in_.set_directory_view(account_id_, nlohmann::json{{"addresses", nlohmann::json::array({
                                                              {{"email", kEmail}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                                              {{"email", "old@example.com"}, {"verified", true}, {"devices", nlohmann::json::array()}}})}});
  page_->auto_verify_event(nlohmann::json{{"email", "OLD@example.com"}, {"verified", true}, {"error", nullptr}});
  EXPECT_EQ(a().get_verify_step(), app::ui::AddressVerifyStep::Entry);
  EXPECT_TRUE(wait([&] { return item("account_address_verified_1") != nullptr; }));
  autoverify_starts_ = false;

  // A code that the service could not send is not waited for: a report
  // for that address changes nothing.
  a().set_pending_address(QStringLiteral("old@example.com"));
  a().set_code_sent(false);
  a().set_verify_step(app::ui::AddressVerifyStep::Code);
  page_->auto_verify_event(nlohmann::json{{"email", "old@example.com"}, {"verified", true}, {"error", nullptr}});
  EXPECT_EQ(a().get_verify_step(), app::ui::AddressVerifyStep::Code);
  a().invoke_close_address_form();

  // The card shows the address, the developer code (in its amber) and the
  // service's failure text as they are.
  a().set_pending_address(QStringLiteral("a$&b@example.com"));
  a().set_dev_code(QStringLiteral("12$'34"));
  a().set_verify_error(QStringLiteral("box $$ full"));
  a().set_code_sent(true);
  a().set_verify_step(app::ui::AddressVerifyStep::Code);
  fixture_->settle();
  EXPECT_EQ(item("address_code_lead")->property("text").toString(), QStringLiteral("Code sent to a$&b@example.com"));
  EXPECT_EQ(item("address_dev_line")->property("text").toString(), QStringLiteral("dev: 12$'34"));
  EXPECT_EQ(item("address_dev_line")->property("color").value<QColor>(), QColor("#b45309"));
  EXPECT_EQ(item("account_address_message")->property("text").toString(),
            QStringLiteral("Automatic verification failed: box $$ full"));
}

// The account status refresh reads the account key's status as well, so
// the key state is known without the devices page; a verified address
// refreshes the whole status, which now counts the address (and would
// publish the key for it when the key is here).
TEST_F(MakerPage, TheAccountStatusReadsTheKeyAndFollowsAVerifiedAddress) {
  const auto view = [](bool verified) {
    return nlohmann::json{{"addresses", nlohmann::json::array({{{"email", kEmail}, {"verified", verified},
                                                                {"devices", nlohmann::json::array()}}})}};
  };
  signed_in_account(view(false));
  ASSERT_TRUE(wait([&] { return s().get_key_state() == app::ui::AccountKeyPresence::Missing; }));
  EXPECT_FALSE(s().get_has_verified_address());

  stand_in_.set_verification_code(kEmail, "314159");
  a().invoke_request_code(QString::fromUtf8(kEmail));
  ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Code && !a().get_address_busy(); }));
  stand_in_.set_directory_view(account_id_, view(true));
  a().set_code_input(QStringLiteral("314159"));
  a().invoke_verify_code();
  ASSERT_TRUE(wait([&] { return a().get_verify_step() == app::ui::AddressVerifyStep::Entry; }));
  ASSERT_TRUE(wait([&] { return s().get_has_verified_address(); }));
  EXPECT_EQ(s().get_key_state(), app::ui::AccountKeyPresence::Missing);
}

// The line that adds an address: the field takes the width, the outlined
// "Address" button with its plus keeps its own, level with the field's top.
TEST_F(MakerPage, TheAddAddressLineIsAFieldAndAnOutlinedButton) {
  signed_in_account();
  press(item("account_addresses_row"));
  ASSERT_TRUE(wait([&] { return item("address_entry_row") != nullptr; }));
  struct Case {
    int language;
    const char* field;
    const char* button;
  } const cases[] = {{0, "ajouter une adresse au compte", "Adresse"},
                     {1, "add an address to the account", "Address"},
                     {2, "Adresse zum Konto hinzuf\u00fcgen", "Adresse"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    fixture_->main().set_language(c.language);
    fixture_->settle();
    QQuickItem* field = item("address_entry_field");
    QQuickItem* button = item("address_entry_button");
    EXPECT_EQ(field->property("placeholder").toString(), QString::fromUtf8(c.field));
    EXPECT_EQ(field->property("label").toString(), QString::fromUtf8(c.field));
    EXPECT_EQ(button->property("text").toString(), QString::fromUtf8(c.button));
    EXPECT_EQ(button->property("icon").toString(), QStringLiteral("plus"));
    EXPECT_EQ(field->height(), 36.0);
    EXPECT_EQ(button->height(), 32.0);
    EXPECT_EQ(button->y(), field->y());
    EXPECT_GE(button->width(), 40.0);
    EXPECT_DOUBLE_EQ(field->width() + 8 + button->width(), item("address_entry_row")->width());
  }
  // Only a running request holds the button back, not an empty field.
  EXPECT_TRUE(item("address_entry_button")->isEnabled());
  a().set_address_busy(true);
  fixture_->settle();
  EXPECT_FALSE(item("address_entry_button")->isEnabled());
}

TEST_F(MakerPage, SignOutForgetsTheSessionAndShowsTheWelcome) {
  signed_in_account();
  press(item("sign_out_button"));
  fixture_->settle();
  EXPECT_TRUE(s().get_sign_out_confirm_open());
  press(item("sign_out_cancel"));
  fixture_->settle();
  EXPECT_FALSE(s().get_sign_out_confirm_open());
  press(item("sign_out_button"));
  fixture_->settle();
  press(item("sign_out_confirm_button"));
  EXPECT_FALSE(s().get_sign_out_confirm_open());
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedOut; }));
  EXPECT_EQ(stand_in_.open_sessions(account_id_), 0u);
  EXPECT_TRUE(s().get_account_email().isEmpty());
  EXPECT_NE(item("welcome_choice"), nullptr);
}

// A sign-out whose local clean-up fails half-way still clears the signed-in
// view, and the signed-out page says why.
TEST_F(MakerPage, AFailedSignOutClearsTheAccountViewAndSaysWhy) {
  signed_in_account();
  s().set_key_status_number(3);
  s().set_key_check_ok(true);
  struct Refusal {
    core::storage::CacheDb& db;
    ~Refusal() { (void)db.lock()->exec("DROP TRIGGER IF EXISTS refuse_account_id"); }
  } refusal{*db_};
  ASSERT_TRUE(db_->lock()->exec(
      "CREATE TRIGGER refuse_account_id BEFORE INSERT ON kvpf_settings WHEN NEW.key = 'directory_account_id' "
      "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
  s().invoke_sign_out();
  ASSERT_TRUE(wait([&] { return s().get_account_area_page() == app::ui::AccountAreaPage::SignedOut; }));
  fixture_->settle();
  EXPECT_TRUE(s().get_account_error().contains(QStringLiteral("couldn't be read or written")))
      << s().get_account_error().toStdString();
  EXPECT_TRUE(s().get_account_email().isEmpty());
  EXPECT_EQ(s().get_key_status_number(), 0);
  EXPECT_FALSE(s().get_key_check_ok());
}

// The rows of the account card follow the account: the number of its
// addresses, a lists row only once there is a list (after the export, before
// the sign-out row), and the error line in its status card.
TEST_F(MakerPage, MyAccountRowsCountTheAddressesAndTheLists) {
  signed_in_account(nlohmann::json{
      {"addresses", nlohmann::json::array({{{"email", kEmail}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                           {{"email", "alice@work.example"}, {"verified", false}, {"devices", nlohmann::json::array()}}})}});
  ASSERT_TRUE(wait([&] { return a().get_account_addresses() && a().get_account_addresses()->count() == 2; }));
  EXPECT_EQ(item("account_addresses_row")->property("value").toString(), QStringLiteral("2"));
  EXPECT_TRUE(item("account_password_row")->property("value").toString().isEmpty());
  // The value, 12 px before the chevron, which ends 12 px in from the
  // row's right edge; the title starts 16 px in.
  {
    QQuickItem* row = item("account_addresses_row");
    auto* value = row->findChild<QQuickItem*>(QStringLiteral("link_row_value"));
    auto* chevron = row->findChild<QQuickItem*>(QStringLiteral("link_row_chevron"));
    auto* texts = row->findChild<QQuickItem*>(QStringLiteral("link_row_texts"));
    ASSERT_TRUE(value && chevron && texts);
    const QRectF v = value->mapRectToItem(row, QRectF(0, 0, value->width(), value->height()));
    const QRectF c = chevron->mapRectToItem(row, QRectF(0, 0, chevron->width(), chevron->height()));
    EXPECT_DOUBLE_EQ(c.width(), 16);
    EXPECT_DOUBLE_EQ(c.right(), row->width() - 12);
    EXPECT_DOUBLE_EQ(v.right() + 12, c.left());
    const QRectF t = texts->mapRectToItem(row, QRectF(0, 0, texts->width(), texts->height()));
    EXPECT_DOUBLE_EQ(t.left(), 16);
    EXPECT_DOUBLE_EQ(t.right() + 12, v.left());
  }
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountAddressItem>*>(a().get_account_addresses());
  ASSERT_NE(rows, nullptr);
  rows->set_rows({});
  fixture_->settle();
  EXPECT_EQ(item("account_addresses_row")->property("value").toString(), QStringLiteral("0"));

  auto& lists = fixture_->settings().globals().lists_global();
  QQuickItem* card = item("account_card");
  const struct {
    int count;
    const char* value;  // nullptr: no row
  } cases[] = {{0, nullptr}, {1, "1"}, {12, "12"}, {0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    lists.set_lists_count(c.count);
    fixture_->settle();
    QQuickItem* row = item("account_lists_row");
    if (!c.value) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("value").toString(), QString::fromUtf8(c.value));
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("My mailing lists"));
    QQuickItem* export_row = item("account_export_row");
    const qreal top = row->mapToItem(card, QPointF(0, 0)).y();
    EXPECT_GE(top, export_row->mapToItem(card, QPointF(0, export_row->height())).y());
    EXPECT_LT(top + row->height(), item("sign_out_button")->mapToItem(card, QPointF(0, 0)).y());
    EXPECT_GE(row->height(), 52.0);
  }

  // The error line is a red badge 16 px inside the status card, which is
  // as wide as the page and laid out only while there is an error.
  EXPECT_EQ(item("account_error_line"), nullptr);
  EXPECT_EQ(item("account_status_card"), nullptr);
  QQuickItem* page = item("my_account_page");
  const qreal card_top = card->mapToItem(page, QPointF(0, 0)).y();
  s().set_account_error(QStringLiteral("refresh $1 failed"));
  fixture_->settle();
  QQuickItem* line = item("account_error_line");
  QQuickItem* status = item("account_status_card");
  ASSERT_TRUE(line && status);
  EXPECT_EQ(line->property("text").toString(), QStringLiteral("refresh $1 failed"));
  EXPECT_TRUE(line->property("attention").toBool());
  EXPECT_EQ(status->mapToItem(page, QPointF(0, 0)).x(), 0.0);
  EXPECT_EQ(status->width(), page->width());
  EXPECT_EQ(status->property("radius").toDouble(), 12.0);
  EXPECT_EQ(status->property("color").value<QColor>(), card->property("color").value<QColor>());
  EXPECT_EQ(line->mapToItem(status, QPointF(0, 0)), QPointF(16, 16));
  EXPECT_EQ(line->width(), status->width() - 32);
  EXPECT_EQ(status->height(), line->height() + 32);
  EXPECT_EQ(card->mapToItem(page, QPointF(0, 0)).y(), card_top + status->height() + 20) << "the card and its gap";
  s().set_account_error({});
  fixture_->settle();
  EXPECT_EQ(item("account_status_card"), nullptr);
  EXPECT_EQ(card->mapToItem(page, QPointF(0, 0)).y(), card_top) << "no error, no room taken";
}

// The export row: a help tip that opens the explanation under it, an icon
// button that turns into a busy arc while the export runs, and one line
// under the row for the outcome.
TEST_F(MakerPage, TheExportRowShowsItsStateInItsIconAndOneLineUnderIt) {
  signed_in_account();
  QQuickItem* hint = item("account_export_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->height(), 0.0);
  item("account_export_title")->setProperty("help_open", true);
  fixture_->settle();
  EXPECT_GT(hint->height(), 0.0);
  EXPECT_EQ(hint->property("text").toString(),
            QStringLiteral("Readable file: what the servers hold about your account and what this device syncs."));
  item("account_export_title")->setProperty("help_open", false);
  fixture_->settle();
  EXPECT_EQ(hint->height(), 0.0);

  QQuickItem* button = item("account_export_button");
  EXPECT_EQ(button->property("label").toString(), QStringLiteral("Export my data (JSON)"));
  EXPECT_EQ(button->width(), 32.0);
  EXPECT_EQ(button->height(), 32.0);
  const struct {
    bool running;
    int result;
    const char* error;
    bool dark;
    const char* icon;
    const char* done;    // nullptr: no line
    const char* failed;  // nullptr: no line
    const char* colour;  // of the line shown
  } cases[] = {
      {false, 0, "", false, "download", nullptr, nullptr, nullptr},
      {true, 0, "", false, "spinner", nullptr, nullptr, nullptr},
      {false, 1, "", false, "download", "Data exported.", nullptr, "#047857"},
      {false, 1, "", true, "download", "Data exported.", nullptr, "#6ee7b7"},
      {false, 2, "", false, "download", nullptr, "Export failed. ", "#be123c"},
      {false, 2, "disk $1 full", true, "download", nullptr, "Export failed. disk $1 full", "#be123c"},
      {false, 3, "", false, "download", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.result) + (c.running ? " running" : "") + (c.dark ? " dark" : ""));
    fixture_->main().set_dark_theme(c.dark);
    a().set_export_running(c.running);
    a().set_export_error(QString::fromUtf8(c.error));
    a().set_export_result(static_cast<app::ui::ExportResult>(c.result));
    fixture_->settle();
    EXPECT_EQ(button->property("icon").toString(), QString::fromUtf8(c.icon));
    EXPECT_EQ(button->isEnabled(), !c.running);
    QQuickItem* done = item("export_done_note");
    QQuickItem* failed = item("export_failed_note");
    EXPECT_EQ(done != nullptr, c.done != nullptr);
    EXPECT_EQ(failed != nullptr, c.failed != nullptr);
    QQuickItem* shown = done ? done : failed;
    if (!shown) continue;
    EXPECT_EQ(shown->property("text").toString(), QString::fromUtf8(c.done ? c.done : c.failed));
    EXPECT_EQ(shown->property("color").value<QColor>(), QColor(c.colour));
    EXPECT_EQ(shown->width(), item("account_manage_section")->width());
  }
  // While it runs, the button gives no second export.
  a().set_export_result(app::ui::ExportResult::None);
  a().set_export_running(true);
  fixture_->settle();
  press(button);
  fixture_->settle();
  EXPECT_EQ(stand_in_.api.hits("/v1/account/export"), 0u);
}

// The sign-out row carries the log-out icon; its confirmation exists only
// while asked for, once, under the row, and confirms with its primary
// button.
TEST_F(MakerPage, TheSignOutConfirmationOpensOnceUnderTheRow) {
  signed_in_account();
  EXPECT_EQ(item("sign_out_button")->property("icon").toString(), QStringLiteral("log_out"));
  EXPECT_EQ(item("sign_out_confirm"), nullptr);
  press(item("sign_out_button"));
  press(item("sign_out_button"));
  fixture_->settle();
  QQuickItem* card = item("account_card");
  int confirmations = 0;
  std::function<void(QQuickItem*)> count = [&](QQuickItem* at) {
    if (at->objectName() == QLatin1String("sign_out_confirm")) ++confirmations;
    for (QQuickItem* child : at->childItems()) count(child);
  };
  count(card);
  EXPECT_EQ(confirmations, 1);
  QQuickItem* confirm = item("sign_out_confirm");
  QQuickItem* row_button = item("sign_out_button");
  // The address block: a line, then the row, 52 px with its 8 px above and
  // below, the button centred in it; the confirmation follows the block.
  QQuickItem* block = item("account_address_block");
  QQuickItem* row = item("account_address_row");
  ASSERT_TRUE(block && row);
  EXPECT_EQ(block->height(), 1 + 52.0);
  EXPECT_EQ(row->mapToItem(block, QPointF(0, 0)).y(), 1 + 8);
  EXPECT_EQ(row->mapToItem(block, QPointF(0, row->height())).y(), block->height() - 8);
  EXPECT_EQ(row_button->height(), 32);
  EXPECT_NEAR(row_button->y(), (row->height() - 32) / 2, 0.5);
  EXPECT_EQ(confirm->mapToItem(card, QPointF(0, 0)).y(), block->mapToItem(card, QPointF(0, block->height())).y());
  EXPECT_LT(confirm->mapToItem(card, QPointF(0, confirm->height())).y(),
            item("delete_account_button")->mapToItem(card, QPointF(0, 0)).y());
  // The confirmation's "Sign out" is the primary button, its label in the
  // rose of the primary look; Cancel and the row's own button are the
  // secondary ones.
  QQuickItem* yes = item("sign_out_confirm_button");
  EXPECT_EQ(yes->property("text").toString(), QStringLiteral("Sign out"));
  const struct {
    const char* button;
    bool primary;
    const char *light, *dark;
  } looks[] = {{"sign_out_confirm_button", true, "#be123c", "#fda4af"},
               {"sign_out_cancel", false, "#0a1f3d", "#f4f1ea"},
               {"sign_out_button", false, "#0a1f3d", "#f4f1ea"}};
  for (const auto& l : looks) {
    SCOPED_TRACE(l.button);
    EXPECT_EQ(item(l.button)->property("primary").toBool(), l.primary);
    for (bool dark : {false, true}) {
      fixture_->main().set_dark_theme(dark);
      fixture_->settle();
      EXPECT_EQ(item(l.button)->property("caption_color").value<QColor>(), QColor(QString::fromLatin1(dark ? l.dark : l.light)))
          << dark;
    }
  }
  fixture_->main().set_dark_theme(false);
  fixture_->settle();
  const struct {
    int language;
    const char* title;
    const char* yes;
    const char* cancel;
  } words[] = {{0, "Se d\u00e9connecter du compte Kelvaran", "Se d\u00e9connecter", "Annuler"},
               {2, "Vom Kelvaran-Konto abmelden", "Abmelden", "Abbrechen"}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.language);
    fixture_->main().set_language(w.language);
    fixture_->settle();
    EXPECT_EQ(item("sign_out_confirm_title")->property("text").toString(), QString::fromUtf8(w.title));
    EXPECT_EQ(item("sign_out_confirm_button")->property("text").toString(), QString::fromUtf8(w.yes));
    EXPECT_EQ(item("sign_out_cancel")->property("text").toString(), QString::fromUtf8(w.cancel));
  }
  press(item("sign_out_cancel"));
  fixture_->settle();
  EXPECT_EQ(item("sign_out_confirm"), nullptr);
  EXPECT_EQ(stand_in_.open_sessions(account_id_), 1u);
}

// The address card: rows 12 px in from every side, a line between rows and
// none above the first, rows of at least 52 px, a dash while there is no
// address; each row holds only the control of its state; the message line
// comes after the form or the code card, in the alert red, since it only
// ever reports what went wrong.
TEST_F(MakerPage, TheAddressCardSeparatesItsRowsAndTheMessageFollowsTheForm) {
  signed_in_account(nlohmann::json{
      {"addresses", nlohmann::json::array({{{"email", kEmail}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                           {{"email", "old@example.com"}, {"verified", false}, {"devices", nlohmann::json::array()}},
                                           {{"email", "b@example.com"}, {"verified", false}, {"devices", nlohmann::json::array()}}})}});
  press(item("account_addresses_row"));
  ASSERT_TRUE(wait([&] { return a().get_account_addresses() && a().get_account_addresses()->count() == 3; }));
  QQuickItem* card = item("account_addresses_card");
  EXPECT_EQ(item("account_addresses_empty"), nullptr);
  const qreal dividers[] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = item(("account_address_row_" + std::to_string(i)).c_str());
    QQuickItem* divider = item(("account_address_divider_" + std::to_string(i)).c_str());
    ASSERT_TRUE(row && divider);
    EXPECT_EQ(divider->height(), dividers[i]);
    EXPECT_EQ(row->height() - divider->height(), 52.0);
    EXPECT_EQ(row->width(), card->width() - 24);
    EXPECT_EQ(row->mapToItem(card, QPointF(0, 0)).x(), 12.0);
  }
  EXPECT_EQ(item("account_address_row_0")->mapToItem(card, QPointF(0, 0)).y(), 12.0);
  EXPECT_EQ(card->height(), 24 + 52 * 3 + 2);
  QQuickItem* pill = item("account_address_verified_0");
  EXPECT_EQ(pill->height(), 20.0);
  EXPECT_EQ(pill->width(), pill->implicitWidth());
  EXPECT_NEAR(pill->mapToItem(card, QPointF(pill->width(), 0)).x(), card->width() - 12 - 16, 1.0);
  EXPECT_EQ(item("account_address_verify_0"), nullptr);
  EXPECT_EQ(item("account_address_verified_1"), nullptr);
  QQuickItem* button = item("account_address_verify_1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->height(), 32.0);
  EXPECT_GE(button->width(), 40.0);

  // A change of one row's verification swaps its control in place.
  auto* address_rows = dynamic_cast<app::ui::RowModel<app::ui::AccountAddressItem>*>(a().get_account_addresses());
  ASSERT_NE(address_rows, nullptr);
  address_rows->set_row(0, app::ui::AccountAddressItem{QString::fromStdString(kEmail), false});
  address_rows->set_row(1, app::ui::AccountAddressItem{QStringLiteral("old@example.com"), true});
  fixture_->settle();
  EXPECT_EQ(item("account_address_verified_0"), nullptr);
  EXPECT_NE(item("account_address_verify_0"), nullptr);
  EXPECT_EQ(item("account_address_verify_1"), nullptr);
  pill = item("account_address_verified_1");
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->width(), pill->implicitWidth());

  // The message line stands under the form, then under the code card.
  QQuickItem* page = item("account_addresses_page");
  QQuickItem* message = item("account_address_message");
  a().set_address_invalid(true);
  fixture_->settle();
  QQuickItem* form = item("add_address_form");
  EXPECT_EQ(message->mapToItem(page, QPointF(0, 0)).y(), form->mapToItem(page, QPointF(0, form->height())).y() + 12);
  EXPECT_TRUE(message->property("attention").toBool());
  a().set_address_invalid(false);
  a().set_address_error(QStringLiteral("refused"));
  a().set_pending_address(QStringLiteral("old@example.com"));
  a().set_code_sent(true);
  a().set_verify_step(app::ui::AddressVerifyStep::Code);
  fixture_->settle();
  QQuickItem* code = item("address_code_form");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(message->mapToItem(page, QPointF(0, 0)).y(), code->mapToItem(page, QPointF(0, code->height())).y() + 12);
  EXPECT_TRUE(within(item("address_code_field"), "text_field_input")->hasActiveFocus());
  EXPECT_EQ(code->property("radius").toReal(), 8);
  EXPECT_EQ(within(code, "address_code_lead")->mapToItem(code, QPointF(0, 0)), QPointF(12, 13));
  a().invoke_close_address_form();
  fixture_->settle();

  // No address: only the dash.
  auto* rows = dynamic_cast<app::ui::RowModel<app::ui::AccountAddressItem>*>(a().get_account_addresses());
  ASSERT_NE(rows, nullptr);
  rows->set_rows({});
  fixture_->settle();
  QQuickItem* dash = item("account_addresses_empty");
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(dash->property("text").toString(), QStringLiteral("\u2014"));
  EXPECT_EQ(item("account_address_row_0"), nullptr);
  // The dash's block fills the card inside its margin; its text stands 16 px
  // from the sides and 12 px from the top and bottom of the block.
  EXPECT_EQ(dash->mapToItem(card, QPointF(0, 0)), QPointF(12, 12));
  EXPECT_EQ(dash->width(), card->width() - 24);
  EXPECT_EQ(card->height(), dash->height() + 24);
  QQuickItem* dash_text = nullptr;
  for (QQuickItem* child : dash->childItems())
    if (child->property("text").toString() == QStringLiteral("\u2014")) dash_text = child;
  ASSERT_NE(dash_text, nullptr);
  EXPECT_EQ(dash_text->position(), QPointF(16, 12));
  EXPECT_EQ(dash_text->width(), dash->width() - 32);
  EXPECT_EQ(dash->height(), dash_text->height() + 24);
}

// ---- Reference pictures of the key screens ----------------------------------

enum class Screen { Welcome, SignIn, Code, MyAccount, Addresses, Password };

struct ScreenCase {
  const char* name;
  int language;
  bool dark;
  Screen screen;
};

QString reference(const QString& name) {
  const QString variant = qEnvironmentVariable("KELV_GALLERY_VARIANT");
  return qEnvironmentVariable("KELV_TEST_DATA") +
         QStringLiteral("/ui/maker/%1%2.png").arg(name, variant.isEmpty() ? QString() : QLatin1Char('_') + variant);
}

class MakerScreens : public MakerPage, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(MakerScreens, MatchTheReference) {
  const ScreenCase& c = GetParam();
  fixture_->main().set_language(c.language);
  fixture_->main().set_dark_theme(c.dark);
  const bool signed_in = c.screen == Screen::MyAccount || c.screen == Screen::Addresses || c.screen == Screen::Password;
  if (signed_in) {
    signed_in_account(nlohmann::json{
        {"addresses", nlohmann::json::array({{{"email", kEmail}, {"verified", true}, {"devices", nlohmann::json::array()}},
                                             {{"email", "alice@work.example"}, {"verified", false}, {"devices", nlohmann::json::array()}}})}});
    wait([&] { return !s().get_account_email().isEmpty(); });
  } else {
    open_page();
  }
  fixture_->window().resize(1190, 700);
  fixture_->wait_for([&] { return fixture_->window().contentItem()->width() == 1190; });
  switch (c.screen) {
    case Screen::Welcome: break;
    case Screen::SignIn:
      press(item("welcome_sign_in_button"));
      fixture_->settle();
      s().set_email_input(QStringLiteral("camille.martin@example.org"));
      s().set_password_input(QStringLiteral("secret"));
      s().set_form_error(c.language == 1 ? QStringLiteral("Incorrect address or password.")
                                         : QStringLiteral("Falsche Adresse oder falsches Passwort."));
      break;
    case Screen::Code:
      s().set_form_mode(app::ui::FormMode::Verify);
      s().set_verify_address(QStringLiteral("camille.martin@example.org"));
      s().set_verify_sender(QStringLiteral("verify@kelvaran.example"));
      s().set_code_request_count(2);
      s().set_resend_seconds(42);
      s().set_session_code_input(QStringLiteral("123"));
      break;
    case Screen::MyAccount:
      s().set_sign_out_confirm_open(true);
      break;
    case Screen::Addresses:
      press(item("account_addresses_row"));
      wait([&] { return a().get_account_addresses()->count() == 2; });
      a().set_verify_step(app::ui::AddressVerifyStep::Code);
      a().set_code_sent(true);
      a().set_pending_address(QStringLiteral("alice@work.example"));
      a().set_pending_sender(QStringLiteral("verify@kelvaran.example"));
      break;
    case Screen::Password:
      press(item("account_password_row"));
      fixture_->settle();
      a().set_current_password_input(QStringLiteral("secret"));
      a().set_new_password_input(QStringLiteral("short"));
      a().set_password_check(app::ui::PasswordCheck::TooShort);
      break;
  }
  fixture_->settle(400);
  QImage shot = fixture_->window().grabWindow().convertToFormat(QImage::Format_RGB32);
  if (const QString dir = qEnvironmentVariable("KELV_SHOTS_DIR"); !dir.isEmpty())
    shot.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(c.name)));
  const auto result = ui::compare_with_reference(shot, reference(QString::fromLatin1(c.name)), 16, 0.005);
  EXPECT_TRUE(result.same) << result.detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Themes, MakerScreens,
    ::testing::Values(ScreenCase{"maker_welcome_fr_light", 0, false, Screen::Welcome},
                      ScreenCase{"maker_sign_in_en_dark", 1, true, Screen::SignIn},
                      ScreenCase{"maker_sign_in_de_light", 2, false, Screen::SignIn},
                      ScreenCase{"maker_code_de_light", 2, false, Screen::Code},
                      ScreenCase{"maker_code_fr_dark", 0, true, Screen::Code},
                      ScreenCase{"maker_account_en_light", 1, false, Screen::MyAccount},
                      ScreenCase{"maker_account_fr_dark", 0, true, Screen::MyAccount},
                      ScreenCase{"maker_addresses_de_dark", 2, true, Screen::Addresses},
                      ScreenCase{"maker_password_en_light", 1, false, Screen::Password}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kelv::test::maker
