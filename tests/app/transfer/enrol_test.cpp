// Enabling secure transfers for an address on this device: the step the
// check arrives at, and the panel of the setup's last page on the real
// core against the local stand-in of the maker's directory.

#include "app/transfer/enrol_panel.h"
#include "app/transfer/enrol_step.h"
#include "core/api/api_config.h"
#include "core/crypto/identity_keys.h"
#include "core/keyring/keyring.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/identities.h"
#include "shim/app_handle.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QImage>
#include <QQuickWindow>
#include <QAccessible>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <nlohmann/json.hpp>

#include "../settings/process_store.h"
#include "../shell/shell_fixture.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "support/directory_stand_in.h"
#include "support/temp_dir.h"
#include "support/ui/accessibility_dump.h"
#include "support/ui/screenshot_compare.h"

namespace kelv::test::transfer {

namespace {

using Json = nlohmann::json;
using namespace app::transfer;

TEST(EnrolStep, FollowsTheDeviceTheAccountAndItsKey) {
  struct Case {
    const char* what;
    EnrolFacts facts;
    int step;
  };
  const std::vector<AccountAddress> verified = {{"alice@example.com", true}};
  const std::vector<AccountAddress> unverified = {{"alice@example.com", false}};
  const Case cases[] = {
      {"identity here, other case", {"Alice@Example.COM", {"alice@example.com"}, false, {}, false, false}, kEnrolAlready},
      {"signed out", {"alice@example.com", {"bob@example.com"}, false, verified, true, false}, kEnrolSignedOut},
      {"not an address of the account", {"alice@example.com", {}, true, {{"bob@example.com", true}}, true, true}, kEnrolReady},
      {"listed, not verified", {"alice@example.com", {}, true, unverified, true, false}, kEnrolReady},
      {"verified, key elsewhere", {"ALICE@example.com", {}, true, verified, true, false}, kEnrolElsewhere},
      {"verified, key here", {"alice@example.com", {}, true, verified, true, true}, kEnrolReady},
      {"verified, no key yet", {"alice@example.com", {}, true, verified, false, false}, kEnrolReady},
  };
  for (const auto& c : cases) EXPECT_EQ(transfer_enrolment_step(c.facts), c.step) << c.what;
}

using settings::process_db;
using settings::process_dir;
using settings::process_handle;

constexpr const char* kEmail = "alice@example.com";

class EnrolPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_lang_ = core::lang::ui_lang();
    core::lang::set_ui_lang(1);
    core::keyring::set_keyring_backend(secrets_);
    db_ = process_db();
    ASSERT_TRUE(core::api::set_api_base_url(*db_, stand_in_.api_url()));
    ASSERT_TRUE(core::keyring::api_key_store("test-api-key"));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_base_url", stand_in_.directory_url() + "/"));
    clear_identities();
    account_id_ = stand_in_.add_account(kEmail, "correct horse");
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", stand_in_.open_session(account_id_)));
    ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_account_id", account_id_));
    window_ = shell::new_main_window();
    EnrolCore core;
    core.handle = process_handle();
    core.open_account_form = [this](app::ui::FormMode mode, const QString& address) {
      forms_.push_back({static_cast<int>(mode), address});
    };
    core.open_settings_page = [this](int page) { pages_.push_back(page); };
    core.register_autoverify = [](const std::string&, const std::string&, const std::optional<std::string>&,
                                  std::int64_t, const std::string&) { return false; };
    core.refresh_account_status = [this] { ++status_refreshes_; };
    panel_ = EnrolPanel::install(window_, std::move(core));
  }
  void TearDown() override {
    shell::wait_until([] { return false; }, 50);
    panel_.reset();
    window_.reset();
    clear_identities();
    core::keyring::set_keyring_backend(nullptr);
    core::lang::set_ui_lang(saved_lang_);
  }
  void clear_identities() {
    auto all = core::storage::transfer_identities_load(*db_);
    ASSERT_TRUE(all);
    for (const auto& s : *all) ASSERT_TRUE(core::storage::transfer_identity_delete(*db_, s.fingerprint));
  }
  void account_addresses(Json addresses) {
    stand_in_.set_directory_view(account_id_, Json{{"addresses", std::move(addresses)}});
  }
  static Json address(const char* email, bool verified) {
    return Json{{"email", email}, {"verified", verified}, {"devices", Json::array()}};
  }
  app::ui::PassEnrolment& e() { return window_->globals().pass_enrolment(); }
  int settled_step() {
    EXPECT_TRUE(shell::wait_until([&] { return e().get_enrol_step() != kEnrolChecking && e().get_enrol_step() != kEnrolEnabling; }, 20000));
    return e().get_enrol_step();
  }

  DirectoryStandIn stand_in_;
  std::string account_id_;
  std::shared_ptr<core::keyring::MemorySecretBackend> secrets_ = std::make_shared<core::keyring::MemorySecretBackend>();
  std::shared_ptr<core::storage::CacheDb> db_;
  std::shared_ptr<app::shell::MainWindow> window_;
  std::shared_ptr<EnrolPanel> panel_;
  std::vector<std::pair<int, QString>> forms_;
  std::vector<int> pages_;
  int status_refreshes_ = 0;
  std::uint8_t saved_lang_ = 0;
};

TEST_F(EnrolPanelTest, EveryCallbackOfThePanelHasItsHandler) {
  EXPECT_TRUE(e().callbacks_without_handler().isEmpty()) << e().callbacks_without_handler().join(u',').toStdString();
}

TEST_F(EnrolPanelTest, AVerifiedAddressIsEnabledByPublishingTheAccountKey) {
  account_addresses(Json::array({address(kEmail, true)}));
  panel_->offer_enrolment(QStringLiteral("  Alice@Example.com "));
  EXPECT_EQ(e().get_enrol_address(), QStringLiteral("Alice@Example.com"));
  EXPECT_EQ(e().get_enrol_step(), kEnrolChecking);
  // Pressing enable while the check runs does nothing.
  e().invoke_enrol_enable();
  EXPECT_EQ(e().get_enrol_step(), kEnrolChecking);
  ASSERT_EQ(settled_step(), kEnrolReady);

  e().invoke_enrol_enable();
  EXPECT_EQ(e().get_enrol_step(), kEnrolEnabling);
  e().invoke_enrol_enable();  // a second press while it runs
  ASSERT_EQ(settled_step(), kEnrolEnabled) << e().get_enrol_message().toStdString();
  EXPECT_TRUE(e().get_enrol_message().isEmpty());
  EXPECT_EQ(stand_in_.published().size(), 1u);
  EXPECT_TRUE(shell::wait_until([&] { return status_refreshes_ == 1; }));

  // Checked again, the address is already enabled here.
  panel_->offer_enrolment(QStringLiteral("ALICE@example.com"));
  EXPECT_EQ(settled_step(), kEnrolAlready);
}

TEST_F(EnrolPanelTest, AnAddressTheAccountLacksIsAddedAndWaitsForItsCode) {
  account_addresses(Json::array({address(kEmail, true)}));
  panel_->offer_enrolment(QStringLiteral("alice@work.example"));
  ASSERT_EQ(settled_step(), kEnrolReady);
  e().invoke_enrol_enable();
  ASSERT_EQ(settled_step(), kEnrolVerify) << e().get_enrol_message().toStdString();
  EXPECT_TRUE(stand_in_.published().empty());
  e().invoke_enrol_verify();
  EXPECT_EQ(pages_, std::vector<int>{1});
}

TEST_F(EnrolPanelTest, WithoutASessionTheAccountChoiceOpensTheFormForTheAddress) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", ""));
  panel_->offer_enrolment(QStringLiteral("alice@example.com"));
  ASSERT_EQ(settled_step(), kEnrolSignedOut);
  e().invoke_enrol_create_account();
  e().invoke_enrol_sign_in();
  EXPECT_EQ(forms_, (std::vector<std::pair<int, QString>>{{2, QStringLiteral("alice@example.com")},
                                                          {1, QStringLiteral("alice@example.com")}}));
  e().invoke_enrol_transfer_from_device();
  EXPECT_EQ(pages_, std::vector<int>{2});
}

// The panel's buttons act only on the interface's thread and only while the
// panel lives: a press from elsewhere, or after the panel went, does nothing.
TEST_F(EnrolPanelTest, ButtonsActOnlyOnTheInterfacesThreadWhileThePanelLives) {
  ASSERT_TRUE(core::storage::kv_setting_set(*db_, "directory_session_token", ""));
  panel_->offer_enrolment(QStringLiteral("alice@example.com"));
  ASSERT_EQ(settled_step(), kEnrolSignedOut);
  std::thread([&] {
    e().invoke_enrol_sign_in();
    e().invoke_enrol_verify();
  }).join();
  EXPECT_TRUE(forms_.empty());
  EXPECT_TRUE(pages_.empty());
  panel_.reset();
  e().invoke_enrol_sign_in();
  e().invoke_enrol_transfer_from_device();
  EXPECT_TRUE(forms_.empty());
  EXPECT_TRUE(pages_.empty());
}

// Only the step goes back to the address form: the address and the
// message of the offer before are left as they were (the card that would
// show the message is hidden at that step), and no check starts.
TEST_F(EnrolPanelTest, ATextWithoutAnAtSignStartsNothing) {
  e().set_enrol_address(QStringLiteral("alice@example.com"));
  e().set_enrol_step(kEnrolReady);
  e().set_enrol_message(QStringLiteral("failed"));
  panel_->offer_enrolment(QStringLiteral("not an address"));
  EXPECT_EQ(e().get_enrol_step(), kEnrolNone);
  EXPECT_EQ(e().get_enrol_message(), QStringLiteral("failed"));
  EXPECT_EQ(e().get_enrol_address(), QStringLiteral("alice@example.com"));
  shell::wait_until([] { return false; }, 200);
  EXPECT_EQ(e().get_enrol_step(), kEnrolNone);
}

// ---- The panel as the setup's last page shows it --------------------------------

struct PanelCase {
  const char* name;
  int language;
  bool dark;
  int step;
  const char* message;
  int host_width;
};

class EnrolPanelView : public EnrolPanelTest {
 protected:
  // The caption a button draws: its one text element.
  static QQuickItem* label_of(QQuickItem* button) {
    for (QQuickItem* c : button->findChildren<QQuickItem*>())
      if (c->inherits("QQuickText")) return c;
    return nullptr;
  }
  // A caption is whole while the button is as wide as it needs; once it is
  // narrower the caption is cut at a box inside the button's paddings and,
  // with room for a few letters, ends with an ellipsis.
  static void expect_label_inside(QQuickItem* button, double padding, const std::string& what) {
    QQuickItem* label = label_of(button);
    ASSERT_TRUE(label) << what;
    const bool short_of_it = button->width() + 1 < button->implicitWidth();
    const bool shortened = label->width() < label->implicitWidth();
    EXPECT_EQ(shortened, short_of_it) << what << ": " << button->width() << " for " << button->implicitWidth();
    if (!shortened) return;
    const QRectF box = label->mapRectToItem(button, QRectF(0, 0, label->width(), label->height()));
    EXPECT_GE(box.left(), std::min(padding, button->width()) - 0.01) << what;
    EXPECT_LE(box.right(), std::max(button->width() - padding, padding) + 0.01) << what;
    EXPECT_TRUE(label->clip()) << what;
    if (label->width() >= 20) {
      EXPECT_TRUE(label->property("truncated").toBool()) << what;
    }
  }
  // The installed panel on a plain page of the window's surface, as wide
  // as the setup's card gives it.
  QQuickItem* show_panel(int host_width) {
    QQmlComponent page(&window_->engine());
    page.setData(QStringLiteral("import QtQuick\nimport Kelvaran.Globals as K\n"
                                "Rectangle {\n"
                                "  property Component panel\n"
                                "  property int host: 492\n"
                                "  anchors.fill: parent\n"
                                "  z: 1000\n"
                                "  color: K.Palette.colors.surface\n"
                                "  Loader { id: slot; objectName: \"panel_slot\"; y: 48; x: (parent.width - width) / 2;\n"
                                "           sourceComponent: parent.panel; onLoaded: item.host_width = Qt.binding(() => host) }\n"
                                "}\n")
                     .toUtf8(),
                 QUrl(QStringLiteral("qrc:/test/EnrolPage.qml")));
    EXPECT_TRUE(page.isReady()) << page.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(page.beginCreate(window_->engine().rootContext()));
    item->setProperty("panel", window_->window()->property("transfer_enable_view"));
    item->setProperty("host", host_width);
    item->setParentItem(window_->window()->contentItem());
    item->setParent(window_->window()->contentItem());
    page.completeCreate();
    return item;
  }
};

class EnrolPanelScreens : public EnrolPanelView, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(EnrolPanelScreens, MatchTheReference) {
  const PanelCase& c = GetParam();
  window_->set_language(c.language);
  window_->set_dark_theme(c.dark);
  window_->window()->resize(720, 420);
  (void)window_->show();
  e().set_enrol_address(QStringLiteral("camille.martin@example.org"));
  e().set_enrol_step(c.step);
  e().set_enrol_message(QString::fromUtf8(c.message));
  QQuickItem* page = show_panel(c.host_width);
  shell::wait_until([] { return false; }, 400);
  QImage shot = window_->window()->grabWindow().convertToFormat(QImage::Format_RGB32);
  const auto result = ui::match_screen_reference(shot, QStringLiteral("ui/transfer"), QString::fromLatin1(c.name));
  EXPECT_TRUE(result.same) << result.detail.toStdString();
  delete page;
}

INSTANTIATE_TEST_SUITE_P(
    Themes, EnrolPanelScreens,
    ::testing::Values(PanelCase{"enrol_ready_en_light", 1, false, 4, "", 492},
                      PanelCase{"enrol_failed_fr_dark", 0, true, 4, "le service Kelvaran est injoignable", 492},
                      PanelCase{"enrol_account_choice_de_light", 2, false, 3, "", 492},
                      PanelCase{"enrol_account_choice_narrow_en_dark", 1, true, 3, "", 461},
                      PanelCase{"enrol_enabled_de_dark", 2, true, 8, "", 492}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// Every step has its one row, and only that row exists; the message stands
// below it under any step but 0, where only the badge shows.
TEST_F(EnrolPanelView, EachStepShowsItsRow) {
  window_->set_language(1);
  (void)window_->show();
  QQuickItem* page = show_panel(492);
  const char* rows[] = {"enrol_progress", "enrol_already", "enrol_enabled", "enrol_account_choice",
                        "enrol_enable",   "enrol_verify",  "enrol_from_device"};
  struct Case {
    int step;
    const char* row;
  };
  const Case cases[] = {{1, "enrol_progress"}, {2, "enrol_already"}, {3, "enrol_account_choice"}, {4, "enrol_enable"},
                        {5, "enrol_verify"},   {6, "enrol_from_device"}, {7, "enrol_progress"}, {8, "enrol_enabled"},
                        {9, ""}};
  e().set_enrol_address(QStringLiteral("alice@example.com"));
  for (const auto& c : cases) {
    e().set_enrol_step(c.step);
    shell::wait_until([] { return false; }, 30);
    // The rows of the step before are gone once their deletion ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const char* row : rows) {
      QQuickItem* it = shell::find_item(window_->window(), row);
      const bool own = std::string_view(row) == c.row;
      EXPECT_EQ(it != nullptr, own) << "step " << c.step << ": " << row;
      if (it) {
        EXPECT_TRUE(it->isVisible()) << "step " << c.step << ": " << row;
      }
    }
  }
  e().set_enrol_step(4);
  shell::wait_until([] { return false; }, 30);
  EXPECT_EQ(shell::find_item(window_->window(), "enrol_enable")->property("text").toString(),
            QStringLiteral("Enable KelvPass for alice@example.com"));
  // The message shows under any step but 0; with no step the card is 0
  // high and hidden with whatever message it holds, and only the badge
  // stays, whether the message is there or not.
  e().set_enrol_message(QStringLiteral("failed"));
  shell::wait_until([] { return false; }, 30);
  QQuickItem* card = shell::find_item(window_->window(), "transfer_enable_card");
  QQuickItem* message = shell::find_item(window_->window(), "enrol_message");
  ASSERT_TRUE(card && message);
  EXPECT_TRUE(message->isVisible());
  QQuickItem* panel = shell::find_item(window_->window(), "transfer_enable_panel");
  for (const char* left : {"failed", ""}) {
    e().set_enrol_step(0);
    e().set_enrol_message(QString::fromUtf8(left));
    shell::wait_until([] { return false; }, 30);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card->isVisible()) << "message \"" << left << "\"";
    EXPECT_EQ(card->height(), 0) << "message \"" << left << "\"";
    EXPECT_DOUBLE_EQ(panel->implicitHeight(), 56) << "message \"" << left << "\"";
    message = shell::find_item(window_->window(), "enrol_message");
    EXPECT_TRUE(message == nullptr || !message->isVisible()) << "message \"" << left << "\"";
    for (const char* row : rows) EXPECT_EQ(shell::find_item(window_->window(), row), nullptr) << row;
  }
  // The next offer brings the card back at once.
  e().set_enrol_step(1);
  shell::wait_until([] { return false; }, 30);
  EXPECT_TRUE(card->isVisible());
  EXPECT_GT(card->height(), 0);
  delete page;
}

// A single button takes its label's width, but never more than the card's
// column: in a narrow setup the long labels stop at its edge.
TEST_F(EnrolPanelView, SingleButtonsStopAtTheColumnsWidth) {
  window_->set_language(2);
  (void)window_->show();
  e().set_enrol_address(QStringLiteral("camille.martin@example.org"));
  struct Case {
    int step;
    const char* button;
  };
  const Case cases[] = {{4, "enrol_enable"}, {5, "enrol_verify"}, {6, "enrol_from_device"}};
  for (int host : {492, 200, 120}) {
    QQuickItem* page = show_panel(host);
    for (const auto& c : cases) {
      e().set_enrol_step(c.step);
      shell::wait_until([] { return false; }, 30);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QQuickItem* button = shell::find_item(window_->window(), c.button);
      ASSERT_TRUE(button) << c.button;
      QQuickItem* panel = button->parentItem();
      while (panel && panel->objectName() != QStringLiteral("transfer_enable_panel")) panel = panel->parentItem();
      ASSERT_TRUE(panel) << c.button;
      const double column = panel->property("column_width").toDouble();
      EXPECT_DOUBLE_EQ(column, std::min(host - 32.0, 460.0) - 74) << host;
      EXPECT_DOUBLE_EQ(button->mapToItem(panel, QPointF(0, 0)).x(), 12) << c.button;
      // The layout gives whole pixels.
      EXPECT_NEAR(button->width(), std::max(0.0, std::min(button->implicitWidth(), column)), 1.0)
          << c.button << " in a setup " << host << " wide";
      expect_label_inside(button, 14, std::string(c.button) + " in a setup " + std::to_string(host) + " wide");
    }
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// In a narrow card the account choice stacks its buttons at the column's
// width, however long their labels: the accent button A wide on top, the
// outlined one 42 px lower, as wide but never under 40 px. Side by side
// they stand only where both labels stay whole, which the widest card
// (a setup of 492 px) leaves to none of the three languages.
TEST_F(EnrolPanelView, TheStackedAccountChoiceKeepsToTheColumn) {
  (void)window_->show();
  e().set_enrol_address(QStringLiteral("alice@example.com"));
  e().set_enrol_step(kEnrolSignedOut);
  struct Case {
    int language;
    int host;
  };
  // 461 leaves room for both labels; below about 320 the English ones are
  // wider than the column, under 106 the column has no width at all.
  const Case cases[] = {{1, 492}, {0, 492}, {2, 492}, {1, 461}, {1, 300}, {2, 461}, {2, 250}, {0, 200},
                        {1, 120}, {1, 100}, {1, 60}};
  for (const auto& c : cases) {
    const std::string what = "language " + std::to_string(c.language) + ", setup " + std::to_string(c.host) + " wide";
    window_->set_language(c.language);
    QQuickItem* page = show_panel(c.host);
    shell::wait_until([] { return false; }, 30);
    QQuickItem* panel = shell::find_item(window_->window(), "transfer_enable_panel");
    QQuickItem* choice = shell::find_item(window_->window(), "enrol_account_choice");
    QQuickItem* create = shell::find_item(window_->window(), "enrol_create_account");
    QQuickItem* sign_in = shell::find_item(window_->window(), "enrol_sign_in");
    ASSERT_TRUE(panel && choice && create && sign_in) << what;
    const double column = std::min(c.host - 32.0, 460.0) - 74;
    EXPECT_DOUBLE_EQ(panel->property("column_width").toDouble(), column) << what;
    EXPECT_DOUBLE_EQ(choice->height(), 74) << what;
    EXPECT_DOUBLE_EQ(create->width(), std::max(column, 0.0)) << what;
    EXPECT_DOUBLE_EQ(sign_in->width(), std::max(column, 40.0)) << what;
    EXPECT_DOUBLE_EQ(create->height(), 34) << what;
    EXPECT_DOUBLE_EQ(sign_in->height(), 32) << what;
    EXPECT_EQ(create->mapToItem(panel, QPointF(0, 0)), sign_in->mapToItem(panel, QPointF(0, -42))) << what;
    EXPECT_DOUBLE_EQ(create->mapToItem(panel, QPointF(0, 0)).x(), 12) << what;
    expect_label_inside(create, 14, "create, " + what);
    expect_label_inside(sign_in, 12, "sign in, " + what);
    if (c.host >= 461) {
      EXPECT_LE(create->implicitWidth(), create->width() + 1) << what << ": the whole label";
      EXPECT_LE(sign_in->implicitWidth(), sign_in->width() + 1) << what << ": the whole label";
    }
    // The card holds the stacked pair: the header, 8 px and its 74 px.
    QQuickItem* card = shell::find_item(window_->window(), "transfer_enable_card");
    ASSERT_TRUE(card) << what;
    EXPECT_DOUBLE_EQ(card->height(), 12 + 20 + 8 + 74 + 12) << what;
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Each button of the card is read by assistive technology as a button of
// its caption, with the caption as a text of its own under it, whether the
// account choice stands side by side or stacked.
TEST_F(EnrolPanelView, EveryButtonShowsItsCaptionAsATextUnderIt) {
  window_->set_language(1);
  (void)window_->show();
  e().set_enrol_address(QStringLiteral("alice@example.com"));
  struct Case {
    int step;
    int host;
    std::vector<const char*> captions;
  };
  const Case cases[] = {
      {3, 492, {"Create a Kelvaran account", "I already have a Kelvaran account"}},
      {3, 461, {"Create a Kelvaran account", "I already have a Kelvaran account"}},
      {4, 492, {"Enable KelvPass for alice@example.com"}},
      {5, 492, {"Verify"}},
      {6, 492, {"Transfer from another device"}},
  };
  for (const auto& c : cases) {
    QQuickItem* page = show_panel(c.host);
    e().set_enrol_step(c.step);
    shell::wait_until([] { return false; }, 50);
    const QString tree = ui::accessibility_dump(*window_->window());
    for (const char* caption : c.captions) {
      const QString quoted = QRegularExpression::escape(QStringLiteral("\"%1\"").arg(QString::fromUtf8(caption)));
      const QRegularExpression nested(QStringLiteral("Button ") + quoted + QStringLiteral("[^\\n]*\\n +StaticText ") +
                                      quoted);
      EXPECT_TRUE(tree.contains(nested)) << "step " << c.step << " in " << c.host << ": " << caption << "\n"
                                         << tree.toStdString();
    }
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(EnrolPanelView, AssistiveTechnologyReadsTheCardAndPressesItsButton) {
  window_->set_language(1);
  (void)window_->show();
  QQuickItem* page = show_panel(492);
  e().set_enrol_address(QStringLiteral("alice@example.com"));
  e().set_enrol_step(kEnrolSignedOut);
  e().set_enrol_message(QStringLiteral("the service did not answer"));
  shell::wait_until([] { return false; }, 50);
  const QString tree = ui::accessibility_dump(*window_->window());
  for (const char* part : {"StaticText \"KelvPass\"", "Button \"Create a Kelvaran account\"",
                           "Button \"I already have a Kelvaran account\"", "StaticText \"the service did not answer\""})
    EXPECT_TRUE(tree.contains(QString::fromUtf8(part))) << part << "\n" << tree.toStdString();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(shell::find_item(window_->window(), "enrol_sign_in"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->actionInterface(), nullptr);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(forms_, (std::vector<std::pair<int, QString>>{{1, QStringLiteral("alice@example.com")}}));
  delete page;
}

}  // namespace

}  // namespace kelv::test::transfer
