// The banner stack's connection lines against a real Dovecot: the account's
// watcher runs as in the program, and what it reports (server gone, sign-in
// refused, certificate not trusted) reaches the banner rows and the address
// rows through the process's event listener.

#include "accounts/accounts_fixture.h"
#include "support/closed_port.h"

#include "core/commands/accounts/account_commands.h"
#include "core/commands/accounts/certificate_pins.h"
#include "core/commands/send/send_email.h"
#include "core/storage/db/accounts.h"
#include "support/script_peer.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/watcher_registry.h"
#include "core/sync/watcher_start.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/desktop/desktop_views.h"
#include "app/list/list_source.h"
#include "app/ui/globals_record.h"
#include "shell/memory_settings.h"

namespace kelv::test::accounts {
namespace {

using core::records::Account;
using core::records::IncomingProtocol;
using core::records::Security;

QQuickItem* find_visual(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (auto* found = find_visual(child, name)) return found;
  }
  return nullptr;
}

class DesktopDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    dovecot_ = DovecotServer::start(why, {}, /*pop3=*/true);
    if (!dovecot_) GTEST_SKIP() << why;
    env_.set("SSL_CERT_FILE", dovecot_->cert_file().string());
  }

  // The window with the banners installed once for the process.
  void install_banners(AccountsWindow& w) {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto settings = std::make_shared<shell::MemorySettings>();
    app::desktop::install_desktop_views(
        w.window(), [settings]() -> std::shared_ptr<core::diagnostics::SettingsAccess> { return settings; });
  }

  // Stored as the setup stores it, with its watcher running.
  Account store(AccountsWindow& w, IncomingProtocol protocol = IncomingProtocol::Imap,
                std::uint16_t smtp_port = 0) {
    Account a;
    a.id = "acc-watch";
    a.email = DovecotServer::user;
    a.imapHost = "127.0.0.1";
    a.imapPort = protocol == IncomingProtocol::Pop3 ? dovecot_->pop3s_port() : dovecot_->imaps_port();
    a.imapSecurity = Security::Ssl;
    a.smtpHost = "127.0.0.1";
    a.smtpPort = smtp_port ? smtp_port : closed_loopback_port();
    a.smtpSecurity = Security::Ssl;
    a.protocol = protocol;
    a.pop3.leaveOnServer = true;
    core::commands::accounts::AccountHooks hooks;
    hooks.watcher = core::sync::account_watcher_hook(w.handle());
    auto added = shim::block_on([&w, a, hooks]() {
      return core::commands::accounts::add_account(w.state(), a, DovecotServer::password, true, hooks);
    });
    EXPECT_TRUE(added && *added) << (added ? added->error().text() : added.error().text());
    w.reload();
    EXPECT_TRUE(w.wait_for([&] {
      return shim::block_on([&w]() { return core::state::has_account_watcher(w.state(), "acc-watch"); }).value_or(false);
    }));
    return a;
  }
  void restart_watcher(AccountsWindow& w, const Account& a) {
    shim::block_on([&w, a]() {
      return core::state::restart_account_watcher(w.state(), a.id, core::sync::account_watcher_hook(w.handle())(a));
    });
  }
  // Waits for `done`, cutting the watcher's pauses short as a network
  // change would.
  bool wait_nudging(AccountsWindow& w, const std::function<bool()>& done, int ms = 60000) {
    return w.wait_for([&] {
      core::state::wake_watchers();
      return done();
    }, ms);
  }
  static QString message_of(AccountsWindow& w, const char* row, const char* text) {
    auto* item = find_visual(w.window().window()->contentItem(), QString::fromLatin1(row));
    auto* message = find_visual(item, QString::fromLatin1(text));
    return message ? message->property("text").toString() : QString();
  }
  static int problems(AccountsWindow& w) { return w.accounts().get_server_problems()->count(); }

  EnvGuard env_;
  std::unique_ptr<DovecotServer> dovecot_;
};

TEST_F(DesktopDovecot, AStoppedServerShowsTheUnreachableLine) {
  AccountsWindow w(/*watchers=*/true);
  install_banners(w);
  store(w);
  w.settle(300);
  EXPECT_EQ(problems(w), 0);
  EXPECT_EQ(w.row(0).status, 0);

  dovecot_.reset();
  ASSERT_TRUE(wait_nudging(w, [&] { return problems(w) == 1; }));
  w.settle();
  EXPECT_EQ(message_of(w, "server_problem_0", "server_problem_message"),
            QStringLiteral("alice@example.test: server unreachable for now, retrying automatically."));
  EXPECT_EQ(w.row(0).status, 2);
  auto* sign_in = find_visual(w.window().window()->contentItem(), QStringLiteral("sign_in_row_0"));
  EXPECT_TRUE(!sign_in || !sign_in->isVisible());
}

TEST_F(DesktopDovecot, ARefusedPasswordShowsTheSignInRowAndNoServerLine) {
  AccountsWindow w(/*watchers=*/true);
  install_banners(w);
  const Account a = store(w);
  dovecot_->set_password("n3w-pass");
  // The server reads its user file again within a few seconds.
  ASSERT_TRUE(w.wait_for([&] {
    auto check = shim::block_on([a]() {
      return core::commands::accounts::test_servers(core::commands::accounts::server_settings_of(a), a.email,
                                                    DovecotServer::password);
    });
    return check && !check->incomingOk;
  }, 30000));
  restart_watcher(w, a);
  ASSERT_TRUE(w.wait_for([&] { return w.row(0).sign_in_refused; }, 30000));
  w.settle(200);
  EXPECT_EQ(message_of(w, "sign_in_row_0", "sign_in_row_message"),
            QString::fromUtf8("Can't connect to alice@example.test — sign in again to enter the password."));
  EXPECT_EQ(problems(w), 0);
  // Its button opens the repair of that address.
  auto* button = find_visual(w.window().window()->contentItem(), QStringLiteral("sign_in_row_button"));
  ASSERT_TRUE(button);
  press(button);
  EXPECT_EQ(w.accounts().get_reauth_account_index(), 0);
}

TEST_F(DesktopDovecot, AnUntrustedCertificateShowsTheRefusalWithItsSignInPill) {
  AccountsWindow w(/*watchers=*/true);
  install_banners(w);
  const Account a = store(w);
  w.settle(300);
  // The server's certificate is no longer trusted: the watcher's next
  // connection is refused by the TLS layer.
  TempDir dir;
  std::ofstream(dir.path() / "none.pem") << "";
  env_.set("SSL_CERT_FILE", (dir.path() / "none.pem").string());
  restart_watcher(w, a);
  ASSERT_TRUE(wait_nudging(w, [&] { return problems(w) == 1; }));
  w.settle();
  EXPECT_EQ(message_of(w, "server_problem_0", "server_problem_message"),
            QStringLiteral("alice@example.test: server certificate not recognised."));
  auto* pill = find_visual(w.window().window()->contentItem(), QStringLiteral("sign_in_pill"));
  ASSERT_TRUE(pill);
  EXPECT_TRUE(pill->isVisible());
  EXPECT_EQ(w.row(0).status, 1);
  // Its button shows the certificate under its own heading, with no
  // password asked: nothing was trusted before.
  press(pill);
  w.settle();
  auto* panel = w.item("reauth_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->property("title").toString(), QStringLiteral("Server certificate not recognised"));
  EXPECT_EQ(w.slot("password_reentry"), nullptr);
  ASSERT_NE(w.slot("tls_certificate_prompt"), nullptr);
  EXPECT_EQ(w.item("tls_certificate_text")->property("text").toString(),
            QStringLiteral("TLS certificate can't be verified\nSHA-256 fingerprint:\n") +
                QString::fromStdString(dovecot_->cert_sha256()));
}

// A server that was trusted by its pin renews its certificate: the watcher's
// refusal reaches the banner, whose button shows the certificate trusted
// before beside the new one, with no password asked. Closing keeps the old
// pin (and the refusal); accepting pins the new one for the incoming server
// and, where it presents the same certificate, the outgoing one, and the
// watcher connects again.
TEST_F(DesktopDovecot, AChangedCertificateIsReviewedBesideTheOneTrustedBeforeAndPinnedOnlyWhenAccepted) {
  namespace cmd = core::commands::accounts;
  AccountsWindow w(/*watchers=*/true);
  install_banners(w);
  // Trusted by nothing but the pins.
  TempDir dir;
  std::ofstream(dir.path() / "none.pem") << "";
  env_.set("SSL_CERT_FILE", (dir.path() / "none.pem").string());
  struct Case {
    const char* name;
    IncomingProtocol protocol;
    bool outgoing_same_server;  // the outgoing server presents the incoming one's certificate
    bool by_refresh;            // the user's refresh meets it first, else the watcher's reconnection
  };
  for (const Case& c : {Case{"IMAP, outgoing on the same server, refreshed", IncomingProtocol::Imap, true, true},
                        Case{"POP3, outgoing elsewhere, watcher", IncomingProtocol::Pop3, false, false}}) {
    SCOPED_TRACE(c.name);
    const std::string before = dovecot_->cert_sha256();
    // The outgoing server: the same key pair as the incoming one, or none.
    std::unique_ptr<ScriptPeer> sink;
    auto start_sink = [&] {
      sink = std::make_unique<ScriptPeer>(std::vector<std::string>{
          "/usr/bin/python3", KELV_SMTP_SINK, dir.path().string(), "--user", DovecotServer::user, "--password",
          DovecotServer::password, "--tls", "implicit", "--cert", dovecot_->cert_file().string(), "--key",
          dovecot_->key_file().string()});
      ASSERT_NE(sink->port(), 0);
    };
    if (c.outgoing_same_server) start_sink();
    ASSERT_TRUE(cmd::certificate_pins_set(w.db(), "acc-watch",
                                          {before, c.outgoing_same_server ? std::optional(before) : std::nullopt}));
    Account a = store(w, c.protocol, sink ? sink->port() : 0);
    ASSERT_TRUE(wait_nudging(w, [&] { return w.row(0).status == 0 && problems(w) == 0; }));

    ASSERT_TRUE(dovecot_->swap_certificate());
    const std::string after = dovecot_->cert_sha256();
    ASSERT_NE(after, before);
    if (c.outgoing_same_server) {
      // Renewed there too, on a new port.
      start_sink();
      a.smtpPort = sink->port();
      ASSERT_TRUE(core::storage::account_update(w.db(), a));
    }
    if (c.by_refresh) {
      // The watcher's session still runs on the old certificate: the
      // refresh's own connection meets the new one.
      const auto page = shim::block_on([id = a.id]() { return app::list::server_folder_page(id, "INBOX", 0); });
      ASSERT_TRUE(page);
      ASSERT_FALSE(*page) << "refreshed on the new certificate";
    } else {
      restart_watcher(w, a);
    }
    ASSERT_TRUE(wait_nudging(w, [&] { return problems(w) == 1; }));
    w.settle();
    EXPECT_EQ(message_of(w, "server_problem_0", "server_problem_message"),
              QStringLiteral("alice@example.test: server certificate not recognised."));
    auto* content = w.window().window()->contentItem();
    auto* pill = find_visual(content, QStringLiteral("sign_in_pill"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(message_of(w, "sign_in_pill", "sign_in_pill_text"), QStringLiteral("Check the certificate"));
    auto review = [&] {
      press(find_visual(content, QStringLiteral("sign_in_pill")));
      w.settle();
      return w.item("reauth_panel");
    };
    auto* panel = review();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("title").toString(), QStringLiteral("The server's certificate changed"));
    EXPECT_EQ(w.slot("password_reentry"), nullptr) << "no password is asked";
    ASSERT_NE(w.slot("tls_certificate_prompt"), nullptr);
    const QString told = w.item("tls_certificate_text")->property("text").toString();
    EXPECT_TRUE(told.contains(QString::fromStdString(before))) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(after))) << told.toStdString();
    EXPECT_LT(told.indexOf(QString::fromStdString(before)), told.indexOf(QString::fromStdString(after)));
    EXPECT_TRUE(panel->property("primary_enabled").toBool());

    // Refused: the old pin stays, and so does the refusal.
    QMetaObject::invokeMethod(panel, "secondary_clicked");
    w.settle();
    EXPECT_EQ(w.accounts().get_reauth_account_index(), -1);
    EXPECT_EQ(cmd::certificate_pins_get(w.db(), a.id)->incoming, before);
    EXPECT_EQ(problems(w), 1);

    // Accepted: pinned, and the watcher runs again.
    panel = review();
    ASSERT_NE(panel, nullptr);
    QMetaObject::invokeMethod(panel, "primary_clicked");
    ASSERT_TRUE(w.wait_for([&] { return w.accounts().get_reauth_account_index() == -1; }, 60000))
        << w.accounts().get_reauth_notice().message.toStdString();
    const auto pins = cmd::certificate_pins_get(w.db(), a.id);
    ASSERT_TRUE(pins);
    EXPECT_EQ(pins->incoming, after);
    EXPECT_EQ(pins->smtp, c.outgoing_same_server ? std::optional(after) : std::nullopt);
    ASSERT_TRUE(wait_nudging(w, [&] { return problems(w) == 0 && w.row(0).status == 0; }));

    ASSERT_TRUE(shim::block_on([&w, id = a.id]() { return cmd::remove_account(w.state(), id); }));
    w.reload();
  }
}

// The outgoing server alone renews its certificate: the refused send tells
// the banner, and the review pins the new one for the outgoing server only.
TEST_F(DesktopDovecot, AChangedOutgoingCertificateIsReviewedAfterTheRefusedSend) {
  namespace cmd = core::commands::accounts;
  AccountsWindow w(/*watchers=*/true);
  install_banners(w);
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "first");
  std::filesystem::create_directories(dir.path() / "second");
  const TestPki first = make_test_pki(dir.path() / "first");
  const TestPki second = make_test_pki(dir.path() / "second");
  ASSERT_FALSE(first.self_signed_sha256.empty());
  ASSERT_FALSE(second.self_signed_sha256.empty());
  std::unique_ptr<ScriptPeer> sink;
  auto start_sink = [&](const TestPki& pki) {
    sink = std::make_unique<ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, dir.path().string(), "--user", DovecotServer::user, "--password",
        DovecotServer::password, "--tls", "implicit", "--cert", pki.self_signed_cert.string(), "--key",
        pki.self_signed_key.string()});
    ASSERT_NE(sink->port(), 0);
  };
  start_sink(first);
  ASSERT_TRUE(cmd::certificate_pins_set(w.db(), "acc-watch", {std::nullopt, first.self_signed_sha256}));
  Account a = store(w, IncomingProtocol::Imap, sink->port());
  auto send = [&] {
    core::records::NewEmail mail;
    mail.to = {"bob@example.test"};
    mail.subject = "Hello";
    mail.bodyText = "Hello.";
    auto sent = shim::block_on([&w, id = a.id, mail]() {
      return core::commands::send::send_email(w.handle(), w.state(), id, mail, std::nullopt, std::nullopt);
    });
    return sent && *sent;
  };
  ASSERT_TRUE(send());

  start_sink(second);
  a.smtpPort = sink->port();
  ASSERT_TRUE(core::storage::account_update(w.db(), a));
  EXPECT_FALSE(send());
  ASSERT_TRUE(w.wait_for([&] { return problems(w) == 1; }));
  w.settle();
  auto* content = w.window().window()->contentItem();
  press(find_visual(content, QStringLiteral("sign_in_pill")));
  w.settle();
  auto* panel = w.item("reauth_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->property("title").toString(), QStringLiteral("The server's certificate changed"));
  const QString told = w.item("tls_certificate_text")->property("text").toString();
  EXPECT_TRUE(told.contains(QString::fromStdString(first.self_signed_sha256))) << told.toStdString();
  EXPECT_TRUE(told.contains(QString::fromStdString(second.self_signed_sha256))) << told.toStdString();
  QMetaObject::invokeMethod(panel, "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return w.accounts().get_reauth_account_index() == -1; }, 60000))
      << w.accounts().get_reauth_notice().message.toStdString();
  const auto pins = cmd::certificate_pins_get(w.db(), a.id);
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->smtp, second.self_signed_sha256);
  EXPECT_FALSE(pins->incoming) << "the incoming server verifies";
  EXPECT_TRUE(send());
}

}  // namespace
}  // namespace kelv::test::accounts
