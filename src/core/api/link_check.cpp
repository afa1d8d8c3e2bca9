/*
 * Asks the API's resolve endpoint where a link leads and reduces the answer to either an address
 * with its hop count and phishing mark, or a short result code. Foreseen refusals, such as a
 * Google account, no bearer, no connection or a non-2xx status, travel as codes inside a
 * successful Result; a failure to load the credentials fails the Result itself. The second
 * function turns such a code into the user's text.
 */
#include "core/api/link_check.h"

#include <nlohmann/json.hpp>

#include "core/api/api_credentials.h"
#include "core/records/codec.h"
#include "core/records/service.h"

namespace kelv::core::api {

namespace {
LinkCheck code(std::string c) {
  LinkCheck r;
  r.error = std::move(c);
  return r;
}
}  // namespace

asio::awaitable<Result<LinkCheck>> check_link_phishing(std::shared_ptr<storage::CacheDb> db, std::string account_id,
                                                       std::string link) {
  // A lookup without a value counts as a Google account, so in doubt the link stays on the device.
  // This has to come before the request is built.
  if (account_uses_google(*db, account_id).value_or(true)) co_return code("google_account");
  auto config = load_api_credentials(*db);
  if (!config) co_return fail(config.error());
  auto bearer = bearer_for(*config);
  if (!bearer) co_return code("no_api_key");
  net::HttpRequest req;
  req.method = "POST";
  req.url = config->api_base_url + "/v1/links/resolve";
  req.headers = {{"Authorization", *bearer}, {"Content-Type", "application/json"}};
  // With the default handler, dump throws on invalid UTF-8; here the bad bytes become replacement
  // characters.
  req.body = nlohmann::json{{"url", link}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto client = build_image_api_client();
  auto answer = co_await client.send(req);
  if (!answer) co_return code("unreachable");
  if (answer->status >= 200 && answer->status <= 299) {
    auto resolved = records::read_json<records::ResolvedLink>(answer->body);
    if (!resolved) co_return code("invalid_response");
    LinkCheck r;
    r.url = resolved->url;
    r.hops = resolved->hops;
    r.phishing = resolved->phishing;
    co_return r;
  }
  // Parsing without exceptions: a body that is not JSON fails the is_object test below, and a 502
  // with an HTML page stays "http_502".
  const auto body = nlohmann::json::parse(answer->body, nullptr, false);
  LinkCheck r;
  r.error = "http_" + std::to_string(answer->status);
  if (body.is_object()) {
    // The service's own code replaces the numeric one: a 429 carrying "quota_exceeded" finds its
    // row in the table below, while a bare "http_429" would get the general text.
    if (auto e = body.find("error"); e != body.end() && e->is_string()) r.error = e->get<std::string>();
    if (auto p = body.find("phishing"); p != body.end() && p->is_string()) r.phishing = p->get<std::string>();
  }
  co_return r;
}

std::optional<base::texts::CodedText> link_check_error_text(std::string_view c) {
  struct Row {
    std::string_view code;
    base::texts::CoreText text;
  };
  static constexpr Row kRows[] = {
      {"google_account", base::texts::CoreText::Api_gmail_account_connected_through_google_no},
      {"unreachable", base::texts::CoreText::Api_kelvaran_service_unreachable},
      {"invalid_api_key", base::texts::CoreText::Api_invalid_api_key},
      {"quota_exceeded", base::texts::CoreText::Api_daily_link_resolution_quota_reached},
      {"forbidden_target", base::texts::CoreText::Api_the_destination_points_to_a_forbidden},
      {"too_many_redirects", base::texts::CoreText::Api_too_many_redirects_in_a_row},
      {"upstream_timeout", base::texts::CoreText::Api_the_redirector_isnt_responding},
      {"upstream_error", base::texts::CoreText::Api_the_redirector_returned_an_error},
  };
  if (c.empty()) return std::nullopt;
  for (const auto& r : kRows) {
    if (r.code == c) return base::texts::CodedText(r.text);
  }
  // Codes without a row, such as "no_api_key", "invalid_response" or "http_502", end here.
  return base::texts::CodedText(base::texts::CoreText::Api_couldnt_resolve_the_link);
}

}  // namespace kelv::core::api
