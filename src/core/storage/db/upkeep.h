// Small services around the open database: the figures of the storage
// settings page and the sender text of the search index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// The sender text of the search index: name and address joined by one
// blank when both exist, the one that exists otherwise, "" when neither.
std::string join_with_space(const std::optional<std::string>& name, const std::optional<std::string>& address);

struct StorageFigures {
  std::int64_t messages = 0;
  std::int64_t bodies = 0;
  std::int64_t images = 0;
  std::int64_t image_bytes = 0;
};
Result<StorageFigures> storage_figures(CacheDb& db);

}  // namespace kelv::core::storage
