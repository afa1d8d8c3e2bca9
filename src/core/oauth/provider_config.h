// The fixed sign-in defaults of the two OAuth providers (client identifier,
// endpoints, scopes, redirect host, the servers a new account gets) and the
// token endpoints. Client identifiers and the Google client secret are build
// configuration (KELV_GOOGLE_CLIENT_ID, KELV_GOOGLE_CLIENT_SECRET,
// KELV_MICROSOFT_CLIENT_ID); the client is public and proves itself with
// PKCE, the Google "secret" of an installed application is no secret.
//
// Tests and stand-ins point a provider at loopback with
// set_provider_override: its record and token endpoint replace the built-in
// ones for the rest of the process (or until cleared).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::core::oauth {

struct ProviderServer {
  std::string host;
  std::string security;  // "ssl" or "starttls"
  std::uint16_t port = 0;
  bool operator==(const ProviderServer&) const = default;
};

struct ProviderConfig {
  std::string name;
  std::string client_id;
  std::string authorization_endpoint;
  std::string scope;
  std::string redirect_host;
  ProviderServer imap;
  ProviderServer smtp;
  // Appended to the authorisation URL after the standard parameters.
  std::vector<std::pair<std::string, std::string>> extra_params;
  bool operator==(const ProviderConfig&) const = default;
};

ProviderConfig google_provider_config();
ProviderConfig microsoft_provider_config();
bool google_oauth_configured();
bool microsoft_oauth_configured();

std::string google_client_secret();
std::string google_token_endpoint();
std::string microsoft_token_endpoint();
// The Microsoft scope text, also sent with every Microsoft token request.
std::string microsoft_scope();

struct ProviderOverride {
  ProviderConfig config;
  std::string token_endpoint;
};
// `name` is "google" or "microsoft"; none restores the built-in values.
void set_provider_override(std::string_view name, std::optional<ProviderOverride> value);

// "google" or "microsoft" for an OpenID Connect issuer (an URL or a bare
// host, trailing "/" ignored, exact host match), else none.
std::optional<std::string> oauth_provider_for_host(std::string_view issuer);

}  // namespace kelv::core::oauth
