// Small operations of the account screens: the proposal made when server
// detection is unavailable, storing servers that passed the connection
// test, the normalising of a display name and the storage figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/accounts/connection_test.h"
#include "core/commands/accounts/server_detection.h"
#include "base/error.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/cache/cache_prune.h"

namespace kelv::core::commands::accounts {

// The guess from the domain, with `reason` (words shown as they are) in its
// first note.
DetectedServers fallback_server_settings(std::string_view address, std::string_view reason);

// Stores the settings only when both sides of the test passed, then gives
// the account as read back; none when the test did not pass.
Result<std::optional<records::Account>> save_tested_servers(storage::CacheDb& db, std::string_view account_id,
                                                            const ServerSettings& settings, const ConnectionTest& test);

// White space runs become one blank, ends trimmed; none when nothing is
// left; control characters and more than 80 characters are refused.
Result<std::optional<std::string>> normalize_display_name(std::string_view text);

// The days POP3 mail stays on the server before it is deleted there: none
// keeps it for ever; zero days is refused (it would delete mail the moment
// it is fetched).
Result<void> check_pop3_retention(std::optional<std::uint32_t> delete_after_days);

// The storage figures the account screens show: cached messages, cached
// bodies, image-cache entries and their bytes (the store's own query).
Result<storage::CacheStats> storage_usage(storage::CacheDb& db);

}  // namespace kelv::core::commands::accounts
