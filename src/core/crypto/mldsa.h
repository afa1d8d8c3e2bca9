// ML-DSA-65 (FIPS 204): key generation from the 32-byte seed xi, signing
// (the caller gives the 32-byte rnd; all zeros is the deterministic variant)
// and verification with the z-norm and hint-encoding checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelv::core::crypto::mldsa65 {

inline constexpr std::size_t kSeedSize = 32;
inline constexpr std::size_t kPublicKeySize = 1952;
inline constexpr std::size_t kSecretKeySize = 4032;
inline constexpr std::size_t kSignatureSize = 3309;
inline constexpr std::size_t kMaxContextSize = 255;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;
using Signature = std::array<std::uint8_t, kSignatureSize>;

// Wiped when released.
struct SecretKey {
  std::array<std::uint8_t, kSecretKeySize> bytes{};
  SecretKey() = default;
  SecretKey(const SecretKey&) = default;
  SecretKey& operator=(const SecretKey&) = default;
  ~SecretKey();
};

struct KeyPair {
  PublicKey pk{};
  SecretKey sk;
};

// ML-DSA.KeyGen_internal(xi).
KeyPair keygen_internal(std::span<const std::uint8_t, 32> xi);

// ML-DSA.Sign_internal(sk, M', rnd) over an already-formatted M'.
Signature sign_internal(const SecretKey& sk, std::span<const std::uint8_t> m_prime,
                        std::span<const std::uint8_t, 32> rnd);

// ML-DSA.Sign with the pure interface, an empty context (M' = 0 || 0 || M)
// and an all-zero rnd: the deterministic variant.
Signature sign_deterministic(const SecretKey& sk, std::span<const std::uint8_t> message);

enum class Verdict : std::uint8_t {
  Valid,
  // Wrong length, a hint encoding that does not decode, or z out of range.
  Unreadable,
  // Decodes but does not verify.
  Invalid,
};

// ML-DSA.Verify_internal(pk, M', sigma), telling apart a signature that
// cannot be read from one that does not hold.
Verdict verify_internal(std::span<const std::uint8_t> pk, std::span<const std::uint8_t> m_prime,
                        std::span<const std::uint8_t> sig);

// ML-DSA.Verify with the pure interface and the given context.
Verdict verify(std::span<const std::uint8_t> pk, std::span<const std::uint8_t> message,
               std::span<const std::uint8_t> sig, std::span<const std::uint8_t> ctx = {});

}  // namespace kelv::core::crypto::mldsa65
