/*
 * Translates the verifier's result into the record type the rest of the core carries.
 * to_signature_record converts the status itself, takes the reason from record_reason and copies
 * the descriptive fields; it judges nothing anew.
 */
#include "core/mail/security/smime_records.h"


namespace kelv::core::mail::security {

// The two enums name the same cases differently, so pair them by meaning: ChainError becomes
// UntrustedCert, while UntrustedIssuer becomes UnknownIssuer. Keep this table in step with
// signature_reason_json.
static records::SignatureReason record_reason(SignatureReason r) {
  using R = records::SignatureReason;
  switch (r) {
    case SignatureReason::None: return R::Trusted;
    case SignatureReason::UntrustedIssuer: return R::UnknownIssuer;
    case SignatureReason::ChainError: return R::UntrustedCert;
    case SignatureReason::CertificateExpired: return R::Expired;
    case SignatureReason::SenderMismatch: return R::AddressMismatch;
    case SignatureReason::SignerNotFound: return R::UnknownKey;
    case SignatureReason::UnsupportedAlgorithm: return R::Unsupported;
    case SignatureReason::BadSignature: return R::BadSignature;
    case SignatureReason::ContentAltered: return R::DigestMismatch;
    case SignatureReason::Malformed: return R::Malformed;
  }
  // Reached only by a value outside the enum, which then counts as Malformed.
  return R::Malformed;
}

records::SignatureCheck to_signature_record(const SmimeSignatureCheck& check) {
  records::SignatureCheck r;
  r.scheme = records::Scheme::Smime;
  // There is no default branch: a status added to the enum needs its own case, or the record keeps
  // its initial status.
  switch (check.status) {
    case SignatureStatus::Verified: r.status = records::SignatureStatus::Verified; break;
    case SignatureStatus::Unverifiable: r.status = records::SignatureStatus::Unverifiable; break;
    case SignatureStatus::Invalid: r.status = records::SignatureStatus::Invalid; break;
  }
  r.reason = record_reason(check.reason);
  r.signerName = check.common_name;
  r.signerEmail = check.email;
  r.fingerprint = check.fingerprint;
  r.issuer = check.issuer;
  r.serial = check.serial;
  r.validFrom = check.not_before;
  r.validUntil = check.not_after;
  r.signedAt = check.signed_at;
  r.algorithm = check.algorithm;
  r.detail = check.detail;
  r.partial = false;
  return r;
}

}  // namespace kelv::core::mail::security
