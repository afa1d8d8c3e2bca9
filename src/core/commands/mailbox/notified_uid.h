// The highest INBOX UID the new-mail notification announced, remembered
// per account so that nothing is announced twice.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::mailbox {

// Moves "notified_uid:<account>" up to `uid`, never down.
void advance_notified_uid(storage::CacheDb& db, std::string_view account_id, std::uint32_t uid);

}  // namespace kelv::core::commands::mailbox
