// Securing an outgoing message: which keys it is encrypted to (every
// recipient needs one, the sender's own is added when there is one), and
// the rewrite of the finished message into an S/MIME enveloped-data message
// (signed first when the sender has a signing identity) or a PGP/MIME
// multipart/encrypted message made by gpg. The scheme is the caller's
// choice, never guessed.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/security/crypto.h"
#include "core/mail/security/smime_write.h"

namespace kelv::core::mail::security::outgoing {

// An S/MIME plan: the certificates the message is encrypted to, and the
// identity it is signed with first when the sender has one.
struct Smime {
  std::vector<Bytes> certificates;  // sorted by their bytes, no repeats
  std::optional<SmimeIdentity> signer;
};

// An OpenPGP plan: the keys gpg encrypts the message to.
struct OpenPgp {
  std::vector<std::string> fingerprints;  // sorted, no repeats
};

using EncryptionPlan = std::variant<Smime, OpenPgp>;

// The newest stored correspondent certificate valid at `now` for a
// normalised address; none when there is none.
using PeerCertLookup = std::function<Result<std::optional<Bytes>>(std::string_view address, std::int64_t now)>;

// What the S/MIME side needs of the store: the user's identities (newest
// first) and the correspondents' certificates.
struct SmimeKeySource {
  std::function<Result<std::vector<SmimeIdentity>>()> identities;
  PeerCertLookup peer_certificate;
};

// "no encryption key for <address>: message not sent", as a plain-message
// error.
CoreError no_encryption_key(std::string_view address);

// Normalised addresses holding "@", first appearance kept, no repeats.
std::vector<std::string> normalize_recipients(const std::vector<std::string>& texts);

// Every recipient's public key and the sender's secret one, sorted; none as
// soon as one recipient has no key.
std::optional<std::vector<std::string>> openpgp_recipient_fingerprints(const openpgp::GpgHome& home,
                                                                       const std::vector<std::string>& recipients,
                                                                       std::string_view sender);

std::optional<Bytes> own_encryption_certificate(const std::vector<SmimeIdentity>& identities,
                                                std::string_view sender, std::int64_t now);
std::optional<SmimeIdentity> signing_identity_for(const std::vector<SmimeIdentity>& identities,
                                                  std::string_view sender, std::int64_t now);

// The recipient's certificate: the sender's own encryption certificate when
// writing to oneself, else the stored correspondent certificate.
Result<std::optional<Bytes>> recipient_certificate(const std::vector<SmimeIdentity>& identities,
                                                   const PeerCertLookup& peers, std::string_view sender,
                                                   std::string_view recipient, std::int64_t now);

Result<EncryptionPlan> plan_outgoing_encryption(const SmimeKeySource& keys, std::string_view sender,
                                                const std::vector<std::string>& recipients, bool openpgp,
                                                const openpgp::GpgHome& home, std::int64_t now);

// (outer header lines, inner entity): Content-* headers and the body go
// inside, every other header stays outside; CR LF after every line.
std::pair<std::string, std::string> split_for_wrapping(std::string_view raw);

// The message to send, or the cause of the failure (French diagnostic of
// the CMS writer, or gpg's error text).
std::expected<std::string, std::string> wrap_outgoing_message(std::string_view raw, const EncryptionPlan& plan,
                                                              const openpgp::GpgHome& home, std::int64_t now);

}  // namespace kelv::core::mail::security::outgoing
