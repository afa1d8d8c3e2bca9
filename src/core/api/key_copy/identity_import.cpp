/*
 * Adds received identities to this device's store and skips those already present. All seeds are
 * checked first; then each is rebuilt as a stored identity, fingerprinted and compared with the
 * loaded ones before it is saved.
 */
#include "core/api/key_copy/identity_import.h"

#include <algorithm>

#include "core/crypto/identity_keys.h"
#include "core/storage/features/identities.h"

namespace kelv::core::api::key_copy {

namespace {

// Copies at most N bytes, so a longer source cannot write past the array; a shorter one leaves the
// rest unwritten.
template <std::size_t N>
void copy_seed(const std::vector<std::uint8_t>& from, std::array<std::uint8_t, N>& to) {
  std::copy_n(from.begin(), std::min(N, from.size()), to.begin());
}

}  // namespace

Result<std::uint32_t> import_identity_seeds(storage::CacheDb& db, const std::vector<records::IdentitySeeds>& seeds) {
  for (const auto& s : seeds) {
    if (auto ok = records::check_identity_seeds(s); !ok) return fail(ok.error());
  }
  auto existing = storage::transfer_identities_load(db);
  if (!existing) return fail(existing.error());
  std::uint32_t added = 0;
  for (const auto& seed : seeds) {
    storage::StoredIdentity s;
    s.email = seed.email;
    s.created_at = seed.createdAt;
    copy_seed(seed.x25519, s.x25519_secret);
    copy_seed(seed.mlkem, s.mlkem_seed);
    copy_seed(seed.ed25519, s.ed25519_seed);
    copy_seed(seed.mldsa, s.mldsa_seed);
    s.fingerprint = crypto::identity_fingerprint(crypto::identity_from_seeds(
        s.email, s.created_at, s.x25519_secret, s.mlkem_seed, s.ed25519_seed, s.mldsa_seed));
    const bool known = std::any_of(existing->begin(), existing->end(),
                                   [&](const storage::StoredIdentity& e) { return e.fingerprint == s.fingerprint; });
    if (known) continue;
    if (auto saved = storage::transfer_identity_save(db, s); !saved) return fail(saved.error());
    // Lets a repeat within the same input count as known: with none stored yet, seeds for A, A and
    // B add 2.
    existing->push_back(s);
    ++added;
  }
  return added;
}

}  // namespace kelv::core::api::key_copy
