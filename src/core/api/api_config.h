// What every caller of the maker's web API shares: the configuration (base
// URL and optional API key), the checking of service URLs typed by the
// user, the two HTTP clients (8 and 20 seconds) and their default headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "net/http_client.h"
#include "net/url.h"

namespace kelv::core::api {

// The maker's API; a stored setting replaces it.
inline constexpr std::string_view kDefaultApiBaseUrl = "https://api.kelvaran.app";
inline constexpr std::string_view kApiBaseUrlSetting = "api_base_url";
inline constexpr std::string_view kApiUserAgent = "Kelvaran/0.3.3";

struct ApiConfig {
  std::string api_base_url;
  std::optional<std::string> api_key;
};

enum class ServiceKind : std::uint8_t { Api, Directory };

Result<ApiConfig> load_api_config(storage::CacheDb& db);
// The stored value when it is a usable service URL, else the default.
std::string effective_base_url(const std::optional<std::string>& stored, std::string_view fallback);
Result<void> set_api_base_url(storage::CacheDb& db, const std::optional<std::string>& value);
// The text without trailing "/" when it is an https URL (or http to a
// loopback host); an Invalid error otherwise.
Result<std::string> validate_service_url(std::string_view text, ServiceKind kind);
bool is_allowed_service_url(const net::Url& url, bool allow_plain_http);

// "Accept-Language" with the interface language's code, read at each call.
net::HeaderList api_default_headers();
// Built fresh for each use; cheap (they share the process's engine).
net::HttpClient build_api_http_client();
net::HttpClient build_image_api_client();

// "Bearer <key>" only when the base URL may carry it (https, or http to a
// loopback host); none otherwise, so a key never goes out in clear.
std::optional<std::string> bearer_for(const ApiConfig& config);

// One segment of a service URL's path: every byte outside A-Z a-z 0-9 - . _ ~
// percent-encoded, and "." and ".." written as escapes, so an address, a
// domain or an id can never add or climb a segment, nor start a query or a
// fragment.
std::string api_path_segment(std::string_view text);

}  // namespace kelv::core::api
