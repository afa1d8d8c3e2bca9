// An OAuth 2.0 provider on 127.0.0.1 for tests: an authorisation endpoint
// that checks the PKCE S256 challenge and the state and redirects to the
// redirect URI with a code bound to that challenge; a token endpoint for
// the code exchange (the verifier must match) and the refresh grant; and an
// introspection endpoint (RFC 7662) that a mail server can ask about an
// access token. Every token-endpoint form is recorded.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/http_stand_in.h"

namespace kelv::test {

class OAuthProviderStandIn {
 public:
  OAuthProviderStandIn();

  HttpStandIn http;
  std::string authorization_url() const { return http.url("/auth"); }
  std::string token_url() const { return http.url("/token"); }
  std::string introspection_url() const { return http.url("/introspect"); }

  // The signed-in user: the address in the ID token's claims and the access
  // token handed out (and accepted by the introspection endpoint).
  void set_user(std::string address, std::string access_token);
  // The refresh token of code exchanges; none: answers carry none.
  void set_refresh_token(std::optional<std::string> token);
  // Extra ID-token claims (JSON object members), e.g. a picture.
  void set_extra_claims(std::string members);
  // The answer to refresh-token grants.
  void set_refresh_reply(StandInReply reply);

  // The forms posted to the token endpoint, in order.
  std::vector<std::string> token_forms() const;

 private:
  StandInReply authorize(const StandInRequest& r);
  StandInReply token(const StandInRequest& r);

  mutable std::mutex mutex_;
  std::string address_ = "alice@example.test";
  std::string access_token_ = "access-1";
  std::optional<std::string> refresh_token_ = "refresh-1";
  std::string extra_claims_;
  StandInReply refresh_reply_;
  int codes_ = 0;
  // code -> (challenge, redirect URI)
  std::map<std::string, std::pair<std::string, std::string>> codes_issued_;
  std::vector<std::string> token_forms_;
};

// The pairs of an application/x-www-form-urlencoded text ("+" as space,
// %XX decoded); a later pair replaces an earlier one of the same name.
std::map<std::string, std::string> form_fields(std::string_view text);

}  // namespace kelv::test
