// The banner stack's connection lines against a real Dovecot: the account's
// watcher runs as in the program, and what it reports (server gone, sign-in
// refused, certificate not trusted) reaches the banner rows and the address
// rows through the process's event listener.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "accounts/accounts_fixture.h"

#include "core/commands/accounts/account_commands.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/state/watcher_registry.h"
#include "core/sync/watcher_start.h"
#include "shim/runtime.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/desktop/desktop_views.h"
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
    dovecot_ = DovecotServer::start(why);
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
  Account store(AccountsWindow& w) {
    Account a;
    a.id = "acc-watch";
    a.email = DovecotServer::user;
    a.imapHost = "127.0.0.1";
    a.imapPort = dovecot_->imaps_port();
    a.imapSecurity = Security::Ssl;
    a.smtpHost = "127.0.0.1";
    a.smtpPort = free_loopback_port();
    a.smtpSecurity = Security::Ssl;
    a.protocol = IncomingProtocol::Imap;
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
}

}  // namespace
}  // namespace kelv::test::accounts
