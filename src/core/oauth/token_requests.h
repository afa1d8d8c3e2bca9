// The token requests at Google's and Microsoft's token endpoints (code
// exchange and refresh): a form POST through the trusted-peer HTTP client
// with a 20-second limit for the whole exchange, and the reading of the
// answer. Refusals never show a provider's free text, only one code.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/oauth.h"
#include "net/http_client.h"
#include "net/http_engine.h"

namespace kelv::core::oauth {

using TokenForm = std::vector<std::pair<std::string, std::string>>;
using records::TokenAnswer;

// The client of one token request, built anew for each: a 20-second limit
// for the whole exchange. When no HTTP engine can run it, the text
// "HTTP client: <reason>".
std::expected<kelv::net::HttpClient, base::texts::CodedText> oauth_http_client();
// The same over an engine already looked up, or the reason there is none.
std::expected<kelv::net::HttpClient, base::texts::CodedText> oauth_http_client_on(
    std::expected<std::shared_ptr<kelv::net::HttpEngine>, std::string> engine);

boost::asio::awaitable<Result<TokenAnswer>> google_token_request(TokenForm form);
boost::asio::awaitable<Result<TokenAnswer>> microsoft_token_request(TokenForm form);

// A success body of either provider, read as that provider's answer
// (Google's lifetime must be a JSON integer; Microsoft's may be any value).
Result<TokenAnswer> read_token_body(std::string_view provider, std::string_view body);

// The error of a Google refusal body: invalid_grant asks for a new sign-in,
// anything else "Google rejected the token: <error or body>".
CoreError google_error_from_body(std::string_view body);

}  // namespace kelv::core::oauth
