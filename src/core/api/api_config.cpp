/*
 * Judges service addresses by one rule, is_allowed_service_url, and builds the API's clients,
 * headers and credentials around it. The rule runs when an address is saved, when the stored one
 * is loaded and once more before the key goes into a header. An address that fails on loading
 * gives way to the default, while one that fails on saving is refused with an error.
 */
#include "core/api/api_config.h"

#include "core/keyring/keyring.h"
#include "base/text/header_text.h"
#include "base/text/public_address.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api {

namespace text = kelv::base::text;

namespace {

base::texts::CoreText kind_name(ServiceKind kind) {
  return kind == ServiceKind::Directory ? base::texts::CoreText::Api_directory : base::texts::CoreText::Api_api;
}

// Judged from the host's text alone: "localhost" in any letter case, an IPv4 literal whose first
// byte is 127 (the whole block, not one address), or the IPv6 literal ::1.
bool is_loopback_host(const net::Url& url) {
  if (text::ascii_iequals(url.host, "localhost")) return true;
  auto ip = text::parse_ip_literal(url.host);
  if (!ip) return false;
  if (!ip->v6) return ip->bytes[0] == 127;
  return ip == text::parse_ip_literal("::1");
}

net::HttpClient build_client(std::chrono::milliseconds limit) {
  net::HttpClientConfig c;
  c.user_agent = std::string(kApiUserAgent);
  // The language is fixed when the client is built, so a client kept across a change of interface
  // language goes on sending the old code.
  c.default_headers = api_default_headers();
  c.timeout = limit;
  return net::HttpClient(std::move(c));
}

}  // namespace

bool is_allowed_service_url(const net::Url& url, bool allow_plain_http) {
  if (!url.has_host()) return false;
  if (url.scheme == "https") return true;
  if (url.scheme == "http") return allow_plain_http || is_loopback_host(url);
  return false;
}

std::string effective_base_url(const std::optional<std::string>& stored, std::string_view fallback) {
  if (stored) {
    const std::string_view t = text::trim_unicode_space(*stored);
    if (!t.empty()) {
      auto url = net::parse_url(t);
      if (url && is_allowed_service_url(*url, false)) return *stored;
    }
  }
  return std::string(fallback);
}

Result<std::string> validate_service_url(std::string_view input, ServiceKind kind) {
  // Trailing slashes go because callers append paths such as "/health", which would otherwise
  // begin with a double slash.
  std::string_view t = input;
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  const base::texts::CoreText name = kind_name(kind);
  auto url = net::parse_url(t);
  if (!url) {
    return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::Api_invalid_url, name, url.error())));
  }
  // An http URL to a host that is not loopback gets its own error here; another scheme or a
  // missing host falls through to the last one.
  if ((url->scheme == "https" || url->scheme == "http") && url->has_host()) {
    if (is_allowed_service_url(*url, false)) return std::string(t);
    return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::Api_url_must_use_https, name)));
  }
  return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::Api_url_must_be_https_host, name)));
}

Result<ApiConfig> load_api_config(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, kApiBaseUrlSetting);
  if (!stored) return fail(stored.error());
  ApiConfig config;
  config.api_base_url = effective_base_url(*stored, kDefaultApiBaseUrl);
  auto key = keyring::keyring_get(keyring::kService, keyring::kApiKeyEntry);
  // An unreadable keyring fails the whole load, so it is not mistaken for a missing key.
  if (!key) return fail(key.error());
  if (auto& value = *key; value && !value->empty()) config.api_key = std::move(*value);
  return config;
}

Result<void> set_api_base_url(storage::CacheDb& db, const std::optional<std::string>& value) {
  const std::string_view t = value ? text::trim_unicode_space(*value) : std::string_view{};
  if (t.empty()) return storage::kv_setting_set(db, kApiBaseUrlSetting, "");
  auto normal = validate_service_url(t, ServiceKind::Api);
  if (!normal) return fail(normal.error());
  return storage::kv_setting_set(db, kApiBaseUrlSetting, *normal);
}

net::HeaderList api_default_headers() {
  return {{"Accept-Language", std::string(lang::ui_lang_code(lang::ui_lang()))}};
}

net::HttpClient build_api_http_client() { return build_client(std::chrono::seconds(8)); }
net::HttpClient build_image_api_client() { return build_client(std::chrono::seconds(20)); }

// ApiConfig is a plain struct that a caller can fill by hand, so the address is checked again
// here.
std::optional<std::string> bearer_for(const ApiConfig& config) {
  if (!config.api_key) return std::nullopt;
  auto url = net::parse_url(config.api_base_url);
  if (!url || !is_allowed_service_url(*url, false)) return std::nullopt;
  return "Bearer " + *config.api_key;
}

std::string api_path_segment(std::string_view text) {
  // "." and ".." would be read as path steps, not as a segment.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  // The encoding leaves dots alone, hence the two cases above: "a/b" becomes "a%2Fb", while "..."
  // passes unchanged.
  return text::percent_encode(text);
}

}  // namespace kelv::core::api
