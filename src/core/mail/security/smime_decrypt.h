// Reading and decrypting S/MIME encrypted messages: CMS EnvelopedData and
// AuthEnvelopedData with RSA key transport (PKCS#1 v1.5 or OAEP), AES-CBC,
// DES-EDE3-CBC and AES-GCM content. Every failure is a SmimeDecryptError.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/mail/security/crypto.h"
#include "core/mail/security/der.h"
#include "core/mail/security/signed_data.h"
#include "core/mail/security/smime_write.h"

namespace kelv::core::mail::security {

struct SmimeDecryptError {
  enum Kind : std::uint8_t { NoIdentity, NotARecipient, Unsupported, DecryptFailed, Malformed };
  Kind kind = Malformed;
  std::string text;  // Unsupported only: the algorithm or recipient kind

  bool operator==(const SmimeDecryptError&) const = default;
};

using RecipientId = SignerId;  // issuer and serial, or subject key identifier

struct KeyTransRecipient {
  RecipientId rid;
  ByteView key_encryption_algorithm;  // the AlgorithmIdentifier element
  ByteView encrypted_key;
};

struct ContentAlgorithm {
  std::string oid;
  std::optional<DerElement> parameters;
};

struct EnvelopedMessage {
  bool authenticated = false;
  std::vector<KeyTransRecipient> key_trans_recipients;
  std::vector<std::string> unsupported_kinds;
  ContentAlgorithm content_algorithm;
  std::size_t content_key_length = 0;
  Bytes encrypted_content;
  std::optional<ByteView> auth_attrs;
  Bytes mac;
};

struct DecryptedContent {
  Bytes content;
  bool authenticated = false;
};

std::expected<EnvelopedMessage, SmimeDecryptError> read_enveloped_message(ByteView message_der);
std::string content_cipher_name(std::string_view oid);
std::expected<DecryptedContent, SmimeDecryptError> decrypt_smime(ByteView message_der,
                                                                 const std::vector<SmimeIdentity>& identities);
// AES-CBC or DES-EDE3-CBC by OID, whole blocks, PKCS#7 padding removed;
// nothing on any failure.
std::optional<Bytes> decrypt_cbc_content(std::string_view cipher_oid, ByteView key, ByteView iv, ByteView ciphertext);

}  // namespace kelv::core::mail::security
