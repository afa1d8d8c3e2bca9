// The key side of a transfer identity: the identity built from its four
// seeds and an address, its fingerprints in display form and the message its
// self-signature covers. Public keys are always derived from the seeds.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/classic.h"
#include "core/crypto/hybrid.h"

namespace kelv::core::crypto {

// Secret fields are wiped when the record is released.
struct TransferIdentity {
  std::string email;
  std::string created_at;
  Bytes mlkem_public;
  Key32 x25519_public{};
  Bytes mldsa_public;
  Key32 ed25519_public{};
  std::array<std::uint8_t, 64> mlkem_seed{};
  Key32 x25519_secret{};
  Key32 ed25519_seed{};
  Key32 mldsa_seed{};

  TransferIdentity() = default;
  TransferIdentity(const TransferIdentity&) = default;
  TransferIdentity& operator=(const TransferIdentity&) = default;
  ~TransferIdentity();
};

// Full Unicode lower-casing (root locale) of a UTF-8 address.
std::string lower_address(std::string_view email);

// The first 16 digest bytes as 8 groups of 4 upper-case hex digits.
std::string fingerprint_display(std::span<const std::uint8_t, 32> digest);

std::string compute_kvpf_fingerprint(std::string_view email, std::span<const std::uint8_t> x25519,
                                     std::span<const std::uint8_t> mlkem, std::span<const std::uint8_t> ed25519,
                                     std::span<const std::uint8_t> mldsa);
std::string identity_fingerprint(const TransferIdentity& id);
std::string account_key_fingerprint(const TransferIdentity& id);

Bytes self_signature_message(std::string_view email, std::span<const std::uint8_t> x25519,
                             std::span<const std::uint8_t> mlkem, std::span<const std::uint8_t> ed25519,
                             std::span<const std::uint8_t> mldsa);

// The address is trimmed of white space and lower-cased.
TransferIdentity identity_from_seeds(std::string_view email, std::string created_at,
                                     std::span<const std::uint8_t, 32> x25519_secret,
                                     std::span<const std::uint8_t, 64> mlkem_seed,
                                     std::span<const std::uint8_t, 32> ed25519_seed,
                                     std::span<const std::uint8_t, 32> mldsa_seed);

}  // namespace kelv::core::crypto
