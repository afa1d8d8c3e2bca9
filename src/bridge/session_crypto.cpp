/*
 * Sets up and runs the encrypted session between the web side and the host. The handshake combines
 * an X25519 exchange with an ML-KEM-768 encapsulation and derives from both one key per direction
 * and two codes for people to compare. BridgeSession::from moves those keys into two cipher
 * states, one to seal with and one to open with. Each state counts its messages, builds nonces
 * from the count and moves its key forward at fixed intervals, so both ends must handle messages
 * in the same order. Key buffers are wiped when they are moved from or destroyed.
 */
#include "bridge/session_crypto.h"

#include <openssl/crypto.h>

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/classic.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/random.h"

namespace kelv::bridge {

namespace crypto = core::crypto;
namespace kem = core::crypto::mlkem768;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string info_for(std::string_view label) {
  std::string info(kKeyInfoPrefix);
  info += kKeyInfoSeparator;
  info += label;
  return info;
}

void put_be64(std::uint8_t* out, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(v & 0xff);
    v >>= 8;
  }
}

std::uint64_t get_be64(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
  return v;
}

// Layout: the prefix, three zero bytes, then the number in big-endian. Message 258 ends in the
// bytes 01 02. Numbers keep rising across key changes, so a nonce does not come back under the
// same key.
std::array<std::uint8_t, 12> nonce_of(std::uint8_t prefix, std::uint64_t n) {
  std::array<std::uint8_t, 12> nonce{};
  nonce[0] = prefix;
  put_be64(nonce.data() + 4, n);
  return nonce;
}

// Moves the state's key forward until its epoch is that of message `n`.
void ratchet_to(BridgeCipherState& s, std::uint64_t n) {
  // The epoch is n / kRekeyEvery, rounded down: at epoch 1, message 2 * kRekeyEvery takes one step
  // and the message before it none. Each new key is derived from the last and the old one wiped,
  // so a state cannot go back to an earlier epoch.
  while (s.epoch < n / kRekeyEvery) {
    Key32 next{};
    bridge_hkdf(s.key, std::nullopt, kRekeyLabel, next);
    wipe(s.key);
    s.key = next;
    wipe(next);
    ++s.epoch;
  }
}

// The 128-bit big-endian value modulo 10^25, as five groups of five digits.
std::string group_check_code(std::span<const std::uint8_t, 16> bytes) {
  // 10^25 does not fit in 64 bits, hence the 128-bit type. Leading zeros are kept: a value of 42
  // gives "00000 00000 00000 00000 00042".
  unsigned __int128 v = 0;
  for (auto b : bytes) v = (v << 8) | b;
  unsigned __int128 mod = 1;
  for (int i = 0; i < 25; ++i) mod *= 10;
  v %= mod;
  std::string digits(25, '0');
  for (int i = 24; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::string out;
  for (std::size_t i = 0; i < 25; i += 5) {
    if (!out.empty()) out += ' ';
    out += digits.substr(i, 5);
  }
  return out;
}

}  // namespace

void wipe(std::span<std::uint8_t> bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

BridgeHandshake::~BridgeHandshake() {
  wipe(web_to_host);
  wipe(host_to_web);
}

BridgeCipherState::BridgeCipherState(BridgeCipherState&& o) noexcept
    : key(o.key), epoch(o.epoch), next_number(o.next_number), nonce_prefix(o.nonce_prefix) {
  wipe(o.key);
}

BridgeCipherState& BridgeCipherState::operator=(BridgeCipherState&& o) noexcept {
  // Without this test, assigning a state to itself would wipe its own key.
  if (this != &o) {
    wipe(key);
    key = o.key;
    epoch = o.epoch;
    next_number = o.next_number;
    nonce_prefix = o.nonce_prefix;
    wipe(o.key);
  }
  return *this;
}

BridgeCipherState::~BridgeCipherState() { wipe(key); }

// Consumes the handshake: its two keys are wiped once copied, so a second session cannot be made
// from it. The reply and the codes stay readable.
BridgeSession BridgeSession::from(BridgeHandshake& h) {
  BridgeSession s{BridgeCipherState(h.host_to_web, kHostToWebTag), BridgeCipherState(h.web_to_host, kWebToHostTag)};
  wipe(h.host_to_web);
  wipe(h.web_to_host);
  return s;
}

void bridge_hkdf(std::span<const std::uint8_t> ikm, const std::optional<Key32>& salt, std::string_view label,
                 std::span<std::uint8_t> out) {
  // Without a salt, 32 zero bytes are used, which is how HKDF with SHA-256 defines a missing one.
  // The size of `out` sets how many bytes are derived.
  const Key32 zeros{};
  const std::string info = info_for(label);
  crypto::hkdf_sha256(ikm, salt ? std::span<const std::uint8_t>(*salt) : std::span<const std::uint8_t>(zeros),
                      bytes_of(info), out);
}

std::expected<BridgeHandshake, std::string> bridge_handshake_with(std::span<const std::uint8_t> hello,
                                                                  std::span<const std::uint8_t, 32> x25519_secret,
                                                                  std::span<const std::uint8_t, 32> kem_message) {
  // The hello is the 32-byte X25519 public key followed by the ML-KEM encapsulation key. The exact
  // size is tested first because the code below slices and copies without further checks.
  if (hello.size() != kHelloSize) return std::unexpected(std::string("message d'appairage invalide"));
  const auto ek_bytes = hello.subspan(32);
  if (!kem::check_encaps_key(ek_bytes)) return std::unexpected(std::string("clé ML-KEM invalide"));
  kem::EncapsKey ek{};
  std::memcpy(ek.data(), ek_bytes.data(), ek.size());
  auto enc = kem::encaps_internal(ek, kem_message);

  const auto peer = std::span<const std::uint8_t, 32>(hello.data(), 32);
  const auto dh = crypto::x25519_shared(x25519_secret, peer);
  // A small-order browser key leaves nothing of ours in the secret.
  if (!dh) return std::unexpected(std::string("message d'appairage invalide"));

  BridgeHandshake h;
  const auto host_public = crypto::x25519_public(x25519_secret);
  std::memcpy(h.reply.data(), host_public.data(), 32);
  std::memcpy(h.reply.data() + 32, enc.ct.data(), enc.ct.size());

  // The hash of both messages is the salt for all four derivations, so a change to either message
  // in transit gives the two ends different keys and codes. The labels keep the four outputs
  // independent of one another.
  const Key32 transcript = crypto::sha256_parts({hello, h.reply});
  std::array<std::uint8_t, 64> ikm{};
  std::memcpy(ikm.data(), dh->data(), 32);
  std::memcpy(ikm.data() + 32, enc.key.data(), 32);
  bridge_hkdf(ikm, transcript, kWebToHostLabel, h.web_to_host);
  bridge_hkdf(ikm, transcript, kHostToWebLabel, h.host_to_web);
  std::array<std::uint8_t, 4> v{};
  bridge_hkdf(ikm, transcript, kVerifyLabel, v);
  std::array<std::uint8_t, 16> check{};
  bridge_hkdf(ikm, transcript, kCheckLabel, check);
  h.check_code = group_check_code(check);
  wipe(check);
  wipe(ikm);
  wipe(enc.key);
  // The code is the value modulo one million, padded with zeros: 1234567 gives "234 567" and 42
  // gives "000 042".
  const std::uint32_t value = (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) | v[3];
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06u", value % 1000000u);
  h.verification_code = std::string(digits, 3) + " " + std::string(digits + 3, 3);
  return h;
}

std::expected<BridgeHandshake, std::string> bridge_handshake(std::span<const std::uint8_t> hello) {
  auto secret = crypto::random_array<32>();
  auto m = crypto::random_array<32>();
  auto h = bridge_handshake_with(hello, secret, m);
  wipe(secret);
  wipe(m);
  return h;
}

std::string bridge_hello_fingerprint(std::span<const std::uint8_t> hello) {
  std::string label(kKeyInfoPrefix);
  label += kKeyInfoSeparator;
  label += kFingerprintSuffix;
  const auto digest = crypto::sha256_parts({bytes_of(label), hello});
  return crypto::base64url_encode(std::span<const std::uint8_t>(digest.data(), 16));
}

std::vector<std::uint8_t> seal_bridge_message(BridgeCipherState& s, const nlohmann::json& message) {
  // The number is taken before sealing and is never given out twice. The header that carries it is
  // authenticated with the message, though sent in clear.
  const std::uint64_t n = s.next_number++;
  std::uint8_t header[9];
  header[0] = kSealedType;
  put_be64(header + 1, n);
  ratchet_to(s, n);
  const auto nonce = nonce_of(s.nonce_prefix, n);
  // Invalid UTF-8 is written as replacement characters; the default handler would throw.
  const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto sealed = crypto::aes256gcm_seal(s.key, nonce, bytes_of(text), std::span<const std::uint8_t>(header, 9));
  // Only a message past AES-GCM's limit could fail; bridge messages never come near it.
  if (!sealed) std::abort();
  std::vector<std::uint8_t> frame(9 + sealed->size());
  std::memcpy(frame.data(), header, 9);
  std::memcpy(frame.data() + 9, sealed->data(), sealed->size());
  return frame;
}

std::expected<nlohmann::json, std::string> open_bridge_message(BridgeDirection& r, std::span<const std::uint8_t> frame) {
  // 25 bytes are the 9-byte header plus the 16-byte AES-GCM tag, the size of a frame with empty
  // content.
  if (frame.size() < 25 || frame[0] != kSealedType) return std::unexpected(std::string("trame inattendue"));
  const std::uint64_t n = get_be64(frame.data() + 1);
  // Only the very next number is accepted, so repeated, skipped and reordered frames are all
  // refused. This also keeps a forged number from driving the key forward in ratchet_to.
  if (n != r.next_number) return std::unexpected(std::string("trame manquante ou rejouée"));
  ratchet_to(r, n);
  const auto nonce = nonce_of(r.nonce_prefix, n);
  auto plain = crypto::aes256gcm_open(r.key, nonce, frame.subspan(9), frame.first(9));
  if (!plain) return std::unexpected(std::string("trame altérée"));
  // Advances only once the frame is authenticated, so an altered frame does not use up the number.
  // One that opens but holds no valid JSON does.
  ++r.next_number;
  auto value = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
  wipe(*plain);
  if (value.is_discarded()) return std::unexpected(std::string("message illisible"));
  return value;
}

}  // namespace kelv::bridge
