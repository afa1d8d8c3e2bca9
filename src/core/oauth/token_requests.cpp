/*
 * Sends token forms to Google or Microsoft and turns the reply into a token answer or an error.
 * Both public request functions go through token_request, which builds a client, posts the form
 * and branches on the HTTP status. A 2xx body goes to the record reader, and any other status to
 * the provider's own error reader. No state is kept between requests.
 */
#include "core/oauth/token_requests.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/net/mail_error.h"
#include "core/oauth/pkce.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/provider_errors.h"
#include "base/texts/core_texts.h"

namespace kelv::core::oauth {
namespace {

// A refusal body can be a whole HTML page: only its start is shown.
constexpr std::size_t kShownBodyBytes = 200;

// Cuts on a character boundary, so the shortened text does not end inside a UTF-8 sequence. If a
// three-byte character starts at byte 199, byte 200 is a continuation byte, the cut steps back to
// 199 and the whole character is left out.
std::string shown(std::string_view body) {
  if (body.size() <= kShownBodyBytes) return std::string(body);
  std::size_t cut = kShownBodyBytes;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut));
}

struct Posted {
  long status = 0;
  std::string body;
};

// The client and form are borrowed, so both must live until the await ends; token_request keeps
// them in its own frame. The error side means that no HTTP reply was obtained. A refusal by the
// provider is still a Posted value with its status.
boost::asio::awaitable<std::expected<Posted, std::string>> post_form(const kelv::net::HttpClient& client,
                                                                     std::string url, const TokenForm& form) {
  kelv::net::HttpRequest req;
  req.method = "POST";
  req.url = std::move(url);
  req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  req.headers.emplace_back("Accept", "application/json");
  req.body = form_body(form);
  auto sent = client.send(std::move(req));
  auto r = co_await std::move(sent);
  if (!r) co_return std::unexpected(r.error().text());
  co_return Posted{r->status, std::move(r->body)};
}

}  // namespace

// Takes the outcome of the engine lookup, so a failed lookup becomes the error text here and
// callers have one result to check.
std::expected<kelv::net::HttpClient, base::texts::CodedText> oauth_http_client_on(
    std::expected<std::shared_ptr<kelv::net::HttpEngine>, std::string> engine) {
  if (!engine) return std::unexpected(base::texts::coded(base::texts::CoreText::Oauth_http_client, engine.error()));
  kelv::net::HttpClientConfig config;
  config.user_agent = "Kelvaran";
  config.timeout = std::chrono::seconds(20);
  config.max_body = 1024 * 1024;
  return kelv::net::HttpClient(std::move(config), std::move(*engine));
}

std::expected<kelv::net::HttpClient, base::texts::CodedText> oauth_http_client() {
  return oauth_http_client_on(kelv::net::HttpEngine::try_shared());
}

CoreError google_error_from_body(std::string_view body) {
  std::string detail;
  // With exceptions turned off, malformed input gives a discarded value, which the next test sends
  // to the raw-body branch.
  const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (!json.is_discarded() && json.is_object() && json.contains("error") && json["error"].is_string())
    detail = json["error"].get<std::string>();
  else detail = shown(body);
  // The detail may come from the JSON "error" string or from the body itself, so a bare body of
  // exactly this word is classified the same way.
  if (detail == "invalid_grant")
    return CoreError::classified(base::texts::CoreText::Oauth_google_authorization_expired_or_revoked_plea,
                                 core::net::MailErrorKind::Reauthorize);
  return CoreError::message(base::texts::coded(base::texts::CoreText::Oauth_google_rejected_the_token, detail));
}

Result<TokenAnswer> read_token_body(std::string_view provider, std::string_view body) {
  return records::read_token_answer(provider, body);
}

namespace {

// The POST and the reading of a success answer; a refusal is the provider's
// own reading of its body.
boost::asio::awaitable<Result<TokenAnswer>> token_request(std::string_view provider, std::string endpoint,
                                                          TokenForm form) {
  const bool google = provider == "google";
  const auto client = oauth_http_client();
  if (!client) co_return fail(CoreError::message(client.error()));
  auto posted = co_await post_form(*client, std::move(endpoint), form);
  if (!posted)
    co_return fail(CoreError::message(base::texts::coded(
        google ? base::texts::CoreText::Oauth_connecting_to_google : base::texts::CoreText::Oauth_connecting_to_microsoft,
        posted.error())));
  // Status 204 would be read as a success body, while 302 or 400 goes to the refusal readers.
  if (posted->status >= 200 && posted->status <= 299) co_return read_token_body(provider, posted->body);
  co_return fail(google ? google_error_from_body(posted->body) : microsoft_error_from_body(posted->body));
}

}  // namespace

// Not a coroutine itself: it returns the awaitable of token_request, which starts only when
// awaited. The provider name is passed as a view, which stays valid because it points to a string
// literal.
boost::asio::awaitable<Result<TokenAnswer>> google_token_request(TokenForm form) {
  return token_request("google", google_token_endpoint(), std::move(form));
}

boost::asio::awaitable<Result<TokenAnswer>> microsoft_token_request(TokenForm form) {
  return token_request("microsoft", microsoft_token_endpoint(), std::move(form));
}

}  // namespace kelv::core::oauth
