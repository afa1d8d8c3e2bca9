// X.509 certificates read into the facts the mail client works with, the small
// CMS readers every S/MIME module shares (ContentInfo, AlgorithmIdentifier),
// the text form of identifiers and the recipient list of an encrypted message.
// Nothing here checks a signature or a chain; readers answer nothing on an
// unreadable structure and the caller decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/mail/security/der.h"

namespace kelv::core::mail::security {

namespace oid {
inline constexpr std::string_view kData = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kEnvelopedData = "1.2.840.113549.1.7.3";
inline constexpr std::string_view kEncryptedData = "1.2.840.113549.1.7.6";
inline constexpr std::string_view kAuthEnvelopedData = "1.2.840.113549.1.9.16.1.23";
inline constexpr std::string_view kCompressedData = "1.2.840.113549.1.9.16.1.9";
inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kRsaOaep = "1.2.840.113549.1.1.7";
inline constexpr std::string_view kEcPublicKey = "1.2.840.10045.2.1";
inline constexpr std::string_view kP256 = "1.2.840.10045.3.1.7";
inline constexpr std::string_view kP384 = "1.3.132.0.34";
inline constexpr std::string_view kEd25519 = "1.3.101.112";
inline constexpr std::string_view kX25519 = "1.3.101.110";
inline constexpr std::string_view kSha256 = "2.16.840.1.101.3.4.2.1";
inline constexpr std::string_view kAes128Cbc = "2.16.840.1.101.3.4.1.2";
inline constexpr std::string_view kAes256Cbc = "2.16.840.1.101.3.4.1.42";
inline constexpr std::string_view kEcdsaSha256 = "1.2.840.10045.4.3.2";
}  // namespace oid

struct ParsedCertificate {
  Bytes der;
  Bytes serial;
  Bytes issuer_der;
  std::string issuer;
  std::optional<std::string> common_name;
  std::vector<std::string> emails;
  std::optional<std::int64_t> not_before;
  std::optional<std::int64_t> not_after;
  Bytes spki_der;
  std::string key_algorithm;
  std::optional<std::string> key_parameters;
  Bytes public_key;
  std::optional<std::uint16_t> key_usage;
  std::optional<Bytes> subject_key_id;
};

inline constexpr std::uint16_t kKeyUsageDigitalSignature = 0x8000;
inline constexpr std::uint16_t kKeyUsageKeyEncipherment = 0x2000;

struct NameSummary {
  std::string text;
  std::optional<std::string> common_name;
  std::vector<std::string> emails;
};

struct ContentInfoRef {
  std::string content_type;
  DerElement explicit_content;  // the [0] element
};

struct AlgorithmRef {
  std::string algorithm;
  std::optional<std::string> parameters;  // only when they are an OID
};

std::optional<ParsedCertificate> parse_certificate(ByteView der);
std::optional<NameSummary> parse_name(ByteView name_content);
std::optional<std::pair<std::int64_t, std::int64_t>> certificate_validity(ByteView der);
bool certificate_can_encrypt(ByteView der, std::int64_t now);
// May the certificate sign as `address` at `now`: RSA or P-256 key,
// digitalSignature allowed, within its validity, the address among its own.
bool certificate_usable_for(ByteView der, std::string_view address, std::int64_t now);
// The same test with the address first normalised (trimmed, lower case).
bool certificate_can_sign_as(ByteView der, std::string_view address, std::int64_t now);
std::optional<ContentInfoRef> read_content_info(ByteView bytes);
std::optional<AlgorithmRef> read_algorithm(ByteView content);
std::string hex_colon(ByteView bytes);
std::optional<std::vector<std::string>> enveloped_recipients(ByteView message_der);
// SEQUENCE { issuer Name as stored, INTEGER serial as stored }.
Bytes issuer_and_serial(const ParsedCertificate& cert);

// Base64 in lines of 76 characters, each followed by CR LF.
std::string base64_crlf_lines(ByteView bytes);

// Text helpers shared by the readers.
bool valid_utf8(ByteView b);
// ASCII letters lower-cased, everything else kept.
std::string ascii_lower(std::string_view s);

}  // namespace kelv::core::mail::security
