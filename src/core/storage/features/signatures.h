// Named text signatures per account, at most one of them the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/account.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

using records::Signature;

// The default first, then oldest first.
Result<std::vector<Signature>> signatures_list(CacheDb& db, std::string_view account_id);
Result<std::optional<Signature>> signature_default_get(CacheDb& db, std::string_view account_id);
// Creates or updates (name, body, flag; account and creation time kept);
// a default clears the account's other defaults in the same transaction.
Result<void> signature_save(CacheDb& db, const Signature& s);
Result<void> signature_set_default(CacheDb& db, std::string_view account_id, std::string_view signature_id);
Result<void> signature_delete(CacheDb& db, std::string_view signature_id);

}  // namespace kelv::core::storage
