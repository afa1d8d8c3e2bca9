/*
 * Prepares the values that tie a browser sign-in to the process that started it. new_pkce draws a
 * random verifier and derives its challenge; authorization_url sends the challenge and the state
 * but not the verifier, which the caller must keep for the token request.
 */
#include "core/oauth/pkce.h"

#include <array>
#include <cstdint>
#include <span>

#include "core/crypto/base64.h"
#include "core/crypto/classic.h"
#include "core/crypto/random.h"
#include "core/net/mail_error.h"
#include "net/url.h"
#include "base/texts/core_texts.h"

namespace kelv::core::oauth {

std::string pkce_challenge(std::string_view verifier) {
  // The hash covers the verifier's characters, not the 32 random bytes they encode, because the
  // server repeats it on the text it is sent.
  const auto digest = crypto::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
  return crypto::base64url_encode(digest);
}

PkcePair new_pkce() {
  const auto bytes = crypto::random_array<32>();
  PkcePair p;
  p.verifier = crypto::base64url_encode(bytes);
  p.challenge = pkce_challenge(p.verifier);
  return p;
}

std::string new_oauth_state() { return crypto::base64url_encode(crypto::random_array<16>()); }


std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += form_urlencode(name);
    out += '=';
    out += form_urlencode(value);
  }
  return out;
}

std::expected<std::string, base::texts::CodedText> authorization_url(const ProviderConfig& config,
                                                               std::string_view redirect_uri, std::string_view challenge,
                                                               std::string_view state) {
  // Parsed only to reject a malformed endpoint; the result is built from the configured text
  // itself.
  const auto parsed = kelv::net::parse_url(config.authorization_endpoint);
  if (!parsed) return std::unexpected(base::texts::coded(base::texts::CoreText::Oauth_invalid_authorization_url, parsed.error()));
  std::vector<std::pair<std::string, std::string>> params{
      {"client_id", config.client_id},
      {"redirect_uri", std::string(redirect_uri)},
      {"response_type", "code"},
      {"scope", config.scope},
      {"code_challenge", std::string(challenge)},
      {"code_challenge_method", "S256"},
      {"state", std::string(state)},
  };
  params.insert(params.end(), config.extra_params.begin(), config.extra_params.end());
  std::string url = config.authorization_endpoint;
  // A fragment, if the endpoint ever had one, stays after the query.
  std::string fragment;
  if (const auto hash = url.find('#'); hash != std::string::npos) {
    fragment = url.substr(hash);
    url.resize(hash);
  }
  const auto q = url.find('?');
  if (q == std::string::npos) url += '?';
  else if (q + 1 != url.size() && url.back() != '&') url += '&';
  url += form_body(params);
  return url + fragment;
}

}  // namespace kelv::core::oauth
