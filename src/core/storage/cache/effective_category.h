// The category a cached message is shown in: the first of the user's
// choice, a rule, the sender's category, the model and the fetch-time
// guess, else "primary". One SQL expression, used unchanged by every query
// that lists messages (it names `emails_cache` in full, so those queries
// read the table without an alias).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

// The category a message is shown in: the user's choice, then a rule's, then
// the sender's, then the model's, then the automatic one, else "primary".
// Fixed SQL over `emails_cache` read without an alias.
inline constexpr std::string_view effective_category_expr =
    "COALESCE(emails_cache.category_user, emails_cache.category_rule, (SELECT category FROM category_senders s "
    "WHERE s.sender = kelv_sender_key(emails_cache.from_addr)), emails_cache.category_model, emails_cache.category_auto, "
    "'primary')";

// UID to effective category for the cached ones among `uids`, read in
// chunks of 400 under one lock.
Result<std::map<std::uint32_t, std::string>> message_categories_for_uids(CacheDb& db, std::string_view account_id,
                                                                          std::string_view folder,
                                                                          const std::vector<std::uint32_t>& uids);

}  // namespace kelv::core::storage
