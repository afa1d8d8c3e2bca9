// How large the message cache is, and clearing it. Clearing keeps every
// message that exists nowhere else: the messages of POP3 accounts and any
// message with a raw local copy (`local_messages`), with their index rows.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct CacheStats {
  std::int64_t messages = 0;
  std::int64_t bodies = 0;
  std::int64_t images = 0;
  std::int64_t image_bytes = 0;
  // The database file with its -wal and -shm companions.
  std::uint64_t database_bytes = 0;
  bool operator==(const CacheStats&) const = default;
};

Result<CacheStats> cache_stats(CacheDb& db);

// One IMMEDIATE transaction: either the whole clearing happens or nothing.
Result<void> cache_clear_keep_pop3(CacheDb& db);

}  // namespace kelv::core::storage
