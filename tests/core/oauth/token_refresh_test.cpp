// Token refresh on the manual clock against a stand-in token endpoint, with
// the in-memory credential store.
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "core/keyring/keyring.h"
#include "core/mail/imap/auth_failure.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/oauth/session_credentials.h"
#include "core/net/mail_error.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/token_refresh.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/http_stand_in.h"

namespace kelv::core::oauth {
namespace {

using records::OAuthTokens;

// Drops the events: AppHandle needs a sink, but no test here looks at what is emitted.
class NullSink : public shim::EventSink {
 public:
  void dispatch(std::string_view, shim::EventPayload) override {}
};

// Both token routes end in answer(), which records the request and returns the reply set last by
// reply_with(). Tests thus check what was sent, what came back and what the keyring holds
// afterwards. mutex_ guards the recorded bodies and the reply, which the request handlers share
// with the test.
class TokenRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring::set_keyring_backend(store_);
    for (const char* name : {"google", "microsoft"}) {
      auto config = std::string(name) == "google" ? google_provider_config() : microsoft_provider_config();
      // Just the token URL is replaced. The client id and the other values of the form still come
      // from the real configuration.
      set_provider_override(name, ProviderOverride{config, endpoint_.url(std::string("/") + name)});
    }
    endpoint_.route("/google", [this](const test::StandInRequest& r) { return answer("google", r); });
    endpoint_.route("/microsoft", [this](const test::StandInRequest& r) { return answer("microsoft", r); });
    install_token_refresh();
  }
  // The refresher, the overrides and the keyring backend are global, and the overrides point at
  // this fixture's endpoint, so all are reset before it is destroyed.
  void TearDown() override {
    set_token_refresher(nullptr);
    set_provider_override("google", std::nullopt);
    set_provider_override("microsoft", std::nullopt);
    keyring::set_keyring_backend(nullptr);
  }

  test::StandInReply answer(const std::string& provider, const test::StandInRequest& r) {
    std::lock_guard lock(mutex_);
    bodies_.push_back(provider + " " + r.body);
    return next_;
  }
  // The reply stays in place for later requests until the next call, so a test that expects one
  // request has to count the bodies.
  void reply_with(int status, std::string body, std::chrono::milliseconds delay = {}) {
    std::lock_guard lock(mutex_);
    next_ = test::reply(status, {{"Content-Type", "application/json"}}, std::move(body));
    next_.delay = delay;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

  // Reads the manual clock, which stands still between calls to advance(). Expiry times can
  // therefore be compared exactly, with no tolerance.
  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
  }
  void store(const OAuthTokens& t) { ASSERT_TRUE(keyring::oauth_tokens_save("acc", t)); }
  // Needs a readable entry for "acc"; the result is dereferenced unchecked.
  OAuthTokens stored() { return *keyring::oauth_tokens_load("acc"); }
  static records::Account account(std::optional<std::string> provider = "google") {
    records::Account a;
    a.id = "acc";
    a.email = "ann@example.org";
    a.authMethod = records::AuthMethod::Oauth;
    a.provider = std::move(provider);
    return a;
  }
  // Goes through session_credentials, so the decision whether the stored token is still good is
  // tested along with the refresh.
  static Result<std::string> token_for(const records::Account& a) {
    auto r = shim::block_on([a]() -> boost::asio::awaitable<Result<std::string>> {
      auto c = co_await oauth::session_credentials(a);
      if (!c) co_return fail(c.error());
      co_return std::get<mail::imap::SessionCredential::AccessToken>(c->value).text;
    });
    return r ? *r : fail(CoreError::message(r.error().text()));
  }

  shim::ScopedManualClock clock_;
  std::shared_ptr<keyring::MemorySecretBackend> store_ = std::make_shared<keyring::MemorySecretBackend>();
  test::HttpStandIn endpoint_;
  std::mutex mutex_;
  // A request made before reply_with() gets a 500, so an unplanned refresh shows up as a failure.
  test::StandInReply next_ = test::reply(500);
  std::vector<std::string> bodies_;
};

TEST_F(TokenRefresh, RenewedAt120SecondsBeforeExpiryNotAt121) {
  // At the start 121 seconds are left and the token is used. One second later 120 are left, which
  // already calls for a refresh.
  store({"google", "rt-1", "old", now() + 121});
  EXPECT_EQ(token_for(account()), "old");
  EXPECT_TRUE(bodies().empty()) << "a token with 121 s left is used as it is";

  reply_with(200, R"({"access_token":"new","expires_in":3599})");
  clock_->advance(std::chrono::seconds(1));
  EXPECT_EQ(token_for(account()), "new");
  ASSERT_EQ(bodies().size(), 1u);
  EXPECT_EQ(bodies()[0], "google grant_type=refresh_token&client_id=" + google_provider_config().client_id +
                             "&client_secret=" + google_client_secret() + "&refresh_token=rt-1");
  // The reply names no refresh token, so "rt-1" is kept, and the expiry counts from the moment of
  // the refresh.
  EXPECT_EQ(stored(), (OAuthTokens{"google", "rt-1", "new", now() + 3599}));
}

TEST_F(TokenRefresh, RotatedRefreshTokenIsKeptAndAnEmptyOneIgnored) {
  store({"google", "rt-1", "old", now()});
  reply_with(200, R"({"access_token":"a2","refresh_token":"rt-2"})");
  EXPECT_EQ(token_for(account()), "a2");
  // Without expires_in the lifetime is taken as 3600 seconds.
  EXPECT_EQ(stored(), (OAuthTokens{"google", "rt-2", "a2", now() + 3600}));

  // Brings the clock exactly to the expiry of "a2", so the next call must refresh again.
  clock_->advance(std::chrono::seconds(3600));
  reply_with(200, R"({"access_token":"a3","refresh_token":"","expires_in":10})");
  EXPECT_EQ(token_for(account()), "a3");
  // Storing the empty string would lose "rt-2" and leave nothing to refresh with next time.
  EXPECT_EQ(stored().refreshToken, "rt-2");
}

TEST_F(TokenRefresh, MicrosoftFormAndLifetimes) {
  store({"microsoft", "m-rt", "old", now()});
  // The lifetime arrives as a string here and must be read like the number 3599.
  reply_with(200, R"({"access_token":"m1","expires_in":"3599"})");
  EXPECT_EQ(token_for(account(std::nullopt)), "m1") << "the stored provider decides when the account names none";
  EXPECT_EQ(stored().expiresAt, now() + 3599);
  ASSERT_EQ(bodies().size(), 1u);
  EXPECT_TRUE(bodies()[0].starts_with("microsoft grant_type=refresh_token&client_id=")) << bodies()[0];
  EXPECT_TRUE(bodies()[0].ends_with("&refresh_token=m-rt&scope=https%3A%2F%2Foutlook.office.com%2FIMAP.AccessAsUser.All+"
                                    "https%3A%2F%2Foutlook.office.com%2FSMTP.Send+offline_access+openid+email+profile"));
  clock_->advance(std::chrono::seconds(4000));
  // A fractional lifetime is stored as 3600 seconds. Rounding 3599.5 up and falling back to the
  // default both give that value, so this check does not tell them apart.
  reply_with(200, R"({"access_token":"m2","expires_in":3599.5})");
  EXPECT_EQ(token_for(account("microsoft")), "m2");
  EXPECT_EQ(stored().expiresAt, now() + 3600);
}

TEST_F(TokenRefresh, InvalidGrantAsksForANewSignInAndMarksTheAccount) {
  auto handle = shim::AppHandle::create(std::make_shared<NullSink>());
  auto app = std::make_shared<state::AppState>("/tmp/unused");
  handle.manage(app);
  // The refusal is marked in the AppState reached through the global handle. If a handle was
  // already set, this test's state is not the one behind it, so the mark is checked only when the
  // handle was installed here.
  const bool had_handle = shim::app_handle_is_set();
  if (!had_handle) shim::set_app_handle(handle);
  store({"google", "rt", "old", now()});
  reply_with(400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
  const auto r = token_for(account());
  ASSERT_FALSE(r);
  EXPECT_EQ(core::net::mail_error_kind(r.error()), core::net::MailErrorKind::Reauthorize);
  EXPECT_TRUE(mail::imap::is_auth_failure(r.error()));
  EXPECT_EQ(stored().refreshToken, "rt") << "a failed refresh leaves the record as it was";
  if (!had_handle) {
    EXPECT_TRUE(shim::app_handle().state<state::AppState>().credentials_refused("acc"));
  }
}

TEST_F(TokenRefresh, ErrorsOfTheRefresh) {
  struct Case {
    std::optional<std::string> provider;
    int status;
    std::string body;
    std::string text;
  };
  // "Google" fails on its name, whatever the reply says. The third body lacks its closing brace
  // and carries a token; comparing the whole message shows that the token is not quoted.
  const std::vector<Case> cases{
      {"Google", 200, "{}", "unknown OAuth provider: Google"},
      {"google", 200, R"({"expires_in":10})", "refresh: no access token"},
      {"google", 200, R"({"access_token":"at-SECRET")", "unreadable Google response: error decoding response body"},
      {"google", 401, R"({"error":"invalid_client"})", "Google rejected the token: invalid_client"},
      {"microsoft", 400, R"({"error":"invalid_grant","error_codes":[70008]})",
       "Microsoft authorization expired or revoked: please sign in again (AADSTS70008)"},
  };
  for (const auto& c : cases) {
    // The stored provider is a known one even in the "Google" case, so the error there comes from
    // the account's own provider name.
    store({c.provider.value_or("google") == "microsoft" ? "microsoft" : "google", "rt", "old", now()});
    reply_with(c.status, c.body);
    const auto r = shim::block_on([a = account(c.provider)]() { return fresh_access_token(a); });
    ASSERT_TRUE(r);
    ASSERT_FALSE(*r) << c.text;
    EXPECT_EQ(r->error().text(1), c.text);
    // After each kind of failure the old record must still be there.
    EXPECT_EQ(stored().accessToken, "old");
  }
}

TEST_F(TokenRefresh, UnreadableStoredTokensNeverQuoteTheirBytes) {
  // The first entry has an unquoted value and the second no closing brace, so neither parses. The
  // third is valid JSON with a number where accessToken should be text. They are written straight
  // to the backend because the normal save takes a complete record.
  for (const char* entry : {R"({"provider":"google","refreshToken":SECRET-RT})", R"({"provider":"google","refreshToken":"SECRET-RT")",
                            R"({"provider":"google","refreshToken":"SECRET-RT","accessToken":7,"expiresAt":1})"}) {
    ASSERT_TRUE(store_->set(keyring::kService, "oauth:acc", entry));
    const auto r = token_for(account());
    ASSERT_FALSE(r);
    // This fixture does not pin the language, so either wording is accepted.
    EXPECT_TRUE(r.error().text().starts_with("unreadable tokens: ") || r.error().text().starts_with("jetons illisibles: "))
        << r.error().text();
    EXPECT_EQ(r.error().text().find("SECRET"), std::string::npos) << r.error().text();
  }
}

TEST_F(TokenRefresh, StoreFailureHandsOutNothing) {
  store({"google", "rt", "old", now()});
  reply_with(200, R"({"access_token":"new"})");
  // Reads still work through the base class; writes through the virtual set() fail.
  struct FailingWrites : keyring::MemorySecretBackend {
    Result<void> set(std::string_view, std::string_view, std::string_view) override {
      return fail(CoreError::keyring(KeyringFailure("store locked")));
    }
  };
  // The qualified call below bypasses the failing override to copy the expired entry across. The
  // refresh can then start and fails first when saving its result.
  auto failing = std::make_shared<FailingWrites>();
  (void)failing->MemorySecretBackend::set(keyring::kService, "oauth:acc", **store_->get(keyring::kService, "oauth:acc"));
  keyring::set_keyring_backend(failing);
  const auto r = token_for(account());
  // The endpoint did issue "new", but a token that could not be stored is not returned.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "keyring: store locked");
}

TEST_F(TokenRefresh, TwoSessionsNeedingARefreshMakeOneRequest) {
  store({"google", "rt", "old", now()});
  // The 100 ms delay holds the first request open while the second caller asks, so that both need
  // a refresh at once. They must share one reply: a second request would send "rt" after it had
  // been replaced by "rt-2".
  reply_with(200, R"({"access_token":"shared","refresh_token":"rt-2"})", std::chrono::milliseconds(100));
  auto a = shim::spawn([acc = account()]() { return fresh_access_token(acc); });
  auto b = shim::spawn([acc = account()]() { return fresh_access_token(acc); });
  auto ra = a.wait();
  auto rb = b.wait();
  ASSERT_TRUE(ra && *ra && rb && *rb);
  EXPECT_EQ(**ra, "shared");
  EXPECT_EQ(**rb, "shared");
  EXPECT_EQ(bodies().size(), 1u);
  EXPECT_EQ(stored().refreshToken, "rt-2");
}

// The expired OAuth entry belongs to "acc", while the account asked for is "pw-acc" with the
// default method. A refresh would leave a recorded body.
TEST_F(TokenRefresh, PasswordAccountsNeverTouchTheTokenEntry) {
  store({"google", "rt", "old", now()});
  ASSERT_TRUE(keyring::secret_set("pw-acc", "hunter2"));
  records::Account a;
  a.id = "pw-acc";
  auto r = shim::block_on([a]() { return oauth::session_credentials(a); });
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(std::get<mail::imap::SessionCredential::Password>((*r)->value).text, "hunter2");
  EXPECT_TRUE(bodies().empty());
}

}  // namespace
}  // namespace kelv::core::oauth
