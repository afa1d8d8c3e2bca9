// The cryptography of a web session between a browser and this program
// through the maker's relay: the host side of a hybrid key agreement
// (X25519 with ML-KEM-768) started by the browser's hello, the six-digit
// code the user compares on both screens, the fingerprint that recognises
// an announced hello, and AES-256-GCM frames under per-direction keys moved
// forward every 10,000 messages. The browser applies the mirror image.
#pragma once

#include "bridge/core_names.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::bridge {

inline constexpr std::size_t kHelloSize = 1216;
inline constexpr std::size_t kReplySize = 1120;
inline constexpr std::uint8_t kHelloType = 0x01;
inline constexpr std::uint8_t kReplyType = 0x02;
inline constexpr std::uint8_t kSealedType = 0x10;
inline constexpr std::uint64_t kRekeyEvery = 10000;

// Fixed values both ends of the channel share.
inline constexpr std::string_view kKeyInfoPrefix = "kelvaran-bridge-v1";  // 18 bytes
inline constexpr char kKeyInfoSeparator = ':';
inline constexpr std::string_view kWebToHostLabel = "web-to-host";  // 11 bytes
inline constexpr std::string_view kHostToWebLabel = "host-to-web";  // 11 bytes
inline constexpr std::string_view kVerifyLabel = "verification";     // 12 bytes
inline constexpr std::string_view kRekeyLabel = "rekey";             // 5 bytes
inline constexpr std::string_view kCheckLabel = "check";             // 5 bytes
inline constexpr std::string_view kFingerprintSuffix = "fp";          // 2 bytes
inline constexpr std::uint8_t kHostToWebTag = 0x48;
inline constexpr std::uint8_t kWebToHostTag = 0x57;

using Key32 = std::array<std::uint8_t, 32>;

// Overwrites with zeros in a way the compiler keeps.
void wipe(std::span<std::uint8_t> bytes);

struct BridgeHandshake {
  std::array<std::uint8_t, kReplySize> reply{};
  std::string verification_code;  // "123 456"
  // 25 digits in five groups of five ("01234 56789 ..."), about 83 bits:
  // the code the user compares before a session found through a short code
  // may change anything, long enough that a relay cannot grind its way to a
  // match the way it could for the six digits.
  std::string check_code;
  Key32 web_to_host{};
  Key32 host_to_web{};
  BridgeHandshake() = default;
  BridgeHandshake(const BridgeHandshake&) = delete;
  BridgeHandshake& operator=(const BridgeHandshake&) = delete;
  BridgeHandshake(BridgeHandshake&&) = default;
  BridgeHandshake& operator=(BridgeHandshake&&) = default;
  ~BridgeHandshake();
};

// One direction of an established session: its current key, how many times
// that key was moved forward, the number of the next frame and the first
// octet of its nonces.
struct BridgeCipherState {
  Key32 key{};
  std::uint64_t epoch = 0;
  std::uint64_t next_number = 0;
  std::uint8_t nonce_prefix = 0;
  BridgeCipherState() = default;
  BridgeCipherState(const Key32& k, std::uint8_t prefix) : key(k), nonce_prefix(prefix) {}
  BridgeCipherState(const BridgeCipherState&) = delete;
  BridgeCipherState& operator=(const BridgeCipherState&) = delete;
  BridgeCipherState(BridgeCipherState&& o) noexcept;
  BridgeCipherState& operator=(BridgeCipherState&& o) noexcept;
  ~BridgeCipherState();
};
// The receiving half's names for the same state.
using BridgeDirection = BridgeCipherState;

struct BridgeSession {
  BridgeCipherState send;     // host to web
  BridgeCipherState receive;  // web to host
  // Takes the handshake's keys and wipes the handshake's copies.
  static BridgeSession from(BridgeHandshake& h);
};

// HKDF-SHA256: info = prefix, separator, label; no salt means 32 zeros.
// `out` holds 4 or 32 bytes.
void bridge_hkdf(std::span<const std::uint8_t> ikm, const std::optional<Key32>& salt, std::string_view label,
                 std::span<std::uint8_t> out);

std::expected<BridgeHandshake, std::string> bridge_handshake(std::span<const std::uint8_t> hello);
// The same with the host's randomness given: the X25519 secret and the
// ML-KEM encapsulation message.
std::expected<BridgeHandshake, std::string> bridge_handshake_with(std::span<const std::uint8_t> hello,
                                                                  std::span<const std::uint8_t, 32> x25519_secret,
                                                                  std::span<const std::uint8_t, 32> kem_message);

// 22 base64url characters.
std::string bridge_hello_fingerprint(std::span<const std::uint8_t> hello);

std::vector<std::uint8_t> seal_bridge_message(BridgeCipherState& s, const nlohmann::json& message);
// The JSON value a received frame carries, or why it was refused: "trame
// inattendue", "trame manquante ou rejouée", "trame altérée", "message
// illisible". The frame's number is used up only when it decrypts.
std::expected<nlohmann::json, std::string> open_bridge_message(BridgeDirection& r, std::span<const std::uint8_t> frame);

}  // namespace kelv::bridge
