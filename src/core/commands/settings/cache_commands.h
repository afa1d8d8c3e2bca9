// Clearing the local caches from the storage page: the message cache
// (never a POP3 account's messages, their only copy), the image caches, or
// both.
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/state/app_state.h"
#include "core/storage/cache/cache_prune.h"

namespace kelv::core::commands::settings {

enum class CacheClearMode : std::uint8_t { Messages = 0, Images = 1, Both = 2 };

// 0, 1 or 2; any other number counts as both.
CacheClearMode cache_clear_mode(std::int64_t number);

// The message cache is cleared (and the file compacted) on the blocking
// pool; the images directly. The result is the cache's figures counted
// afterwards, for the page to show. The first failure that matters is the
// result instead: clearing the messages, or counting what is left.
// Compaction and, in mode 2, the image clearing are best effort.
boost::asio::awaitable<Result<storage::CacheStats>> clear_cache(state::AppState& state, CacheClearMode mode);

}  // namespace kelv::core::commands::settings
