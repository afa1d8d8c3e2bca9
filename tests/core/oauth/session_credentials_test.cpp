/*
 * Checks which credential session_credentials gives a mail session: the stored password for an
 * account left on the default method, the stored access token for an OAuth one. The tests put
 * secrets into an in-memory keyring under the account's id, run the coroutine to its end through
 * get() and inspect the variant it returns. A missing password and a token too close to its expiry
 * must both count as authentication failures.
 */
#include "core/oauth/session_credentials.h"

#include <gtest/gtest.h>

#include "core/keyring/keyring.h"
#include "core/lang/ui_lang.h"
#include "core/mail/imap/auth_failure.h"
#include "core/mail/imap/credentials.h"
#include "core/net/mail_error.h"
#include "shim/runtime.h"

namespace kelv::core::oauth {
namespace {

namespace asio = boost::asio;

class Credentials : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_shared<keyring::MemorySecretBackend>();
    keyring::set_keyring_backend(backend_);
    keyring::session_passwords_clear();
    // Pinned because a test below compares an error message word for word, in French.
    lang::set_ui_lang(0);
  }
  Result<mail::imap::SessionCredential> get(const records::Account& a) {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<mail::imap::SessionCredential>> { co_return co_await session_credentials(a); });
    // block_on wraps the task's own Result in a second one. A failure of the task itself is
    // recorded here and folded into an ordinary error, so the tests check one level.
    EXPECT_TRUE(r.has_value());
    return r.value_or(fail(CoreError::message("task failed")));
  }
  std::shared_ptr<keyring::MemorySecretBackend> backend_;
};

TEST_F(Credentials, PasswordAccounts) {
  records::Account a;
  a.id = "acc-1";
  ASSERT_TRUE(keyring::secret_set("acc-1", "s3cret"));
  auto c = get(a);
  ASSERT_TRUE(c);
  ASSERT_TRUE(std::holds_alternative<mail::imap::SessionCredential::Password>(c->value));
  EXPECT_EQ(std::get<mail::imap::SessionCredential::Password>(c->value).text, "s3cret");

  a.id = "acc-2";
  auto missing = get(a);
  ASSERT_FALSE(missing);
  EXPECT_EQ(net::mail_error_kind(missing.error()), net::MailErrorKind::PasswordMissing);
  EXPECT_EQ(missing.error().text(), "mot de passe absent pour acc-2");
  EXPECT_TRUE(mail::imap::is_auth_failure(missing.error()));
}

TEST_F(Credentials, OAuthAccountsUseAValidStoredToken) {
  records::Account a;
  a.id = "acc-3";
  a.authMethod = records::AuthMethod::Oauth;
  // The provider is compared byte for byte: only "google" marks the
  // account whose list tasks and web session are left out.
  for (const char* other : {"Google", "GOOGLE", "microsoft", " google"}) {
    a.provider = other;
    EXPECT_FALSE(mail::imap::account_is_google_oauth(a)) << other;
  }
  a.provider = "google";
  EXPECT_TRUE(mail::imap::account_is_google_oauth(a));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(keyring::oauth_tokens_save("acc-3", {"google", "refresh", "access", now + 3600}));
  auto c = get(a);
  ASSERT_TRUE(c);
  EXPECT_EQ(std::get<mail::imap::SessionCredential::AccessToken>(c->value).text, "access");

  // 60 seconds remain, yet the token is not handed out. This fixture installs no refresher, so the
  // call fails.
  ASSERT_TRUE(keyring::oauth_tokens_save("acc-3", {"google", "refresh", "old", now + 60}));
  auto expired = get(a);
  ASSERT_FALSE(expired);
  EXPECT_TRUE(mail::imap::is_auth_failure(expired.error()));
  // The error must not quote the stored token.
  EXPECT_EQ(expired.error().text().find("old"), std::string::npos);
}

}  // namespace
}  // namespace kelv::core::oauth
