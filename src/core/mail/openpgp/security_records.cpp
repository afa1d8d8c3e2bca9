/*
 * Gives the JSON spellings of scheme, status and reason; status and reason index a table by the
 * enumerator's numeric value without a range check, so each table must follow its enumeration's
 * order and have a name for every value passed.
 */
#include "core/mail/openpgp/security_records.h"

#include <array>

namespace kelv::core::mail::openpgp {

std::string_view scheme_json(Scheme s) { return s == Scheme::Smime ? "smime" : "openpgp"; }

std::string_view status_json(SignatureStatus s) {
  static constexpr std::array<std::string_view, 3> kNames = {"verified", "unverifiable", "invalid"};
  return kNames[static_cast<std::size_t>(s)];
}

std::string_view reason_json(SignatureReason r) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "trusted",    "unknownIssuer", "untrustedCert", "expired",      "revoked",
      "addressMismatch", "unknownKey", "untrustedKey", "unsupported", "noVerifier",
      "badSignature", "digestMismatch", "malformed",   "partial"};
  return kNames[static_cast<std::size_t>(r)];
}

}  // namespace kelv::core::mail::openpgp
