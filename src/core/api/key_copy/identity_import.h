// Storing transfer identities received from another device or from the
// password-protected key copy.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "core/records/transfer.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::api::key_copy {

// Stores the identities whose fingerprint is not here yet; how many. Every
// seed is checked before anything is written.
Result<std::uint32_t> import_identity_seeds(storage::CacheDb& db, const std::vector<records::IdentitySeeds>& seeds);

}  // namespace kelv::core::api::key_copy
