/*
 * Pairs each classical primitive with a post-quantum one and turns failures into CryptoError
 * texts. Keys live as seeds, and the ML-KEM and ML-DSA key pairs are expanded again whenever an
 * operation needs them. hybrid_encapsulate and hybrid_decapsulate reach the same 32-byte key
 * because both end in hybrid_key_from_secrets; dual_sign and dual_verify cover one message with
 * two signatures. The later functions wrap AES-GCM, SHA-256, random values and base64 fields. No
 * state is kept between calls.
 */
#include "core/crypto/hybrid.h"

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/keccak.h"
#include "core/crypto/labels.h"
#include "core/crypto/mldsa.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/random.h"

namespace kelv::core::crypto {
namespace {

// Holds a secret for one scope: the destructor wipes it on each way out, so error returns need no
// wipe of their own for it.
template <std::size_t N>
struct WipedBytes {
  std::array<std::uint8_t, N> b{};
  ~WipedBytes() { secure_wipe(b.data(), N); }
};

// Bytes 0 to 31 of the seed are d and bytes 32 to 63 are z. Swapping them would give another key
// pair, so published keys would no longer match their stored seeds.
mlkem768::KeyPair mlkem_from_seed(const EncryptionSeeds& s) {
  return mlkem768::keygen_internal(std::span<const std::uint8_t, 32>(s.mlkem_seed.data(), 32),
                                   std::span<const std::uint8_t, 32>(s.mlkem_seed.data() + 32, 32));
}

// X25519 with a low-order point gives an all-zero secret whatever our own
// key is: the classical half would then add nothing to the hybrid key. No
// peer of ours ever sends such a point (keys are real X25519 public keys),
// so refusing it costs nothing and keeps both halves contributing.
CryptoError low_order_error() {
  return crypto_error(base::texts::CoreText::Crypto_low_order_x25519_key_refused);
}

}  // namespace

// The seeds are copyable, and each copy wipes its own bytes when it is destroyed.
EncryptionSeeds::~EncryptionSeeds() {
  secure_wipe(mlkem_seed.data(), mlkem_seed.size());
  secure_wipe(x25519_secret.data(), x25519_secret.size());
}

SigningSeeds::~SigningSeeds() {
  secure_wipe(ed25519_seed.data(), ed25519_seed.size());
  secure_wipe(mldsa_seed.data(), mldsa_seed.size());
}

// Depends on the seeds alone, so storing the seeds is enough to get the same public keys again.
EncryptionPublicKeys encryption_public_keys(const EncryptionSeeds& seeds) {
  EncryptionPublicKeys pub;
  pub.x25519 = x25519_public(seeds.x25519_secret);
  auto kp = mlkem_from_seed(seeds);
  pub.mlkem.assign(kp.ek.begin(), kp.ek.end());
  return pub;
}

// The public half is computed from the seeds just stored in kp, so the two cannot disagree. The
// X25519 and ML-KEM seeds are drawn separately; neither can be worked out from the other.
EncryptionKeyPair generate_encryption_keys() {
  EncryptionKeyPair kp;
  fill_random(kp.seeds.x25519_secret);
  fill_random(kp.seeds.mlkem_seed);
  kp.pub = encryption_public_keys(kp.seeds);
  return kp;
}

SigningPublicKeys signing_public_keys(const SigningSeeds& seeds) {
  SigningPublicKeys pub;
  pub.ed25519 = ed25519_public(seeds.ed25519_seed);
  auto kp = mldsa65::keygen_internal(seeds.mldsa_seed);
  pub.mldsa.assign(kp.pk.begin(), kp.pk.end());
  return pub;
}

SigningKeyPair generate_signing_keys() {
  SigningKeyPair kp;
  fill_random(kp.seeds.ed25519_seed);
  fill_random(kp.seeds.mldsa_seed);
  kp.pub = signing_public_keys(kp.seeds);
  return kp;
}

// The input is the X25519 secret in bytes 0 to 31, then the ML-KEM secret in bytes 32 to 63. Both
// sides must keep this order and the same label: changing either gives a different key, and data
// sealed under the old one no longer opens.
Key32 hybrid_key_from_secrets(std::span<const std::uint8_t, 32> x25519_shared,
                              std::span<const std::uint8_t, 32> mlkem_shared) {
  WipedBytes<64> ikm;
  std::memcpy(ikm.b.data(), x25519_shared.data(), 32);
  std::memcpy(ikm.b.data() + 32, mlkem_shared.data(), 32);
  Key32 out{};
  auto info = std::span(reinterpret_cast<const std::uint8_t*>(labels::kHybridKey.data()), labels::kHybridKey.size());
  hkdf_sha256(ikm.b, {}, info, out);
  return out;
}

// The sender's side. ephemeral_x25519 and mlkem_ct are what the recipient needs for
// hybrid_decapsulate; key is the secret both arrive at and must not be sent along. The ML-KEM key
// is checked before any randomness is drawn.
CryptoResult<HybridEncapsulation> hybrid_encapsulate(std::span<const std::uint8_t, 32> recipient_x25519,
                                                     std::span<const std::uint8_t> recipient_mlkem) {
  // The copy into ek below reads a full key's length, so a shorter input has to be stopped here.
  // The error text carries the received and the expected size.
  if (recipient_mlkem.size() != kMlKemPublicSize) {
    auto n = recipient_mlkem.size();
    return crypto_fail(base::texts::CoreText::Crypto_recipient_ml_kem_key_has_an_invalid_size, n, kMlKemPublicSize);
  }
  if (!mlkem768::check_encaps_key(recipient_mlkem))
    return crypto_fail(base::texts::CoreText::Crypto_recipient_ml_kem_key_is_invalid);
  mlkem768::EncapsKey ek;
  std::memcpy(ek.data(), recipient_mlkem.data(), ek.size());
  // encaps_internal takes its randomness from the caller: a repeated m for the same recipient
  // would repeat the ML-KEM secret, so m is drawn afresh on each call.
  WipedBytes<32> m;
  fill_random(m.b);
  auto enc = mlkem768::encaps_internal(ek, m.b);
  WipedBytes<32> eph;
  fill_random(eph.b);
  HybridEncapsulation out;
  out.ephemeral_x25519 = x25519_public(eph.b);
  auto shared = x25519_shared(eph.b, recipient_x25519);
  if (!shared) {
    // enc.key is a plain array, not a WipedBytes, so this early return has to wipe it by hand.
    secure_wipe(enc.key.data(), enc.key.size());
    return crypto_fail(low_order_error());
  }
  out.key = hybrid_key_from_secrets(*shared, enc.key);
  // The two input secrets are wiped as soon as the key is derived; the ciphertext is public and is
  // simply copied out.
  secure_wipe(shared->data(), shared->size());
  secure_wipe(enc.key.data(), enc.key.size());
  out.mlkem_ct.assign(enc.ct.begin(), enc.ct.end());
  return out;
}

// The recipient's side: rebuilds the ML-KEM pair from the seed, recovers both secrets and combines
// them in the sender's order.
CryptoResult<Key32> hybrid_decapsulate(const EncryptionSeeds& own,
                                       std::span<const std::uint8_t, 32> ephemeral_x25519,
                                       std::span<const std::uint8_t> mlkem_ct) {
  if (mlkem_ct.size() != kMlKemCiphertextSize) {
    auto n = mlkem_ct.size();
    return crypto_fail(base::texts::CoreText::Crypto_ml_kem_ciphertext_has_an_invalid_size, n, kMlKemCiphertextSize);
  }
  auto kp = mlkem_from_seed(own);
  mlkem768::Ciphertext ct;
  std::memcpy(ct.data(), mlkem_ct.data(), ct.size());
  // No failure is reported here: by ML-KEM's implicit rejection, an altered ciphertext yields an
  // unrelated secret. The mismatch shows when the derived key is used, for instance as a failed
  // aes_gcm_decrypt.
  auto kem = mlkem768::decaps_internal(kp.dk, ct);
  auto shared = x25519_shared(own.x25519_secret, ephemeral_x25519);
  if (!shared) {
    secure_wipe(kem.data(), kem.size());
    return crypto_fail(low_order_error());
  }
  Key32 key = hybrid_key_from_secrets(*shared, kem);
  secure_wipe(shared->data(), shared->size());
  secure_wipe(kem.data(), kem.size());
  return key;
}

// Both halves sign the same message bytes, and both are deterministic, so equal seeds and message
// give an equal DualSig.
DualSig dual_sign(const SigningSeeds& seeds, std::span<const std::uint8_t> message) {
  DualSig sig;
  sig.ed25519 = ed25519_sign(seeds.ed25519_seed, message);
  auto kp = mldsa65::keygen_internal(seeds.mldsa_seed);
  auto s = mldsa65::sign_deterministic(kp.sk, message);
  sig.mldsa65.assign(s.begin(), s.end());
  return sig;
}

// Both signatures must hold. The checks stop at the first failure, Ed25519 before ML-DSA, so with
// both halves bad the caller sees the Ed25519 error.
CryptoResult<void> dual_verify(std::span<const std::uint8_t, 32> ed25519_public,
                               std::span<const std::uint8_t> mldsa_public,
                               std::span<const std::uint8_t> message, const DualSig& sig) {
  if (!ed25519_point_decodes(ed25519_public))
    return crypto_fail(base::texts::CoreText::Crypto_invalid_ed25519_key);
  if (!ed25519_verify(ed25519_public, message, sig.ed25519))
    return crypto_fail(base::texts::CoreText::Crypto_invalid_ed25519_signature);
  if (mldsa_public.size() != kMlDsaPublicSize)
    return crypto_fail(base::texts::CoreText::Crypto_ml_dsa_key_has_an_invalid_size);
  if (sig.mldsa65.size() != kMlDsaSignatureSize)
    return crypto_fail(base::texts::CoreText::Crypto_ml_dsa_signature_has_an_invalid_size);
  switch (mldsa65::verify(mldsa_public, message, sig.mldsa65)) {
    case mldsa65::Verdict::Valid:
      return {};
    case mldsa65::Verdict::Unreadable:
      return crypto_fail(base::texts::CoreText::Crypto_unreadable_ml_dsa_signature);
    case mldsa65::Verdict::Invalid:
      break;
  }
  // Refusal is the fall-through: a verdict other than Valid or Unreadable ends up here, so success
  // needs an explicit Valid.
  return std::unexpected(mldsa_invalid_text());
}

CryptoError mldsa_invalid_text() {
  return crypto_error(base::texts::CoreText::Crypto_invalid_ml_dsa_signature);
}

CryptoError aes_gcm_decrypt_error() {
  return crypto_error(base::texts::CoreText::Crypto_aes_gcm_decryption_failed);
}

// Seals without associated data. The result is 16 bytes longer than the plaintext, 116 for 100,
// because of the tag; the caller supplies a nonce not yet used with this key.
CryptoResult<Bytes> aes_gcm_encrypt(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> plaintext) {
  auto out = aes256gcm_seal(key, nonce, plaintext);
  if (!out)
    return crypto_fail(base::texts::CoreText::Crypto_aes_gcm_encryption_failed);
  return std::move(*out);
}

// Input shorter than a tag, a wrong key and altered data all give the same error, so the caller
// cannot tell them apart from the text.
CryptoResult<Bytes> aes_gcm_decrypt(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> sealed) {
  auto out = aes256gcm_open(key, nonce, sealed);
  if (!out) return crypto_fail(aes_gcm_decrypt_error());
  return std::move(*out);
}

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> data) { return sha256(data); }
Key32 random_key_32() { return random_array<32>(); }
std::array<std::uint8_t, 12> random_nonce_12() { return random_array<12>(); }

namespace {

// Length of a Unicode white-space character at the start of s, or 0.
std::size_t ws_prefix(std::string_view s) {
  if (s.empty()) return 0;
  auto b0 = static_cast<unsigned char>(s[0]);
  if ((b0 >= 0x09 && b0 <= 0x0d) || b0 == 0x20) return 1;
  // In UTF-8, c2 85 is U+0085 and c2 a0 is U+00A0, the no-break space.
  if (s.size() >= 2 && b0 == 0xc2) {
    auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 == 0x85 || b1 == 0xa0) return 2;
  }
  if (s.size() >= 3) {
    auto b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xe1 && b1 == 0x9a && b2 == 0x80) return 3;                // U+1680
    // In well-formed UTF-8, third bytes up to 8a are U+2000 to U+200A; a8 and a9 are U+2028 and
    // U+2029, and af is U+202F.
    if (b0 == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;
    if (b0 == 0xe2 && b1 == 0x81 && b2 == 0x9f) return 3;                // U+205F
    if (b0 == 0xe3 && b1 == 0x80 && b2 == 0x80) return 3;                // U+3000
  }
  return 0;
}

// Tries the last one, two and three bytes, and accepts a match just when it fills the whole tail.
// For text ending in c2 a0, the lone a0 gives 0 and the two bytes give 2, so the character is
// removed whole.
std::size_t ws_suffix(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (ws_prefix(s.substr(s.size() - n)) == n) return n;
  return 0;
}

}  // namespace

CryptoError base64_error(const std::string& detail) {
  return crypto_error(base::texts::CoreText::Crypto_invalid_base64, detail);
}

// Each loop takes off one character at a time until its helper returns 0, so mixed runs go too and
// all-blank text becomes empty. White space inside the text is left for base64_decode to judge.
CryptoResult<Bytes> decode_base64_field(std::string_view text) {
  while (std::size_t n = ws_prefix(text)) text.remove_prefix(n);
  while (std::size_t n = ws_suffix(text)) text.remove_suffix(n);
  auto r = base64_decode(text);
  if (!r) return crypto_fail(base64_error(r.error()));
  return std::move(*r);
}

}  // namespace kelv::core::crypto
