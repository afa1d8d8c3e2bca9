// Hostile input: random mutations of every byte-level parser of this area
// (base64, the sealed account key record, the token service's public key,
// ML-DSA signatures and ML-KEM ciphertexts) give a clear refusal or a value,
// never a crash or an out-of-bounds read (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "core/crypto/base64.h"
#include "core/crypto/blind_rsa.h"
#include "core/crypto/mldsa.h"
#include "core/crypto/mlkem.h"
#include "core/crypto/pairing.h"
#include "core/crypto/random.h"

namespace crypto = kelv::core::crypto;
using crypto::Bytes;

namespace {

// Flips, truncates, extends and overwrites bytes of a valid input.
Bytes mutate(const Bytes& in, std::mt19937& rng) {
  Bytes out = in;
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 5) {
      case 0:
        if (!out.empty()) out[rng() % out.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!out.empty()) out.resize(rng() % out.size());
        break;
      case 2:
        out.push_back(static_cast<std::uint8_t>(rng()));
        break;
      case 3:
        if (!out.empty()) out[rng() % out.size()] = static_cast<std::uint8_t>(rng());
        break;
      default:
        if (!out.empty()) out[rng() % out.size()] = (rng() & 1) ? 0xff : 0x80;
        break;
    }
  }
  return out;
}

}  // namespace

TEST(MalformedInput, ParsersRefuseOrAcceptButNeverCrash) {
  std::mt19937 rng(20261217);

  std::string b64 = crypto::base64_encode(Bytes(47, 0x5a));
  Bytes b64_bytes(b64.begin(), b64.end());

  crypto::TransferSeeds rec;
  rec.email = "a@b.c";
  rec.created_at = "2026-01-01T00:00:00Z";
  rec.fingerprint = std::string(39, 'A');
  rec.x25519 = Bytes(32, 1);
  rec.mlkem = Bytes(64, 2);
  rec.ed25519 = Bytes(32, 3);
  rec.mldsa = Bytes(32, 4);
  Bytes record = crypto::encode_transfer_seeds(rec);
  ASSERT_TRUE(crypto::decode_transfer_seeds(record));

  // A 2048-bit RSASSA-PSS key in SubjectPublicKeyInfo form.
  // (RSASSA-PSS parameters left at their defaults: an empty SEQUENCE.)
  Bytes spki = {0x30, 0x82, 0x01, 0x22, 0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01,
                0x01, 0x0a, 0x30, 0x00, 0x03, 0x82, 0x01, 0x0f, 0x00, 0x30, 0x82, 0x01, 0x0a, 0x02, 0x82,
                0x01, 0x01, 0x00};
  for (int i = 0; i < 256; ++i) spki.push_back(static_cast<std::uint8_t>(i == 0 ? 0xc1 : (i * 31 + 7) | (i == 255)));
  spki.insert(spki.end(), {0x02, 0x03, 0x01, 0x00, 0x01});

  ASSERT_TRUE(crypto::blind_rsa::public_key_from_spki(spki));

  std::array<std::uint8_t, 32> seed{};
  auto dsa = crypto::mldsa65::keygen_internal(seed);
  Bytes msg = {1, 2, 3};
  auto sig = crypto::mldsa65::sign_deterministic(dsa.sk, msg);
  Bytes sig_bytes(sig.begin(), sig.end());

  auto kem = crypto::mlkem768::keygen_internal(seed, seed);

  for (int i = 0; i < 300; ++i) {
    auto t = mutate(b64_bytes, rng);
    (void)crypto::base64_decode(std::string(t.begin(), t.end()));
    (void)crypto::base64url_decode(std::string(t.begin(), t.end()));

    auto r = crypto::decode_transfer_seeds(mutate(record, rng));
    if (r) {
      EXPECT_LE(r->email.size() + r->created_at.size() + r->fingerprint.size() + r->x25519.size() +
                    r->mlkem.size() + r->ed25519.size() + r->mldsa.size(),
                record.size() + 8);
    }

    (void)crypto::blind_rsa::public_key_from_spki(mutate(spki, rng));

    auto s = mutate(sig_bytes, rng);
    if (s != sig_bytes) {
      EXPECT_NE(crypto::mldsa65::verify(dsa.pk, msg, s), crypto::mldsa65::Verdict::Valid);
    }

    crypto::mlkem768::Ciphertext ct{};
    crypto::fill_random(ct);
    (void)crypto::mlkem768::decaps_internal(kem.dk, ct);
  }
}
