// ML-KEM-768 (FIPS 203): key generation from (d, z), encapsulation with
// caller-supplied randomness, decapsulation with implicit rejection, and the
// encapsulation-key modulus check. Secret-dependent paths are branch-free
// and table-free; only public data (the matrix seed, key checks) branches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelv::core::crypto::mlkem768 {

inline constexpr std::size_t kEncapsKeySize = 1184;
inline constexpr std::size_t kDecapsKeySize = 2400;
inline constexpr std::size_t kCiphertextSize = 1088;
inline constexpr std::size_t kSharedSecretSize = 32;
inline constexpr std::size_t kSeedSize = 64;

using EncapsKey = std::array<std::uint8_t, kEncapsKeySize>;
using Ciphertext = std::array<std::uint8_t, kCiphertextSize>;
using SharedSecret = std::array<std::uint8_t, kSharedSecretSize>;

// The decapsulation key is secret: it is wiped when released.
struct DecapsKey {
  std::array<std::uint8_t, kDecapsKeySize> bytes{};
  DecapsKey() = default;
  DecapsKey(const DecapsKey&) = default;
  DecapsKey& operator=(const DecapsKey&) = default;
  ~DecapsKey();
};

struct KeyPair {
  EncapsKey ek{};
  DecapsKey dk;
};

// ML-KEM.KeyGen_internal(d, z).
KeyPair keygen_internal(std::span<const std::uint8_t, 32> d, std::span<const std::uint8_t, 32> z);

// The FIPS 203 input check of an encapsulation key: the right length, and
// every twelve-bit coefficient below q (decode then encode is the identity).
bool check_encaps_key(std::span<const std::uint8_t> ek);

struct Encapsulation {
  Ciphertext ct{};
  SharedSecret key{};
};

// ML-KEM.Encaps_internal(ek, m). The key must have passed check_encaps_key.
Encapsulation encaps_internal(const EncapsKey& ek, std::span<const std::uint8_t, 32> m);

// ML-KEM.Decaps_internal(dk, c): never fails; a ciphertext that does not
// re-encrypt to itself yields J(z || c).
SharedSecret decaps_internal(const DecapsKey& dk, const Ciphertext& ct);

}  // namespace kelv::core::crypto::mlkem768
