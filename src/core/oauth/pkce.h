// What a sign-in needs before the browser opens: the PKCE pair (RFC 7636,
// S256), the state value and the authorisation URL.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/text/form_encoding.h"
#include "core/oauth/provider_config.h"
#include "base/texts/coded_text.h"

namespace kelv::core::oauth {

struct PkcePair {
  std::string verifier;   // 43 base64url characters
  std::string challenge;  // base64url(SHA-256(verifier)), 43 characters
};

PkcePair new_pkce();
// The S256 transformation of a verifier.
std::string pkce_challenge(std::string_view verifier);
// 16 random bytes as base64url: 22 characters.
std::string new_oauth_state();

using base::text::form_urlencode;
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields);

// The endpoint with client_id, redirect_uri, response_type, scope,
// code_challenge, code_challenge_method, state and the provider's extra
// parameters appended to its query; or "invalid authorization URL: ...".
std::expected<std::string, base::texts::CodedText> authorization_url(const ProviderConfig& config,
                                                               std::string_view redirect_uri, std::string_view challenge,
                                                               std::string_view state);

}  // namespace kelv::core::oauth
