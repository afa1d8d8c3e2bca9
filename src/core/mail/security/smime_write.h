// Writing S/MIME: a detached CMS SignedData and its multipart/signed entity
// (RSA or ECDSA P-256 keys, SHA-256), and a CMS EnvelopedData for a list of
// RSA recipients (PKCS#1 v1.5 key transport, AES-256-CBC content).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/security/crypto.h"
#include "core/mail/security/der.h"

namespace kelv::core::mail::security {

// One of the user's own identities: certificate DER and PKCS#8 private key DER.
struct SmimeIdentity {
  Bytes cert;
  SecretBytes key_pkcs8;
};

enum class SmimeWriteError : std::uint8_t {
  RecipientUnusable = 0,
  NoRecipient = 1,
  SigningKeyUnusable = 2,
  RandomUnavailable = 3,
};

// French diagnostics: "certificat de destinataire inutilisable", ...
std::string_view smime_write_error_text(SmimeWriteError e);

std::expected<Bytes, SmimeWriteError> build_signed_data(ByteView content, const SmimeIdentity& identity,
                                                        std::int64_t signing_time);
std::expected<std::string, SmimeWriteError> sign_mime_part(ByteView entity, const SmimeIdentity& identity,
                                                           std::int64_t signing_time);
std::expected<Bytes, SmimeWriteError> build_enveloped_data(ByteView content, const std::vector<Bytes>& recipients);
std::expected<SecretBytes, SmimeWriteError> random_bytes(std::size_t n);

// The signing-time value: UTCTime for 1950 to 2049, else GeneralizedTime.
Bytes encode_signing_time(std::int64_t unix_seconds);

}  // namespace kelv::core::mail::security
