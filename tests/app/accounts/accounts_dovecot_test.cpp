// The accounts page and the sign-in repair against real peers: a private
// Dovecot (IMAP and POP3 over TLS), the SMTP sink and the in-memory
// credential store. Every change goes through the page's controls and the
// application's handlers, and is checked in the store, the credential
// store and the running watchers.

#include "accounts_fixture.h"
#include "app/accounts/accounts_core.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/texts/account_texts.h"
#include "support/closed_port.h"

#include "core/commands/accounts/account_commands.h"
#include "core/commands/accounts/certificate_pins.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/sync/account_status.h"
#include "core/sync/watcher_start.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/script_peer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/ui/globals_record.h"

namespace kelv::test::accounts {
namespace {

namespace fs = std::filesystem;
using core::records::Account;
using core::records::IncomingProtocol;
using core::records::Security;
constexpr const char* kUser = DovecotServer::user;
constexpr const char* kPassword = DovecotServer::password;

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

class AccountsDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    dovecot_ = DovecotServer::start(why, {}, true);
    if (!dovecot_) GTEST_SKIP() << why;
    pki_ = make_test_pki(dir_.path());
    ASSERT_FALSE(pki_.ca_cert.empty());
    fs::create_directories(dir_.path() / "sink");
    // The outgoing server's password is read from a file, so that a test
    // changes it on both servers.
    smtp_password_ = dir_.path() / "smtp-password";
    std::ofstream(smtp_password_) << kPassword;
    sink_ = std::make_unique<ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, (dir_.path() / "sink").string(), "--user", kUser, "--password-file",
        smtp_password_.string(), "--tls", "implicit", "--cert", pki_.server_cert.string(), "--key",
        pki_.server_key.string()});
    ASSERT_NE(sink_->port(), 0);
    both_ = dir_.path() / "both.pem";
    ca_only_ = dir_.path() / "ca.pem";
    std::ofstream(both_) << read(pki_.ca_cert) << read(dovecot_->cert_file());
    std::ofstream(ca_only_) << read(pki_.ca_cert);
    trust_dovecot(true);
  }
  void trust_dovecot(bool trusted) { env_.set("SSL_CERT_FILE", (trusted ? both_ : ca_only_).string()); }

  Account account(IncomingProtocol protocol) {
    Account a;
    a.id = protocol == IncomingProtocol::Pop3 ? "acc-pop" : "acc-imap";
    a.email = kUser;
    a.imapHost = "127.0.0.1";
    a.imapPort = protocol == IncomingProtocol::Pop3 ? dovecot_->pop3s_port() : dovecot_->imaps_port();
    a.imapSecurity = Security::Ssl;
    a.smtpHost = "localhost";
    a.smtpPort = sink_->port();
    a.smtpSecurity = Security::Ssl;
    a.protocol = protocol;
    a.pop3.leaveOnServer = true;
    a.color = "#2563eb";
    return a;
  }
  // Stored as the setup stores it: the row, the password, the watcher.
  void store(AccountsWindow& w, Account a, const std::string& password = kPassword) {
    core::commands::accounts::AccountHooks hooks;
    if (w.watchers()) hooks.watcher = core::sync::account_watcher_hook(w.handle());
    auto added = shim::block_on([&w, a, password, hooks]() {
      return core::commands::accounts::add_account(w.state(), a, password, true, hooks);
    });
    ASSERT_TRUE(added && *added) << (added ? added->error().text() : added.error().text());
    w.reload();
  }
  Account stored(AccountsWindow& w, const std::string& id) {
    auto a = core::storage::account_get(w.db(), id);
    EXPECT_TRUE(a) << a.error().text();
    return a ? *a : Account{};
  }
  // Successful sign-ins the server has seen so far.
  int count_logins() {
    const std::string log = read(dovecot_->config_file().parent_path() / "dovecot.log");
    int n = 0;
    for (std::size_t at = log.find("Info: Login:"); at != std::string::npos; at = log.find("Info: Login:", at + 1)) ++n;
    return n;
  }
  std::string kept_password(const std::string& id) {
    auto p = core::keyring::secret_get(id);
    return p ? *p : "(none: " + p.error().text() + ")";
  }

  TempDir dir_;
  EnvGuard env_;
  std::unique_ptr<DovecotServer> dovecot_;
  TestPki pki_;
  std::unique_ptr<ScriptPeer> sink_;
  fs::path smtp_password_;
  fs::path both_, ca_only_;
};

void open_address(AccountsWindow& w, int index) {
  w.accounts().set_editor_open(true);
  w.settle();
  const std::string name = "address_row_" + std::to_string(index);
  ASSERT_NE(w.item(name.c_str()), nullptr);
  press(w.item(name.c_str()));
  w.settle();
  ASSERT_NE(w.slot("accounts_address_level"), nullptr);
}

void type(QQuickItem* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  field->setProperty("text", text);
  QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text));
}

TEST_F(AccountsDovecot, TheAddressEditorStoresWhatPassesAndNothingElse) {
  AccountsWindow w;
  store(w, account(IncomingProtocol::Imap));
  open_address(w, 0);

  // The display name: blanks folded, stored, and said so.
  type(w.item("display_name_field"), QStringLiteral("  Alice   Martin "));
  w.settle();
  ASSERT_TRUE(w.item("display_name_save")->isEnabled());
  press(w.item("display_name_save"));
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_account_test_running() && w.row(0).display_name != ""; }));
  EXPECT_EQ(stored(w, "acc-imap").displayName, "Alice Martin");
  EXPECT_EQ(w.accounts().get_account_test_result().kind, 1);
  EXPECT_EQ(w.accounts().get_edited_display_name(), QStringLiteral("Alice Martin"));
  // A control character is refused and nothing changes.
  type(w.item("display_name_field"), QStringLiteral("Alice\x01"));
  press(w.item("display_name_save"));
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_account_test_running(); }));
  EXPECT_EQ(w.accounts().get_account_test_result().kind, 2);
  EXPECT_EQ(stored(w, "acc-imap").displayName, "Alice Martin");

  // A colour swatch, through accessibility.
  press(w.item("colour_swatch_4"));
  ASSERT_TRUE(w.wait_for([&] { return stored(w, "acc-imap").color == std::optional<std::string>("#7c3aed"); }));
  ASSERT_TRUE(w.wait_for([&] { return w.item("colour_swatch_4")->property("selected").toBool(); }));
  EXPECT_FALSE(w.item("colour_swatch_0")->property("selected").toBool());

  // The servers form: a port nobody answers on is refused, nothing stored.
  QMetaObject::invokeMethod(w.item("servers_row"), "action_clicked");
  w.settle();
  ASSERT_NE(w.slot("accounts_servers_level"), nullptr);
  auto* page = w.item("accounts_view");
  EXPECT_FALSE(page->property("primary_enabled").toBool());
  // Only the letter case of the incoming host: not a change.
  w.accounts().set_editor_incoming_host(QStringLiteral("127.0.0.1").toUpper());
  w.settle();
  EXPECT_FALSE(page->property("primary_enabled").toBool());
  type(w.item("incoming_port_field"), QString::number(closed_loopback_port()));
  w.settle();
  ASSERT_TRUE(page->property("primary_enabled").toBool());
  QMetaObject::invokeMethod(page, "primary_clicked");
  EXPECT_TRUE(w.accounts().get_server_test_running());
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_server_test_running(); }, 60000));
  EXPECT_EQ(w.accounts().get_server_test_result().kind, 7);
  EXPECT_EQ(stored(w, "acc-imap").imapPort, dovecot_->imaps_port());
  EXPECT_TRUE(w.accounts().get_servers_open());

  // The same servers over STARTTLS on the plain port: tested, stored, and
  // back on the address.
  type(w.item("incoming_port_field"), QString::number(dovecot_->imap_port()));
  w.accounts().set_editor_incoming_security(1);
  w.settle();
  QMetaObject::invokeMethod(page, "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_server_test_running(); }, 60000));
  EXPECT_EQ(w.accounts().get_server_test_result().kind, 6) << w.accounts().get_server_test_result().message.toStdString();
  EXPECT_FALSE(w.accounts().get_servers_open());
  EXPECT_EQ(stored(w, "acc-imap").imapPort, dovecot_->imap_port());
  EXPECT_EQ(stored(w, "acc-imap").imapSecurity, Security::Starttls);
  ASSERT_TRUE(w.wait_for([&] { return w.row(0).incoming_port == QString::number(dovecot_->imap_port()); }));

  // No encryption: the password does not leave before a second request.
  QMetaObject::invokeMethod(w.item("servers_row"), "action_clicked");
  w.settle();
  w.accounts().set_editor_incoming_security(2);
  w.settle();
  QMetaObject::invokeMethod(page, "primary_clicked");
  EXPECT_FALSE(w.accounts().get_server_test_running());
  EXPECT_EQ(w.accounts().get_server_test_result().kind, 5);
  QMetaObject::invokeMethod(page, "secondary_clicked");
  w.settle();

  // Removal asks first; then the row, the password and the address go.
  ASSERT_NE(w.slot("removal_entry_slot"), nullptr);
  EXPECT_TRUE(click(w.item("remove_address")));
  w.settle();
  ASSERT_NE(w.slot("removal_confirmation_slot"), nullptr);
  EXPECT_TRUE(w.item("removal_question")->property("text").toString().startsWith(QStringLiteral("Remove alice@example.test from Kelvaran?")));
  EXPECT_TRUE(click(w.item("removal_cancel")));
  w.settle();
  EXPECT_EQ(w.slot("removal_confirmation_slot"), nullptr);
  EXPECT_EQ(core::storage::account_list(w.db())->size(), 1u);
  EXPECT_TRUE(click(w.item("remove_address")));
  w.settle();
  EXPECT_TRUE(click(w.item("removal_confirm")));
  ASSERT_TRUE(w.wait_for([&] { return w.row_count() == 0; }, 20000));
  EXPECT_TRUE(core::storage::account_list(w.db())->empty());
  EXPECT_EQ(w.accounts().get_account_test_result().kind, 3);
  EXPECT_FALSE(core::keyring::secret_get("acc-imap"));
  EXPECT_NE(w.slot("accounts_list_level"), nullptr);
}

// Servers tested and saved change the address's row only: the view of all
// inboxes the user was reading stays shown.
TEST_F(AccountsDovecot, SavedServersLeaveTheViewShown) {
  AccountsWindow w;
  store(w, account(IncomingProtocol::Imap));
  // A second address, which the test never signs in to.
  Account other = account(IncomingProtocol::Imap);
  other.id = "acc-other";
  other.email = "bob@example.test";
  other.imapPort = other.smtpPort = closed_loopback_port();
  ASSERT_TRUE(core::storage::account_insert(w.db(), other));
  w.reload();
  ASSERT_EQ(w.row_count(), 2);
  const int imap = w.row(0).id == QStringLiteral("acc-imap") ? 0 : 1;
  app::sidebar::show_all_inboxes(w.window());
  w.settle();
  auto& list = w.window().globals().mail_list();
  ASSERT_TRUE(list.get_group_view());
  open_address(w, imap);
  QMetaObject::invokeMethod(w.item("servers_row"), "action_clicked");
  w.settle();
  ASSERT_NE(w.slot("accounts_servers_level"), nullptr);
  type(w.item("incoming_port_field"), QString::number(dovecot_->imap_port()));
  w.accounts().set_editor_incoming_security(1);
  w.settle();
  QMetaObject::invokeMethod(w.item("accounts_view"), "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_server_test_running(); }, 60000));
  ASSERT_EQ(w.accounts().get_server_test_result().kind, 6) << w.accounts().get_server_test_result().message.toStdString();
  ASSERT_TRUE(w.wait_for([&] { return w.row(imap).incoming_port == QString::number(dovecot_->imap_port()); }));
  w.settle(300);
  EXPECT_TRUE(list.get_group_view());
  EXPECT_EQ(w.window().property_value("selected_account_index").toInt(), -1);
  EXPECT_EQ(stored(w, "acc-imap").imapSecurity, Security::Starttls);
}

TEST_F(AccountsDovecot, Pop3OptionsAreSavedAtOnce) {
  AccountsWindow w;
  store(w, account(IncomingProtocol::Pop3));
  open_address(w, 0);
  ASSERT_NE(w.slot("pop3_options_slot"), nullptr);
  EXPECT_EQ(w.slot("sign_in_card_slot"), nullptr);  // the method line instead
  // "After 1 year", then "Never" (kept for ever), then no server copy.
  EXPECT_TRUE(click(w.item("pop3_delay_4")));
  ASSERT_TRUE(w.wait_for([&] { return stored(w, "acc-pop").pop3.deleteAfterDays == std::optional<std::uint32_t>(365); }));
  ASSERT_TRUE(w.wait_for([&] { return w.row(0).pop3_delete_after_days == 365; }));
  EXPECT_TRUE(click(w.item("pop3_delay_0")));
  ASSERT_TRUE(w.wait_for([&] { return !stored(w, "acc-pop").pop3.deleteAfterDays; }));
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_account_test_running(); }));
  press(w.item("pop3_leave_switch"));
  ASSERT_TRUE(w.wait_for([&] { return !stored(w, "acc-pop").pop3.leaveOnServer; }));
  ASSERT_TRUE(w.wait_for([&] { return w.slot("pop3_options_slot") && !w.item("pop3_delay_0"); }));
}

TEST_F(AccountsDovecot, ARefusedPasswordIsRepairedAndTheWatcherRunsAgain) {
  AccountsWindow w(/*watchers=*/true);
  const Account a = account(IncomingProtocol::Imap);
  store(w, a);
  ASSERT_TRUE(w.wait_for([&] {
    return shim::block_on([&w]() { return core::state::has_account_watcher(w.state(), "acc-imap"); }).value_or(false);
  }));

  // The password changes on the server: the stored one is refused now,
  // and the watcher's "mail:auth_failed" reaches the row at once, without
  // reading the accounts again.
  dovecot_->set_password("n3w-pass");
  // The server reads its user file again within a few seconds.
  ASSERT_TRUE(w.wait_for([&] {
    auto check = shim::block_on([a]() {
      return core::commands::accounts::test_servers(core::commands::accounts::server_settings_of(a), a.email, kPassword);
    });
    return check && !check->incomingOk;
  }, 30000));
  const auto logins_before = count_logins();
  // The watcher signs in again (as after a dropped connection) and is
  // refused.
  shim::block_on([&w, a]() {
    return core::state::restart_account_watcher(w.state(), a.id, core::sync::account_watcher_hook(w.handle())(a));
  });
  ASSERT_TRUE(w.wait_for([&] { return w.row(0).needs_reconnect; }, 30000));
  EXPECT_EQ(w.row(0).status, 0) << "the server answered: only the sign-in is refused";
  // The row may already show a refusal of the watcher before the restart
  // (its connection can end while the server changes); the restart clears
  // the mark until the new watcher is refused in turn.
  EXPECT_TRUE(w.wait_for([&] { return w.state().credentials_refused(a.id); }, 30000));

  // The address editor shows the refusal and opens the repair.
  open_address(w, 0);
  ASSERT_NE(w.slot("reconnect_notice_slot"), nullptr);
  EXPECT_TRUE(click(w.item("reconnect_sign_in_again")));
  w.settle();
  auto* panel = w.item("reauth_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->property("title").toString(), QStringLiteral("Sign in again"));
  EXPECT_FALSE(panel->property("primary_enabled").toBool());

  // The old password is refused again: said, nothing stored. The password
  // the user had made visible is hidden while it is tried.
  type(w.item("reauth_password_field"), QString::fromLatin1(kPassword));
  w.accounts().set_reauth_password_shown(true);
  w.settle();
  QMetaObject::invokeMethod(w.item("reauth_password_field"), "accepted");
  EXPECT_TRUE(w.accounts().get_reauth_busy());
  EXPECT_FALSE(w.accounts().get_reauth_password_shown());
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_reauth_busy(); }, 60000));
  EXPECT_EQ(w.accounts().get_reauth_notice().kind, 9);
  EXPECT_EQ(w.accounts().get_reauth_notice().message, QStringLiteral("failure:credentials_refused"));
  EXPECT_NE(w.slot("reauth_result_notice"), nullptr);
  EXPECT_EQ(w.slot("tls_certificate_prompt"), nullptr);
  EXPECT_EQ(kept_password(a.id), kPassword);
  EXPECT_EQ(w.accounts().get_reauth_account_index(), 0);

  // The new one, while the outgoing server still refuses it: the incoming
  // server decides the repair, so it is stored and the watcher signs in
  // again, but the panel stays open and says the outgoing server refused it.
  type(w.item("reauth_password_field"), QStringLiteral("n3w-pass"));
  w.settle();
  QMetaObject::invokeMethod(panel, "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_reauth_busy(); }, 60000));
  EXPECT_EQ(w.accounts().get_reauth_account_index(), 0);
  EXPECT_EQ(w.accounts().get_reauth_notice().kind, 9);
  EXPECT_EQ(w.accounts().get_reauth_notice().message, QString()) << "the incoming server signed in";
  EXPECT_EQ(w.accounts().get_reauth_notice().detail, QStringLiteral("failure:credentials_refused"));
  EXPECT_EQ(kept_password(a.id), "n3w-pass");
  ASSERT_TRUE(w.wait_for([&] { return !w.row(0).needs_reconnect; }));
  EXPECT_EQ(w.slot("reconnect_notice_slot"), nullptr);
  // The restarted watcher signs in with it: no new refusal comes.
  EXPECT_TRUE(w.wait_for([&] { return count_logins() > logins_before; }, 20000));
  w.settle(500);
  EXPECT_FALSE(w.state().credentials_refused(a.id));
  EXPECT_FALSE(w.row(0).needs_reconnect);
}

// A provider account repaired with an app password becomes a password
// account: no provider, the password kept. A password the server refuses
// changes nothing.
TEST_F(AccountsDovecot, ARepairWithAPasswordLeavesTheProviderSignIn) {
  AccountsWindow w;
  Account a = account(IncomingProtocol::Imap);
  a.authMethod = core::records::AuthMethod::Oauth;
  a.provider = "google";
  ASSERT_TRUE(core::storage::account_insert(w.db(), a));
  auto core = app::accounts::accounts_core_for(w.state());
  const auto repair = [&core](std::string password) {
    app::accounts::PasswordRepair r;
    r.account_id = "acc-imap";
    r.password = std::move(password);
    r.switch_to_password = true;
    auto ran = shim::block_on([&core, r]() { return core.repair_password_task(r); });
    if (!ran) return core::Result<app::accounts::SaveOutcome>(std::unexpected(core::CoreError::message("no result")));
    return std::move(*ran);
  };

  auto refused = repair("wrong");
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_TRUE(refused->failure);
  EXPECT_FALSE(refused->account);
  EXPECT_EQ(stored(w, a.id).authMethod, core::records::AuthMethod::Oauth);
  EXPECT_EQ(stored(w, a.id).provider, std::optional<std::string>("google"));

  auto done = repair(kPassword);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_FALSE(done->failure) << done->failure->text;
  ASSERT_TRUE(done->account);
  const Account now = stored(w, a.id);
  EXPECT_EQ(now.authMethod, core::records::AuthMethod::Password);
  EXPECT_EQ(now.provider, std::nullopt);
  EXPECT_EQ(kept_password(a.id), kPassword);
}

// The sign-in repair tries both servers and reports each: the incoming
// server decides whether the password is kept, and an outgoing server that
// refuses it, or cannot be reached, is named with its own cause.
TEST_F(AccountsDovecot, ARepairReportsEachServerAndWhyItFailed) {
  AccountsWindow w;
  auto core = app::accounts::accounts_core_for(w.state());
  struct Case {
    const char* name;
    const char* password;       // tried in the repair
    const char* smtp_password;  // what the outgoing server takes
    bool smtp_down;
    bool kept;  // the password is stored
    const char* incoming_detail;
    const char* smtp_detail;
    const char* shown;  // the view's notice, in English
  } cases[] = {
      {"both servers take it", kPassword, kPassword, false, true, "", "", nullptr},
      {"the outgoing server refuses it", kPassword, "other", false, true, "", "failure:credentials_refused",
       "Incoming: signed in\nOutgoing (SMTP): The server refused the user name or password. Check them, then try "
       "again."},
      {"the outgoing server is down", kPassword, kPassword, true, true, "", "failure:server_unreachable",
       "Incoming: signed in\nOutgoing (SMTP): The server can't be reached. Check your internet connection or try "
       "again later."},
      {"the incoming server refuses it", "wrong", "wrong", false, false, "failure:credentials_refused", "", nullptr},
  };
  for (const auto& c : cases) {
    Account a = account(IncomingProtocol::Imap);
    if (c.smtp_down) a.smtpPort = closed_loopback_port();
    ASSERT_TRUE(core::storage::account_insert(w.db(), a));
    ASSERT_TRUE(core::keyring::secret_set(a.id, "before"));
    std::ofstream(smtp_password_) << c.smtp_password;
    app::accounts::PasswordRepair r;
    r.account_id = a.id;
    r.password = c.password;
    auto ran = shim::block_on([&core, r]() { return core.repair_password_task(r); });
    ASSERT_TRUE(ran) << c.name;
    ASSERT_TRUE(*ran) << c.name << ": " << ran->error().text();
    const auto& out = **ran;
    EXPECT_EQ(out.account.has_value(), c.kept) << c.name;
    EXPECT_EQ(kept_password(a.id), c.kept ? c.password : "before") << c.name;
    const bool both_ok = !*c.incoming_detail && !*c.smtp_detail;
    ASSERT_EQ(out.failure.has_value(), !both_ok) << c.name;
    if (both_ok) continue;
    EXPECT_EQ(out.failure->incoming_detail, c.incoming_detail) << c.name;
    EXPECT_EQ(out.failure->smtp_detail, c.smtp_detail) << c.name;
    if (c.shown) {
      EXPECT_EQ(app::texts::server_settings_message(app::texts::Lang::En, 9, out.failure->incoming_detail,
                                                    out.failure->smtp_detail),
                c.shown)
          << c.name;
    }
  }
}

TEST_F(AccountsDovecot, AnUnverifiedCertificateIsPinnedByItsFingerprint) {
  AccountsWindow w;
  store(w, account(IncomingProtocol::Imap));
  trust_dovecot(false);
  w.accounts().set_reauth_account_index(0);
  w.settle();
  auto* panel = w.item("reauth_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->property("title").toString(), QStringLiteral("Change password"));
  type(w.item("reauth_password_field"), QString::fromLatin1(kPassword));
  w.settle();
  QMetaObject::invokeMethod(panel, "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_reauth_busy(); }, 60000));
  // Recognised from the session's certificate result, shown with the
  // fingerprint of the certificate presented.
  ASSERT_NE(w.slot("tls_certificate_prompt"), nullptr);
  EXPECT_EQ(w.accounts().get_reauth_certificate_fingerprint().toStdString(), dovecot_->cert_sha256());
  EXPECT_TRUE(w.item("tls_certificate_text")->property("text").toString().contains(
      QString::fromStdString(dovecot_->cert_sha256())));
  EXPECT_FALSE(core::commands::accounts::certificate_pins_get(w.db(), "acc-imap")->incoming);

  EXPECT_TRUE(click(w.item("tls_certificate_accept")));
  // The incoming server signs in with its certificate accepted (the
  // outgoing server's own outcome is reported beside it).
  ASSERT_TRUE(w.wait_for(
      [&] {
        return !w.accounts().get_reauth_busy() &&
               (w.accounts().get_reauth_account_index() == -1 || w.accounts().get_reauth_notice().kind == 9);
      },
      60000))
      << w.accounts().get_reauth_notice().message.toStdString();
  EXPECT_EQ(w.accounts().get_reauth_notice().message, QString()) << "the incoming server signed in";
  const auto pins = core::commands::accounts::certificate_pins_get(w.db(), "acc-imap");
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->incoming, dovecot_->cert_sha256());
  EXPECT_FALSE(pins->smtp);  // the outgoing side verified
  EXPECT_TRUE(stored(w, "acc-imap").allowInvalidCerts);
}

TEST_F(AccountsDovecot, TheServersFormPinsTheCertificateOnlyWhenAskedTo) {
  core::lang::set_ui_lang(1);
  AccountsWindow w;
  store(w, account(IncomingProtocol::Imap));
  trust_dovecot(false);
  open_address(w, 0);
  QMetaObject::invokeMethod(w.item("servers_row"), "action_clicked");
  w.settle();
  auto* page = w.item("accounts_view");
  auto save = [&] {
    QMetaObject::invokeMethod(page, "primary_clicked");
    return w.wait_for([&] { return !w.accounts().get_server_test_running(); }, 60000);
  };
  // The plain port over STARTTLS, the switch off: the certificate is
  // refused and shown, nothing stored.
  type(w.item("incoming_port_field"), QString::number(dovecot_->imap_port()));
  w.accounts().set_editor_incoming_security(1);
  w.settle();
  ASSERT_TRUE(save());
  EXPECT_EQ(w.accounts().get_server_test_result().kind, 7);
  // Named in the language's own spacing: no space before the colon in
  // English.
  EXPECT_TRUE(w.accounts().get_server_test_result().message.contains(
      QStringLiteral("SHA-256 fingerprint IMAP: ") + QString::fromStdString(dovecot_->cert_sha256())))
      << w.accounts().get_server_test_result().message.toStdString();
  EXPECT_EQ(stored(w, "acc-imap").imapPort, dovecot_->imaps_port());
  // Switched on: the certificate presented is pinned by its fingerprint.
  press(w.item("certificate_switch"));
  w.settle();
  EXPECT_TRUE(w.accounts().get_editor_allow_invalid_certs());
  ASSERT_TRUE(save());
  EXPECT_EQ(w.accounts().get_server_test_result().kind, 6) << w.accounts().get_server_test_result().message.toStdString();
  EXPECT_EQ(stored(w, "acc-imap").imapPort, dovecot_->imap_port());
  EXPECT_TRUE(stored(w, "acc-imap").allowInvalidCerts);
  EXPECT_EQ(core::commands::accounts::certificate_pins_get(w.db(), "acc-imap")->incoming, dovecot_->cert_sha256());
  // Switched off again: the pin goes, and with it the connection.
  ASSERT_TRUE(w.wait_for([&] { return w.row(0).allow_invalid_certs; }));
  QMetaObject::invokeMethod(w.item("servers_row"), "action_clicked");
  w.settle();
  press(w.item("certificate_switch"));
  w.settle();
  ASSERT_TRUE(save());
  EXPECT_EQ(w.accounts().get_server_test_result().kind, 7);
  EXPECT_TRUE(stored(w, "acc-imap").allowInvalidCerts);  // nothing changed: the test did not pass
}

}  // namespace
}  // namespace kelv::test::accounts
