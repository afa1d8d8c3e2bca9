// S/MIME signature verification: one signer (the first SignerInfo) checked
// against its embedded certificate, the trust anchors, the time and the
// sender's address. Every problem is an answer (status and reason), never an
// error; the fields say how far the verification got.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/mail/security/der.h"
#include "core/mail/security/trust_anchors.h"

namespace kelv::core::mail::security {

enum class SignatureStatus : std::uint8_t { Verified = 0, Unverifiable = 1, Invalid = 2 };

enum class SignatureReason : std::uint8_t {
  None = 0,
  UntrustedIssuer = 1,
  ChainError = 2,
  CertificateExpired = 3,
  SenderMismatch = 5,
  SignerNotFound = 6,
  UnsupportedAlgorithm = 8,
  BadSignature = 10,
  ContentAltered = 11,
  Malformed = 12,
};

// "trusted", "unknownIssuer", ... as the mail records carry them.
std::string_view signature_reason_json(SignatureReason r);
std::string_view signature_status_json(SignatureStatus s);

struct SmimeSignatureCheck {
  std::optional<std::int64_t> not_before;
  std::optional<std::int64_t> not_after;
  std::optional<std::int64_t> signed_at;
  std::optional<std::string> common_name;
  std::optional<std::string> email;
  std::optional<std::string> fingerprint;
  std::optional<std::string> issuer;
  std::optional<std::string> serial;
  std::optional<std::string> algorithm;
  std::optional<std::string> detail;
  std::optional<Bytes> certificate;
  SignatureStatus status = SignatureStatus::Invalid;
  SignatureReason reason = SignatureReason::Malformed;
  std::optional<Bytes> content;
};

SmimeSignatureCheck verify_smime_signature(std::optional<ByteView> detached_content, ByteView signature,
                                           std::optional<std::string_view> sender,
                                           const TrustAnchors& anchors, std::int64_t now);

// Every LF not preceded by CR gets one; lone CRs are kept.
Bytes canonicalize_crlf(ByteView bytes);

}  // namespace kelv::core::mail::security
