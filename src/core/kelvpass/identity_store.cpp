/*
 * Turns stored rows into usable transfer identities and back, and decides whether a key received
 * from another device belongs to an account. Rows arrive from storage with their secret seeds,
 * pass through identity_from_row, and the loaded copies are zeroed here. No state is kept between
 * calls, so each lookup reads the database again.
 */
#include "core/kelvpass/identity_store.h"

#include <set>

#include "core/kelvpass/identity_bundle.h"
#include "base/text/base64.h"
#include "core/storage/features/identities.h"

namespace kelv::core::kelvpass {

Result<std::vector<crypto::TransferIdentity>> load_local_identities(storage::CacheDb& db) {
  auto stored = storage::transfer_identities_load(db);
  if (!stored) return fail(std::move(stored.error()));
  std::vector<crypto::TransferIdentity> out;
  out.reserve(stored->size());
  for (const auto& s : *stored) out.push_back(identity_from_row(s));
  // The loaded rows hold the same seeds: wiped before they go.
  for (auto& s : *stored) {
    s.x25519_secret.fill(0);
    s.mlkem_seed.fill(0);
    s.ed25519_seed.fill(0);
    s.mldsa_seed.fill(0);
  }
  return out;
}

Result<crypto::TransferIdentity> find_identity_by_fingerprint(storage::CacheDb& db, std::string_view fingerprint) {
  auto ids = load_local_identities(db);
  if (!ids) return fail(std::move(ids.error()));
  for (auto& id : *ids) {
    // The match is moved out of the loaded list, which ends with this call, so its secrets are not
    // copied once more.
    if (crypto::identity_fingerprint(id) == fingerprint) return std::move(id);
  }
  // A plain message: the pages show it as it is, without a kind's prefix.
  return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Kelvpass_identity_not_found, fingerprint)));
}

Result<std::vector<crypto::TransferIdentity>> store_account_key_identities(storage::CacheDb& db,
                                                                           const crypto::TransferIdentity& key,
                                                                           const std::vector<std::string>& addresses) {
  auto stored = storage::transfer_identities_load(db);
  if (!stored) return fail(std::move(stored.error()));
  // Fingerprints decide what is already stored, and new ones join the set as they are saved. With
  // three addresses of which two give the same fingerprint, at most two rows are saved but three
  // identities are returned, in the order of the addresses.
  std::set<std::string> known;
  for (auto& s : *stored) {
    known.insert(s.fingerprint);
    s.x25519_secret.fill(0);
    s.mlkem_seed.fill(0);
    s.ed25519_seed.fill(0);
    s.mldsa_seed.fill(0);
  }
  std::vector<crypto::TransferIdentity> out;
  for (const auto& address : addresses) {
    auto id = rebuild_identity_for_address(key, address);
    auto row = identity_row(id);
    if (!known.contains(row.fingerprint)) {
      auto saved = storage::transfer_identity_save(db, row);
      // Wiped before the result is looked at, so a failed save clears the row too. The fingerprint
      // stays, as the set still needs it.
      row.x25519_secret.fill(0);
      row.mlkem_seed.fill(0);
      row.ed25519_seed.fill(0);
      row.mldsa_seed.fill(0);
      if (!saved) return fail(std::move(saved.error()));
      known.insert(row.fingerprint);
    }
    out.push_back(std::move(id));
  }
  return out;
}

Result<bool> check_received_identity(const records::AccountView& view, const crypto::TransferIdentity& received) {
  const std::string ed = base::text::base64_encode(received.ed25519_public);
  // The account's own keys are tried before the devices, so a key found in both places gives true.
  // A result of false is a successful answer, distinct from the error for an unknown key: callers
  // must test both.
  if (view.key && view.key->ed25519 == ed) return true;
  for (const auto& p : view.previousKeys) {
    if (p.ed25519 == ed) return true;
  }
  const std::string fingerprint = crypto::identity_fingerprint(received);
  for (const auto& a : view.addresses) {
    for (const auto& d : a.devices) {
      if (d.fingerprint == fingerprint) return false;
    }
  }
  return fail(CoreError::message(base::texts::CoreText::Kelvpass_received_key_unknown_to_the_account));
}

}  // namespace kelv::core::kelvpass
