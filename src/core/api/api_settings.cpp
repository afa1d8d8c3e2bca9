/*
 * Reads and changes the API settings and probes the service with up to two requests, health first
 * and then usage. The settings view counts only a key from the keyring, whereas the status check
 * also accepts the session token that load_api_credentials falls back to, so their hasKey values
 * can differ.
 */
#include "core/api/api_settings.h"

#include "core/api/api_config.h"
#include "core/api/api_credentials.h"
#include "core/keyring/keyring.h"
#include "base/text/unicode.h"
#include "core/records/codec.h"

namespace kelv::core::api {

Result<ApiSettingsView> get_api_settings(storage::CacheDb& db) {
  auto config = load_api_config(db);
  if (!config) return fail(config.error());
  return ApiSettingsView{config->api_base_url, std::string(kDefaultApiBaseUrl), config->api_key.has_value()};
}

// An absent base_url is handled like a blank one, while an absent api_key leaves the stored key
// alone. If the keyring step fails, the new address has already been saved.
Result<void> set_api_settings(storage::CacheDb& db, const std::optional<std::string>& base_url,
                              const std::optional<std::string>& api_key) {
  if (auto r = set_api_base_url(db, base_url); !r) return r;
  if (!api_key) return {};
  const std::string_view key = base::text::trim_unicode_space(*api_key);
  if (key.empty()) return keyring::api_key_delete();
  return keyring::api_key_store(key);
}

// Only a failure to load the credentials gives a failed Result; network and service failures are
// put in status.error.
asio::awaitable<Result<ApiStatus>> api_service_status(std::shared_ptr<storage::CacheDb> db) {
  auto creds = load_api_credentials(*db);
  if (!creds) co_return fail(creds.error());
  ApiStatus status;
  status.baseUrl = creds->api_base_url;
  const auto bearer = bearer_for(*creds);
  status.hasKey = bearer.has_value();
  auto unreachable = [](const net::HttpError& e) {
    return CoreError::message(base::texts::coded(base::texts::CoreText::Api_unreachable, e.text()));
  };
  const net::HttpClient client = build_api_http_client();
  net::HttpRequest health;
  health.url = creds->api_base_url + "/health";
  auto h = co_await client.send(health);
  if (!h) {
    status.error = unreachable(h.error());
    co_return status;
  }
  if (h->status < 200 || h->status > 299) {
    status.error = CoreError::message(records::api_error_code(static_cast<int>(h->status), h->body));
    co_return status;
  }
  // Set before the body is read, so an unreadable health answer costs only the version, and a
  // later usage failure leaves the service marked reachable.
  status.reachable = true;
  if (auto v = records::read_json<records::Health>(h->body)) status.version = v->version;
  // Having no credential to send is not an error: the status is returned without usage.
  if (!bearer) co_return status;
  net::HttpRequest usage;
  usage.url = creds->api_base_url + "/v1/usage";
  usage.headers = {{"Authorization", *bearer}};
  auto u = co_await client.send(usage);
  if (!u) {
    status.error = unreachable(u.error());
  } else if (u->status < 200 || u->status > 299) {
    status.error = CoreError::message(records::api_error_code(static_cast<int>(u->status), u->body));
  } else if (auto read = records::read_json<records::Usage>(u->body)) {
    status.usage = std::move(*read);
  } else {
    status.error = CoreError::message(base::texts::coded(base::texts::CoreText::Api_unreadable_response, read.error().text()));
  }
  co_return status;
}

}  // namespace kelv::core::api
