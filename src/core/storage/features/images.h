// The remote-image cache, the avatar cache's clearing and the week's stock
// of image-proxy tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct CachedImage {
  std::string mime;
  std::string bytes;
};

// Every failure reads as a miss.
std::optional<CachedImage> image_cache_get(CacheDb& db, std::string_view url_hash);
Result<void> image_cache_put(CacheDb& db, std::string_view url_hash, std::string_view url, std::string_view mime,
                             std::string_view bytes, std::int64_t fetched_at_ms);
// Keeps the newest images whose sizes add up to at most `limit` bytes
// (nothing is deleted when limit <= 0); returns the bytes left.
Result<std::int64_t> image_cache_prune(CacheDb& db, std::int64_t limit);
Result<std::int64_t> image_cache_clear(CacheDb& db);

Result<void> image_token_store(CacheDb& db, std::int64_t week_start, const std::vector<std::string>& tokens);
Result<std::optional<std::string>> image_token_take(CacheDb& db, std::int64_t week_start);
Result<std::int64_t> image_token_count(CacheDb& db, std::int64_t week_start);
Result<void> image_tokens_discard_other_weeks(CacheDb& db, std::int64_t week_start);

}  // namespace kelv::core::storage
