/*
 * Turns a checked signature into a certificate record to keep, or into nothing. Tests on the
 * signature come first, then the certificate's fitness for encryption, then its addresses, and the
 * validity is read last, so the record is handed back only when all of them hold.
 */
#include "core/mail/security/peer_certificate.h"

#include <algorithm>

#include "core/mail/security/address.h"
#include "core/mail/security/certificate.h"
#include "base/text/header_text.h"

namespace kelv::core::mail::security {

std::optional<PeerCertificate> peer_certificate_from_signature(const records::SignatureCheck& check,
                                                               std::optional<ByteView> certificate,
                                                               const std::optional<std::string>& sender,
                                                               std::int64_t now) {
  if (check.scheme != records::Scheme::Smime || check.status != records::SignatureStatus::Verified ||
      check.partial || !certificate || !sender)
    return std::nullopt;
  if (!certificate_can_encrypt(*certificate, now)) return std::nullopt;
  const std::string from = normalize_email_address(*sender);
  if (from.empty()) return std::nullopt;
  PeerCertificate out;
  // A certificate that does not parse leaves the list empty, so the sender test below turns it
  // away.
  if (auto parsed = parse_certificate(*certificate)) {
    for (const auto& e : parsed->emails) {
      // Lowered and trimmed before the duplicate test, so two spellings that differ in case are
      // kept once.
      std::string key = base::text::ascii_lower(trim_white_space(e));
      if (!key.empty() && std::ranges::find(out.emails, key) == out.emails.end()) out.emails.push_back(std::move(key));
    }
  }
  if (std::ranges::find(out.emails, from) == out.emails.end()) return std::nullopt;
  const auto validity = certificate_validity(*certificate);
  if (!validity) return std::nullopt;
  out.certificate.assign(certificate->begin(), certificate->end());
  out.not_before = validity->first;
  out.not_after = validity->second;
  return out;
}

}  // namespace kelv::core::mail::security
