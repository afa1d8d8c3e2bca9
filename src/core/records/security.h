// Message security records: the signature check, the encryption state and
// the Autocrypt key of one message (column `security_json`, and the
// `security` member of a message detail).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/codec.h"

namespace kelv::core::records {

// is_security_attachment picks the MIME types of envelope parts by this value, testing for Openpgp
// and treating anything else as S/MIME.
enum class Scheme : std::uint8_t { Smime, Openpgp };
template <>
struct EnumInfo<Scheme> {
  static constexpr std::string_view name = "Scheme";
  // The texts stand in the order of the enumerators: Smime is 0 and "smime" is names[0].
  static constexpr std::array<std::string_view, 2> names{"smime", "openpgp"};
};

enum class SignatureStatus : std::uint8_t { Verified, Unverifiable, Invalid };
template <>
struct EnumInfo<SignatureStatus> {
  static constexpr std::string_view name = "SignatureStatus";
  static constexpr std::array<std::string_view, 3> names{"verified", "unverifiable", "invalid"};
};

// A value's position is its number where the reason is passed as a number.
enum class SignatureReason : std::uint8_t {
  // Counting starts at 0, so Trusted is 0, UnknownKey 6 and Partial 13. Inserting a value before
  // the end renumbers those after it.
  Trusted, UnknownIssuer, UntrustedCert, Expired, Revoked, AddressMismatch, UnknownKey,
  UntrustedKey, Unsupported, NoVerifier, BadSignature, DigestMismatch, Malformed, Partial,
};
template <>
struct EnumInfo<SignatureReason> {
  static constexpr std::string_view name = "SignatureReason";
  // Must keep the enumerators' order and number. A fifteenth text without raising 14 does not
  // compile, but raising 14 without adding a text leaves an empty name at the end.
  static constexpr std::array<std::string_view, 14> names{
      "trusted", "unknownIssuer", "untrustedCert", "expired", "revoked", "addressMismatch", "unknownKey",
      "untrustedKey", "unsupported", "noVerifier", "badSignature", "digestMismatch", "malformed", "partial"};
};

// is_security_attachment looks at the scheme alone, so a signature part is left out of the
// sender's attachments even when the status is Invalid.
struct SignatureCheck {
  Scheme scheme = Scheme::Smime;
  // Nothing in the record ties status to reason; code that changes one has to keep the other in
  // step.
  SignatureStatus status = SignatureStatus::Verified;
  SignatureReason reason = SignatureReason::Trusted;
  // Unset and empty are different values here, also under ==: no name does not equal the name "".
  std::optional<std::string> signerName;
  std::optional<std::string> signerEmail;
  std::optional<std::string> fingerprint;
  std::optional<std::string> issuer;
  std::optional<std::string> serial;
  std::optional<std::int64_t> validFrom;
  std::optional<std::int64_t> validUntil;
  std::optional<std::int64_t> signedAt;
  std::optional<std::string> algorithm;
  std::optional<std::string> detail;
  // Independent of the reason Partial: a check can carry another reason and have this flag set.
  bool partial = false;
  bool operator==(const SignatureCheck&) const = default;
};

template <>
struct RecordInfo<SignatureCheck> {
  static constexpr std::string_view name = "SignatureCheck";
  // A member takes part in the record only through an entry here, so a new one needs both its
  // declaration above and a line in this tuple.
  static constexpr auto fields = std::tuple{
      field("scheme", &SignatureCheck::scheme),
      field("status", &SignatureCheck::status),
      field("reason", &SignatureCheck::reason),
      field("signerName", &SignatureCheck::signerName, Read::Optional),
      field("signerEmail", &SignatureCheck::signerEmail, Read::Optional),
      field("fingerprint", &SignatureCheck::fingerprint, Read::Optional),
      field("issuer", &SignatureCheck::issuer, Read::Optional),
      field("serial", &SignatureCheck::serial, Read::Optional),
      field("validFrom", &SignatureCheck::validFrom, Read::Optional),
      field("validUntil", &SignatureCheck::validUntil, Read::Optional),
      field("signedAt", &SignatureCheck::signedAt, Read::Optional),
      field("algorithm", &SignatureCheck::algorithm, Read::Optional),
      field("detail", &SignatureCheck::detail, Read::Optional),
      field("partial", &SignatureCheck::partial, Read::Default)};
};

// Describes two forms. With inline_ false, the encrypted content is in attachments, which
// is_security_attachment recognises by this record. With inline_ true that function skips the
// encryption test, and the armour sits in the body, where text_before_armoured_message cuts it
// off.
struct Encryption {
  Scheme scheme = Scheme::Smime;
  std::vector<std::string> recipients;
  bool canDecrypt = false;
  // Zero-based index into the message's attachments: 0 names the first, and unset matches none.
  // Reordering or removing attachments changes which part it names.
  std::optional<std::uint64_t> payloadAttachment;
  // JSON `inline`: the payload is ASCII-armoured text inside the body.
  bool inline_ = false;
  bool operator==(const Encryption&) const = default;
};

template <>
struct RecordInfo<Encryption> {
  static constexpr std::string_view name = "Encryption";
  // The JSON key and the member differ for "inline" because that word is a C++ keyword.
  static constexpr auto fields = std::tuple{
      field("scheme", &Encryption::scheme),
      field("recipients", &Encryption::recipients),
      field("canDecrypt", &Encryption::canDecrypt),
      field("payloadAttachment", &Encryption::payloadAttachment, Read::Optional),
      field("inline", &Encryption::inline_)};
};

// Equality covers all four members, so the same keydata under another addr is a different key.
struct AutocryptKey {
  std::string addr;
  bool preferEncrypt = false;
  std::optional<std::string> fingerprint;
  std::string keydata;
  bool operator==(const AutocryptKey&) const = default;
};

template <>
struct RecordInfo<AutocryptKey> {
  static constexpr std::string_view name = "AutocryptKey";
  static constexpr auto fields = std::tuple{
      field("addr", &AutocryptKey::addr),
      field("preferEncrypt", &AutocryptKey::preferEncrypt),
      field("fingerprint", &AutocryptKey::fingerprint, Read::Optional),
      field("keydata", &AutocryptKey::keydata)};
};

// The parts are independent and may be set together: for a message both signed and encrypted,
// is_security_attachment tests the encryption's parts first, then the signature's.
struct MailSecurity {
  std::optional<SignatureCheck> signature;
  std::optional<Encryption> encryption;
  std::optional<AutocryptKey> autocrypt;
  // The DER certificate of a verified S/MIME signer, as the check of a
  // fetched message found it; never stored or shown (not a field of the
  // record), only handed to the store of correspondents' certificates.
  std::optional<std::string> signerCertificate;
  // Compares signerCertificate too, although the record leaves it out: a value with a certificate
  // does not equal the one read back from its own JSON.
  bool operator==(const MailSecurity&) const = default;
};

template <>
struct RecordInfo<MailSecurity> {
  static constexpr std::string_view name = "MailSecurity";
  static constexpr auto fields = std::tuple{
      field("signature", &MailSecurity::signature, Read::Optional),
      field("encryption", &MailSecurity::encryption, Read::Optional),
      field("autocrypt", &MailSecurity::autocrypt, Read::Optional)};
};

}  // namespace kelv::core::records
