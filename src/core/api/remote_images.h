// Remote images of a message: each distinct URL is taken from the image
// cache, fetched through the maker's image proxy (so the sender's server
// sees the proxy, not the user), or fetched directly with the guarded fetch;
// at most four at a time. SVG images become bitmaps; each image comes back
// as a data URL. The cache is trimmed to its budget after every call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/api_config.h"
#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "net/fetch.h"

namespace kelv::core::api {

namespace asio = boost::asio;

inline constexpr std::size_t kMaxImagesInFlight = 4;
inline constexpr std::string_view kTrackerHeader = "x-kelv-tracker";

struct LoadedImage {
  std::string url;
  std::string dataUrl;
  bool operator==(const LoadedImage&) const = default;
};

struct RemoteImagesResult {
  std::vector<LoadedImage> images;  // in the order their fetches finished
  std::optional<std::string> error;
  std::uint32_t trackers = 0;
  std::uint32_t failed = 0;
  bool direct = false;
  bool quotaReached = false;
};

struct RemoteImagesRequest {
  std::string account_id;
  std::vector<std::string> urls;
  std::uint64_t cache_budget_mib = 0;
  bool direct = false;
};

// The guarded client's settings for direct image fetches.
net::FetchConfig remote_image_fetch_config();
// The guarded client for remote images, built from `config` (those settings
// unless a test sets its own address policy); a client that cannot be built
// fails with "client HTTP: " and the cause.
Result<net::FetchClient> image_fetch_client(net::FetchConfig config = remote_image_fetch_config());

// `fetch_config` is the guarded fetch's configuration (the tests' address
// policy replaces the default one).
asio::awaitable<Result<RemoteImagesResult>> load_remote_images(std::shared_ptr<storage::CacheDb> db,
                                                               RemoteImagesRequest request,
                                                               net::FetchConfig fetch_config = remote_image_fetch_config());

// The ampersand of a URL taken from HTML: "&amp;", then "&#38;", then
// "&#x26;" become "&" (exact, case-sensitive); no other entity is touched.
std::string unescape_ampersand_entities(std::string_view url);
// "data:{mime};base64,{bytes in Base64}".
std::string data_url(std::string_view mime, std::string_view bytes);
// "quota", "unavailable" or "failed".
std::string_view classify_proxy_error(int status, std::string_view code);

}  // namespace kelv::core::api
