// Pairing of a new device or browser session: the ephemeral public key of
// the joining side, the 10-character check code both sides show, and the
// sealed envelope (hybrid encapsulation + AES-256-GCM) that carries data,
// such as the account key, to that ephemeral key.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/crypto/hybrid.h"
#include "core/crypto/identity_keys.h"

namespace kelv::core::crypto {

// Standard base64 of the joining side's X25519 and ML-KEM-768 public keys.
struct EphPub {
  std::string x25519;
  std::string mlkem768;
  bool operator==(const EphPub&) const = default;
};

struct Envelope {
  std::string ephX25519;
  std::string mlkemCt;
  std::string nonce;
  std::string ciphertext;
  std::string fingerprint;
  bool operator==(const Envelope&) const = default;
};

nlohmann::ordered_json to_json(const EphPub& e);
nlohmann::ordered_json to_json(const Envelope& e);
// Every field must be present and a string.
std::optional<EphPub> eph_pub_from_json(const nlohmann::json& j);
std::optional<Envelope> envelope_from_json(const nlohmann::json& j);

EphPub eph_pub_of(const EncryptionPublicKeys& keys);

std::string check_code_of_keys(std::span<const std::uint8_t> x25519, std::span<const std::uint8_t> mlkem);
CryptoResult<std::string> pairing_check_code(const EphPub& eph);
std::string normalize_crockford_code(std::string_view text);

CryptoResult<Envelope> seal_for_ephemeral(std::span<const std::uint8_t> plaintext, const EphPub& recipient);
CryptoResult<Bytes> open_sealed_envelope(const Envelope& env, const EncryptionSeeds& own);

CryptoResult<Envelope> seal_account_key(const TransferIdentity& id, const EphPub& recipient);
CryptoResult<TransferIdentity> open_account_key(const Envelope& env, const EncryptionSeeds& own);

// The secret seeds of one identity as sealed for a paired device: three
// texts (address, creation time, fingerprint) and four byte strings (X25519
// secret, ML-KEM seed, Ed25519 seed, ML-DSA seed), each LEB128-length
// prefixed. Sizes are checked by the opener, not here.
struct TransferSeeds {
  std::string email;
  std::string created_at;
  std::string fingerprint;
  Bytes x25519;
  Bytes mlkem;
  Bytes ed25519;
  Bytes mldsa;
  TransferSeeds() = default;
  TransferSeeds(const TransferSeeds&) = default;
  TransferSeeds& operator=(const TransferSeeds&) = default;
  ~TransferSeeds();
};
Bytes encode_transfer_seeds(const TransferSeeds& rec);
// Refuses truncated fields, over-long length prefixes and texts that are
// not UTF-8; bytes after the seventh field are ignored. The error is an
// English description.
std::expected<TransferSeeds, std::string> decode_transfer_seeds(std::span<const std::uint8_t> bytes);

}  // namespace kelv::core::crypto
