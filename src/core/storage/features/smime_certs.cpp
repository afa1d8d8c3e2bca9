/*
 * Stores the user's S/MIME identities and the certificates of correspondents, and picks a
 * correspondent's certificate for a given time. Whether a signature yields a certificate worth
 * keeping is decided by peer_certificate_from_signature; both ways in from received mail pass
 * through it before the overload that writes. That overload compares the certificate with those
 * already filed for each address and sums the result up as one outcome. The two void functions
 * take the current time themselves and log database errors instead of returning them.
 */
#include "core/storage/features/smime_certs.h"

#include <algorithm>

#include <openssl/sha.h>

#include "core/mail/security/certificate.h"
#include "core/mail/security/peer_certificate.h"
#include "core/mail/security/smime_records.h"
#include "base/text/header_text.h"
#include "base/text/neighbour_helpers.h"
#include "core/storage/cache/row_readers.h"
#include "core/storage/db/bound_exec.h"
#include "shim/log.h"

namespace kelv::core::storage {
namespace {

namespace sec = mail::security;

std::span<const std::uint8_t> bytes_of(const CertBytes& b) { return {b.data(), b.size()}; }

CertBytes to_bytes(const std::string& s) { return CertBytes(s.begin(), s.end()); }

std::string address_key(std::string_view a) {
  return base::text::ascii_lower(base::text::trim_ascii_space(a));
}

}  // namespace

Result<void> smime_identity_add(CacheDb& db, std::string_view fingerprint, const CertBytes& cert,
                                const CertBytes& key_pkcs8, std::int64_t added_at) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare(
      "INSERT OR REPLACE INTO smime_identities (fingerprint, cert, key_pkcs8, added_at) VALUES (?1, ?2, ?3, ?4)"));
  KELV_TRY(st.bind(1, fingerprint));
  KELV_TRY(st.bind_blob(2, bytes_of(cert)));
  KELV_TRY(st.bind_blob(3, bytes_of(key_pkcs8)));
  KELV_TRY(st.bind(4, added_at));
  return st.run();
}

Result<bool> smime_identity_delete(CacheDb& db, std::string_view fingerprint) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto n, exec_bound(g.conn(), "DELETE FROM smime_identities WHERE fingerprint = ?1", fingerprint));
  // False means that no identity had this fingerprint, which is not an error.
  return n != 0;
}

Result<std::vector<std::pair<CertBytes, CertBytes>>> smime_identities_with_keys(CacheDb& db) {
  auto g = db.lock();
  // The fingerprint settles ties, so identities added at the same time keep a fixed order from one
  // call to the next.
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT cert, key_pkcs8 FROM smime_identities ORDER BY added_at DESC, fingerprint"));
  KELV_TRY_ASSIGN(auto read, rows::collect_list(st, rows::smime_identity_from_row));
  std::vector<std::pair<CertBytes, CertBytes>> out;
  out.reserve(read.size());
  for (const auto& [cert, key] : read) out.emplace_back(to_bytes(cert), to_bytes(key));
  return out;
}

Result<std::vector<CertBytes>> smime_identity_certs(CacheDb& db) {
  auto g = db.lock();
  KELV_TRY_ASSIGN(auto st, g->prepare("SELECT cert FROM smime_identities ORDER BY added_at DESC, fingerprint"));
  KELV_TRY_ASSIGN(auto read, rows::collect_list(st, rows::smime_cert_from_row));
  std::vector<CertBytes> out;
  out.reserve(read.size());
  for (const auto& cert : read) out.push_back(to_bytes(cert));
  return out;
}

Result<PeerCertOutcome> smime_peer_remember(CacheDb& db, const sec::SmimeSignatureCheck& check,
                                            std::string_view from_address, std::int64_t now) {
  std::optional<sec::ByteView> certificate;
  if (check.certificate) certificate = sec::ByteView(*check.certificate);
  auto peer = sec::peer_certificate_from_signature(sec::to_signature_record(check), certificate,
                                                   std::string(from_address), now);
  // Nothing to keep is a normal outcome and not an error, and it is reached without taking the
  // database lock.
  if (!peer) return PeerCertOutcome::NotKept;
  return smime_peer_remember(db, *peer, now);
}

Result<PeerCertOutcome> smime_peer_remember(CacheDb& db, const sec::PeerCertificate& peer, std::int64_t now) {
  // The issuer vouched for every address of the certificate, so it is
  // filed under each of them.
  const auto& der = peer.certificate;
  const auto& emails = peer.emails;

  // The fingerprint is taken over the whole DER encoding, so the same certificate gives the same
  // text whichever message brought it, and any other encoding counts as a different certificate.
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(der.data(), der.size(), digest);
  const auto fingerprint = base::text::cert_fingerprint_text(
      std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));

  auto g = db.lock();
  // An immediate transaction takes SQLite's write lock before the first SELECT, so no other
  // connection can add a certificate between the comparison and the insert.
  return with_immediate_transaction(g.conn(), [&](Connection& c) -> Result<PeerCertOutcome> {
    // Both flags gather over all addresses, and Changed outranks Stored, which outranks Seen. With
    // one address already known and another new without a valid certificate, the result is Stored.
    bool any_new = false, changed = false;
    for (const auto& address : emails) {
      bool known = false, other_valid = false;
      {
        // This lookup must come before the insert, which would otherwise make every certificate
        // look known. The inner block ends the read statement before the write starts.
        KELV_TRY_ASSIGN(
            auto st, prepare_bound(c, "SELECT fingerprint, not_before, not_after FROM smime_peer_certs WHERE email = ?1",
                                   address));
        KELV_TRY(for_each_row(st, [&](const Stmt& cur) -> Result<void> {
          KELV_TRY_ASSIGN(auto fp, cur.text(0));
          if (fp == fingerprint) {
            // Only a certificate valid now makes a new one a change. With now = 150, a stored one
            // valid from 100 to 200 counts, while one that ended at 140 does not, so a replacement
            // after expiry is an ordinary new certificate. A missing end date reads as 0 and
            // counts as expired.
            known = true;
          } else if (cur.int64_or(1, 0) <= now && cur.int64_or(2, 0) >= now) {
            other_valid = true;
          }
          return {};
        }));
      }
      // A repeat leaves the stored certificate and its dates alone. MAX keeps seen_at from moving
      // back: a stored 300 stays 300 when this call brings 250.
      KELV_TRY_ASSIGN(auto st, prepare_bound(
          c,
          "INSERT INTO smime_peer_certs (email, fingerprint, cert, not_before, not_after, seen_at) VALUES (?1, ?2, "
          "?3, ?4, ?5, ?6) ON CONFLICT (email, fingerprint) DO UPDATE SET seen_at = MAX(seen_at, excluded.seen_at)",
          address, fingerprint));
      // prepare_bound has filled parameters 1 and 2; the blob and the three times follow by
      // number.
      KELV_TRY(st.bind_blob(3, der));
      KELV_TRY(st.bind(4, peer.not_before));
      KELV_TRY(st.bind(5, peer.not_after));
      KELV_TRY(st.bind(6, now));
      KELV_TRY(st.run());
      // A certificate already filed for this address is never reported as a change, even beside
      // another valid one. A correspondent who alternates between two known certificates therefore
      // gives Seen each time.
      if (known) continue;
      any_new = true;
      if (other_valid) changed = true;
    }
    // By now the rows are written for every address; returning a value and not an error lets the
    // new certificate be kept along with the old one.
    if (changed) {
      kelv::log::get("storage")->warn("certificat du correspondant changé alors que l'ancien est encore valide");
      return PeerCertOutcome::Changed;
    }
    return any_new ? PeerCertOutcome::Stored : PeerCertOutcome::Seen;
  });
}

namespace {

// Only a failure is logged; the outcome itself is dropped, so callers of the two functions below
// do not learn of a change.
void log_unkept(const Result<PeerCertOutcome>& r) {
  if (!r) kelv::log::get("storage")->warn("certificat du correspondant non gardé : {}", r.error().text());
}

}  // namespace

void smime_peer_remember_from_security(CacheDb& db, const std::optional<sec::SmimeSignatureCheck>& check,
                                       std::string_view from_address) {
  if (!check || !check->certificate) return;
  log_unkept(smime_peer_remember(db, *check, from_address, unix_now()));
}

void smime_peer_remember_from_signature(CacheDb& db, const records::SignatureCheck& signature,
                                        std::string_view certificate_der, std::string_view from_address) {
  // One reading of the clock serves both the decision on the signature and the seen time, so the
  // two cannot disagree.
  const std::int64_t now = unix_now();
  auto peer = sec::peer_certificate_from_signature(signature, sec::as_bytes(certificate_der),
                                                   std::string(from_address), now);
  // A signature that yields no certificate is passed over without a log line.
  if (peer) log_unkept(smime_peer_remember(db, *peer, now));
}

Result<std::optional<CertBytes>> smime_peer_cert_for(CacheDb& db, std::string_view address, std::int64_t at) {
  auto g = db.lock();
  // Both ends of the validity period are included: a certificate valid from 100 to 200 still
  // matches at 200. If two match, from 100 and from 150, the one from 150 is chosen. When none is
  // valid at that time the result is empty, with no fallback to an expired one.
  KELV_TRY_ASSIGN(
      auto st, prepare_bound(*g,
                             "SELECT cert FROM smime_peer_certs WHERE email = ?1 AND not_before <= ?2 AND not_after >= ?2 "
                             "ORDER BY not_before DESC, seen_at DESC LIMIT 1",
                             address_key(address), at));
  KELV_TRY_ASSIGN(const bool row, st.step());
  if (!row) return std::optional<CertBytes>();
  KELV_TRY_ASSIGN(auto b, st.blob(0));
  return std::optional<CertBytes>(to_bytes(b));
}

}  // namespace kelv::core::storage
