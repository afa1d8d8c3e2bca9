/*
 * Plays the provider's side of a sign-in over three HTTP routes. /auth stores a challenge and
 * redirect URI under a new code, /token trades that code for tokens, and /introspect compares a
 * posted token with the current access token. The setters shape later answers, so a test calls
 * them before the request they should affect. Handlers and setters share their state under one
 * mutex.
 */
#include "support/oauth_provider_stand_in.h"

#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "base/text/base64.h"

namespace kelv::test {
namespace {

std::string base64url(std::string_view bytes) {
  return base::text::base64url_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string s256(const std::string& verifier) {
  // The S256 method of PKCE: the 32 digest bytes become 43 base64url characters without padding,
  // the length `authorize` demands.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Gives -1 for a character that is no hex digit; `decode` then keeps the escape as plain text.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. A '%' without two hex digits after it is copied
      // unchanged.
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else out += s[i];
  }
  return out;
}

StandInReply json_reply(int status, const std::string& body) {
  return reply(status, {{"Content-Type", "application/json"}}, body);
}

}  // namespace

std::map<std::string, std::string> form_fields(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const auto pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // Splitting comes before decoding, so an encoded '&' or '=' stays inside its value. The first
    // '=' divides: "a=b=c" gives a -> "b=c", and a name without '=' gets an empty value.
    out[decode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
  }
  return out;
}

// Refresh grants are refused until a test sets another reply.
OAuthProviderStandIn::OAuthProviderStandIn() : refresh_reply_(json_reply(400, R"({"error":"invalid_grant"})")) {
  http.route("/auth", [this](const StandInRequest& r) { return authorize(r); });
  http.route("/token", [this](const StandInRequest& r) { return token(r); });
  http.route("/introspect", [this](const StandInRequest& r) {
    std::lock_guard lock(mutex_);
    if (form_fields(r.body)["token"] != access_token_) return json_reply(200, R"({"active":false})");
    return json_reply(200, nlohmann::json{{"active", true}, {"username", address_}}.dump());
  });
}

void OAuthProviderStandIn::set_user(std::string address, std::string access_token) {
  std::lock_guard lock(mutex_);
  address_ = std::move(address);
  access_token_ = std::move(access_token);
}

void OAuthProviderStandIn::set_refresh_token(std::optional<std::string> token) {
  std::lock_guard lock(mutex_);
  refresh_token_ = std::move(token);
}

void OAuthProviderStandIn::set_extra_claims(std::string members) {
  std::lock_guard lock(mutex_);
  extra_claims_ = std::move(members);
}

void OAuthProviderStandIn::set_refresh_reply(StandInReply r) {
  std::lock_guard lock(mutex_);
  refresh_reply_ = std::move(r);
}

std::vector<std::string> OAuthProviderStandIn::token_forms() const {
  std::lock_guard lock(mutex_);
  return token_forms_;
}

StandInReply OAuthProviderStandIn::authorize(const StandInRequest& r) {
  const auto q = r.target.find('?');
  auto f = form_fields(q == std::string::npos ? std::string_view() : std::string_view(r.target).substr(q + 1));
  // A missing field reads as an empty string through operator[], so these comparisons also reject
  // absent parameters.
  if (f["response_type"] != "code" || f["code_challenge_method"] != "S256" || f["code_challenge"].size() != 43 ||
      f["state"].empty() || f["redirect_uri"].empty() || f["client_id"].empty())
    return reply(400, {}, "bad authorisation request");
  std::lock_guard lock(mutex_);
  const std::string code = "code-" + std::to_string(++codes_);
  // `token` needs both values again: the challenge to test the verifier, the URI to compare with
  // the one sent in the exchange.
  codes_issued_[code] = {f["code_challenge"], f["redirect_uri"]};
  return reply(302, {{"Location", f["redirect_uri"] + "/?state=" + f["state"] + "&code=" + code}});
}

StandInReply OAuthProviderStandIn::token(const StandInRequest& r) {
  auto f = form_fields(r.body);
  std::lock_guard lock(mutex_);
  // Recorded before the checks, so refused exchanges and refresh grants appear in `token_forms`
  // too.
  token_forms_.push_back(r.body);
  if (f["grant_type"] == "refresh_token") return refresh_reply_;
  const auto it = codes_issued_.find(f["code"]);
  if (f["grant_type"] != "authorization_code" || it == codes_issued_.end() ||
      s256(f["code_verifier"]) != it->second.first || f["redirect_uri"] != it->second.second)
    return json_reply(400, R"({"error":"invalid_grant"})");
  // A code works once. A refused exchange returns earlier and leaves its code usable.
  codes_issued_.erase(it);
  std::string claims = nlohmann::json{{"email", address_}}.dump();
  // Inserts before the closing brace: {"email":"a"} with "x":1 becomes {"email":"a","x":1}. The
  // text is spliced in as it is, so it must be members without outer braces.
  if (!extra_claims_.empty()) claims.insert(claims.size() - 1, "," + extra_claims_);
  nlohmann::json answer{{"access_token", access_token_}, {"expires_in", 3600},
                        {"id_token", base64url(R"({"alg":"none"})") + "." + base64url(claims) + ".sig"}};
  if (refresh_token_) answer["refresh_token"] = *refresh_token_;
  return json_reply(200, answer.dump());
}

}  // namespace kelv::test
