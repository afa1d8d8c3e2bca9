// Which correspondent certificates are worth keeping for encrypting to
// them: the signer's certificate of a verified S/MIME signature over the
// whole message, when it can receive encrypted mail and names the sender.
// The store files what this gives under each of its addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/mail/security/der.h"
#include "core/records/security.h"

namespace kelv::core::mail::security {

struct PeerCertificate {
  std::vector<std::string> emails;  // trimmed, ASCII lower case, in the certificate's order, no repeats
  Bytes certificate;                // DER
  std::int64_t not_before = 0;      // Unix seconds
  std::int64_t not_after = 0;
  bool operator==(const PeerCertificate&) const = default;
};

// None unless the check is an S/MIME one, verified and not partial, the
// signer's certificate is given, can receive encrypted mail at `now`, has a
// readable validity, and one of its addresses is the sender's (normalised).
// A signature over part of a message (a list footer added below it) says
// nothing about who wrote the rest, so its certificate is not kept.
std::optional<PeerCertificate> peer_certificate_from_signature(const records::SignatureCheck& check,
                                                               std::optional<ByteView> certificate,
                                                               const std::optional<std::string>& sender,
                                                               std::int64_t now);

}  // namespace kelv::core::mail::security
