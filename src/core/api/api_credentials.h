// Which credential goes with a request to the maker's API, and which
// accounts never have their links or images sent there (accounts connected
// through Google).
#pragma once

#include <string_view>

#include "core/api/api_config.h"
#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api {

// The API key, else the maker account's session token, else none.
Result<ApiConfig> load_api_credentials(storage::CacheDb& db);
// True for an account signed in by OAuth with the provider "google"; an
// account that cannot be loaded is an error. Callers that decide whether
// something may go to the maker's services treat that error as a Google
// account: nothing of it is sent.
Result<bool> account_uses_google(storage::CacheDb& db, std::string_view account_id);

}  // namespace kelv::core::api
