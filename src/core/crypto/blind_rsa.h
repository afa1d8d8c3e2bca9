// RSA blind signatures (RFC 9474), client side, pinned to the variant
// RSABSSA-SHA384-PSS-Deterministic: EMSA-PSS with SHA-384, MGF1-SHA-384 and a
// 48-byte salt, no message randomizer (the message is signed as given).
// The RSA arithmetic is OpenSSL's BIGNUM; the blinding factor and the salt
// come from the operating system's random source. Errors are short English
// descriptions for the caller's own texts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelv::core::crypto::blind_rsa {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kSaltSize = 48;

class PublicKey {
 public:
  struct Impl;
  explicit PublicKey(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  // Length in bytes of the modulus, of blinded messages and of signatures.
  std::size_t modulus_size() const;
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

// A DER SubjectPublicKeyInfo under the RSASSA-PSS identifier
// (1.2.840.113549.1.1.10, with parameters), 73 to 800 bytes; its key is
// re-wrapped under rsaEncryption before the modulus and exponent are read.
std::expected<PublicKey, std::string> public_key_from_spki(std::span<const std::uint8_t> der);
// Big-endian modulus and exponent.
std::expected<PublicKey, std::string> public_key_from_components(std::span<const std::uint8_t> n,
                                                                 std::span<const std::uint8_t> e);

// What the client keeps between blinding and finalising: the inverse of
// the blinding factor (secret, wiped on release).
struct Blinding {
  Bytes blinded_msg;
  Bytes inv;
  Blinding() = default;
  Blinding(const Blinding&) = default;
  Blinding& operator=(const Blinding&) = default;
  Blinding(Blinding&&) = default;
  Blinding& operator=(Blinding&&) = default;
  ~Blinding();
};

std::expected<Blinding, std::string> blind(const PublicKey& pk, std::span<const std::uint8_t> msg);
// The same with a given salt and blinding inverse (known-answer tests).
std::expected<Blinding, std::string> blind_with(const PublicKey& pk, std::span<const std::uint8_t> msg,
                                                std::span<const std::uint8_t> salt,
                                                std::span<const std::uint8_t> inv);

// Unblinds the server's answer and verifies the result; the signature is
// returned only when it verifies.
std::expected<Bytes, std::string> finalize(const PublicKey& pk, std::span<const std::uint8_t> msg,
                                           std::span<const std::uint8_t> blind_sig,
                                           std::span<const std::uint8_t> inv);

// RSASSA-PSS verification (SHA-384, MGF1-SHA-384, 48-byte salt).
std::expected<void, std::string> verify(const PublicKey& pk, std::span<const std::uint8_t> msg,
                                        std::span<const std::uint8_t> sig);

// The anonymous image-proxy token built on these signatures: the 61-byte
// message that is blinded and signed (the 21-byte token tag, the week start
// as a big-endian 64-bit number, a 32-byte nonce) and the token text the
// proxy receives (URL-safe base64 without padding of week start, nonce and
// finalised signature).
inline constexpr std::size_t kTokenMessageSize = 61;
Bytes token_message(std::uint64_t week_start, std::span<const std::uint8_t, 32> nonce);
std::string token_text(std::uint64_t week_start, std::span<const std::uint8_t, 32> nonce,
                       std::span<const std::uint8_t> signature);

}  // namespace kelv::core::crypto::blind_rsa
