// S/MIME in the recognition and decryption paths: the S/MIME library's
// readers and verifier offered as `SmimeHooks`, checked against the system's
// trust store, and decryption of an S/MIME message into what the reader
// shows.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/recognition.h"
#include "core/mail/security/smime_decrypt.h"
#include "core/mail/security/smime_verify.h"
#include "core/mail/security/trust_anchors.h"

namespace kelv::core::mail::openpgp {

SmimeHooks smime_hooks(std::shared_ptr<const security::TrustAnchors> anchors);

// The system's trust store, loaded once; an unreadable store gives no
// anchor (every chain then ends at an unknown issuer).
std::shared_ptr<const security::TrustAnchors> system_trust_anchors();

// Hooks over the system's trust store, loaded once; an unreadable store
// leaves no anchor (every chain then ends at an unknown issuer).
SmimeHooks system_smime_hooks();

// Decrypts with the user's identities and parses the content; a content that
// does not parse is `Malformed` carrying the parser's text.
std::expected<DecryptedMessage, security::SmimeDecryptError> decrypt_smime_message(
    std::string_view der, const std::vector<security::SmimeIdentity>& identities,
    const std::optional<std::string>& sender);

// The same, also handing back the S/MIME library's own check of the inner
// signature (with the signer's certificate, which the record lacks), for
// remembering the correspondent's certificate. Signatures are checked
// against `anchors` at `now` (Unix seconds).
struct SmimeDecrypted {
  DecryptedMessage message;
  std::optional<security::SmimeSignatureCheck> signer;
};
std::expected<SmimeDecrypted, security::SmimeDecryptError> decrypt_smime_with_signer(
    std::string_view der, const std::vector<security::SmimeIdentity>& identities,
    const std::optional<std::string>& sender, std::shared_ptr<const security::TrustAnchors> anchors,
    std::int64_t now);

}  // namespace kelv::core::mail::openpgp
