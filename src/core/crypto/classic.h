// The classical primitives, all from OpenSSL: SHA-256, HKDF-SHA-256,
// X25519, Ed25519, AES-256-GCM and scrypt. Failures come back as short
// English descriptions; the user-facing texts are built by the callers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelv::core::crypto {

using Bytes = std::vector<std::uint8_t>;
using Key32 = std::array<std::uint8_t, 32>;

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> sha256_parts(std::initializer_list<std::span<const std::uint8_t>> parts);

// HKDF-SHA-256 (RFC 5869); an empty salt means HashLen zero bytes.
void hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

// X25519(secret, 9).
Key32 x25519_public(std::span<const std::uint8_t, 32> secret);
// X25519(secret, peer). No value when the result is all zeros (the peer key
// has small order): such a secret carries no contribution from our side.
std::optional<Key32> x25519_shared(std::span<const std::uint8_t, 32> secret,
                                   std::span<const std::uint8_t, 32> peer);

Key32 ed25519_public(std::span<const std::uint8_t, 32> seed);
std::array<std::uint8_t, 64> ed25519_sign(std::span<const std::uint8_t, 32> seed,
                                          std::span<const std::uint8_t> message);
// RFC 8032 point decoding: y below p and x recoverable.
bool ed25519_point_decodes(std::span<const std::uint8_t, 32> pub);
bool ed25519_verify(std::span<const std::uint8_t, 32> pub, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 64> sig);

// AES-256-GCM, 96-bit nonce, 128-bit tag appended; associated data
// authenticated but not encrypted (none by default).
std::optional<Bytes> aes256gcm_seal(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> plaintext,
                                    std::span<const std::uint8_t> aad = {});
std::optional<Bytes> aes256gcm_open(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> sealed,
                                    std::span<const std::uint8_t> aad = {});

// scrypt (RFC 7914) with N = 2^log_n. `max_mem` is handed to OpenSSL as the
// hard ceiling of the derivation's memory.
std::expected<Key32, std::string> scrypt32(std::span<const std::uint8_t> password,
                                           std::span<const std::uint8_t> salt, std::uint8_t log_n,
                                           std::uint32_t r, std::uint32_t p, std::uint64_t max_mem);

}  // namespace kelv::core::crypto
