// The help page on its real handlers: developer mode by seven quick clicks
// on the fake clock, the maker's service check against a stand-in on
// loopback, the two service addresses (a changed origin signs the maker
// account out at the issuing host and forgets the API key), and the
// conversation measurement with its report copied to the clipboard.

#include "general_fixture.h"

#include "core/api/api_config.h"
#include "core/api/api_settings.h"
#include "core/keyring/keyring.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QGuiApplication>

#include "app/settings/general/help_handlers.h"
#include "app/sidebar/navigation_state.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"
#include "support/maker_stand_in.h"
#include "support/ui/accessibility_dump.h"

namespace kelv::test::settings {
namespace {

using nlohmann::json;

TEST(HelpPage, SevenQuickClicksTurnDeveloperModeOn) {
  shim::ScopedManualClock clock;
  GeneralFixture f;
  f.open_at(10, 0);
  QQuickItem* link = f.item("version_link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->property("width").toReal() > 16, true);
  EXPECT_EQ(text_of(f.item("help_page"), "version_label"), QStringLiteral("v0.3.3"));

  // Six quick clicks, then a pause of 2001 ms: the seventh starts anew.
  for (int i = 0; i < 6; ++i) {
    press(link);
    clock->advance(std::chrono::milliseconds(2000));
  }
  clock->advance(std::chrono::milliseconds(1));
  press(link);
  f.settle();
  EXPECT_FALSE(f.state().get_developer_mode());
  // Six more within 2000 ms each (the click above was the first).
  for (int i = 0; i < 6; ++i) {
    clock->advance(std::chrono::milliseconds(i == 0 ? 2000 : 150));
    f.click(link);
  }
  EXPECT_TRUE(f.state().get_developer_mode());
  EXPECT_EQ(text_of(f.item("notice_text")), QStringLiteral("Developer mode on."));
  ASSERT_TRUE(f.wait_for([&] { return f.setting(app::settings::general::kDeveloperModeSetting) == "1"; }));

  // The tools show with the advanced part only; Turn off removes them.
  EXPECT_EQ(f.slot("developer_tools_slot"), nullptr);
  f.click(f.item("advanced_toggle"));
  ASSERT_NE(f.slot("developer_tools_slot"), nullptr);
  press(f.item("developer_off"));
  f.settle();
  EXPECT_FALSE(f.state().get_developer_mode());
  EXPECT_EQ(f.slot("developer_tools_slot"), nullptr);
  ASSERT_TRUE(f.wait_for([&] { return f.setting(app::settings::general::kDeveloperModeSetting) == "0"; }));

  // Read back when the window comes on screen: only "1" is on.
  for (const auto& [stored, on] : std::vector<std::pair<std::string, bool>>{{"1", true}, {" 1", false}, {"true", false}}) {
    ASSERT_TRUE(core::storage::kv_setting_set(f.db(), app::settings::general::kDeveloperModeSetting, stored));
    f.state().set_window_shown(false);
    f.state().set_window_shown(true);
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_developer_mode() == on; })) << stored;
    f.settle(60);
    EXPECT_EQ(f.state().get_developer_mode(), on) << stored;
  }
}

TEST(HelpPage, ServiceCheckAgainstTheStandIn) {
  MakerStandIn maker;
  GeneralFixture f;
  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "api_base_url", maker.base_url()));
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 1; }, 15000));
  EXPECT_EQ(text_of(in(f.item("service_row"), "help_row_text"), "description"), QStringLiteral("Reachable (v1.4.2)"));
  EXPECT_TRUE(f.item("service_reachable_icon")->isVisible());
  EXPECT_TRUE(f.item("service_check")->isEnabled());
  EXPECT_EQ(f.state().get_api_url_custom(), QString::fromStdString(maker.base_url()));

  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "api_base_url", "http://127.0.0.1:9"));
  press(f.item("service_check"));
  EXPECT_EQ(text_of(in(f.item("service_row"), "help_row_text"), "description"), QStringLiteral("Checking…"));
  EXPECT_FALSE(f.item("service_check")->isEnabled());
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  EXPECT_EQ(text_of(in(f.item("service_row"), "help_row_text"), "description"), QStringLiteral("Unreachable"));
  EXPECT_TRUE(f.item("service_unreachable_icon")->isVisible());
}

TEST(HelpPage, AnUnreadableCredentialStoreIsNamedByTheCheck) {
  GeneralFixture f;
  auto store = std::make_shared<core::keyring::MemorySecretBackend>();
  store->fail_with(core::CoreError::message("trousseau verrouillé"));
  core::keyring::set_keyring_backend(store);
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  EXPECT_EQ(f.state().get_api_error_code(), QStringLiteral("trousseau verrouillé"));
}

app::ui::UsageCounter counter(int used, int limit, bool unlimited = false) {
  app::ui::UsageCounter c;
  c.used = used;
  c.limit = limit;
  c.unlimited = unlimited;
  c.reset_text = QStringLiteral("12 Jan, 09:30");
  return c;
}

// The section appears with the advanced part and only with something to
// say; its rows come in their order, each with its condition.
TEST(ServiceSection, ShowsOnlyWhatThereIs) {
  GeneralFixture f;
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  struct Case {
    bool advanced, usage;
    const char* error;
    bool key;
    bool section;
  } const cases[] = {
      {false, true, "rate_limited", true, false}, {true, false, "", false, false}, {true, false, "http_503", false, true},
      {true, true, "", false, true},              {true, false, "", true, true},   {true, true, "rate_limited", true, true},
  };
  for (const Case& c : cases) {
    f.state().set_advanced_open(c.advanced);
    f.state().set_usage_available(c.usage);
    f.state().set_api_error_code(QString::fromLatin1(c.error));
    f.state().set_has_api_key(c.key);
    f.settle();
    QQuickItem* section = f.slot("service_section_slot");
    const std::string what = std::string(c.advanced ? "open " : "closed ") + (c.usage ? "usage " : "") + c.error +
                             (c.key ? " key" : "");
    ASSERT_EQ(section != nullptr, c.section) << what;
    if (!section) continue;
    QQuickItem* error = f.slot("service_error_slot");
    QQuickItem* usage = f.slot("service_usage_slot");
    QQuickItem* key = f.slot("old_api_key_slot");
    EXPECT_EQ(error != nullptr, std::string(c.error) != "") << what;
    EXPECT_EQ(usage != nullptr, c.usage) << what;
    EXPECT_EQ(key != nullptr, c.key) << what;
    // Without an error there is no inset: the card opens on its first row,
    // with no empty band above it. Each part starts where the one before
    // ends.
    EXPECT_EQ(f.item("service_inset") != nullptr, error != nullptr) << what;
    qreal y = 0;
    for (const char* slot : {"service_error_slot", "service_usage_slot", "old_api_key_slot"}) {
      if (!f.slot(slot)) continue;
      EXPECT_EQ(f.item(slot)->y(), y) << what << " " << slot;
      y += f.item(slot)->height();
    }
    EXPECT_EQ(in(f.item("service_card"), "card_lines")->height(), y) << what << ": the rows and nothing else";
    if (key) {
      EXPECT_GE(key->height(), 52) << what;
    }
    // The rows span the card's whole width from 1 px below its top; the
    // card is its rows and the two border pixels, as wide as the page.
    QQuickItem* card = f.item("service_card");
    QQuickItem* lines = in(card, "card_lines");
    ASSERT_NE(lines, nullptr) << what;
    EXPECT_EQ(lines->mapToItem(card, QPointF(0, 0)), QPointF(0, 1)) << what;
    EXPECT_EQ(lines->width(), card->width()) << what;
    QQuickItem* clip = in(card, "card_clip");
    EXPECT_TRUE(clip->clip()) << "painting stops at the border's inner edge";
    EXPECT_EQ(clip->width(), card->width() - 2) << what;
    EXPECT_EQ(card->width(), f.item("help_page")->width()) << what;
    EXPECT_EQ(card->height(), y + 2) << what;
  }
}

TEST(ServiceSection, ErrorTextsByCodeAndLanguage) {
  GeneralFixture f;
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  f.state().set_advanced_open(true);
  struct Case {
    const char* code;
    int language;
    const char* shown;
  } const cases[] = {
      {"invalid_api_key", 1, "Access denied: sign in to your Kelvaran account again."},
      {"invalid_api_key", 0, "Acc\u00e8s refus\u00e9 : reconnectez-vous \u00e0 votre compte Kelvaran."},
      {"rate_limited", 2, "Zu viele Anfragen, bitte versuchen Sie es in einer Minute erneut."},
      {"rate_limited", 3, "Trop de requ\u00eates, r\u00e9essayez dans une minute."},
      {"Invalid_api_key", 1, "Invalid_api_key"},
      {"invalid_api_key ", 1, "invalid_api_key "},
      {"http_503", 2, "http_503"},
      {"unreachable: connection refused", 1, "unreachable: connection refused"},
  };
  for (const Case& c : cases) {
    f.main().set_language(c.language);
    f.state().set_api_error_code(QString::fromUtf8(c.code));
    f.settle();
    QQuickItem* text = f.item("service_error_text");
    ASSERT_NE(text, nullptr) << c.code;
    EXPECT_EQ(text_of(text), QString::fromUtf8(c.shown)) << c.code << " " << c.language;
  }
  // The same red in both themes; a long message wraps and the card grows.
  f.main().set_language(1);
  QString long_text;
  for (int i = 0; i < 40; ++i) long_text += QStringLiteral("unreachable ");
  f.state().set_api_error_code(long_text.trimmed());
  f.settle();
  QQuickItem* text = f.item("service_error_text");
  EXPECT_GT(text->height(), 40) << "wrapped";
  QQuickItem* inset = f.item("service_inset");
  EXPECT_EQ(inset->height(), text->height() + 32);
  EXPECT_EQ(text->mapToItem(inset, QPointF(0, 0)), QPointF(16, 16));
  EXPECT_EQ(text->width(), inset->width() - 32);
  for (bool dark : {false, true}) {
    f.main().set_dark_theme(dark);
    f.settle();
    EXPECT_EQ(text->property("color").value<QColor>(), QColor(QStringLiteral("#be123c"))) << dark;
    QQuickItem* card = f.item("service_card");
    EXPECT_EQ(card->property("color").value<QColor>(), QColor(QString::fromLatin1(dark ? "#131c2e" : "#ffffff")));
    QObject* border = card->property("border").value<QObject*>();
    EXPECT_EQ(border->property("color").value<QColor>(), QColor(QString::fromLatin1(dark ? "#212c41" : "#e6e3dc")));
    EXPECT_EQ(border->property("width").toInt(), 1);
    EXPECT_EQ(card->property("radius").toInt(), 12);
  }
}

TEST(ServiceSection, UsageMeters) {
  GeneralFixture f;
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  f.state().set_advanced_open(true);
  f.state().set_usage_available(true);
  struct Case {
    app::ui::UsageCounter counter;
    const char* value;
    bool bar;
    double fill;  // of the track's width
    bool near;
    const char* summary;
  } const cases[] = {
      {counter(3, 1000), "3 / 1000", true, 0.003, false, "Images this week: 3 / 1000"},
      {counter(79, 100), "79 / 100", true, 0.79, false, "Images this week: 79 / 100"},
      {counter(800, 1000), "800 / 1000", true, 0.8, true, "Images this week: 800 / 1000. Resets: 12 Jan, 09:30"},
      // Just under 80 % in double precision, 80 % once rounded to single
      // precision: near the limit.
      {counter(799999999, 1000000000), "799999999 / 1000000000", true, 0.8, true,
       "Images this week: 799999999 / 1000000000. Resets: 12 Jan, 09:30"},
      {counter(1500, 1000), "1500 / 1000", true, 1.0, true, "Images this week: 1500 / 1000. Resets: 12 Jan, 09:30"},
      {counter(5, 0), "5 / 0", true, 0.0, false, "Images this week: 5 / 0"},
      {counter(5, 10, true), "Unlimited", false, 0.0, false, "Images this week: Unlimited"},
  };
  for (const Case& c : cases) {
    f.state().set_image_usage(c.counter);
    f.state().set_link_resolve_usage(counter(1, 0, true));
    f.settle();
    QQuickItem* meter = f.item("image_usage_meter");
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(text_of(in(meter, "usage_value")), QString::fromUtf8(c.value)) << c.value;
    EXPECT_EQ(in(meter, "usage_bar")->isVisible(), c.bar) << c.value;
    if (c.bar) {
      EXPECT_NEAR(in(meter, "usage_fill")->width(), in(meter, "usage_bar")->width() * c.fill, 0.5) << c.value;
    }
    EXPECT_EQ(in(meter, "usage_reset_note")->isVisible(), c.near) << c.value;
    // The reset note is in the muted colour of the label and the value.
    EXPECT_EQ(in(meter, "usage_reset_note")->property("color").value<QColor>(), QColor("#46536a")) << c.value;
    EXPECT_EQ(in(meter, "usage_value")->property("color").value<QColor>(),
              QColor(QString::fromLatin1(c.near ? "#d97706" : "#46536a")))
        << c.value;
    // The label, in the same muted text colour, runs up to the value.
    QQuickItem* label = in(meter, "usage_label");
    EXPECT_EQ(label->property("color").value<QColor>(), QColor("#46536a")) << c.value;
    EXPECT_DOUBLE_EQ(label->width() + in(meter, "usage_value")->implicitWidth(), meter->width()) << c.value;
    EXPECT_EQ(meter->property("summary").toString(), QString::fromUtf8(c.summary)) << c.value;
    EXPECT_EQ(text_of(in(f.item("link_usage_meter"), "usage_value")), QStringLiteral("Unlimited")) << "the other stays";
  }
  f.expect_accessible({"Grouping \"Images this week: Unlimited\"", "Grouping \"Links resolved today: Unlimited\""});
  f.main().set_language(2);
  f.settle();
  EXPECT_EQ(f.item("link_usage_meter")->property("summary").toString(),
            QStringLiteral("Heute aufgel\u00f6ste Links: Unbegrenzt"));

  // A reset time longer than the meter wraps at its width, and the meter
  // grows by the note's lines.
  app::ui::UsageCounter near = counter(900, 1000);
  near.reset_text = QStringLiteral("Montag, 12. Januar 2027 um 09:30 Uhr mitteleurop\u00e4ischer Zeit ").repeated(6);
  f.state().set_image_usage(near);
  f.settle();
  QQuickItem* meter = f.item("image_usage_meter");
  QQuickItem* note = in(meter, "usage_reset_note");
  EXPECT_GT(note->property("lineCount").toInt(), 1);
  EXPECT_EQ(note->width(), meter->width());
  EXPECT_EQ(note->mapToItem(meter, QPointF(0, note->height())).y(), meter->height()) << "the note ends the meter";
}

// Against the stand-in: the stored key brings the counters and the old-key
// row; Delete takes the key from the keyring and the check that follows
// removes the row and the counters. A key the service refuses is named.
TEST(ServiceSection, TheOldKeyIsCountedThenDeleted) {
  MakerStandIn maker;
  GeneralFixture f;
  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "api_base_url", maker.base_url()));
  ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
  f.state().set_advanced_open(true);
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 1 && f.state().get_usage_available(); }, 15000));
  EXPECT_TRUE(f.state().get_has_api_key());
  EXPECT_EQ(f.state().get_api_error_code(), QString());
  EXPECT_EQ(f.state().get_image_usage().used, 3);
  EXPECT_EQ(f.state().get_image_usage().limit, 1000);
  EXPECT_TRUE(f.state().get_link_resolve_usage().unlimited);
  EXPECT_FALSE(f.state().get_image_usage().reset_text.isEmpty());
  f.settle();
  ASSERT_NE(f.slot("old_api_key_slot"), nullptr);
  f.expect_accessible({"StaticText \"Old API key\"", "Button \"Delete\""});
  // Two quick presses: each asks once; a key already gone is no error.
  press(f.item("old_api_key_delete"));
  press(f.item("old_api_key_delete"));
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_has_api_key() && f.state().get_api_check_state() == 1; }, 15000));
  f.settle();
  EXPECT_NE(f.state().get_toast().kind, 1);
  EXPECT_FALSE(core::api::get_api_settings(f.db())->hasKey);
  EXPECT_FALSE(f.state().get_usage_available()) << "no credential, no counters";
  EXPECT_EQ(f.slot("service_section_slot"), nullptr);

  ASSERT_TRUE(core::keyring::api_key_store("stale-key"));
  press(f.item("service_check"));
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  f.settle();
  EXPECT_EQ(f.state().get_api_error_code(), QStringLiteral("invalid_api_key"));
  EXPECT_EQ(text_of(f.item("service_error_text")), QStringLiteral("Access denied: sign in to your Kelvaran account again."));
  EXPECT_NE(f.slot("old_api_key_slot"), nullptr);
}

class ServiceAddresses : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring_ = std::make_shared<core::keyring::MemorySecretBackend>();
    core::keyring::set_keyring_backend(keyring_);
    ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "api_base_url", old_host.base_url()));
    ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "directory_session_token", "session-1"));
    ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "directory_account_id", "acct-1"));
    ASSERT_TRUE(core::keyring::api_key_store("key-1"));
    f.open_at(10, 0);
    f.click(f.item("advanced_toggle"));
    ASSERT_NE(f.slot("api_address_slot"), nullptr);
  }
  bool has_key() {
    auto v = core::api::get_api_settings(f.db());
    return v && v->hasKey;
  }
  void apply(const char* slot, const QString& text) {
    QQuickItem* row = f.slot(slot);
    ASSERT_NE(row, nullptr);
    in(row, "address_field")->setProperty("text", text);
    row->setProperty("address", text);
    f.click(in(row, "address_apply"));
  }
  void wait_saved() {
    ASSERT_TRUE(f.wait_for([&] { return !f.state().get_api_url_saving() && !f.state().get_directory_change_running(); },
                           15000));
    f.settle(100);
  }

  MakerStandIn old_host;
  MakerStandIn new_host;
  GeneralFixture f;
  std::shared_ptr<core::keyring::MemorySecretBackend> keyring_;
};

TEST_F(ServiceAddresses, TheSameOriginKeepsTheCredentials) {
  // Spaces and trailing slashes go; the origin stays.
  apply("api_address_slot", QStringLiteral("  ") + QString::fromStdString(old_host.base_url()) + QStringLiteral("//  "));
  wait_saved();
  EXPECT_EQ(f.setting("api_base_url"), old_host.base_url());
  EXPECT_EQ(f.setting("directory_session_token"), "session-1");
  EXPECT_TRUE(has_key());
  EXPECT_EQ(old_host.api.hits("/v1/account/logout"), 0u);
  // The check that follows still finds the account signed in.
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() != 0; }, 15000));
  EXPECT_EQ(f.settings().globals().account_session_global().get_account_area_page(), app::ui::AccountAreaPage::SignedIn);
}

TEST_F(ServiceAddresses, AnotherOriginSignsOutAtTheIssuingHostAndForgetsTheKey) {
  // The account pages as a signed-in account with its key left them.
  f.settings().globals().account_session_global().set_account_area_page(app::ui::AccountAreaPage::SignedIn);
  f.settings().globals().account_session_global().set_key_state(app::ui::AccountKeyPresence::Here);
  apply("api_address_slot", QString::fromStdString(new_host.base_url()));
  wait_saved();
  EXPECT_EQ(f.setting("api_base_url"), new_host.base_url());
  EXPECT_EQ(f.setting("directory_session_token"), "");
  EXPECT_FALSE(has_key());
  // The logout went to the host that issued the session, never to the new
  // one, and no credential reached the new host.
  EXPECT_EQ(old_host.api.hits("/v1/account/logout"), 1u);
  EXPECT_EQ(new_host.api.hits("/v1/account/logout"), 0u);
  for (const auto& r : new_host.api.requests()) EXPECT_EQ(r.header("Authorization"), "") << r.target;
  // The check that follows reaches the new host.
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 1; }, 15000));
  EXPECT_GE(new_host.api.hits("/health"), 1u);
  // The account pages no longer show a session that is gone, nor its key.
  auto& session = f.settings().globals().account_session_global();
  EXPECT_EQ(session.get_account_area_page(), app::ui::AccountAreaPage::SignedOut);
  EXPECT_EQ(session.get_key_state(), app::ui::AccountKeyPresence::Unknown);
}

// A text an assistive technology sets in the field is the row's address:
// Apply sends it, without applying anything by itself.
TEST_F(ServiceAddresses, AnAssistedTextIsTheOneApplied) {
  QQuickItem* row = f.slot("directory_address_slot");
  ASSERT_NE(row, nullptr);
  QQuickItem* input = in(in(row, "address_field"), "text_field_input");
  ASSERT_NE(input, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(input);
  ASSERT_NE(node, nullptr);
  node->setText(QAccessible::Value, QStringLiteral("https://keys.example.org/"));
  f.settle();
  EXPECT_EQ(row->property("address").toString(), QStringLiteral("https://keys.example.org/"));
  EXPECT_FALSE(f.state().get_directory_change_running()) << "setting the text applies nothing";
  EXPECT_EQ(f.setting("directory_base_url"), "");
  f.click(in(row, "address_apply"));
  wait_saved();
  EXPECT_EQ(f.setting("directory_base_url"), "https://keys.example.org");
}

TEST_F(ServiceAddresses, TheDirectoryFollowsTheSameRuleAndRefusalsStoreNothing) {
  // http towards another host than this machine is refused.
  apply("directory_address_slot", QStringLiteral("http://directory.example"));
  wait_saved();
  EXPECT_EQ(f.state().get_toast().kind, 1);
  EXPECT_EQ(f.setting("directory_base_url"), "");
  EXPECT_EQ(f.setting("directory_session_token"), "session-1");
  EXPECT_TRUE(has_key());

  apply("directory_address_slot", QStringLiteral("https://keys.example.org/"));
  wait_saved();
  EXPECT_EQ(f.setting("directory_base_url"), "https://keys.example.org");
  EXPECT_EQ(f.setting("directory_session_token"), "");
  EXPECT_FALSE(has_key());
  EXPECT_EQ(old_host.api.hits("/v1/account/logout"), 1u);
}

// Forgetting the key keeps the address the user typed, but an address that
// is the built-in one is stored as none, so that a later built-in address
// is followed instead of this copy of the old one.
TEST_F(ServiceAddresses, ForgettingTheKeyKeepsOnlyATypedAddress) {
  // The check that follows the removal goes to the address kept; a built-in
  // one is reached through a proxy on loopback where nothing answers.
  struct LoopbackProxy {
    std::optional<std::string> before =
        std::getenv("HTTPS_PROXY") ? std::optional<std::string>(std::getenv("HTTPS_PROXY")) : std::nullopt;
    LoopbackProxy() { ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1); }
    ~LoopbackProxy() {
      if (before) ::setenv("HTTPS_PROXY", before->c_str(), 1);
      else ::unsetenv("HTTPS_PROXY");
    }
  } proxy;
  const std::string built_in(core::api::kDefaultApiBaseUrl);
  struct Case {
    std::string stored;
    std::string after;
  };
  const Case cases[] = {
      {old_host.base_url(), old_host.base_url()},
      {built_in, ""},
      {built_in + "/", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(core::storage::kv_setting_set(f.db(), "api_base_url", c.stored));
    ASSERT_TRUE(core::keyring::api_key_store("key-1"));
    f.state().invoke_remove_api_key();
    EXPECT_TRUE(f.wait_for([&] { return !has_key() && f.setting("api_base_url") == c.after; }, 15000))
        << c.stored << " became " << f.setting("api_base_url");
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() != 0; }, 15000));
  }
}

// The report of one IMAP account's audit, window and core in English.
std::string report_of(const json& audit) {
  return app::settings::general::conversation_report(app::texts::Lang::En, app::texts::Lang::En, "",
                                                     {{{"IMAP", audit}}});
}

TEST(ConversationReport, LinesAndForwardBodies) {
  const json audit = {
      {"report",
       {{"messages", 42},
        {"copies", 44},
        {"kinds", {{"receipt", 2}, {"autoreply", 1}}},
        {"conversations", 30},
        {"sizes", {20, 6, 3}},
        {"largest", 7},
        {"merges", {{"total", 1}, {"byGmail", 1}, {"bySubject", 0}, {"byHeaders", 0}}},
        {"lone", {{"parentMissing", 3}, {"headerless", -1}}},
        {"receiptLike", 0},
        {"daemonUnrecognized", 2.5},
        {"forwards", {{"subjects", 4}, {"attached", 1}, {"toCheck", 2}, {"noBody", 1}}},
        {"stale", 0},
        {"notResplit", 1},
        {"unthreaded", 5},
        {"samples", {{"merged", {"h1", "h2"}}}}}},
      {"forwardBodies",
       {{{"id", "a"}, {"text", "See below.\n\n---------- Forwarded message ---------\nFrom: Ana <ana@x.example>\n"}},
        {{"id", "b"}, {"text", "No forward here."}}}}};
  const std::string report = app::settings::general::conversation_report(
      app::texts::Lang::En, app::texts::Lang::En, "19/12/2026 05:40", {{{"Gmail", audit}, {"IMAP", json::object()}}});
  const std::string expected_start =
      "Kelvaran conversation measurement \u2014 19/12/2026 05:40\n"
      "\n"
      "Account 1 (Gmail)\n"
      "  Messages: 42 (44 copies in the cache)\n"
      "  Recognised receipts, notices and automatic replies: autoreply 1, receipt 2\n"
      "  Conversations: 30 (by number of messages: 1: 20, 2: 6, 3-5: 3, 6-10: 0, 11-50: 0, 51+: 0; longest: 7)\n"
      "  Suspicious merges (several starts): 1 (Gmail thread 1, subject 0, headers 0)\n"
      "  Replies left alone: 3 whose original is not in the cache, -1 without thread headers\n"
      "  Receipt subjects (\u201cRead:\u201d\u2026) on ordinary emails: 0\n"
      "  Server emails (MAILER-DAEMON\u2026) not recognised as notices: 0\n"
      "  Forwards (\u201cFwd:\u201d\u2026): 4; attached message: 1; recognised in the body: 1 of 2; not recognised: 1; "
      "body not cached: 1\n"
      "  Threads to recompute (should be 0): 0; threads not split again after a deletion (harmless): 1; without a "
      "thread: 5\n"
      "  Hashed identifiers (to find the cases on this device):\n"
      "    merged: h1 h2\n"
      "\n"
      "Account 2 (IMAP)\n"
      "  Messages: 0 (0 copies in the cache)\n"
      "  Recognised receipts, notices and automatic replies: 0\n";
  EXPECT_EQ(report.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(report.find('@'), std::string::npos);
  EXPECT_EQ(report.back(), '0');
  EXPECT_EQ(app::settings::general::conversation_report(app::texts::Lang::De, app::texts::Lang::De, "", {{}, true}),
            "Die Messung ist fehlgeschlagen.");
}

// The suspicious-merges line is worded by the core, in its own language;
// every other line follows the settings window's.
TEST(ConversationReport, MergesLineFollowsTheCoreLanguage) {
  using app::texts::Lang;
  const json audit = {{"report", {{"merges", {{"total", 3}, {"byGmail", 1}, {"bySubject", 2}, {"byHeaders", 0}}}}}};
  struct Case {
    Lang window, core;
    const char* merges;
    const char* messages;
  };
  const Case cases[] = {
      {Lang::Fr, Lang::En, "  Suspicious merges (several starts): 3 (Gmail thread 1, subject 2, headers 0)\n",
       "  Messages : 0 (0 copies en cache)\n"},
      {Lang::En, Lang::De,
       "  Verd\u00e4chtige Zusammenf\u00fchrungen (mehrere Anf\u00e4nge): 3 (Gmail-Unterhaltung 1, Betreff 2, Kopfzeilen 0)\n",
       "  Messages: 0 (0 copies in the cache)\n"},
      {Lang::De, Lang::Fr, "  R\u00e9unions suspectes (plusieurs d\u00e9buts) : 3 (fil Gmail 1, objet 2, en-t\u00eates 0)\n",
       "  Nachrichten: 0 (0 Kopien im Cache)\n"},
  };
  for (const auto& c : cases) {
    const std::string report =
        app::settings::general::conversation_report(c.window, c.core, "", {{{"IMAP", audit}}});
    EXPECT_NE(report.find(c.merges), std::string::npos) << report;
    EXPECT_NE(report.find(c.messages), std::string::npos) << report;
  }
}

// The conversations' sizes: a count that is no signed 64-bit integer (too
// large, fractional, a text) counts 0; a missing bucket counts 0.
TEST(ConversationReport, SizeBucketsReadOnlyWholeCounts) {
  const json audit = {{"report", {{"sizes", {5, 18446744073709551615ULL, 1.5, "7", 9223372036854775807LL}}}}};
  const std::string report =
      report_of(audit);
  EXPECT_NE(report.find("(by number of messages: 1: 5, 2: 0, 3-5: 0, 6-10: 0, 11-50: 9223372036854775807, 51+: 0;"),
            std::string::npos)
      << report;
}

// The kinds' and the other counts read the same way: a text, a fraction
// or a number beyond the signed 64-bit range counts 0; kinds stand in key
// order.
TEST(ConversationReport, KindCountsReadOnlyWholeCounts) {
  const json audit = {{"report",
                       {{"kinds", {{"receipt", 3}, {"bounce", 1}, {"autoreply", "7"}, {"dsn", 18446744073709551615ULL},
                                   {"mdn", 2.5}, {"notice", -2}}},
                        {"messages", 18446744073709551615ULL}}}};
  const std::string report =
      report_of(audit);
  EXPECT_NE(report.find("Messages: 0 (0 copies in the cache)"), std::string::npos) << report;
  EXPECT_NE(report.find("automatic replies: autoreply 0, bounce 1, dsn 0, mdn 0, notice -2, receipt 3\n"),
            std::string::npos)
      << report;
  // No kind recognised, or kinds of another type: the single text "0".
  for (const json& kinds : {json::object(), json::array(), json::array({1, 2}), json("receipt"), json(4), json()}) {
    const std::string none = report_of({{"report", {{"kinds", kinds}}}});
    EXPECT_NE(none.find("  Recognised receipts, notices and automatic replies: 0\n"), std::string::npos)
        << kinds.dump() << "\n" << none;
  }
}

// One line per sample group, the groups in byte order of their names, each
// with its text samples only; a group that is no list names no sample.
TEST(ConversationReport, SampleGroupsInByteOrderWithTheirTexts) {
  const json audit = {{"report", {{"samples", {{"zeta", {"b", 1, "c"}}, {"Alpha", {"a"}}, {"empty", "x"}}}}}};
  const std::string report =
      report_of(audit);
  EXPECT_NE(report.find(":\n    Alpha: a\n    empty: \n    zeta: b c"), std::string::npos) << report;
}

TEST(HelpPage, MeasurementReportIsCopiedWhole) {
  GeneralFixture f;
  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), app::settings::general::kDeveloperModeSetting, "1"));
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_developer_mode(); }));
  f.click(f.item("advanced_toggle"));
  ASSERT_NE(f.slot("developer_tools_slot"), nullptr);
  EXPECT_EQ(f.slot("report_slot"), nullptr);
  f.click(f.item("measure_button"));
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_diagnostics_running() && f.slot("report_slot"); }, 15000));
  const QString report = f.state().get_diagnostics_report();
  EXPECT_TRUE(report.startsWith(QStringLiteral("Kelvaran conversation measurement \u2014 "))) << report.toStdString();
  EXPECT_EQ(text_of(f.item("measure_button")), QStringLiteral("Measure"));

  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  QQuickItem* text = f.item("report_text");
  ASSERT_NE(text, nullptr);
  QMetaObject::invokeMethod(text, "select", Q_ARG(int, 0), Q_ARG(int, 3));
  press(f.item("copy_report"));
  f.settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), report);
  EXPECT_EQ(text->property("selectedText").toString(), report);
}

// The measurement covers the accounts of the main window's rows, in their
// order, each named by its provider; the conversation sizes are the ones
// the audit counted in the cache.
TEST(HelpPage, MeasurementCoversTheListedAccountsInTheirOrder) {
  GeneralFixture f;
  for (auto [id, email] : {std::pair{"y", "ann@yahoo.example"}, std::pair{"g", "bob@gmail.example"},
                           std::pair{"s", "cat@icloud.example"}}) {
    core::records::Account a;
    a.id = id;
    a.email = email;
    ASSERT_TRUE(core::storage::account_insert(f.db(), a));
  }
  {
    auto g = f.db().lock();
    auto r = g->exec("INSERT INTO emails_cache(id, account_id, folder, uid, message_id, subject) VALUES "
                        "('y:INBOX:1', 'y', 'INBOX', 1, '<m1@x>', 'Plan'), ('y:INBOX:2', 'y', 'INBOX', 2, '<m2@x>', "
                        "'Lunch'), ('g:INBOX:1', 'g', 'INBOX', 1, '<m3@x>', 'Trip'), ('s:INBOX:1', 's', 'INBOX', 1, "
                        "'<m4@x>', 'Only stored')");
    ASSERT_TRUE(r) << r.error().text();
  }
  app::sidebar::navigation_state().with_mut([](app::sidebar::NavigationState& n) {
    n.accounts.clear();
    for (auto [id, email] : {std::pair{"y", "ann@yahoo.example"}, std::pair{"g", "bob@gmail.example"}}) {
      core::records::Account a;
      a.id = id;
      a.email = email;
      n.accounts.push_back(a);
    }
  });
  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), app::settings::general::kDeveloperModeSetting, "1"));
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_developer_mode(); }));
  f.click(f.item("advanced_toggle"));
  f.click(f.item("measure_button"));
  ASSERT_TRUE(f.wait_for([&] { return !f.state().get_diagnostics_running() && f.slot("report_slot"); }, 15000));
  const std::string report = f.state().get_diagnostics_report().toStdString();
  app::sidebar::navigation_state().with_mut([](app::sidebar::NavigationState& n) { n.accounts.clear(); });
  const auto first = report.find("\n\nAccount 1 (Yahoo)\n");
  const auto second = report.find("\n\nAccount 2 (Gmail)\n");
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_EQ(report.find("Account 3"), std::string::npos) << "an account without a row is not measured\n" << report;
  EXPECT_NE(report.find("Conversations: 2 (by number of messages: 1: 2, 2: 0, 3-5: 0, 6-10: 0, 11-50: 0, 51+: 0"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Conversations: 1 (by number of messages: 1: 1, 2: 0, 3-5: 0", second), std::string::npos)
      << report;
}

TEST(HelpPage, ShortcutsAndAdvancedToggle) {
  GeneralFixture f;
  f.open_at(10, 0);
  EXPECT_EQ(text_of(f.item("shortcuts_toggle")), QStringLiteral("Show"));
  EXPECT_EQ(f.slot("shortcut_list_slot"), nullptr);
  press(f.item("shortcuts_toggle"));
  f.settle();
  EXPECT_EQ(text_of(f.item("shortcuts_toggle")), QStringLiteral("Hide"));
  ASSERT_NE(f.slot("shortcut_list_slot"), nullptr);
  EXPECT_NE(f.item("help_shortcut_0"), nullptr);
  EXPECT_FALSE(f.state().get_advanced_open());
  press(f.item("advanced_toggle"));
  f.settle();
  EXPECT_TRUE(f.state().get_advanced_open());
  ASSERT_NE(f.slot("api_address_slot"), nullptr);
  EXPECT_EQ(text_of(in(f.slot("api_address_slot"), "address_field"), "placeholder").left(18),
            QStringLiteral("default (Tellvane)"));
  // The directory row has no help tip; the service row has one.
  QQuickItem* dir_tip = in(f.slot("directory_address_slot"), "setting_help");
  EXPECT_EQ(dir_tip ? dir_tip->property("item").value<QQuickItem*>() : nullptr, nullptr);
  // Leaving and coming back: shortcuts closed, advanced kept, one check each.
  int checks = 0;
  f.state().on_check_service([&] { ++checks; });
  f.state().invoke_go_to_settings_page(3, 0);
  f.settle();
  f.state().invoke_go_to_settings_page(10, 0);
  f.settle();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(f.slot("shortcut_list_slot"), nullptr);
  EXPECT_NE(f.slot("api_address_slot"), nullptr);
}

// The texts shown in a shortcut line's key column, in reading order
// (the caps and the "or" words between them), with the caps themselves.
struct KeyColumn {
  QStringList texts;
  std::vector<QQuickItem*> caps;
  std::vector<QQuickItem*> or_words;
};

KeyColumn key_column(QQuickItem* line) {
  KeyColumn out;
  QQuickItem* column = in(line, "shortcut_keys");
  if (!column) return out;
  std::vector<QQuickItem*> keys;
  for (QQuickItem* key : column->childItems())
    if (key->isVisible() && !key->childItems().isEmpty()) keys.push_back(key);
  // Laid out from the right: the leftmost key is read first.
  std::sort(keys.begin(), keys.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
  for (QQuickItem* key : keys) {
    for (QQuickItem* part : key->childItems()) {
      if (!part->isVisible()) continue;
      // The "or" before a later cap is made by its own loader.
      if (part->property("sourceComponent").isValid()) {
        if (auto* word = part->property("item").value<QQuickItem*>()) {
          out.texts << word->property("text").toString();
          out.or_words.push_back(word);
        }
      } else {
        out.texts << part->childItems().first()->property("text").toString();
        out.caps.push_back(part);
      }
    }
  }
  return out;
}

// The help page lists the shortcuts in caps right-aligned in a 150 px
// column, "or" between alternatives in the window's language, every action
// starting at the same place.
TEST(HelpPage, ShortcutListShowsKeysAsCapsWithOrBetweenAlternatives) {
  struct Case {
    int language;
    QStringList next_message;
    QStringList reply;
  };
  const std::vector<Case> cases{
      {0, {"J", "ou", "\u2193"}, {"R"}},
      {1, {"J", "or", "\u2193"}, {"R"}},
      {2, {"J", "oder", "\u2193"}, {"R"}},
      {3, {"J", "ou", "\u2193"}, {"R"}},
  };
  for (const Case& c : cases) {
    GeneralFixture f;
    f.show_look(Look{"", c.language, false});
    f.open_at(10, 0);
    f.click(f.item("shortcuts_toggle"));
    QQuickItem* next = f.item("help_shortcut_0");
    QQuickItem* reply = f.item("help_shortcut_2");
    ASSERT_NE(next, nullptr) << c.language;
    ASSERT_NE(reply, nullptr) << c.language;
    EXPECT_EQ(key_column(next).texts, c.next_message) << c.language;
    EXPECT_EQ(key_column(reply).texts, c.reply) << c.language;
    for (int i = 0; i < 16; ++i) {
      const std::string row = "help_shortcut_" + std::to_string(i);
      QQuickItem* line = f.item(row.c_str());
      ASSERT_NE(line, nullptr) << row;
      const KeyColumn keys = key_column(line);
      ASSERT_FALSE(keys.caps.empty()) << row;
      // The last cap ends at the column's right edge.
      QQuickItem* last = keys.caps.back();
      EXPECT_NEAR(last->mapToItem(line, QPointF(last->width(), 0)).x(), 150, 0.5) << row;
      for (QQuickItem* cap : keys.caps) {
        const qreal text_width = cap->childItems().first()->property("implicitWidth").toReal();
        EXPECT_DOUBLE_EQ(cap->width(), std::max<qreal>(text_width + 14, 28)) << row;
        EXPECT_DOUBLE_EQ(cap->height(), 24) << row;
        // The key text keeps the page's regular weight (the main window's
        // dialog sets it in bold).
        EXPECT_EQ(cap->childItems().first()->property("font").value<QFont>().weight(), QFont::Normal) << row;
      }
      QQuickItem* action = nullptr;
      for (QQuickItem* part : line->childItems())
        if (part->objectName() != QStringLiteral("shortcut_keys")) action = part;
      ASSERT_NE(action, nullptr) << row;
      EXPECT_DOUBLE_EQ(action->x(), 166) << row;
    }
    // A wide key text makes the cap exactly 14 px wider than the text.
    const KeyColumn all = key_column(f.item("help_shortcut_15"));
    ASSERT_EQ(all.texts, QStringList{"Ctrl+A"});
    EXPECT_GT(all.caps.front()->width(), 28);
  }
}

// An action that wraps makes its line taller: the caps stay at the top of
// the line and the "or" between them is centred over its whole height.
TEST(HelpPage, AWrappedActionKeepsTheCapsAtTheTop) {
  GeneralFixture f;
  f.show_look(Look{"", 1, false});
  f.open_at(10, 0);
  f.click(f.item("shortcuts_toggle"));
  QQuickItem* line = f.item("help_shortcut_0");
  ASSERT_NE(line, nullptr);
  line->setWidth(220);
  f.settle();
  ASSERT_GT(line->height(), 24 + 10) << "the action wraps onto more lines";
  const KeyColumn keys = key_column(line);
  ASSERT_EQ(keys.caps.size(), 2u);
  ASSERT_EQ(keys.or_words.size(), 1u);
  for (QQuickItem* cap : keys.caps) EXPECT_DOUBLE_EQ(cap->mapToItem(line, QPointF(0, 0)).y(), 0);
  QQuickItem* word = keys.or_words.front();
  EXPECT_NEAR(word->mapToItem(line, QPointF(0, word->height() / 2)).y(), line->height() / 2, 0.5);
}

// The status icons keep their colours in both themes, and sit centred in
// the service row's content height while the check button keeps to its top.
TEST(HelpPage, StatusIconsKeepTheirColoursAndCentreInTheRow) {
  for (const bool dark : {false, true}) {
    GeneralFixture f;
    f.show_look(Look{"", 1, dark});
    f.open_at(10, 0);
    ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
    for (const auto& [status, shown, colour] : std::vector<std::tuple<int, const char*, const char*>>{
             {1, "service_reachable_icon", "#059669"}, {2, "service_unreachable_icon", "#e11d48"}}) {
      f.state().set_api_check_state(status);
      f.settle();
      QQuickItem* icon = f.item(shown);
      ASSERT_NE(icon, nullptr) << shown;
      QQuickItem* image = in(icon, "service_status_image");
      ASSERT_NE(image, nullptr) << shown;
      EXPECT_EQ(image->property("tint").value<QColor>().name(), QString::fromLatin1(colour)) << shown << " dark " << dark;
      // Under the row's 1 px divider, 8 px of padding above the content:
      // the icon's box fills the content height, its image centred in it.
      QQuickItem* row = f.item("service_row");
      const qreal content = row->height() - 1 - 16;
      EXPECT_DOUBLE_EQ(icon->mapToItem(row, QPointF(0, 0)).y(), 1 + 8) << shown;
      EXPECT_DOUBLE_EQ(icon->height(), content) << shown;
      EXPECT_DOUBLE_EQ(image->mapToItem(row, QPointF(0, 0)).y(), 1 + 8 + std::max<qreal>(0, (content - 16) / 2)) << shown;
      EXPECT_DOUBLE_EQ(f.item("service_check")->mapToItem(row, QPointF(0, 0)).y(), 1 + 8) << shown;
    }
  }
}

// Each icon exists only in its own state: none while the check runs or for
// a state the page does not know, and never both.
TEST(HelpPage, StatusIconsExistOnlyInTheirState) {
  GeneralFixture f;
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  for (const auto& [status, reachable, unreachable] :
       std::vector<std::tuple<int, bool, bool>>{{0, false, false}, {1, true, false}, {2, false, true},
                                                {3, false, false}, {-1, false, false}}) {
    f.state().set_api_check_state(status);
    f.settle();
    EXPECT_EQ(f.item("service_reachable_icon") != nullptr, reachable) << status;
    EXPECT_EQ(f.item("service_unreachable_icon") != nullptr, unreachable) << status;
  }
}

// The help page's tour line is the shared tour row: its button, pressed
// or activated by an assistive technology, asks for the tour once each.
TEST(HelpPage, TheTourLineAsksForTheTour) {
  GeneralFixture f;
  int replays = 0;
  f.settings().globals().settings_events().on_replay_tour([&replays] { ++replays; });
  f.open_at(10, 0);
  QQuickItem* button = f.item("tour_row_button");
  ASSERT_NE(button, nullptr);
  EXPECT_NE(f.item("tour_row_label"), nullptr);
  press(button);
  f.settle();
  EXPECT_EQ(replays, 1);
  f.click(button);
  EXPECT_EQ(replays, 2);
}

TEST(HelpPage, AccessibilityTree) {
  GeneralFixture f;
  f.open_at(10, 0);
  f.expect_accessible({"StaticText \"About\"", "Button \"v0.3.3\"", "StaticText \"Kelvaran service\"",
                           "Button \"Replay\"", "StaticText \"Keyboard shortcuts\"", "Button \"Show\"",
                           "StaticText \"Advanced\""});
}

// Each key is read on its own, in the order it is shown, with the "or"
// between alternatives, before the action.
TEST(HelpPage, ShortcutKeysAreReadOneByOneBeforeTheirAction) {
  GeneralFixture f;
  f.show_look(Look{"", 1, false});
  f.open_at(10, 0);
  f.click(f.item("shortcuts_toggle"));
  const QString dump = ui::accessibility_dump(f.window());
  qsizetype at = 0;
  for (const char* line : {"StaticText \"J\"", "StaticText \"or\"", "StaticText \"\u2193\"",
                           "StaticText \"Next message\"", "StaticText \"Ctrl+A\""}) {
    const qsizetype found = dump.indexOf(QString::fromUtf8(line), at);
    EXPECT_GE(found, at) << line << "\n" << dump.toStdString();
    if (found >= 0) at = found;
  }
  EXPECT_FALSE(dump.contains(QString::fromUtf8("J or \u2193"))) << dump.toStdString();
}

// The cards of the general pages lay their lines over the card's whole
// width from 1 px below its top; what the lines paint is cut at the inner
// edge of the 1 px border, so a hovered line never covers the border.
TEST(GeneralPages, CardLinesSpanTheirCard) {
  struct Page {
    int page;
    std::vector<const char*> cards;
  } const pages[] = {
      {7, {"appearance_card"}},
      {8, {"images_card", "links_card", "blocked_card", "crash_card"}},
      {9, {"storage_card", "updates_card"}},
      {10, {"about_card", "shortcuts_card", "advanced_card", "developer_card"}},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.page);
    GeneralFixture f;
    f.state().set_advanced_open(true);
    f.open_at(p.page, 0);
    f.state().set_developer_mode(true);
    f.settle();
    for (const char* name : p.cards) {
      SCOPED_TRACE(name);
      QQuickItem* card = f.item(name);
      expect_lines_span_card(card);
      ASSERT_NE(card, nullptr);
      EXPECT_EQ(card->height(), in(card, "card_lines")->height() + 2);
    }
  }
}

class HelpLook : public ::testing::TestWithParam<Look> {};

TEST_P(HelpLook, MatchesTheReference) {
  const Look& c = GetParam();
  GeneralFixture f;
  f.show_look(c);
  ASSERT_TRUE(core::storage::kv_setting_set(f.db(), app::settings::general::kDeveloperModeSetting, "1"));
  f.state().set_advanced_open(true);
  f.open_at(10, 0);
  ASSERT_TRUE(f.wait_for([&] { return f.state().get_api_check_state() == 2; }, 15000));
  f.state().set_api_check_state(1);
  f.state().set_service_version(QStringLiteral("1.4.2"));
  f.state().set_developer_mode(true);
  f.state().set_api_error_code(QString());
  // The maker service section with all three rows, scrolled into view.
  if (c.variant == 1) {
    f.state().set_api_error_code(QStringLiteral("rate_limited"));
    f.state().set_usage_available(true);
    app::ui::UsageCounter images = counter(850, 1000);
    images.reset_text = QStringLiteral("12 Jan, 09:30");
    f.state().set_image_usage(images);
    f.state().set_link_resolve_usage(counter(12, 0, true));
    f.state().set_has_api_key(true);
    f.settle();
    f.scroll_to(f.item("service_section"));
  }
  f.expect_reference(QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(Themes, HelpLook,
                         ::testing::Values(Look{"settings_help_fr_light", 0, false}, Look{"settings_help_en_dark", 1, true},
                                           Look{"settings_help_de_light", 2, false},
                                           Look{"settings_help_service_en_light", 1, false, 1},
                                           Look{"settings_help_service_de_dark", 2, true, 1},
                                           Look{"settings_help_service_fr_dark", 0, true, 1}),
                         look_name);

}  // namespace
}  // namespace kelv::test::settings
