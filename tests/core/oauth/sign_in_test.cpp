// The whole sign-in against loopback peers: the provider stand-in
// (authorisation, token and introspection endpoints), an xdg-open on PATH
// that follows the authorisation URL like a browser, a private Dovecot
// signing XOAUTH2 in against the introspection endpoint, and the SMTP sink.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/crypto/base64.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/smtp/connection_test.h"
#include "core/oauth/listener.h"
#include "core/oauth/pkce.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/sign_in.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/settings.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/oauth_provider_stand_in.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::oauth {
namespace {

namespace fs = std::filesystem;
constexpr const char* kUser = test::DovecotServer::user;
constexpr const char* kToken = "tok-valid-1";

// Follows the authorisation URL: the stand-in answers with a redirect to the
// loopback listener, which this "browser" then asks for (first with a wrong
// state when told to). What it saw goes to "log" beside it.
constexpr const char* kBrowser = R"(#!/usr/bin/env python3
import http.client, os, sys, urllib.parse
here = os.path.dirname(os.path.abspath(__file__))
mode = open(os.path.join(here, 'mode')).read().strip()
log = open(os.path.join(here, 'log'), 'a')
def get(url):
    p = urllib.parse.urlsplit(url)
    c = http.client.HTTPConnection(p.hostname, p.port, timeout=10)
    c.request('GET', (p.path or '/') + ('?' + p.query if p.query else ''))
    r = c.getresponse()
    r.read()
    return r.status, r.getheader('Location')
if mode == 'ignore':
    sys.exit(0)
status, location = get(sys.argv[1])
log.write('auth %d\n' % status)
if location:
    if mode == 'wrong-first':
        log.write('wrong %d\n' % get(location.replace('state=', 'state=not-'))[0])
    log.write('redirect %d\n' % get(location)[0])
log.flush()
)";

// The peers depend on one another, which fixes the order in SetUp: Dovecot needs the provider's
// introspection URL, the sink needs the test certificates, and the provider overrides need the
// ports of both servers.
class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_.set_user(kUser, kToken);
    provider_.set_extra_claims(R"("picture":"https://pictures.test/alice.png")");
    std::string why;
    dovecot_ = test::DovecotServer::start(why, {}, false, provider_.introspection_url());
    // A skip leaves SetUp here, but gtest still runs TearDown, which therefore has to cope with
    // overrides that were not set.
    if (!dovecot_) GTEST_SKIP() << why;
    pki_ = test::make_test_pki(dir_.path());
    ASSERT_FALSE(pki_.server_cert.empty());
    // The SMTP side gets no pinned certificate, unlike IMAP, so the test CA has to be trusted
    // through the variable OpenSSL reads. The sink's certificate is issued for this run.
    env_.set("SSL_CERT_FILE", pki_.ca_cert.string());
    fs::create_directories(dir_.path() / "sink");
    sink_ = std::make_unique<test::ScriptPeer>(std::vector<std::string>{
        "/usr/bin/python3", KELV_SMTP_SINK, (dir_.path() / "sink").string(), "--user", kUser, "--token", kToken,
        "--tls", "implicit", "--cert", pki_.server_cert.string(), "--key", pki_.server_key.string()});
    ASSERT_NE(sink_->port(), 0);

    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << kBrowser;
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The script reads this file at every start, so a test can change the browser's behaviour
    // between two sign-ins. The bin directory must exist by now.
    set_mode("follow");
    // The directory goes in front so that this xdg-open is found first; the old PATH stays because
    // the script's env line has to find python3.
    env_.set("PATH", bin.string() + ":" + std::getenv("PATH"));

    // Each provider keeps its own configuration except for the endpoints and servers, which point
    // at the same local peers.
    for (const char* name : {"google", "microsoft"}) {
      auto config = std::string(name) == "google" ? google_provider_config() : microsoft_provider_config();
      config.authorization_endpoint = provider_.authorization_url();
      config.imap = {"127.0.0.1", "ssl", dovecot_->imaps_port()};
      config.smtp = {"localhost", "ssl", sink_->port()};
      set_provider_override(name, ProviderOverride{config, provider_.token_url()});
    }
    auto db = storage::db_open(dir_.path() / "kelv-mails.sqlite", std::string(64, 'a'), {}, {});
    ASSERT_TRUE(db) << db.error().text();
    // The sign-in stores the avatar address in this database, and the first test reads it back
    // from there.
    state_.db->publish(*db);
    options_.imap_pinned_cert = dovecot_->cert_sha256();
  }
  // The overrides are global to the process and hold this test's ports, so they must not outlive
  // it.
  void TearDown() override {
    set_provider_override("google", std::nullopt);
    set_provider_override("microsoft", std::nullopt);
  }

  // The temporary stream closes at the end of the statement, so the mode is on disk before a
  // browser starts.
  void set_mode(const std::string& mode) { std::ofstream(dir_.path() / "bin" / "mode") << mode; }
  std::string browser_log() {
    std::ifstream in(dir_.path() / "bin" / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Folds the task's outer result into the sign-in's own, so the tests see one error whichever
  // level failed.
  Result<OAuthSignInResult> sign_in(const std::string& provider) {
    auto r = shim::block_on([this, provider]() { return oauth_sign_in(state_, provider, options_); });
    return r ? *r : fail(CoreError::message(r.error().text()));
  }

  // Members are destroyed in reverse order: declared first, the directory is removed after the
  // servers that use its files are gone.
  test::TempDir dir_;
  test::EnvGuard env_;
  test::OAuthProviderStandIn provider_;
  std::unique_ptr<test::DovecotServer> dovecot_;
  test::TestPki pki_;
  std::unique_ptr<test::ScriptPeer> sink_;
  state::AppState state_{"/tmp/unused"};
  SignInOptions options_;
};

TEST_F(SignIn, BothProvidersSignInProveTheTokenAndParkIt) {
  for (const std::string provider : {"google", "microsoft"}) {
    const auto r = sign_in(provider);
    ASSERT_TRUE(r) << provider << ": " << r.error().text();
    EXPECT_EQ(r->address, "alice@example.test");
    EXPECT_EQ(r->provider, provider);
    EXPECT_EQ(r->imapPort, dovecot_->imaps_port());
    auto pending = take_pending_oauth(state_, r->pendingId);
    ASSERT_TRUE(pending);
    // expiresAt depends on the time of the run, so it is compared with itself; the other fields
    // must match exactly.
    EXPECT_EQ(*pending, (PendingOAuth{provider, "refresh-1", kToken, pending->expiresAt, "alice@example.test"}));
  }
  // The address comes from the "picture" claim set in SetUp and is filed under the signed-in mail
  // address.
  EXPECT_EQ(*storage::kv_setting_get(*state_.db->cache_db(), "avatar_url:alice@example.test"),
            "https://pictures.test/alice.png");
}

TEST_F(SignIn, AWrongStateGets404AndTheWaitGoesOn) {
  // The browser first turns state=abc into state=not-abc and gets 404. The listener must stay
  // open, because the true redirect comes next and has to get 200.
  set_mode("wrong-first");
  const auto r = sign_in("google");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(browser_log(), "auth 302\nwrong 404\nredirect 200\n");
}

TEST_F(SignIn, NoRefreshTokenIsRefused) {
  provider_.set_refresh_token(std::nullopt);
  const auto r = sign_in("google");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "no refresh token received (try again and grant offline access)");
  // The access token alone is not enough: nothing may be parked for a later step to pick up.
  EXPECT_TRUE(state_.pending_oauth.empty());
}

TEST_F(SignIn, ASecondSignInCancelsTheFirst) {
  // The browser exits without following the URL, so the first sign-in stays waiting until
  // something ends it.
  set_mode("ignore");
  auto first = shim::spawn([this]() { return oauth_sign_in(state_, "google", options_); });
  // Waits up to 200 times 5 ms, about a second, for the first sign-in to register its cancel slot;
  // before that the second would have nothing to cancel. The inner scope releases the mutex before
  // each sleep so that the sign-in can take it.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(state_.signin_cancel_mutex);
      if (state_.signin_cancel) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  set_mode("follow");
  const auto second = sign_in("google");
  const auto cancelled = first.wait();
  ASSERT_TRUE(cancelled);
  ASSERT_FALSE(*cancelled);
  EXPECT_EQ(cancelled->error().text(1), "Sign-in cancelled. (oauth_cancelled)");
  EXPECT_TRUE(second) << second.error().text();
  std::lock_guard lock(state_.signin_cancel_mutex);
  EXPECT_FALSE(state_.signin_cancel) << "the finished sign-in clears its slot";
}

TEST_F(SignIn, NoRedirectEndsWithTheTimeoutAndUnknownProvidersFailAtOnce) {
  set_mode("ignore");
  // Shortened so that the test reaches the timeout after one second.
  options_.browser_wait = std::chrono::seconds(1);
  const auto r = sign_in("google");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "No response from the browser: sign-in was abandoned. Try again. (oauth_timeout)");
  // Provider names are matched exactly: "Google" is as unknown as "yahoo", though "google" has an
  // override.
  for (const char* name : {"yahoo", "Google"}) {
    const auto u = sign_in(name);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().text(1), std::string(name) + " sign-in not supported");
  }
}

TEST_F(SignIn, RefusedTokensShowTheServersDecodedError) {
  mail::imap::ImapTarget target{"127.0.0.1", dovecot_->imaps_port(), "ssl", dovecot_->cert_sha256(), kUser};
  mail::imap::SessionCredential bad;
  bad.value = mail::imap::SessionCredential::AccessToken{"tok-revoked"};
  mail::imap::ConnectOptions connect_options;
  // Turns the outcome round: the optional holds the error when the login is refused and is empty
  // when it succeeds, so an accepted token fails the check below.
  auto imap = shim::block_on([&]() -> boost::asio::awaitable<std::optional<CoreError>> {
    auto c = co_await mail::imap::connect_imap(target, bad, connect_options);
    if (!c) co_return c.error();
    co_return std::nullopt;
  });
  ASSERT_TRUE(imap);
  ASSERT_TRUE(*imap) << "a revoked token must not sign in";
  // The quoted key shows that the server's JSON reply reached the message as plain text; in its
  // base64 form it could not be found.
  EXPECT_NE((*imap)->text().find("\"status\""), std::string::npos) << (*imap)->text();

  mail::smtp::SmtpServer server;
  server.user = kUser;
  server.host = "localhost";
  server.port = sink_->port();
  mail::smtp::SessionOptions smtp_options;
  auto smtp = shim::block_on([&]() {
    return mail::smtp::smtp_connection_test(server, mail::smtp::LoginSecret{true, "tok-revoked"}, smtp_options);
  });
  ASSERT_TRUE(smtp);
  ASSERT_FALSE(*smtp);
  EXPECT_TRUE(smtp->error().text().starts_with("SMTP: ")) << smtp->error().text();
}

}  // namespace
}  // namespace kelv::core::oauth
