#include "core/oauth/session_credentials.h"

#include <cstdint>
#include <mutex>

#include "core/keyring/keyring.h"
#include "core/net/mail_error.h"
#include "core/records/oauth.h"
#include "shim/runtime.h"
#include "shim/wipe.h"
#include "base/texts/core_texts.h"

namespace kelv::core::oauth {

using mail::session::SessionCredential;

namespace {
std::mutex refresher_mutex;
TokenRefresher& refresher_slot() {
  static TokenRefresher slot;
  return slot;
}
}  // namespace

void set_token_refresher(TokenRefresher refresher) {
  std::lock_guard lock(refresher_mutex);
  refresher_slot() = std::move(refresher);
}

boost::asio::awaitable<Result<SessionCredential>> session_credentials(records::Account account) {
  // The credential store answers over the session bus: a blocking call.
  // Handles and lambdas are named: g++ 12 destroys temporaries of a
  // co_await expression twice.
  const std::string id = account.id;
  if (account.authMethod == records::AuthMethod::Password) {
    auto job = [&id] { return keyring::secret_get(id); };
    auto handle = shim::spawn_blocking(job);
    auto r = co_await handle.join();
    if (!r) co_return fail(CoreError::message(r.error().text()));
    if (!*r) co_return fail(r->error());
    SessionCredential cred;
    cred.value = SessionCredential::Password{std::move(**r)};
    shim::wipe(**r);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
    co_return cred;
  }
  TokenRefresher refresher;
  {
    std::lock_guard lock(refresher_mutex);
    refresher = refresher_slot();
  }
  if (refresher) {
    auto fresh = refresher(account);
    auto token = co_await std::move(fresh);
    if (!token) co_return fail(token.error());
    SessionCredential cred;
    cred.value = SessionCredential::AccessToken{std::move(*token)};
    shim::wipe(*token);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
    co_return cred;
  }
  auto job = [&id] { return keyring::oauth_tokens_load(id); };
  auto handle = shim::spawn_blocking(job);
  auto r = co_await handle.join();
  if (!r) co_return fail(CoreError::message(r.error().text()));
  if (!*r) co_return fail(r->error());
  // The record read from the keyring holds both tokens: ours to clear once
  // the access token is taken.
  auto& tokens = **r;
  if (!records::token_needs_refresh(tokens, records::kTokenRefreshMargin)) {
    SessionCredential cred;
    cred.value = SessionCredential::AccessToken{std::move(tokens.accessToken)};
    shim::wipe(tokens.accessToken);  // NOLINT(bugprone-use-after-move): what the move left behind is cleared
    shim::wipe(tokens.refreshToken);
    co_return cred;
  }
  shim::wipe(tokens.accessToken);
  shim::wipe(tokens.refreshToken);
  co_return fail(CoreError::classified(base::texts::coded(base::texts::CoreText::Oauth_oauth_authorisation_expired_sign_the_account, account.id),
                                       net::MailErrorKind::Reauthorize));
}

}  // namespace kelv::core::oauth
