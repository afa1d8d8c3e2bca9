// The transfer-command tests' cache database (account "a1", English texts)
// with the user's transfer identities stored in it.
#pragma once

#include <string>

#include "core/commands/secure/secure_fixture.h"
#include "core/crypto/identity_keys.h"
#include "core/crypto/random.h"
#include "core/storage/features/identities.h"

namespace kelv::test::kelvpass {

namespace crypto = kelv::core::crypto;

// A transfer identity with fresh random seeds (not stored).
inline crypto::TransferIdentity random_identity(const std::string& email, const std::string& created_at = "") {
  return crypto::identity_from_seeds(email, created_at, crypto::random_array<32>(), crypto::random_array<64>(),
                                     crypto::random_array<32>(), crypto::random_array<32>());
}

class TransferCommandTest : public secure::SecureCommandTest {
 protected:
  // A stored identity and the same identity as the writer takes it.
  crypto::TransferIdentity store_identity(const std::string& email, const std::string& created_at) {
    kelv::core::storage::StoredIdentity s;
    s.email = email;
    s.created_at = created_at;
    s.x25519_secret = crypto::random_array<32>();
    s.mlkem_seed = crypto::random_array<64>();
    s.ed25519_seed = crypto::random_array<32>();
    s.mldsa_seed = crypto::random_array<32>();
    auto id = crypto::identity_from_seeds(email, created_at, s.x25519_secret, s.mlkem_seed, s.ed25519_seed,
                                          s.mldsa_seed);
    s.fingerprint = crypto::identity_fingerprint(id);
    EXPECT_TRUE(kelv::core::storage::transfer_identity_save(*db, s));
    return id;
  }
};

}  // namespace kelv::test::kelvpass
