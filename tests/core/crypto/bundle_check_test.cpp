// Checks of published key bundles.
#include <gtest/gtest.h>

#include "core/crypto/base64.h"
#include "core/crypto/bundle_check.h"
#include "core/crypto/identity_keys.h"
#include "core/crypto/random.h"

namespace crypto = kelv::core::crypto;
using crypto::Bytes;

namespace {

// Builds key bundles as a publisher would, then changes them piece by piece to fix which check of
// decode_bundle_keys answers first and with which text. publish keeps the identity beside its
// bundle, so tests can sign again with the same seeds, and republished uses this to carry a bad
// key past the fingerprint. The order shown is base64 and classical key sizes, then the
// fingerprint, then the self-signature with Ed25519 before ML-DSA. The size and content of the
// ML-KEM key are left to hybrid_encapsulate.
struct Published {
  crypto::TransferIdentity id;
  crypto::PublicBundle bundle;
};

// Each call draws new random seeds, so two bundles for one address still differ in keys,
// fingerprint and signature; the refusal cases borrow parts from such a second bundle. The address
// is read back from the identity, so the signed message and the bundle use the same form of it.
Published publish(std::string_view email) {
  Published p;
  auto x = crypto::random_array<32>();
  auto m = crypto::random_array<64>();
  auto e = crypto::random_array<32>();
  auto d = crypto::random_array<32>();
  p.id = crypto::identity_from_seeds(email, "2026-01-01T00:00:00Z", x, m, e, d);
  auto& id = p.id;
  crypto::SigningSeeds ss;
  ss.ed25519_seed = id.ed25519_seed;
  ss.mldsa_seed = id.mldsa_seed;
  auto msg = crypto::self_signature_message(id.email, id.x25519_public, id.mlkem_public, id.ed25519_public,
                                            id.mldsa_public);
  auto sig = crypto::dual_sign(ss, msg);
  // The self-signature is a single field: 64 bytes of Ed25519 followed by 3309 bytes of ML-DSA-65.
  // The tests below cut and mix it at offset 64, so the order of the halves matters.
  Bytes sigb(sig.ed25519.begin(), sig.ed25519.end());
  sigb.insert(sigb.end(), sig.mldsa65.begin(), sig.mldsa65.end());
  // The entries go by position and the keys are all base64 text, so two swapped ones would still
  // compile and show up only as a refused bundle.
  p.bundle = {id.email,
              crypto::identity_fingerprint(id),
              crypto::base64_encode(id.x25519_public),
              crypto::base64_encode(id.mlkem_public),
              crypto::base64_encode(id.ed25519_public),
              crypto::base64_encode(id.mldsa_public),
              crypto::base64_encode(sigb)};
  return p;
}

// Makes a field that is valid base64 whatever n is, so a case built with it is wrong in the length
// or content of the key and not in its encoding.
std::string b64(std::size_t n, std::uint8_t v = 5) { return crypto::base64_encode(Bytes(n, v)); }

// The bundle with its keys changed and its fingerprint and self-signature
// made again over the changed keys, as a careless or hostile publisher
// would: only the checks of the keys themselves can refuse it.
crypto::PublicBundle republished(const Published& p, void (*change)(Bytes& mlkem, Bytes& mldsa)) {
  const auto& id = p.id;
  Bytes mlkem = id.mlkem_public, mldsa = id.mldsa_public;
  change(mlkem, mldsa);
  crypto::SigningSeeds ss;
  // The seeds stay as they were even when the callback changes the ML-DSA public key. They can
  // sign any message, including one that names a public key which no longer belongs to them.
  ss.ed25519_seed = id.ed25519_seed;
  ss.mldsa_seed = id.mldsa_seed;
  auto sig = crypto::dual_sign(ss, crypto::self_signature_message(id.email, id.x25519_public, mlkem,
                                                                  id.ed25519_public, mldsa));
  Bytes sigb(sig.ed25519.begin(), sig.ed25519.end());
  sigb.insert(sigb.end(), sig.mldsa65.begin(), sig.mldsa65.end());
  auto b = p.bundle;
  // The fingerprint is taken over the raw changed keys. With the copied one left in place, each
  // changed key would stop at the fingerprint check and the later checks would not be reached.
  b.fingerprint = crypto::compute_kvpf_fingerprint(id.email, id.x25519_public, mlkem, id.ed25519_public, mldsa);
  b.enc_mlkem768 = crypto::base64_encode(mlkem);
  b.sign_mldsa65 = crypto::base64_encode(mldsa);
  b.self_sig = crypto::base64_encode(sigb);
  return b;
}

}  // namespace

TEST(BundleCheck, AValidBundleGivesItsKeys) {
  auto p = publish("Dora@Example.com");
  // 64 + 3309 = 3373 bytes make 1125 groups of three, the last one padded, and 1125 * 4 = 4500
  // characters.
  EXPECT_EQ(p.bundle.self_sig.size(), 4500u);
  auto k = crypto::decode_bundle_keys(p.bundle);
  ASSERT_TRUE(k) << k.error().text(1);
  EXPECT_EQ(k->x25519, p.id.x25519_public);
  EXPECT_EQ(k->mlkem, p.id.mlkem_public);
  EXPECT_EQ(k->ed25519, p.id.ed25519_public);
  EXPECT_EQ(k->mldsa, p.id.mldsa_public);
}

TEST(BundleCheck, FingerprintTextAndAddressCase) {
  auto p = publish("eve@example.com");
  EXPECT_EQ(p.bundle.fingerprint.size(), 39u);
  // Same address in another case: the fingerprint lower-cases it.
  auto upper = p.bundle;
  upper.email = "EVE@EXAMPLE.COM";
  auto r = crypto::decode_bundle_keys(upper);
  // The self-signature also lower-cases the address, so the bundle holds.
  EXPECT_TRUE(r);
  auto lowered_fp = p.bundle;
  for (auto& c : lowered_fp.fingerprint) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A fingerprint without letters would come out of the lower-casing unchanged and still be valid,
  // so the refusal is expected only when the text really differs. Unlike the address, the
  // fingerprint is compared with its case.
  if (lowered_fp.fingerprint != p.bundle.fingerprint) {
    auto r2 = crypto::decode_bundle_keys(lowered_fp);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().text(1), "inconsistent bundle fingerprint");
  }
}

TEST(BundleCheck, RefusalsInOrderWithTexts) {
  auto p = publish("frank@example.com");
  // The second bundle has the same address and other keys, so parts borrowed from it fail because
  // of the keys and not because of the address.
  auto other = publish("frank@example.com");
  // Every case starts from a new copy of the good bundle, so changes do not add up. The
  // fingerprint and the self-signature stay as published unless the change touches them.
  auto modified = [&](auto change) {
    auto b = p.bundle;
    change(b);
    return b;
  };
  Bytes sig = *crypto::base64_decode(p.bundle.self_sig);
  // Rows with two bad fields pin the order of the checks, since the text must be that of the
  // earlier one. With "#" as the X25519 key and "x" as the fingerprint, the base64 text is given,
  // naming character 35 at offset 0. The last three members are the texts for languages 0, 1 and
  // 2.
  struct Case {
    const char* name;
    crypto::PublicBundle b;
    const char* fr;
    const char* en;
    const char* de;
  } cases[] = {
      {"x25519 not base64 and bad fingerprint",
       modified([](auto& b) { b.enc_x25519 = "#"; b.fingerprint = "x"; }), "base64 invalide: Invalid symbol 35, offset 0.",
       "invalid base64: Invalid symbol 35, offset 0.",
       "ungültiges Base64: Invalid symbol 35, offset 0."},
      {"x25519 31 bytes and bad fingerprint", modified([](auto& b) { b.enc_x25519 = b64(31); b.fingerprint = "x"; }),
       "clé X25519 de taille invalide", "X25519 key has an invalid size", "X25519-Schlüssel hat eine ungültige Größe"},
      {"x25519 33 bytes", modified([](auto& b) { b.enc_x25519 = b64(33); }), "clé X25519 de taille invalide",
       "X25519 key has an invalid size", "X25519-Schlüssel hat eine ungültige Größe"},
      {"ed25519 31 bytes", modified([](auto& b) { b.sign_ed25519 = b64(31); }), "clé Ed25519 de taille invalide",
       "Ed25519 key has an invalid size", "Ed25519-Schlüssel hat eine ungültige Größe"},
      // The post-quantum keys only need to decode before the fingerprint.
      {"ml-kem 1183 bytes", modified([](auto& b) { b.enc_mlkem768 = b64(1183); }), "empreinte du bundle incohérente",
       "inconsistent bundle fingerprint", "inkonsistenter Fingerabdruck des Bundles"},
      {"ml-dsa 1951 bytes", modified([](auto& b) { b.sign_mldsa65 = b64(1951); }), "empreinte du bundle incohérente",
       "inconsistent bundle fingerprint", "inkonsistenter Fingerabdruck des Bundles"},
      {"ml-dsa 1951 bytes under its own fingerprint",
       republished(p, [](Bytes&, Bytes& mldsa) { mldsa.pop_back(); }),
       "auto-signature invalide: clé ML-DSA de taille invalide", "invalid self-signature: ML-DSA key has an invalid size",
       "ungültige Eigensignatur: ML-DSA-Schlüssel hat eine ungültige Größe"},
      {"fingerprint of another key", modified([&](auto& b) { b.fingerprint = other.bundle.fingerprint; }),
       "empreinte du bundle incohérente", "inconsistent bundle fingerprint", "inkonsistenter Fingerabdruck des Bundles"},
      {"self-signature 63 bytes", modified([](auto& b) { b.self_sig = b64(63); }), "auto-signature tronquée",
       "truncated self-signature", "abgeschnittene Eigensignatur"},
      // The Ed25519 half alone holds; the missing ML-DSA half is named
      // inside the self-signature text.
      {"self-signature 64 bytes", modified([&](auto& b) { b.self_sig = crypto::base64_encode(Bytes(sig.begin(), sig.begin() + 64)); }),
       "auto-signature invalide: signature ML-DSA de taille invalide",
       "invalid self-signature: ML-DSA signature has an invalid size",
       "ungültige Eigensignatur: ML-DSA-Signatur hat eine ungültige Größe"},
      {"self-signature one byte long",
       modified([&](auto& b) { auto s = sig; s.push_back(0); b.self_sig = crypto::base64_encode(s); }),
       "auto-signature invalide: signature ML-DSA de taille invalide",
       "invalid self-signature: ML-DSA signature has an invalid size",
       "ungültige Eigensignatur: ML-DSA-Signatur hat eine ungültige Größe"},
      // A signature that does not verify is named as the self-signature's,
      // followed by what the verification found.
      {"self-signature of another bundle", modified([&](auto& b) { b.self_sig = other.bundle.self_sig; }),
       "auto-signature invalide: signature Ed25519 invalide", "invalid self-signature: invalid Ed25519 signature",
       "ungültige Eigensignatur: ungültige Ed25519-Signatur"},
      {"self-signature with another bundle's ML-DSA half", modified([&](auto& b) {
         // The first 64 bytes are the bundle's own, so the Ed25519 half verifies and the check
         // gets as far as the foreign ML-DSA half.
         Bytes mixed(sig.begin(), sig.begin() + 64);
         const Bytes theirs = *crypto::base64_decode(other.bundle.self_sig);
         mixed.insert(mixed.end(), theirs.begin() + 64, theirs.end());
         b.self_sig = crypto::base64_encode(mixed);
       }),
       "auto-signature invalide: signature ML-DSA invalide", "invalid self-signature: invalid ML-DSA signature",
       "ungültige Eigensignatur: ungültige ML-DSA-Signatur"},
  };
  for (const auto& c : cases) {
    auto r = crypto::decode_bundle_keys(c.b);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(0), c.fr) << c.name;
    EXPECT_EQ(r.error().text(1), c.en) << c.name;
    EXPECT_EQ(r.error().text(2), c.de) << c.name;
    EXPECT_EQ(r.error().text(7), c.fr) << c.name << ": any other language number is French";
  }
}

// A published ML-KEM key is judged by the encapsulation that uses it: the
// bundle check passes it on, and sealing to it fails with the recipient's
// key text.
TEST(BundleCheck, TheMlKemKeyIsCheckedWhereItIsUsed) {
  auto p = publish("gina@example.com");
  struct Case {
    const char* name;
    crypto::PublicBundle b;
    const char* refusal;  // of the encapsulation; none: it seals
  } cases[] = {
      {"ml-kem 1183 bytes", republished(p, [](Bytes& mlkem, Bytes&) { mlkem.pop_back(); }),
       "recipient ML-KEM key has an invalid size (1183 ≠ 1184)"},
      {"ml-kem coefficient >= q", republished(p, [](Bytes& mlkem, Bytes&) {
         // ML-KEM packs coefficients in 12 bits, low bits first. Byte 0 gives the low eight bits
         // and the low half of byte 1 the top four, so the first coefficient becomes 0xfff = 4095,
         // while valid ones stay below q = 3329.
         mlkem[0] = 0xff;
         mlkem[1] |= 0x0f;
       }),
       "recipient ML-KEM key is invalid"},
      {"every field with white space around it", [&] {
         auto b = p.bundle;
         // The loop goes over pointers, so the five base64 fields are changed in the copy itself.
         // The address and the fingerprint are not base64 and keep their text.
         for (auto* f : {&b.enc_x25519, &b.enc_mlkem768, &b.sign_ed25519, &b.sign_mldsa65, &b.self_sig})
           *f = " \n" + *f + "\r\n ";
         return b;
       }(),
       nullptr},
  };
  for (const auto& c : cases) {
    // Decoding must succeed for the bad ML-KEM keys too, so that the refusal compared below comes
    // from the encapsulation.
    auto k = crypto::decode_bundle_keys(c.b);
    ASSERT_TRUE(k) << c.name << ": " << k.error().text(1);
    auto sealed = crypto::hybrid_encapsulate(k->x25519, k->mlkem);
    if (c.refusal) {
      ASSERT_FALSE(sealed) << c.name;
      EXPECT_EQ(sealed.error().text(1), c.refusal) << c.name;
    } else {
      EXPECT_TRUE(sealed) << c.name;
    }
  }
}

TEST(BundleCheck, EveryTamperedSelfSignatureByteIsRefused) {
  auto p = publish("gina@example.com");
  Bytes sig = *crypto::base64_decode(p.bundle.self_sig);
  // Covers the whole Ed25519 half byte by byte, then every 11th byte of the ML-DSA half: 64, 75
  // and so on up to 3364. That makes 64 + 301 bundles to decode instead of 3373.
  for (std::size_t i = 0; i < sig.size(); i += (i < 64 ? 1 : 11)) {
    auto s = sig;
    // One bit is flipped in the decoded bytes and the field is encoded again, so the base64 stays
    // valid and the signature check has to notice the change.
    s[i] ^= 0x10;
    auto b = p.bundle;
    b.self_sig = crypto::base64_encode(s);
    EXPECT_FALSE(crypto::decode_bundle_keys(b)) << i;
  }
}

TEST(BundleCheck, VerifyWithBundle) {
  auto p = publish("hugo@example.com");
  // The signature is made with the seeds kept beside the bundle, while verification gets only the
  // public keys inside the bundle.
  crypto::SigningSeeds ss;
  ss.ed25519_seed = p.id.ed25519_seed;
  ss.mldsa_seed = p.id.mldsa_seed;
  Bytes msg = {1, 2, 3};
  auto sig = crypto::dual_sign(ss, msg);
  EXPECT_TRUE(crypto::verify_with_bundle(p.bundle, msg, sig));
  msg[0] = 9;
  // The changed message breaks both halves, and the Ed25519 text is given because that half is
  // checked first. The text has no self-signature prefix, since the bundle itself still holds.
  auto r = crypto::verify_with_bundle(p.bundle, msg, sig);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(2), "ungültige Ed25519-Signatur");
}
