// The user's transfer identities in the store: loaded (public keys derived
// again from the seeds, oldest first), found by fingerprint, stored for one
// account key under several addresses, and the check that an account key
// received from another device belongs to the account.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/identity_keys.h"
#include "base/error.h"
#include "core/records/directory.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::kelvpass {

Result<std::vector<crypto::TransferIdentity>> load_local_identities(storage::CacheDb& db);
// The plain message "identity <fingerprint> not found" when no identity
// has it (byte for byte).
Result<crypto::TransferIdentity> find_identity_by_fingerprint(storage::CacheDb& db, std::string_view fingerprint);
// One identity of the account key per address (trimmed, lower-cased); those
// not stored yet are stored. Stops at the first storage error.
Result<std::vector<crypto::TransferIdentity>> store_account_key_identities(storage::CacheDb& db,
                                                                           const crypto::TransferIdentity& key,
                                                                           const std::vector<std::string>& addresses);
// True for the account's key (current or retired), false for a device key
// listed under one of its addresses; otherwise the plain message "received
// key unknown to the account — transfer rejected".
Result<bool> check_received_identity(const records::AccountView& view, const crypto::TransferIdentity& received);

}  // namespace kelv::core::kelvpass
