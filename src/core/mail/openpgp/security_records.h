// The security records of a message as this area fills them: the signature
// check, the encryption description and the Autocrypt key, gathered in
// `MailSecurity`. Field names follow the records of the core data model;
// their JSON names are camelCase (signerName, canDecrypt, preferEncrypt...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::mail::openpgp {

enum class Scheme : std::uint8_t { Smime = 0, OpenPgp = 1 };

enum class SignatureStatus : std::uint8_t { Verified = 0, Unverifiable = 1, Invalid = 2 };

enum class SignatureReason : std::uint8_t {
  Trusted = 0,
  UnknownIssuer,
  UntrustedCert,
  Expired,
  Revoked,
  AddressMismatch,
  UnknownKey,
  UntrustedKey,
  Unsupported,
  NoVerifier,
  BadSignature,
  DigestMismatch,
  Malformed,
  Partial,
};

std::string_view scheme_json(Scheme s);
std::string_view status_json(SignatureStatus s);
std::string_view reason_json(SignatureReason r);

struct SignatureCheck {
  Scheme scheme = Scheme::OpenPgp;
  SignatureStatus status = SignatureStatus::Unverifiable;
  SignatureReason reason = SignatureReason::Malformed;
  std::optional<std::string> signer_name;
  std::optional<std::string> signer_email;
  std::optional<std::string> fingerprint;
  std::optional<std::string> issuer;
  std::optional<std::string> serial;
  std::optional<std::int64_t> valid_from;
  std::optional<std::int64_t> valid_until;
  std::optional<std::int64_t> signed_at;
  std::optional<std::string> algorithm;
  std::optional<std::string> detail;
  bool partial = false;
  // Outside the JSON form: the signer's certificate of a verified S/MIME
  // signature.
  std::string signer_certificate_der;

  bool operator==(const SignatureCheck&) const = default;
};

struct Encryption {
  Scheme scheme = Scheme::OpenPgp;
  std::vector<std::string> recipients;
  bool can_decrypt = true;
  std::optional<std::size_t> payload_attachment;
  bool is_inline = false;  // JSON "inline"

  bool operator==(const Encryption&) const = default;
};

struct AutocryptKey {
  std::string addr;
  bool prefer_encrypt = false;
  std::optional<std::string> fingerprint;
  std::string keydata;

  bool operator==(const AutocryptKey&) const = default;
};

struct MailSecurity {
  std::optional<SignatureCheck> signature;
  std::optional<Encryption> encryption;
  std::optional<AutocryptKey> autocrypt;

  bool operator==(const MailSecurity&) const = default;
};

}  // namespace kelv::core::mail::openpgp
