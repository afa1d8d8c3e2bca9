/*
 * Hands out a usable access token for an account, renewing it at the provider when too little
 * lifetime is left. The stored tokens are read, read again under a per-account lock, exchanged if
 * still too old, and saved before the new access token is returned. Keyring work runs as blocking
 * jobs, away from the awaiting coroutine. install_token_refresh connects this path to the session
 * credential lookup.
 */
#include "core/oauth/token_refresh.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/keyring/keyring.h"
#include "core/oauth/session_credentials.h"
#include "core/net/mail_error.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/token_requests.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "shim/async_mutex.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::oauth {
namespace {

using records::OAuthTokens;

// The static mutex guards only the map and is released on return; the returned async mutex is what
// callers hold across awaits. Entries are not erased here, so later calls for one account get the
// same mutex.
std::shared_ptr<shim::AsyncMutex> account_lock(const std::string& account_id) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<shim::AsyncMutex>> locks;
  std::lock_guard lock(mutex);
  auto& slot = locks[account_id];
  if (!slot) slot = std::make_shared<shim::AsyncMutex>();
  return slot;
}

// The id is taken by value so that it lives in the coroutine frame while the job reads it by
// reference.
boost::asio::awaitable<Result<OAuthTokens>> load_tokens(std::string id) {
  // The credential store answers over the session bus: a blocking call.
  auto job = [&id] { return keyring::oauth_tokens_load(id); };
  auto handle = shim::spawn_blocking(job);
  auto r = co_await handle.join();
  // Two layers of failure: here the job itself did not complete; below, the keyring's own result
  // is passed on, error or not.
  if (!r) co_return fail(CoreError::message(r.error().text()));
  co_return std::move(*r);
}

boost::asio::awaitable<Result<void>> save_tokens(std::string id, OAuthTokens tokens) {
  auto job = [&id, &tokens] { return keyring::oauth_tokens_save(id, tokens); };
  auto handle = shim::spawn_blocking(job);
  auto r = co_await handle.join();
  if (!r) co_return fail(CoreError::message(r.error().text()));
  co_return std::move(*r);
}

// Does nothing when no application handle is set or no core state is registered.
void mark_refused(const std::string& account_id) {
  if (!shim::app_handle_is_set()) return;
  if (auto* s = shim::app_handle().state_lookup<state::AppState>()) s->mark_credentials_refused(account_id);
}

bool needs_new_sign_in(const CoreError& e) {
  return core::net::mail_error_kind(e) == core::net::MailErrorKind::Reauthorize;
}

}  // namespace

boost::asio::awaitable<Result<std::string>> fresh_access_token(records::Account account) {
  auto tokens = co_await load_tokens(account.id);
  if (!tokens) co_return fail(tokens.error());
  // The common case returns here without taking the lock.
  if (!records::token_needs_refresh(*tokens, kRefreshMargin)) co_return tokens->accessToken;

  const auto lock = account_lock(account.id);
  auto guard = co_await lock->lock();
  // This second read must come after the lock. If sessions A and B both saw an old token, B wakes
  // after A has saved and returns A's token from the check below.
  tokens = co_await load_tokens(account.id);
  if (!tokens) co_return fail(tokens.error());
  if (!records::token_needs_refresh(*tokens, kRefreshMargin)) co_return tokens->accessToken;

  // The refresh goes to the account's provider, else the stored tokens'.
  OAuthTokens asked = *tokens;
  // Only the copy changes: the record saved later is built from the stored tokens, not from this
  // one.
  if (account.provider) asked.provider = *account.provider;
  if (auto known = records::check_refresh_provider(asked); !known) co_return fail(known.error());
  const std::string& provider = asked.provider;
  TokenForm form;
  if (provider == "google")
    form = {{"grant_type", "refresh_token"},
            {"client_id", google_provider_config().client_id},
            {"client_secret", google_client_secret()},
            {"refresh_token", tokens->refreshToken}};
  else
    form = {{"grant_type", "refresh_token"},
            {"client_id", microsoft_provider_config().client_id},
            {"refresh_token", tokens->refreshToken},
            {"scope", microsoft_scope()}};
  auto request = provider == "google" ? google_token_request(std::move(form))
                                      : microsoft_token_request(std::move(form));
  auto answer = co_await std::move(request);
  if (!answer) {
    // Only a refusal classified as Reauthorize marks the account; a network failure, for example,
    // just returns its error and a later call can try again.
    if (needs_new_sign_in(answer.error())) mark_refused(account.id);
    co_return fail(answer.error());
  }
  OAuthTokens updated = *tokens;
  auto access = records::apply_token_answer(updated, *answer);
  if (!access) co_return fail(access.error());
  // A failed save fails the whole call, and the new access token is not handed out.
  if (auto saved = co_await save_tokens(account.id, updated); !saved) co_return fail(saved.error());
  co_return std::move(*access);
}

void install_token_refresh() {
  set_token_refresher(
      [](records::Account account) -> boost::asio::awaitable<Result<std::string>> {
        return fresh_access_token(std::move(account));
      });
}

}  // namespace kelv::core::oauth
