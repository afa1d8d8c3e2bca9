// The settings window's view of the maker's API: the address and whether a
// key is stored (never the key itself), their change, and the service's own
// status (health, version, allowance counters).
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/records/service.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api {

namespace asio = boost::asio;

struct ApiSettingsView {
  std::string baseUrl;
  std::string defaultBaseUrl;
  bool hasKey = false;
};

struct ApiStatus {
  std::string baseUrl;
  bool reachable = false;
  std::optional<std::string> version;
  bool hasKey = false;
  std::optional<records::Usage> usage;
  // The service's error code as it sent it, or a text of the tables.
  std::optional<CoreError> error;
};

Result<ApiSettingsView> get_api_settings(storage::CacheDb& db);
// The address first (a refused address changes nothing), then the key when
// one is given: stored when not blank, deleted when blank.
Result<void> set_api_settings(storage::CacheDb& db, const std::optional<std::string>& base_url,
                              const std::optional<std::string>& api_key);
asio::awaitable<Result<ApiStatus>> api_service_status(std::shared_ptr<storage::CacheDb> db);

}  // namespace kelv::core::api
