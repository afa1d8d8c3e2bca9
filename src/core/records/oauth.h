// OAuth token records: the answers of the providers' token endpoints, the
// tokens kept for one account (credential-store entry "oauth:<account id>"),
// and the CardDAV address-book sources (setting "carddav_sources").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/records/codec.h"

namespace kelv::core::records {

struct OAuthTokens {
  // "google" or "microsoft".
  std::string provider;
  std::string refreshToken;
  std::string accessToken;
  // Unix seconds (UTC).
  std::int64_t expiresAt = 0;
  bool operator==(const OAuthTokens&) const = default;
};

template <>
struct RecordInfo<OAuthTokens> {
  static constexpr std::string_view name = "OAuthTokens";
  static constexpr auto fields = std::tuple{
      field("provider", &OAuthTokens::provider),
      field("refreshToken", &OAuthTokens::refreshToken),
      field("accessToken", &OAuthTokens::accessToken),
      field("expiresAt", &OAuthTokens::expiresAt)};
};

// A finished sign-in waiting for the account handlers: the first four
// fields are the OAuthTokens the account will keep.
struct PendingOAuth {
  std::string provider;
  std::string refreshToken;
  std::string accessToken;
  std::int64_t expiresAt = 0;
  // The authorised address, from the ID token.
  std::string address;
  bool operator==(const PendingOAuth&) const = default;
};

struct GoogleToken {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> expires_in;
  std::optional<std::string> id_token;
  bool operator==(const GoogleToken&) const = default;
};

template <>
struct RecordInfo<GoogleToken> {
  static constexpr std::string_view name = "GoogleToken";
  static constexpr auto fields = std::tuple{
      field("access_token", &GoogleToken::access_token, Read::Optional),
      field("refresh_token", &GoogleToken::refresh_token, Read::Optional),
      field("expires_in", &GoogleToken::expires_in, Read::Optional),
      field("id_token", &GoogleToken::id_token, Read::Optional)};
};

// Microsoft's token answer. Its `expires_in` has been sent both as a number
// and as a text of digits, so any JSON value is kept here and only
// token_answer turns it into a lifetime.
struct MsToken {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<Json> expires_in;
  std::optional<std::string> id_token;
  bool operator==(const MsToken&) const = default;
};

template <>
struct RecordInfo<MsToken> {
  static constexpr std::string_view name = "MsToken";
  static constexpr auto fields = std::tuple{
      field("access_token", &MsToken::access_token, Read::Optional),
      field("refresh_token", &MsToken::refresh_token, Read::Optional),
      field("expires_in", &MsToken::expires_in, Read::Default),
      field("id_token", &MsToken::id_token, Read::Optional)};
};

// One token answer, whichever provider gave it.
struct TokenAnswer {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
  // Seconds; 3600 when the answer gives no usable lifetime.
  std::int64_t lifetime = 3600;
};

// Microsoft's lifetime: a JSON integer that fits a signed 64-bit number, or
// a text of an optional sign and decimal digits that does; 3600 for
// anything else (absent, null, a fraction, other text, an overflow).
std::int64_t lifetime_seconds(const std::optional<Json>& expires_in);

TokenAnswer token_answer(const GoogleToken& t);
TokenAnswer token_answer(const MsToken& t);

// A 2xx body of a provider's token endpoint ("google" reads GoogleToken,
// anything else MsToken); a body that does not read gives "unreadable Google
// response: error decoding response body" (or Microsoft's).
Result<TokenAnswer> read_token_answer(std::string_view provider, std::string_view body);

// The kept tokens of an account from its credential-store entry (absent when
// the store holds none): "OAuth tokens missing for <id>" (classified 2, tokens
// missing) or the message "unreadable tokens: <read error>".
Result<OAuthTokens> oauth_tokens_from_entry(const std::optional<std::string>& entry, std::string_view account_id);

// The margin every caller gives token_needs_refresh.
inline constexpr std::int64_t kTokenRefreshMargin = 120;
// True when the current time (the process clock, Unix seconds) plus
// `margin_seconds` has reached `expiresAt`.
bool token_needs_refresh(const OAuthTokens& t, std::int64_t margin_seconds);
// The record kept after a sign-in; needs both tokens.
Result<OAuthTokens> tokens_from_signin(std::string provider, const TokenAnswer& a, std::int64_t now);
// Updates a kept record with a token answer and gives the new access token:
// the access token and its expiry (now plus the answer's lifetime) are
// replaced, the refresh token only by a non-empty one. An answer without
// access token leaves the record as it was ("refresh: no access token").
// The caller stores the updated record.
Result<std::string> apply_token_answer(OAuthTokens& kept, const TokenAnswer& a);
// The sign-in's loopback redirect came without a `code` parameter.
CoreError missing_authorization_code_error();
// The refresh endpoint is chosen by `provider`; any other text is refused.
Result<void> check_refresh_provider(const OAuthTokens& kept);

struct Source {
  std::string id;
  std::string label;
  std::string url;
  std::string username;
  // The mail account whose password the source uses; absent: its own entry.
  std::optional<std::string> accountId;
  std::vector<std::string> books;
  std::optional<std::int64_t> lastSync;
  std::optional<std::uint64_t> lastCount;
  std::optional<std::string> lastError;
  // The SHA-256 fingerprint ("AB:CD:...") of the server certificate the
  // user accepted although it does not verify; absent: the system's trust.
  std::optional<std::string> certificateSha256;
  bool operator==(const Source&) const = default;
};

template <>
struct RecordInfo<Source> {
  static constexpr std::string_view name = "Source";
  static constexpr auto fields = std::tuple{
      field("id", &Source::id),
      field("label", &Source::label),
      field("url", &Source::url),
      field("username", &Source::username),
      field("accountId", &Source::accountId, Read::Optional),
      field("books", &Source::books),
      field("lastSync", &Source::lastSync, Read::Optional),
      field("lastCount", &Source::lastCount, Read::Optional),
      field("lastError", &Source::lastError, Read::Optional),
      field("certificateSha256", &Source::certificateSha256, Read::Optional, Write::OmitEmpty)};
};

}  // namespace kelv::core::records
