/*
 * Makes keys and X.509 certificates with OpenSSL and turns them into the DER, PKCS#8 and PEM forms
 * the tests feed in. `issue` does the central work: it fills a certificate from a `CertSpec`,
 * signs it with the issuer's key or its own, and returns the encoded forms together with the live
 * key. `Ca` builds a root that way and issues leaves under it. Raw OpenSSL objects belong to the
 * function that creates them and are freed there, while keys travel in `PkeyPtr`.
 */
#include "pki.h"

#include <ctime>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kelv::test::pki {

// Pairs up hex digits and skips any other character, even between the two halves of an octet. A
// digit left over at the end is dropped, so "0A 5" gives one octet, and a "0x" prefix counts as a
// digit 0.
Bytes hex(std::string_view h) {
  Bytes out;
  int hi = -1;
  for (char c : h) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// Upper case with single spaces between octets; tests compare against literals in this form.
std::string to_hex(ByteView b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (auto x : b) {
    if (!s.empty()) s += ' ';
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// The key generator is variadic and reads a `size_t` for RSA, so the cast is needed.
PkeyPtr rsa_key(int bits) { return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits))); }

PkeyPtr ec_key(const char* curve) {
  // A name other than P-256 or P-384, misspelled ones included, ends up as P-521.
  const char* name = std::string_view(curve) == "P-256"   ? "P-256"
                     : std::string_view(curve) == "P-384" ? "P-384"
                                                          : "P-521";
  return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", name));
}

PkeyPtr ed25519_key() { return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")); }

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

static void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Values such as "hash" and "keyid:always" are computed from these certificates, so both must
  // already hold their public keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  // Text that OpenSSL cannot parse stops the test here instead of giving a certificate without the
  // extension.
  if (ext == nullptr) throw std::runtime_error("extension " + value);
  // The certificate takes a copy, appended at the end, so `ext` still has to be freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

static Bytes der_of(X509* x) {
  unsigned char* p = nullptr;
  const int n = i2d_X509(x, &p);
  Bytes out(p, p + n);
  OPENSSL_free(p);
  return out;
}

// The key comes out unencrypted, the form that a PKCS#12 key bag or an `SmimeIdentity` takes.
static Bytes pkcs8_of(EVP_PKEY* key) {
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  unsigned char* p = nullptr;
  const int n = i2d_PKCS8_PRIV_KEY_INFO(info, &p);
  Bytes out(p, p + n);
  OPENSSL_free(p);
  PKCS8_PRIV_KEY_INFO_free(info);
  return out;
}

// The order matters: names and public key come before the extensions derived from them, and the
// signature comes last because it covers the rest. A null `issuer` makes the certificate
// self-signed.
Issued issue(const CertSpec& cert, PkeyPtr key, const Issued* issuer) {
  X509* x = X509_new();
  // The field counts from zero, so 2 means version 3, which extensions require.
  X509_set_version(x, 2);
  Bytes serial = cert.serial.value_or(Bytes{});
  if (serial.empty()) {
    serial.resize(8);
    RAND_bytes(serial.data(), 8);
    // Clearing the top bit keeps the number positive, and setting 0x10 keeps the first octet from
    // being zero, so the serial has its full 8 octets: 0xE3 becomes 0x63, then 0x73.
    serial[0] &= 0x7F;
    serial[0] |= 0x10;
  }
  ASN1_INTEGER* sn = ASN1_INTEGER_new();
  // Set the content octets as they are (a leading zero octet stays).
  ASN1_STRING_set(sn, serial.data(), static_cast<int>(serial.size()));
  X509_set_serialNumber(x, sn);
  ASN1_INTEGER_free(sn);
  ASN1_TIME_set(X509_getm_notBefore(x), static_cast<time_t>(cert.not_before));
  ASN1_TIME_set(X509_getm_notAfter(x), static_cast<time_t>(cert.not_after));
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cert.cn.c_str()), -1,
                             -1, 0);
  if (cert.subject_email) {
    X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cert.subject_email->c_str()), -1, -1, 0);
  }
  X509* issuer_cert = nullptr;
  if (issuer != nullptr) {
    const unsigned char* p = issuer->cert.data();
    issuer_cert = d2i_X509(nullptr, &p, static_cast<long>(issuer->cert.size()));
    X509_set_issuer_name(x, X509_get_subject_name(issuer_cert));
  } else {
    // The name is copied, so this has to follow the entries added above.
    X509_set_issuer_name(x, name);
  }
  X509_set_pubkey(x, key.get());
  X509* ctx_issuer = issuer_cert != nullptr ? issuer_cert : x;
  if (cert.ca) add_ext(x, ctx_issuer, NID_basic_constraints, "critical,CA:TRUE");
  if (cert.subject_key_id) add_ext(x, ctx_issuer, NID_subject_key_identifier, "hash");
  // The key identifier is taken from the issuer's certificate, so an issuer made with
  // `subject_key_id` off makes this throw.
  if (issuer != nullptr) add_ext(x, ctx_issuer, NID_authority_key_identifier, "keyid:always");
  if (cert.name_constraints) add_ext(x, ctx_issuer, NID_name_constraints, *cert.name_constraints);
  if (cert.key_usage) add_ext(x, ctx_issuer, NID_key_usage, *cert.key_usage);
  if (cert.ext_key_usage) add_ext(x, ctx_issuer, NID_ext_key_usage, *cert.ext_key_usage);
  if (!cert.emails.empty()) {
    std::string san;
    // Two addresses a and b give "email:a,email:b".
    for (const auto& e : cert.emails) san += (san.empty() ? "email:" : ",email:") + e;
    add_ext(x, ctx_issuer, NID_subject_alt_name, san);
  }
  EVP_PKEY* signer = issuer != nullptr ? issuer->key.get() : key.get();
  const bool raw = EVP_PKEY_is_a(signer, "ED25519") == 1;
  // Ed25519 hashes within the signature scheme and must be given no digest.
  if (X509_sign(x, signer, raw ? nullptr : EVP_sha256()) == 0) throw std::runtime_error("X509_sign");
  Issued out;
  out.cert = der_of(x);
  out.key_pkcs8 = pkcs8_of(key.get());
  // The key is moved last, after the uses of `key.get()` above.
  out.key = std::move(key);
  X509_free(x);
  // Null for a self-signed certificate, which the call accepts.
  X509_free(issuer_cert);
  return out;
}

kelv::core::mail::security::SmimeIdentity identity(const Issued& who) {
  return {who.cert, kelv::core::mail::security::SecretBytes(who.key_pkcs8)};
}

// What was written to a memory BIO, as text; the BIO is freed.
static std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The data belongs to the BIO, so it is copied before the BIO is freed.
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string cert_pem(ByteView der) {
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  std::string out = bio_text(bio);
  X509_free(x);
  return out;
}

std::string cert_pem_rejected_for_email(ByteView der) {
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  X509_add1_reject_object(x, OBJ_nid2obj(NID_email_protect));
  BIO* bio = BIO_new(BIO_s_mem());
  // The rejection is kept beside the certificate, outside its signed DER, and the plain PEM writer
  // would leave it out.
  PEM_write_bio_X509_AUX(bio, x);
  std::string out = bio_text(bio);
  X509_free(x);
  return out;
}

std::string key_pem(const Issued& who) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, who.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio);
}

// Ten years either way, so the default validity of a leaf falls inside the root's.
Ca::Ca() {
  CertSpec s;
  s.cn = "Kelvaran Test Root";
  s.ca = true;
  s.key_usage = "critical,keyCertSign,cRLSign";
  s.not_before = now() - 3650 * kDay;
  s.not_after = now() + 3650 * kDay;
  root = issue(s, rsa_key(2048), nullptr);
}

// Fills in what the caller left at its default, which means a date of 0 or the name "Test" cannot
// be asked for. Addresses already in `cert.emails` win over `email`, which then serves just as the
// common name.
Issued Ca::leaf(PkeyPtr key, std::string email, CertSpec cert) const {
  if (cert.emails.empty() && !email.empty()) cert.emails = {email};
  if (cert.not_before == 0) cert.not_before = now() - 30 * kDay;
  if (cert.not_after == 0) cert.not_after = now() + 365 * kDay;
  if (cert.cn == "Test") cert.cn = email;
  return issue(cert, std::move(key), &root);
}

}  // namespace kelv::test::pki
