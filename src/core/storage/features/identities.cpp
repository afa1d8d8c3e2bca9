/*
 * Saves, loads and deletes the transfer identities in the table kvpf_identities, with the
 * fingerprint naming the row. Texts are stored as text and the seeds as blobs, and loading brings
 * the blobs back into arrays of fixed width. Save and load must agree on the column order, since
 * values are matched by position.
 */
#include "core/storage/features/identities.h"

#include <algorithm>
#include <cstring>

namespace kelv::core::storage {
namespace {

// Copies at most N bytes. The fill comes first so that a short blob leaves zeros behind it: 20
// bytes read into a 32-byte array end in 12 zeros, and a longer blob is cut at N.
template <std::size_t N>
Result<void> read_fixed(const Stmt& st, int col, std::array<std::uint8_t, N>& out) {
  KELV_TRY_ASSIGN(auto b, st.blob(col));
  out.fill(0);
  std::memcpy(out.data(), b.data(), std::min(b.size(), N));
  return {};
}

// One row of the load: the three texts, then the four seeds, each cut or
// zero-padded to its width.
Result<StoredIdentity> stored_identity_from_row(const Stmt& st) {
  StoredIdentity id;
  auto fp = st.text(0), email = st.text(1), created = st.text(2);
  if (!fp) return fail(fp.error());
  if (!email) return fail(email.error());
  if (!created) return fail(created.error());
  id.fingerprint = std::move(*fp);
  id.email = std::move(*email);
  id.created_at = std::move(*created);
  // From here on the first error is carried along and the remaining reads are skipped, so a partly
  // read identity is not returned.
  Result<void> r = read_fixed(st, 3, id.x25519_secret);
  if (r) r = read_fixed(st, 4, id.mlkem_seed);
  if (r) r = read_fixed(st, 5, id.ed25519_seed);
  if (r) r = read_fixed(st, 6, id.mldsa_seed);
  if (!r) return fail(r.error());
  return id;
}

}  // namespace

Result<void> transfer_identity_save(CacheDb& db, const StoredIdentity& id) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "INSERT OR REPLACE INTO kvpf_identities "
      "(fingerprint, email, created_at, x25519_secret, mlkem_seed, ed25519_seed, mldsa_seed) "
      "VALUES (?1,?2,?3,?4,?5,?6,?7)"));
  // Parameters count from 1 here, while the columns in stored_identity_from_row count from 0: the
  // texts take 1 to 3 and the seeds 4 to 7.
  Result<void> r = st.bind_all(id.fingerprint, id.email, id.created_at);
  if (r) r = st.bind_blob(4, id.x25519_secret);
  if (r) r = st.bind_blob(5, id.mlkem_seed);
  if (r) r = st.bind_blob(6, id.ed25519_seed);
  if (r) r = st.bind_blob(7, id.mldsa_seed);
  if (!r) return r;
  return st.run();
}

Result<std::vector<StoredIdentity>> transfer_identities_load(CacheDb& db) {
  auto g = db.lock();
  // Sorting created_at as text gives time order as long as the values share one format and UTC.
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "SELECT fingerprint, email, created_at, x25519_secret, mlkem_seed, ed25519_seed, mldsa_seed "
      "FROM kvpf_identities ORDER BY created_at ASC"));
  std::vector<StoredIdentity> out;
  // An unreadable row ends the load with its error; the identities read before it are not
  // returned.
  KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
    KELV_TRY_ASSIGN(auto id, stored_identity_from_row(cur));
    out.push_back(std::move(id));
    return {};
  }));
  return out;
}

Result<void> transfer_identity_delete(CacheDb& db, std::string_view fingerprint) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("DELETE FROM kvpf_identities WHERE fingerprint = ?1"));
  KELV_TRY(st.bind(1, fingerprint));
  return st.run();
}

}  // namespace kelv::core::storage
