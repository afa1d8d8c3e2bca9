// Transfer identities as this program makes, stores and publishes them: new
// key material for an address, the same account key for another address,
// the stored row and back, the published bundle (every key in padded
// base64, the Ed25519 + ML-DSA-65 self-signature), and the check of a
// bundle received from elsewhere. The cryptography itself is crypto/'s.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/identity_keys.h"
#include "core/crypto/text.h"
#include "core/records/transfer.h"
#include "core/storage/features/identities.h"

namespace kelv::core::kelvpass {

// Fresh seeds for the address (trimmed, lower-cased), created now.
crypto::TransferIdentity generate_identity_keys(std::string_view address);
crypto::TransferIdentity rebuild_identity_for_address(const crypto::TransferIdentity& id, std::string_view address);

storage::StoredIdentity identity_row(const crypto::TransferIdentity& id);
crypto::TransferIdentity identity_from_row(const storage::StoredIdentity& row);
// The row's secret seeds as the device bundle, the key backup and settings
// sync carry them (the caller wipes them once used).
records::IdentitySeeds identity_seeds_of_row(const storage::StoredIdentity& row);

records::PublicBundle build_public_bundle(const crypto::TransferIdentity& id);

// What the key pages show of a local identity.
struct IdentityPublicView {
  std::string fingerprint;
  std::string account_key_fingerprint;
  std::string email;
  std::string created_at;
  records::PublicBundle bundle;
};
IdentityPublicView identity_public_view(const crypto::TransferIdentity& id);
// Every stored identity, oldest first.
Result<std::vector<IdentityPublicView>> list_local_identities(storage::CacheDb& db);
// The key sizes, the fingerprint byte for byte (its display form is
// canonical: another letter case is another fingerprint), and the
// self-signature.
crypto::CryptoResult<void> check_public_bundle(const records::PublicBundle& bundle);

}  // namespace kelv::core::kelvpass
