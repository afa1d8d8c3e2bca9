// S/MIME certificates in the cache database: the user's own identities
// (certificate and PKCS#8 key) and correspondents' certificates collected
// from signed mail. A correspondent's certificate is kept only from a
// signature whose chain validated and whose signer certificate names the
// message's From address, under every address the certificate names; a different
// certificate for an address that already has one valid at that time is
// stored but reported as a change, never taken over silently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/mail/security/peer_certificate.h"
#include "core/mail/security/smime_verify.h"
#include "core/records/security.h"
#include "core/storage/db/cache_db.h"

namespace kelv::core::storage {

using CertBytes = std::vector<std::uint8_t>;

enum class PeerCertOutcome : std::uint8_t {
  NotKept,  // the signature offered nothing to keep
  Stored,   // a first certificate for the address
  Seen,     // already stored: only seen_at moved forward
  Changed,  // a different certificate, while another one is valid for the address
};

Result<void> smime_identity_add(CacheDb& db, std::string_view fingerprint, const CertBytes& cert,
                                const CertBytes& key_pkcs8, std::int64_t added_at);
Result<bool> smime_identity_delete(CacheDb& db, std::string_view fingerprint);
// Newest import first, then by fingerprint.
Result<std::vector<std::pair<CertBytes, CertBytes>>> smime_identities_with_keys(CacheDb& db);
Result<std::vector<CertBytes>> smime_identity_certs(CacheDb& db);

// Files the certificate under each of its addresses, seen at `now`.
Result<PeerCertOutcome> smime_peer_remember(CacheDb& db, const mail::security::PeerCertificate& peer,
                                            std::int64_t now);
// The verifier's check of a whole message from `from_address`: filed when
// `peer_certificate_from_signature` keeps it.
Result<PeerCertOutcome> smime_peer_remember(CacheDb& db, const mail::security::SmimeSignatureCheck& check,
                                            std::string_view from_address, std::int64_t now);
// Never fail towards the caller: a database error is logged. The second
// takes a parsed message's signature and its signer's DER certificate.
void smime_peer_remember_from_security(CacheDb& db, const std::optional<mail::security::SmimeSignatureCheck>& check,
                                       std::string_view from_address);
void smime_peer_remember_from_signature(CacheDb& db, const records::SignatureCheck& signature,
                                        std::string_view certificate_der, std::string_view from_address);
// Among the certificates valid at `at`, the latest not_before, then the
// latest seen_at. The address is trimmed and ASCII lower-cased.
Result<std::optional<CertBytes>> smime_peer_cert_for(CacheDb& db, std::string_view address, std::int64_t at);

}  // namespace kelv::core::storage
