// Provider sign-ins of the account setup and of the sign-in repair against
// loopback peers: the OAuth provider stand-in (authorisation with PKCE,
// token and introspection endpoints), an xdg-open on PATH that follows the
// authorisation like a browser (or is refused, or never answers), a private
// Dovecot that checks the access token with the stand-in, and the SMTP sink.

#include "accounts_fixture.h"

#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/oauth/provider_config.h"
#include "core/storage/db/accounts.h"
#include "support/env_guard.h"
#include "support/log_capture.h"
#include "support/oauth_provider_stand_in.h"
#include "support/script_peer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::test::accounts {
namespace {

namespace fs = std::filesystem;
constexpr const char* kUser = DovecotServer::user;

// "follow": through the stand-in to the loopback redirect; "deny": straight
// back with the refusal Google sends when an organisation blocks the app;
// "ignore": never answers.
constexpr const char* kBrowser = R"(#!/usr/bin/env python3
import http.client, os, sys, urllib.parse
here = os.path.dirname(os.path.abspath(__file__))
mode = open(os.path.join(here, 'mode')).read().strip()
def get(url):
    p = urllib.parse.urlsplit(url)
    c = http.client.HTTPConnection(p.hostname, p.port, timeout=10)
    c.request('GET', (p.path or '/') + ('?' + p.query if p.query else ''))
    r = c.getresponse()
    r.read()
    return r.status, r.getheader('Location')
if mode == 'ignore':
    sys.exit(0)
if mode == 'deny':
    q = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.argv[1]).query)
    get(q['redirect_uri'][0] + '?' + urllib.parse.urlencode({'error': 'access_denied', 'state': q['state'][0]}))
    sys.exit(0)
status, location = get(sys.argv[1])
if location:
    get(location)
)";

int setup_notice(AccountsWindow& w) {
  const auto v = w.window().property_value("setup_notice");
  return v.isValid() && !v.isNull() ? v.value<app::ui::Notice>().kind : 0;
}

class AccountsOAuth : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_.set_user(kUser, "tok-1");
    std::string why;
    // Two users: signing in as the second one passes the servers' checks
    // and is then refused as not the repaired account.
    dovecot_ = DovecotServer::start(why, {}, false, provider_.introspection_url(), false, false, {}, /*shared=*/true);
    if (!dovecot_) GTEST_SKIP() << why;
    pki_ = make_test_pki(dir_.path());
    ASSERT_FALSE(pki_.server_cert.empty());
    std::ofstream(dir_.path() / "trusted.pem") << read(pki_.ca_cert) << read(dovecot_->cert_file());
    env_.set("SSL_CERT_FILE", (dir_.path() / "trusted.pem").string());
    fs::create_directories(dir_.path() / "sink");
      sink_ = std::make_unique<ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, (dir_.path() / "sink").string(), "--user", kUser, "--token", "tok-1",
        "--also-token", std::string(DovecotServer::other_user) + "=tok-bob",
        "--tls", "implicit", "--cert", pki_.server_cert.string(), "--key", pki_.server_key.string()});
    ASSERT_NE(sink_->port(), 0);
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << kBrowser;
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    set_mode("follow");
    env_.set("PATH", bin.string() + ":" + std::getenv("PATH"));
    for (const char* name : {"google", "microsoft"}) {
      auto config = std::string(name) == "google" ? core::oauth::google_provider_config()
                                                  : core::oauth::microsoft_provider_config();
      config.authorization_endpoint = provider_.authorization_url();
      config.imap = {"127.0.0.1", "ssl", dovecot_->imaps_port()};
      config.smtp = {"localhost", "ssl", sink_->port()};
      core::oauth::set_provider_override(name, core::oauth::ProviderOverride{config, provider_.token_url()});
    }
  }
  void TearDown() override {
    core::oauth::set_provider_override("google", std::nullopt);
    core::oauth::set_provider_override("microsoft", std::nullopt);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void set_mode(const std::string& mode) { std::ofstream(dir_.path() / "bin" / "mode") << mode; }
  static core::oauth::SignInOptions options() {
    core::oauth::SignInOptions o;
    o.browser_wait = std::chrono::seconds(20);
    return o;
  }
  // An account added through the setup's Google sign-in.
  std::string add_google_account(AccountsWindow& w) {
    w.accounts().invoke_start_oauth_sign_in(QStringLiteral("google"));
    EXPECT_EQ(w.accounts().get_setup_step(), app::ui::SetupStep::BrowserSignIn);
    EXPECT_TRUE(w.wait_for([&] { return w.row_count() == 1; }, 60000));
    auto all = core::storage::account_list(w.db());
    return all && all->size() == 1 ? (*all)[0].id : std::string();
  }

  TempDir dir_;
  EnvGuard env_;
  OAuthProviderStandIn provider_;
  std::unique_ptr<DovecotServer> dovecot_;
  TestPki pki_;
  std::unique_ptr<ScriptPeer> sink_;
};

// The setup and the accounts page together answer every callback of
// `Accounts`.
TEST_F(AccountsOAuth, EveryAccountsCallbackHasItsHandler) {
  AccountsWindow w(false, options(), /*setup=*/true);
  EXPECT_EQ(w.accounts().callbacks_without_handler(), QStringList());
}

TEST_F(AccountsOAuth, TheSetupAddsAnAccountAndASecondSignInReplacesTheFirst) {
  AccountsWindow w(false, options(), /*setup=*/true);
  w.window().set_property("add_account_open", true);
  w.settle();
  // A browser that never answers, then a second start: the first sign-in
  // is given up without a word, the second one adds the account.
  set_mode("ignore");
  w.accounts().invoke_start_oauth_sign_in(QStringLiteral("google"));
  const auto first = w.controller().sign_in_attempt();
  w.settle(300);
  set_mode("follow");
  w.accounts().invoke_start_oauth_sign_in(QStringLiteral("google"));
  EXPECT_GT(w.controller().sign_in_attempt(), first);
  ASSERT_TRUE(w.wait_for([&] { return w.row_count() == 1; }, 60000));
  w.settle(300);
  const auto all = core::storage::account_list(w.db());
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  const auto& a = (*all)[0];
  EXPECT_EQ(a.email, kUser);
  EXPECT_EQ(a.authMethod, core::records::AuthMethod::Oauth);
  EXPECT_EQ(a.provider, std::optional<std::string>("google"));
  ASSERT_TRUE(a.color);
  auto tokens = core::keyring::oauth_tokens_load(a.id);
  ASSERT_TRUE(tokens) << tokens.error().text();
  EXPECT_EQ(tokens->accessToken, "tok-1");
  EXPECT_EQ(tokens->provider, "google");
  EXPECT_EQ(w.accounts().get_sign_in_provider(), QString());
  EXPECT_EQ(setup_notice(w), 0);

  // The same address again: the store refuses it, the tokens of the first
  // stay, and nothing is left behind by the attempt.
  w.accounts().invoke_start_oauth_sign_in(QStringLiteral("google"));
  ASSERT_TRUE(w.wait_for([&] { return w.accounts().get_sign_in_provider().isEmpty(); }, 60000));
  EXPECT_EQ(core::storage::account_list(w.db())->size(), 1u);
  EXPECT_NE(setup_notice(w), 0);
  EXPECT_EQ(core::keyring::oauth_tokens_load(a.id)->accessToken, "tok-1");
}

TEST_F(AccountsOAuth, ARefusedSetupSignInIsClassified) {
  AccountsWindow w(false, options(), /*setup=*/true);
  w.window().set_property("add_account_open", true);
  w.settle();
  set_mode("deny");
  w.accounts().invoke_start_oauth_sign_in(QStringLiteral("google"));
  ASSERT_TRUE(w.wait_for([&] { return w.accounts().get_sign_in_provider().isEmpty(); }, 60000));
  // Google's refusal: the refusal page with its way out, nothing stored.
  EXPECT_EQ(w.accounts().get_oauth_state(), app::ui::OauthState::Refused);
  EXPECT_TRUE(core::storage::account_list(w.db())->empty());
  // Leaving the sign-in page while the browser has not answered: its late
  // answer is ignored.
  set_mode("ignore");
  w.accounts().invoke_start_oauth_sign_in(QStringLiteral("microsoft"));
  EXPECT_EQ(w.accounts().get_setup_step(), app::ui::SetupStep::BrowserSignIn);
  w.accounts().invoke_setup_cancel_sign_in();
  EXPECT_NE(w.accounts().get_setup_step(), app::ui::SetupStep::BrowserSignIn);
  EXPECT_TRUE(w.accounts().get_sign_in_provider().isEmpty());

  // The view's other ways out give the waiting sign-in up as well.
  using Leave = void (*)(app::ui::Accounts&);
  const std::pair<const char*, Leave> ways_out[] = {
      {"access blocked", [](app::ui::Accounts& a) { a.invoke_google_access_blocked(); }},
      {"app password", [](app::ui::Accounts& a) { a.invoke_setup_use_app_password(); }},
  };
  for (const auto& [name, leave] : ways_out) {
    SCOPED_TRACE(name);
    w.accounts().invoke_start_oauth_sign_in(QStringLiteral("google"));
    ASSERT_FALSE(w.accounts().get_sign_in_provider().isEmpty());
    const auto attempt = w.controller().sign_in_attempt();
    leave(w.accounts());
    EXPECT_GT(w.controller().sign_in_attempt(), attempt) << "the sign-in still waits for its browser";
    EXPECT_TRUE(w.accounts().get_sign_in_provider().isEmpty());
  }
  EXPECT_TRUE(core::storage::account_list(w.db())->empty());
}

TEST_F(AccountsOAuth, TheRepairRenewsTheTokensOfThatAccountOnly) {
  AccountsWindow w(false, options(), /*setup=*/true);
  const std::string id = add_google_account(w);
  ASSERT_FALSE(id.empty());
  w.accounts().set_reauth_account_index(0);
  w.settle();
  auto* panel = w.item("reauth_panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->property("provider_sign_in").toBool());
  EXPECT_EQ(panel->property("primary_text").toString(), QStringLiteral("Sign in again with Google"));

  // Signed in as somebody else: refused, the stored tokens stay. The log
  // names the provider the account signs in again with.
  auto stored = core::storage::account_get(w.db(), id);
  ASSERT_TRUE(stored);
  test::LogCapture logs("app", spdlog::level::info);
  provider_.set_user(DovecotServer::other_user, "tok-bob");
  QMetaObject::invokeMethod(panel, "primary_clicked");
  EXPECT_TRUE(logs.wait_for("oauth : reconnexion google lancée"));
  EXPECT_TRUE(w.accounts().get_reauth_busy());
  EXPECT_EQ(panel->property("primary_text").toString(), QStringLiteral("Connecting…"));
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_reauth_busy(); }, 60000));
  // The refusal says which address was used and which account to choose
  // (in the core's language, French here), not a generic unexpected failure.
  const std::string refusal = std::string("vous vous \u00eates connect\u00e9 avec ") + DovecotServer::other_user +
                              " : choisissez le compte " + kUser;
  EXPECT_EQ(w.accounts().get_reauth_notice().kind, 5);
  EXPECT_EQ(w.accounts().get_reauth_notice().message.toStdString(), refusal);
  w.settle();
  ASSERT_NE(w.item("reauth_result_text"), nullptr);
  EXPECT_EQ(w.item("reauth_result_text")->property("text").toString().toStdString(), refusal);
  EXPECT_FALSE(w.accounts().get_reauth_google_refused());
  EXPECT_EQ(core::keyring::oauth_tokens_load(id)->refreshToken, "refresh-1");
  EXPECT_EQ(w.accounts().get_reauth_account_index(), 0);

  // Google refuses: the refusal is shown with the app-password way out.
  set_mode("deny");
  QMetaObject::invokeMethod(panel, "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return !w.accounts().get_reauth_busy(); }, 60000));
  EXPECT_TRUE(w.accounts().get_reauth_google_refused());
  ASSERT_NE(w.slot("google_refusal_notice"), nullptr);
  press(w.item("use_app_password"));
  w.settle();
  EXPECT_TRUE(w.accounts().get_reauth_password_mode());
  EXPECT_FALSE(panel->property("provider_sign_in").toBool());
  EXPECT_EQ(panel->property("title").toString(), QStringLiteral("App password"));
  ASSERT_NE(w.slot("password_reentry"), nullptr);
  w.accounts().set_reauth_password_mode(false);
  w.settle();

  // The right account: new tokens, the panel closes.
  set_mode("follow");
  provider_.set_user(kUser, "tok-1");
  provider_.set_refresh_token("refresh-2");
  QMetaObject::invokeMethod(panel, "primary_clicked");
  ASSERT_TRUE(w.wait_for([&] { return w.accounts().get_reauth_account_index() == -1; }, 60000))
      << w.accounts().get_reauth_notice().message.toStdString();
  EXPECT_EQ(core::keyring::oauth_tokens_load(id)->refreshToken, "refresh-2");
}

}  // namespace
}  // namespace kelv::test::accounts
