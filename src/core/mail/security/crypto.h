// The OpenSSL primitives the message-security code calls, behind small
// wrappers: digests, HMAC, the system's random source, key loading with the
// size limits the S/MIME code accepts, and a private library context that
// carries the legacy provider (RC2 of older PKCS#12 files) without enabling it
// for the rest of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/mail/security/der.h"
#include "shim/lifetimebound.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_st EVP_MD;
typedef struct ossl_lib_ctx_st OSSL_LIB_CTX;

namespace kelv::core::mail::security {

// A byte buffer overwritten with zeros over its whole capacity when released.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : data_(n) {}
  explicit SecretBytes(ByteView b) : data_(b.begin(), b.end()) {}
  SecretBytes(const SecretBytes& o) : data_(o.data_) {}
  SecretBytes(SecretBytes&& o) noexcept : data_(std::move(o.data_)) {}
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) {
      wipe();
      data_ = o.data_;
    }
    return *this;
  }
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) {
      wipe();
      data_ = std::move(o.data_);
    }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  Bytes& bytes() { return data_; }
  const Bytes& bytes() const KELV_LIFETIMEBOUND { return data_; }
  ByteView view() const { return data_; }
  std::uint8_t* data() { return data_.data(); }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  void resize(std::size_t n) { data_.resize(n); }
  void wipe();

 private:
  Bytes data_;
};

// Zeroes a buffer over its whole capacity (not only its size).
void wipe_capacity(Bytes& b);

enum class DigestKind : std::uint8_t { Sha1, Sha256, Sha384, Sha512, Unknown };

DigestKind digest_kind_from_oid(std::string_view oid);
std::size_t digest_length(DigestKind k);
const char* digest_name(DigestKind k);  // "SHA-1", "SHA-256", ...
Bytes digest_bytes(DigestKind k, ByteView data);
// The OpenSSL digest for the kind; nullptr for Unknown.
const EVP_MD* evp_md(DigestKind k);
// HMAC with the digest; nothing when OpenSSL fails.
std::optional<SecretBytes> hmac(DigestKind k, ByteView key, ByteView data);
// n octets from the system's secure random source.
std::optional<SecretBytes> secure_random(std::size_t n);

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const;
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// A SubjectPublicKeyInfo as a key; nothing when OpenSSL refuses it.
PkeyPtr load_public_key(ByteView spki_der);
// An RSA public key of 2048 to 8192 bits for encryption.
PkeyPtr load_rsa_public_key(ByteView spki_der);
// A PKCS#8 PrivateKeyInfo as a key.
PkeyPtr load_private_key(ByteView pkcs8_der);
// A PKCS#8 RSA private key of 2048 to 8192 bits.
PkeyPtr load_rsa_private_key(ByteView pkcs8_der);
bool pkey_is(const EVP_PKEY* key, const char* name);
int pkey_bits(const EVP_PKEY* key);

// The library context holding the default and legacy providers, created once.
OSSL_LIB_CTX* legacy_library_context();

// Bit length of a big-endian unsigned number.
std::size_t bit_length(ByteView be);

}  // namespace kelv::core::mail::security
