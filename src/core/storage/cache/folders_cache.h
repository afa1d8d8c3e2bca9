// The last known folder list of each account (`folders_cache`), shown
// before the server answers. A stored list that no longer reads is treated
// as absent and overwritten by the next store.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/records/mail.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

Result<std::optional<std::vector<records::Folder>>> folders_cache_get(CacheDb& db, std::string_view account_id);
// The folder list of an account as its compact JSON array ("[]" when empty).
std::string write_folders_json(const std::vector<records::Folder>& folders);
Result<void> folders_cache_put(CacheDb& db, std::string_view account_id, const std::vector<records::Folder>& folders);

}  // namespace kelv::core::storage
