/*
 * Wraps OpenSSL so that callers work with digest kinds, byte views and owning results. A digest
 * kind selects the EVP_MD that digest_bytes and hmac run with. Keys pass through two layers: the
 * general loaders parse the DER, and the RSA loaders then check type and size on the result.
 * Failures come back as an empty buffer, nullopt or null, and the key loaders empty the OpenSSL
 * error queue behind them.
 */
#include "core/mail/security/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "shim/wipe.h"

namespace kelv::core::mail::security {

void wipe_capacity(Bytes& b) { shim::wipe(b); }

void SecretBytes::wipe() { shim::wipe(data_); }

DigestKind digest_kind_from_oid(std::string_view oid) {
  if (oid == "1.3.14.3.2.26") return DigestKind::Sha1;
  if (oid == "2.16.840.1.101.3.4.2.1") return DigestKind::Sha256;
  if (oid == "2.16.840.1.101.3.4.2.2") return DigestKind::Sha384;
  if (oid == "2.16.840.1.101.3.4.2.3") return DigestKind::Sha512;
  return DigestKind::Unknown;
}

std::size_t digest_length(DigestKind k) {
  switch (k) {
    case DigestKind::Sha1: return 20;
    case DigestKind::Sha256: return 32;
    case DigestKind::Sha384: return 48;
    case DigestKind::Sha512: return 64;
    case DigestKind::Unknown: break;
  }
  return 0;
}

const char* digest_name(DigestKind k) {
  switch (k) {
    case DigestKind::Sha1: return "SHA-1";
    case DigestKind::Sha256: return "SHA-256";
    case DigestKind::Sha384: return "SHA-384";
    case DigestKind::Sha512: return "SHA-512";
    case DigestKind::Unknown: break;
  }
  return "?";
}

const EVP_MD* evp_md(DigestKind k) {
  switch (k) {
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha384: return EVP_sha384();
    case DigestKind::Sha512: return EVP_sha512();
    case DigestKind::Unknown: break;
  }
  return nullptr;
}

Bytes digest_bytes(DigestKind k, ByteView data) {
  const EVP_MD* md = evp_md(k);
  // An unknown kind and a failed digest both give an empty buffer; a real digest is never empty,
  // so the size tells them apart.
  if (md == nullptr) return {};
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) return {};
  out.resize(len);
  return out;
}

std::optional<SecretBytes> hmac(DigestKind k, ByteView key, ByteView data) {
  const EVP_MD* md = evp_md(k);
  if (md == nullptr) return std::nullopt;
  SecretBytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  // An empty view may hold a null pointer, which OpenSSL's HMAC code can take as no key given.
  // Pointing at one static byte avoids that while the length stays 0.
  static const std::uint8_t empty = 0;
  if (HMAC(md, key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
           data.empty() ? &empty : data.data(), data.size(), out.data(), &len) == nullptr) {
    return std::nullopt;
  }
  // The buffer starts at the largest digest size and shrinks to the real one, 32 for SHA-256.
  out.resize(len);
  return out;
}

std::optional<SecretBytes> secure_random(std::size_t n) {
  SecretBytes out(n);
  if (n > 0 && RAND_priv_bytes(out.data(), static_cast<int>(n)) != 1) return std::nullopt;
  return out;
}

void PkeyDeleter::operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }

PkeyPtr load_public_key(ByteView spki_der) {
  // The d2i functions advance the pointer they are given, so a local copy is passed.
  const unsigned char* p = spki_der.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki_der.size()));
  // A refused key would otherwise leave its errors queued for the next OpenSSL caller on this
  // thread.
  ERR_clear_error();
  return PkeyPtr(key);
}

bool pkey_is(const EVP_PKEY* key, const char* name) {
  return key != nullptr && EVP_PKEY_is_a(key, name) == 1;
}

int pkey_bits(const EVP_PKEY* key) { return key == nullptr ? 0 : EVP_PKEY_get_bits(key); }

static bool rsa_size_ok(const EVP_PKEY* key) {
  // This also catches a null key, so a failed load needs no separate check in the RSA loaders.
  if (!pkey_is(key, "RSA")) return false;
  const int bits = pkey_bits(key);
  return bits >= 2048 && bits <= 8192;
}

PkeyPtr load_rsa_public_key(ByteView spki_der) {
  auto key = load_public_key(spki_der);
  if (!rsa_size_ok(key.get())) return nullptr;
  return key;
}

PkeyPtr load_private_key(ByteView pkcs8_der) {
  const unsigned char* p = pkcs8_der.data();
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(pkcs8_der.size()));
  if (info == nullptr) {
    ERR_clear_error();
    return nullptr;
  }
  EVP_PKEY* key = EVP_PKCS82PKEY(info);
  // The converted key does not depend on the PKCS#8 structure, which is freed whether or not the
  // conversion worked.
  PKCS8_PRIV_KEY_INFO_free(info);
  ERR_clear_error();
  return PkeyPtr(key);
}

PkeyPtr load_rsa_private_key(ByteView pkcs8_der) {
  auto key = load_private_key(pkcs8_der);
  if (!rsa_size_ok(key.get())) return nullptr;
  return key;
}

OSSL_LIB_CTX* legacy_library_context() {
  // Loaded once and kept for the life of the process; the default context of
  // the process never sees the legacy provider.
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c == nullptr) return c;
    // Without the legacy provider RC2 is simply unavailable: the ciphers
    // that need it then fail to key and the file is reported unreadable.
    OSSL_PROVIDER_load(c, "default");
    // Loading a provider explicitly turns off the automatic loading of the default one in that
    // context, so both are loaded by name.
    OSSL_PROVIDER_load(c, "legacy");
    ERR_clear_error();
    return c;
  }();
  return ctx;
}

// Leading zero octets do not count, and zero or empty input gives 0. For 00 01 00 01 one octet is
// skipped, 24 bits remain and the seven clear top bits of 01 bring the result to 17.
std::size_t bit_length(ByteView be) {
  std::size_t i = 0;
  while (i < be.size() && be[i] == 0) ++i;
  if (i == be.size()) return 0;
  std::size_t bits = (be.size() - i) * 8;
  for (std::uint8_t top = be[i]; (top & 0x80) == 0; top <<= 1) --bits;
  return bits;
}

}  // namespace kelv::core::mail::security
