// The browser's side of a web session for the host's tests: a fresh hello,
// the keys from the host's reply, and sealed calls. Only the ML-KEM and
// X25519 primitives and the frame functions are shared with the host.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "bridge/session_crypto.h"
#include "core/crypto/classic.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/random.h"

namespace kelv::test {

class TestBrowser {
 public:
  using Bytes = std::vector<std::uint8_t>;

  TestBrowser() {
    namespace kem = core::crypto::mlkem768;
    auto seed = core::crypto::random_array<64>();
    kp_ = kem::keygen_internal(std::span<const std::uint8_t, 32>(seed.data(), 32),
                               std::span<const std::uint8_t, 32>(seed.data() + 32, 32));
    x_ = core::crypto::random_array<32>();
    auto pub = core::crypto::x25519_public(x_);
    hello_.assign(pub.begin(), pub.end());
    hello_.insert(hello_.end(), kp_.ek.begin(), kp_.ek.end());
  }

  const Bytes& hello() const { return hello_; }
  Bytes hello_frame() const {
    // A fixed-size buffer: g++ 12 warns wrongly about growing a vector here.
    std::array<std::uint8_t, 1 + bridge::kHelloSize> f{};
    f[0] = bridge::kHelloType;
    std::copy_n(hello_.begin(), std::min(hello_.size(), bridge::kHelloSize), f.begin() + 1);
    return Bytes(f.begin(), f.end());
  }
  std::string fingerprint() const { return bridge::bridge_hello_fingerprint(hello_); }

  // Takes the host's reply frame (0x02 + 1120 bytes); false when it is not one.
  bool finish(const Bytes& frame) {
    namespace kem = core::crypto::mlkem768;
    using bridge::bridge_hkdf;
    if (frame.size() != 1 + bridge::kReplySize || frame[0] != bridge::kReplyType) return false;
    const std::span<const std::uint8_t> reply(frame.data() + 1, bridge::kReplySize);
    auto dh = core::crypto::x25519_shared(x_, std::span<const std::uint8_t, 32>(reply.data(), 32));
    if (!dh) return false;
    kem::Ciphertext ct{};
    std::memcpy(ct.data(), reply.data() + 32, ct.size());
    auto k = kem::decaps_internal(kp_.dk, ct);
    const auto transcript = core::crypto::sha256_parts({hello_, reply});
    std::array<std::uint8_t, 64> ikm{};
    std::memcpy(ikm.data(), dh->data(), 32);
    std::memcpy(ikm.data() + 32, k.data(), 32);
    bridge::Key32 w2h{}, h2w{};
    bridge_hkdf(ikm, transcript, bridge::kWebToHostLabel, w2h);
    bridge_hkdf(ikm, transcript, bridge::kHostToWebLabel, h2w);
    send_.emplace(w2h, bridge::kWebToHostTag);
    receive_.emplace(h2w, bridge::kHostToWebTag);
    // The long check code, derived as the web client does.
    std::array<std::uint8_t, 16> check{};
    bridge_hkdf(ikm, transcript, bridge::kCheckLabel, check);
    unsigned __int128 v = 0;
    for (auto b : check) v = (v << 8) | b;
    unsigned __int128 mod = 1;
    for (int i = 0; i < 25; ++i) mod *= 10;
    v %= mod;
    std::string digits(25, '0');
    for (int i = 24; i >= 0; --i, v /= 10) digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + int(v % 10));
    check_code_.clear();
    for (std::size_t i = 0; i < 25; i += 5) check_code_ += (i ? " " : "") + digits.substr(i, 5);
    return true;
  }

  // The host's reply as a frame, for a test that plays the host itself.
  static Bytes reply_frame(const std::array<std::uint8_t, bridge::kReplySize>& reply) {
    std::array<std::uint8_t, 1 + bridge::kReplySize> f{};
    f[0] = bridge::kReplyType;
    std::copy(reply.begin(), reply.end(), f.begin() + 1);
    return Bytes(f.begin(), f.end());
  }

  const std::string& check_code() const { return check_code_; }
  Bytes seal(const nlohmann::json& message) { return bridge::seal_bridge_message(*send_, message); }
  Bytes call(const nlohmann::json& id, const nlohmann::json& method, const nlohmann::json& params = nullptr) {
    return seal({{"id", id}, {"m", method}, {"p", params}, {"t", "call"}});
  }
  std::optional<nlohmann::json> open(const Bytes& frame) {
    auto v = bridge::open_bridge_message(*receive_, frame);
    if (!v) return std::nullopt;
    return *v;
  }

 private:
  core::crypto::mlkem768::KeyPair kp_;
  std::array<std::uint8_t, 32> x_{};
  Bytes hello_;
  std::optional<bridge::BridgeCipherState> send_, receive_;
  std::string check_code_;
};

}  // namespace kelv::test
