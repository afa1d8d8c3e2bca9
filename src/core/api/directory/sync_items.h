// This device's synchronisable things as the settings synchronisation and
// the data export list them: accounts (server settings, never a secret),
// their signatures, the shared preferences, learned categorisation
// examples and per-sender category decisions. Listing first runs the
// preparation a synchronisation runs: the one-time marking of sender
// origins and the pruning of examples to the newest 5,000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::directory {

inline constexpr std::int64_t kSyncedExamplesKept = 5000;

struct SyncItem {
  std::string collection;
  std::string local_id;
  nlohmann::json data;
};

Result<std::vector<SyncItem>> collect_sync_items(storage::CacheDb& db);

}  // namespace kelv::core::api::directory
