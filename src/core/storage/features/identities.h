// The local identities of the secure transfer: private seeds only, kept in
// the encrypted database and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

struct StoredIdentity {
  std::string fingerprint;
  std::string email;
  std::string created_at;  // RFC 3339, UTC
  std::array<std::uint8_t, 32> x25519_secret{};
  std::array<std::uint8_t, 64> mlkem_seed{};
  std::array<std::uint8_t, 32> ed25519_seed{};
  std::array<std::uint8_t, 32> mldsa_seed{};

  bool operator==(const StoredIdentity&) const = default;
};

// Replaces a row with the same fingerprint.
Result<void> transfer_identity_save(CacheDb& db, const StoredIdentity& id);
// Oldest first (created_at as text).
Result<std::vector<StoredIdentity>> transfer_identities_load(CacheDb& db);
Result<void> transfer_identity_delete(CacheDb& db, std::string_view fingerprint);

}  // namespace kelv::core::storage
