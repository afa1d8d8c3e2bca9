// CMS SignedData (RFC 5652, section 5) read into the parts the verifier needs.
// Verifies nothing.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "core/mail/security/certificate.h"
#include "core/mail/security/crypto.h"
#include "core/mail/security/der.h"

namespace kelv::core::mail::security {

struct IssuerSerial {
  ByteView issuer_der;  // the complete Name element
  ByteView serial;      // INTEGER content octets as stored
};
struct KeyIdentifier {
  ByteView id;
};
using SignerId = std::variant<IssuerSerial, KeyIdentifier>;

struct SignedAttrsRef {
  ByteView encoding;  // tag 0xA0, length, content
  ByteView content;
};

struct SignerInfoRef {
  SignerId sid;
  std::string digest_algorithm;
  DigestKind digest_kind = DigestKind::Unknown;
  std::optional<SignedAttrsRef> signed_attrs;
  AlgorithmRef signature_algorithm;
  Bytes signature;
};

struct SignedDataRef {
  std::optional<Bytes> content;
  std::vector<ByteView> certificates;
  std::vector<SignerInfoRef> signers;
};

struct UnsignedContent {
  enum Kind : std::uint8_t { Compressed, Unusable, Content };
  Kind kind = Unusable;
  std::optional<Bytes> content;
};

std::optional<SignedDataRef> read_signed_data(ByteView message_der);
UnsignedContent unsigned_signed_content(ByteView message_der);

}  // namespace kelv::core::mail::security
