/*
 * Creates transfer identities and converts them between their working form, their database row and
 * the public bundle given to others. The seeds are what is kept: both the creating and the loading
 * path go through crypto::identity_from_seeds(), which derives the key pairs again. The public
 * views are built from such an identity, with its bundle signed afresh by its own keys.
 * check_public_bundle() is the receiving side and tests a bundle without needing a local identity.
 */
#include "core/kelvpass/identity_bundle.h"

#include "core/crypto/bundle_check.h"
#include "core/crypto/hybrid.h"
#include "core/crypto/random.h"
#include "core/mail/openpgp/gpg_keyring.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "shim/clock.h"

namespace kelv::core::kelvpass {

namespace {

// Falls back to the start of 1970 when the clock's time cannot be written as text, so the creation
// time is never empty.
std::string now_rfc3339() {
  return mail::openpgp::transfer::rfc3339_utc_text(shim::clock().wall_now()).value_or("1970-01-01T00:00:00+00:00");
}

crypto::PublicBundle checked_form(const records::PublicBundle& b) {
  return crypto::PublicBundle{b.email,           b.fingerprint,       b.encryption.x25519, b.encryption.mlkem768,
                              b.signing.ed25519, b.signing.mldsa65, b.selfSig};
}

}  // namespace

// Draws four independent seeds, 64 bytes for ML-KEM and 32 for each of the others. The three
// 32-byte arrays have the same type, so swapping them in the call below would still compile but
// would assign the seeds to the wrong keys.
crypto::TransferIdentity generate_identity_keys(std::string_view address) {
  std::array<std::uint8_t, 32> x{}, ed{}, ml{};
  std::array<std::uint8_t, 64> kem{};
  crypto::fill_random(x);
  crypto::fill_random(kem);
  crypto::fill_random(ed);
  crypto::fill_random(ml);
  auto id = crypto::identity_from_seeds(address, now_rfc3339(), x, kem, ed, ml);
  for (auto* a : {&x, &ed, &ml}) a->fill(0);
  kem.fill(0);
  return id;
}

// Keeps the seeds and the creation time and changes only the address. The self-signature covers
// the address, so a bundle built for the old one does not serve the new one and has to be built
// again.
crypto::TransferIdentity rebuild_identity_for_address(const crypto::TransferIdentity& id, std::string_view address) {
  return crypto::identity_from_seeds(address, id.created_at, id.x25519_secret, id.mlkem_seed, id.ed25519_seed,
                                     id.mldsa_seed);
}

// Filled by position, so the order must follow the fields of StoredIdentity. The public keys are
// not handed over, since identity_from_row() derives them from the seeds.
storage::StoredIdentity identity_row(const crypto::TransferIdentity& id) {
  return storage::StoredIdentity{crypto::identity_fingerprint(id), id.email,        id.created_at,
                                 id.x25519_secret,                 id.mlkem_seed,   id.ed25519_seed,
                                 id.mldsa_seed};
}

records::IdentitySeeds identity_seeds_of_row(const storage::StoredIdentity& row) {
  return {row.email,
          row.created_at,
          {row.x25519_secret.begin(), row.x25519_secret.end()},
          {row.mlkem_seed.begin(), row.mlkem_seed.end()},
          {row.ed25519_seed.begin(), row.ed25519_seed.end()},
          {row.mldsa_seed.begin(), row.mldsa_seed.end()}};
}

crypto::TransferIdentity identity_from_row(const storage::StoredIdentity& row) {
  return crypto::identity_from_seeds(row.email, row.created_at, row.x25519_secret, row.mlkem_seed, row.ed25519_seed,
                                     row.mldsa_seed);
}

records::PublicBundle build_public_bundle(const crypto::TransferIdentity& id) {
  crypto::SigningSeeds seeds;
  seeds.ed25519_seed = id.ed25519_seed;
  seeds.mldsa_seed = id.mldsa_seed;
  // The signed message takes the keys as raw bytes, while the bundle carries them in base64.
  const auto message =
      crypto::self_signature_message(id.email, id.x25519_public, id.mlkem_public, id.ed25519_public, id.mldsa_public);
  const auto sig = crypto::dual_sign(seeds, message);
  crypto::Bytes self(sig.ed25519.begin(), sig.ed25519.end());
  // The Ed25519 signature comes first. Its length is fixed at 64 bytes, so the joined value can be
  // split again without a separator; the order must stay as it is for bundles to verify.
  self.insert(self.end(), sig.mldsa65.begin(), sig.mldsa65.end());
  records::PublicBundle b;
  b.email = id.email;
  b.fingerprint = crypto::identity_fingerprint(id);
  b.encryption = {base::text::base64_encode(id.x25519_public), base::text::base64_encode(id.mlkem_public)};
  b.signing = {base::text::base64_encode(id.ed25519_public), base::text::base64_encode(id.mldsa_public)};
  b.selfSig = base::text::base64_encode(self);
  return b;
}

IdentityPublicView identity_public_view(const crypto::TransferIdentity& id) {
  return IdentityPublicView{crypto::identity_fingerprint(id), crypto::account_key_fingerprint(id), id.email,
                            id.created_at, build_public_bundle(id)};
}

Result<std::vector<IdentityPublicView>> list_local_identities(storage::CacheDb& db) {
  auto rows = storage::transfer_identities_load(db);
  if (!rows) return fail(rows.error());
  std::vector<IdentityPublicView> out;
  // Each view is computed from the row's seeds, so its fingerprint comes from the derived identity
  // and not from the stored column. An empty table gives an empty list, not an error.
  for (const auto& row : *rows) out.push_back(identity_public_view(identity_from_row(row)));
  return out;
}

// Gives only the verdict: the decoded keys are dropped, and a caller who needs them has to decode
// the bundle itself.
crypto::CryptoResult<void> check_public_bundle(const records::PublicBundle& bundle) {
  // Decoding checks the keys, the fingerprint and both halves of the
  // self-signature.
  auto keys = crypto::decode_bundle_keys(checked_form(bundle));
  if (!keys) return std::unexpected(keys.error());
  return {};
}

}  // namespace kelv::core::kelvpass
