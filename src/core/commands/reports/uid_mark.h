// The per-account mark of the inbox scans: the next INBOX UID to examine,
// kept as decimal text in the settings store.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::reports {

// An unsigned 32-bit decimal number, one optional leading "+", nothing else.
std::optional<std::uint32_t> parse_uid_mark(std::string_view text);
// The stored mark; 1 when missing, unreadable or on a database failure.
std::uint32_t read_uid_mark(storage::CacheDb& db, std::string_view key);
// Stores next + 1 (failures dropped).
void store_uid_mark(storage::CacheDb& db, std::string_view key, std::uint32_t highest_examined);

}  // namespace kelv::core::commands::reports
