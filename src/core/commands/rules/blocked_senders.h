// Blocked senders and domains ("blockedSenders" of the preferences): the
// normalised entries, the test applied to incoming mail and the account's
// spam folder that blocked mail goes to. Adding reads and writes the
// preferences in one transaction, so concurrent updates are not lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/records/message.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::commands::rules {

// "local@domain" or "@domain", lower case; none when not acceptable.
std::optional<std::string> normalize_valid_address(std::string_view text);
// Sorted, distinct entries.
std::vector<std::string> blocked_senders_from_prefs(const nlohmann::json& prefs);
std::vector<std::string> load_blocked_senders(storage::CacheDb& db);
Result<std::vector<std::string>> add_blocked_sender(storage::CacheDb& db, const std::vector<std::string>& texts);
bool is_blocked(const std::vector<std::string>& blocked, std::string_view sender);
std::vector<records::MailListItem> select_blocked(const std::vector<records::MailListItem>& items,
                                                  const std::vector<std::string>& blocked);
std::optional<std::string> spam_folder_name(storage::CacheDb& db, std::string_view account_id);

}  // namespace kelv::core::commands::rules
