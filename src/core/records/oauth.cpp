/*
 * Turns the providers' token responses into one common form and keeps an account's token record
 * current. A response body is read into the provider's own record and reduced to a TokenAnswer,
 * which either creates the kept record after a sign-in or updates it after a refresh. Expiry is
 * held as an absolute time and checked against the process clock. Nothing here writes to the
 * credential store; callers pass entries in and store the results.
 */
#include "core/records/oauth.h"

#include <cstdint>

#include "core/records/decimal.h"
#include "shim/clock.h"

namespace kelv::core::records {

TokenAnswer token_answer(const GoogleToken& t) {
  return {t.access_token, t.refresh_token, t.id_token, t.expires_in.value_or(3600)};
}

std::int64_t lifetime_seconds(const std::optional<Json>& expires_in) {
  constexpr std::int64_t kDefault = 3600;
  if (!expires_in) return kDefault;
  const Json& v = *expires_in;
  // Tested before the general integer case, which is also true for unsigned values:
  // 9223372036854775808 would not fit the signed result, so it gives 3600, while 3599 stays 3599.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? kDefault : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (!v.is_string()) return kDefault;
  return parse_i64(v.get_ref<const std::string&>()).value_or(kDefault);
}

TokenAnswer token_answer(const MsToken& t) {
  return {t.access_token, t.refresh_token, t.id_token, lifetime_seconds(t.expires_in)};
}

// A body without an access token still reads, since that member is optional; the functions that
// use the answer refuse it.
Result<TokenAnswer> read_token_answer(std::string_view provider, std::string_view body) {
  if (provider == "google") {
    if (auto t = read_json<GoogleToken>(body)) return token_answer(*t);
    return fail(CoreError::message(
        base::texts::coded(base::texts::CoreText::Records_unreadable_google_response, "error decoding response body")));
  }
  if (auto t = read_json<MsToken>(body)) return token_answer(*t);
  return fail(CoreError::message(
      base::texts::coded(base::texts::CoreText::Records_unreadable_microsoft_response, "error decoding response body")));
}

Result<OAuthTokens> oauth_tokens_from_entry(const std::optional<std::string>& entry, std::string_view account_id) {
  // The sessions take missing tokens for credentials the user must give
  // again, as a missing password.
  if (!entry)
    return fail(CoreError::classified(
        base::texts::coded(base::texts::CoreText::Records_oauth_tokens_missing_for, account_id),
        base::MailCause::TokensMissing));
  auto t = read_json<OAuthTokens>(*entry);
  // The reader's message names positions and members, never the token text.
  if (!t)
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Records_unreadable_tokens, t.error().text())));
  return std::move(*t);
}

namespace {
std::int64_t unix_seconds_now() { return shim::clock().unix_millis() / 1000; }
}  // namespace

// With a margin of 120 and expiresAt 1000, this is true from second 880 on.
bool token_needs_refresh(const OAuthTokens& t, std::int64_t margin_seconds) {
  return unix_seconds_now() + margin_seconds >= t.expiresAt;
}

Result<OAuthTokens> tokens_from_signin(std::string provider, const TokenAnswer& a, std::int64_t now) {
  if (!a.access_token) return fail(CoreError::message(base::texts::CoreText::Records_no_access_token_received));
  if (!a.refresh_token) return fail(CoreError::message(base::texts::CoreText::Records_no_refresh_token_received_try_again));
  // The initialisers follow the member order of OAuthTokens, refresh token before access token;
  // both are strings, so a swap would still compile. With now 1000 and lifetime 3600, expiresAt is
  // 4600.
  return OAuthTokens{std::move(provider), *a.refresh_token, *a.access_token, now + a.lifetime};
}

Result<std::string> apply_token_answer(OAuthTokens& kept, const TokenAnswer& a) {
  if (!a.access_token) return fail(CoreError::message(base::texts::CoreText::Records_refresh_no_access_token));
  kept.accessToken = *a.access_token;
  kept.expiresAt = unix_seconds_now() + a.lifetime;
  // A refresh answer may leave out the refresh token, meaning the old one stays in use;
  // overwriting it would lose the means to renew.
  if (a.refresh_token && !a.refresh_token->empty()) kept.refreshToken = *a.refresh_token;
  return kept.accessToken;
}

CoreError missing_authorization_code_error() {
  return CoreError::message(base::texts::CoreText::Records_authorization_code_missing);
}

// The match is exact, so "Google" is refused, whereas read_token_answer reads any name other than
// "google" as Microsoft's.
Result<void> check_refresh_provider(const OAuthTokens& kept) {
  if (kept.provider == "google" || kept.provider == "microsoft") return {};
  return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Records_unknown_oauth_provider, kept.provider)));
}

}  // namespace kelv::core::records
