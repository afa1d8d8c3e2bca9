// Keys and certificates made on the spot for the S/MIME tests, through
// OpenSSL's own builders, plus hex helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/mail/security/crypto.h"
#include "core/mail/security/der.h"
#include "core/mail/security/smime_write.h"

namespace kelv::test::pki {

using kelv::core::mail::security::Bytes;
using kelv::core::mail::security::ByteView;
using kelv::core::mail::security::PkeyPtr;

Bytes hex(std::string_view h);  // spaces ignored
std::string to_hex(ByteView b);

PkeyPtr rsa_key(int bits);
PkeyPtr ec_key(const char* curve);  // "P-256", "P-384", "P-521"
PkeyPtr ed25519_key();

struct CertSpec {
  std::string cn = "Test";
  std::vector<std::string> emails;               // subjectAltName rfc822Name
  std::optional<std::string> subject_email;      // emailAddress in the subject
  std::int64_t not_before = 0;                   // Unix seconds
  std::int64_t not_after = 0;
  std::optional<std::string> key_usage;          // "digitalSignature,keyEncipherment"
  std::optional<std::string> ext_key_usage;      // "emailProtection"
  bool ca = false;
  std::optional<std::string> name_constraints;  // "permitted;email:.example.org"
  bool subject_key_id = true;
  std::optional<Bytes> serial;                   // content octets
};

struct Issued {
  Bytes cert;        // DER
  Bytes key_pkcs8;   // DER
  PkeyPtr key;
};

// Signed by `issuer` (its certificate and key), or self-signed when null.
Issued issue(const CertSpec& cert, PkeyPtr key, const Issued* issuer);

kelv::core::mail::security::SmimeIdentity identity(const Issued& who);
std::string cert_pem(ByteView der);
std::string key_pem(const Issued& who);
// A "TRUSTED CERTIFICATE" block that rejects the certificate for e-mail.
std::string cert_pem_rejected_for_email(ByteView der);

std::int64_t now();
inline constexpr std::int64_t kDay = 86400;

// A small hierarchy: a root, and helpers for leaves under it.
struct Ca {
  Issued root;
  Ca();
  Issued leaf(PkeyPtr key, std::string email, CertSpec cert = {}) const;
};

}  // namespace kelv::test::pki
