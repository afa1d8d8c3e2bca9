// What a page of message-list rows takes from the tables beside the cache:
// the labels each row shows, and whether a delivery notice still points at
// a sent message that is cached (a notice whose message is not cached is
// shown as an ordinary message).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// uid -> visible label ids ("user" or "model"), sorted; no entry without.
Result<std::map<std::uint32_t, std::vector<std::string>>> message_labels(CacheDb& db, std::string_view account_id,
                                                                         std::string_view folder,
                                                                         const std::vector<std::uint32_t>& uids);

// Clears `kind` of the "dsn" rows whose sent message is not cached.
void delivery_notice_check(CacheDb& db, std::string_view account_id, std::vector<records::MailListItem>& rows);

}  // namespace kelv::core::storage
