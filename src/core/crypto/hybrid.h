// Hybrid post-quantum primitives of the secure transfer: key pairs kept as
// seeds (X25519 + ML-KEM-768 for encryption, Ed25519 + ML-DSA-65 for
// signatures), the hybrid encapsulation that gives one 32-byte key from both
// exchanges, the dual signature that holds only when both halves hold, and
// AES-256-GCM, SHA-256, random values and base64 fields with the error texts
// the transfer code shows. Every function is pure apart from the random
// source; seeds and intermediate secrets are wiped when released.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/crypto/classic.h"
#include "core/crypto/text.h"

namespace kelv::core::crypto {

inline constexpr std::size_t kMlKemPublicSize = 1184;
inline constexpr std::size_t kMlKemCiphertextSize = 1088;
inline constexpr std::size_t kMlDsaPublicSize = 1952;
inline constexpr std::size_t kMlDsaSignatureSize = 3309;

// Secret: wiped on release.
struct EncryptionSeeds {
  std::array<std::uint8_t, 64> mlkem_seed{};  // d || z
  std::array<std::uint8_t, 32> x25519_secret{};
  EncryptionSeeds() = default;
  EncryptionSeeds(const EncryptionSeeds&) = default;
  EncryptionSeeds& operator=(const EncryptionSeeds&) = default;
  ~EncryptionSeeds();
};

struct EncryptionPublicKeys {
  Key32 x25519{};
  Bytes mlkem;
  bool operator==(const EncryptionPublicKeys&) const = default;
};

// Secret: wiped on release. Travels as one 64-byte value, Ed25519 first.
struct SigningSeeds {
  std::array<std::uint8_t, 32> ed25519_seed{};
  std::array<std::uint8_t, 32> mldsa_seed{};
  SigningSeeds() = default;
  SigningSeeds(const SigningSeeds&) = default;
  SigningSeeds& operator=(const SigningSeeds&) = default;
  ~SigningSeeds();
};

struct SigningPublicKeys {
  Key32 ed25519{};
  Bytes mldsa;
  bool operator==(const SigningPublicKeys&) const = default;
};

struct DualSig {
  std::array<std::uint8_t, 64> ed25519{};
  Bytes mldsa65;
  bool operator==(const DualSig&) const = default;
};

struct HybridEncapsulation {
  Bytes mlkem_ct;
  Key32 ephemeral_x25519{};
  Key32 key{};
};

struct EncryptionKeyPair {
  EncryptionSeeds seeds;
  EncryptionPublicKeys pub;
};
struct SigningKeyPair {
  SigningSeeds seeds;
  SigningPublicKeys pub;
};

EncryptionKeyPair generate_encryption_keys();
EncryptionPublicKeys encryption_public_keys(const EncryptionSeeds& seeds);
SigningKeyPair generate_signing_keys();
SigningPublicKeys signing_public_keys(const SigningSeeds& seeds);

CryptoResult<HybridEncapsulation> hybrid_encapsulate(std::span<const std::uint8_t, 32> recipient_x25519,
                                                     std::span<const std::uint8_t> recipient_mlkem);
CryptoResult<Key32> hybrid_decapsulate(const EncryptionSeeds& own,
                                       std::span<const std::uint8_t, 32> ephemeral_x25519,
                                       std::span<const std::uint8_t> mlkem_ct);

DualSig dual_sign(const SigningSeeds& seeds, std::span<const std::uint8_t> message);
CryptoResult<void> dual_verify(std::span<const std::uint8_t, 32> ed25519_public,
                               std::span<const std::uint8_t> mldsa_public,
                               std::span<const std::uint8_t> message, const DualSig& sig);

CryptoResult<Bytes> aes_gcm_encrypt(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> plaintext);
CryptoResult<Bytes> aes_gcm_decrypt(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> sealed);
CryptoError aes_gcm_decrypt_error();
// The refusal of a failed ML-DSA-65 verification, in the three languages;
// the verifier's own reason is not shown.
CryptoError mldsa_invalid_text();

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> data);
Key32 random_key_32();
std::array<std::uint8_t, 12> random_nonce_12();

// Trims Unicode white space at both ends, then decodes strict standard
// base64; lengths are the caller's business.
CryptoResult<Bytes> decode_base64_field(std::string_view text);
CryptoError base64_error(const std::string& detail);

// Derives the 32-byte hybrid key from the two shared secrets.
Key32 hybrid_key_from_secrets(std::span<const std::uint8_t, 32> x25519_shared,
                              std::span<const std::uint8_t, 32> mlkem_shared);

}  // namespace kelv::core::crypto
