// The hybrid primitives of the transfer keys: derivation from seeds, hybrid
// encapsulation, dual signatures, AES-GCM and base64 fields, with their
// error texts in the three languages.
#include <gtest/gtest.h>

#include "core/crypto/base64.h"
#include "core/crypto/hybrid.h"
#include "core/crypto/mldsa.h"
#include "hex.h"

namespace crypto = kelv::core::crypto;
using crypto::Bytes;

namespace {

// Exercises the hybrid primitives directly: keys, key agreement and signatures that each join a
// classical and a post-quantum half, then AES-GCM and the base64 field decoder. The tests mostly
// make fresh keys, show a round trip, and then change one input at a time. A changed ML-KEM
// ciphertext still gives a key, only a different one, while changed signatures and AES-GCM data
// give errors. Error texts are compared in French, English and German, mostly through
// expect_texts.
Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Languages 0, 1 and 2 are French, English and German. 7 stands for a number without texts of its
// own, which must fall back to French.
void expect_texts(const crypto::CryptoError& e, std::string_view fr, std::string_view en, std::string_view de) {
  EXPECT_EQ(e.text(0), fr);
  EXPECT_EQ(e.text(1), en);
  EXPECT_EQ(e.text(2), de);
  EXPECT_EQ(e.text(7), fr);
}

// Members are initialised in the order of their declaration, so sig can use the key pair and the
// message above it. Moved to the top, it would read members that do not exist yet.
struct Signed {
  crypto::SigningKeyPair kp = crypto::generate_signing_keys();
  Bytes msg = bytes("message signé par les deux clés");
  crypto::DualSig sig = crypto::dual_sign(kp.seeds, msg);
};

}  // namespace

TEST(HybridKeys, PublicKeysComeBackFromSeeds) {
  auto e = crypto::generate_encryption_keys();
  // The public keys are derived a second time from the seeds and must equal the generated ones, so
  // whoever stores the seeds can rebuild the whole pair.
  EXPECT_EQ(crypto::encryption_public_keys(e.seeds), e.pub);
  EXPECT_EQ(e.pub.mlkem.size(), 1184u);
  auto s = crypto::generate_signing_keys();
  EXPECT_EQ(crypto::signing_public_keys(s.seeds), s.pub);
  EXPECT_EQ(s.pub.mldsa.size(), 1952u);
}

// RFC 7748 section 6.1 (Alice's key pair) and RFC 8032 section 7.1 test 1.
TEST(HybridKeys, ClassicalHalvesFollowTheRfcs) {
  // Only the X25519 secret is filled in and only the X25519 public key is compared, so the ML-KEM
  // seed has no part in the result.
  crypto::EncryptionSeeds es;
  auto a = kelv::test::unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  std::copy(a.begin(), a.end(), es.x25519_secret.begin());
  EXPECT_EQ(kelv::test::hex(crypto::encryption_public_keys(es).x25519),
            "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  crypto::SigningSeeds ss;
  auto sk = kelv::test::unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  std::copy(sk.begin(), sk.end(), ss.ed25519_seed.begin());
  EXPECT_EQ(kelv::test::hex(crypto::signing_public_keys(ss).ed25519),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // The RFC test signs an empty message. An equal result shows that the classical half is a plain
  // Ed25519 signature over the message as given, with no prefix added before signing.
  EXPECT_EQ(kelv::test::hex(crypto::dual_sign(ss, {}).ed25519),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

TEST(HybridEncapsulation, RoundTripAndTampering) {
  auto r = crypto::generate_encryption_keys();
  auto enc = crypto::hybrid_encapsulate(r.pub.x25519, r.pub.mlkem);
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->mlkem_ct.size(), 1088u);
  auto key = crypto::hybrid_decapsulate(r.seeds, enc->ephemeral_x25519, enc->mlkem_ct);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, enc->key);

  // Implicit rejection: a changed byte gives another key, never an error.
  for (std::size_t i : {std::size_t{0}, std::size_t{500}, std::size_t{1087}}) {
    auto ct = enc->mlkem_ct;
    ct[i] ^= 0x01;
    auto k = crypto::hybrid_decapsulate(r.seeds, enc->ephemeral_x25519, ct);
    // Success here does not prove that the ciphertext arrived unchanged. A caller learns of a
    // wrong key only when something checked with that key fails, such as an AES-GCM decryption.
    ASSERT_TRUE(k);
    EXPECT_NE(*k, enc->key) << i;
  }
  auto eph = enc->ephemeral_x25519;
  // The ML-KEM ciphertext is intact this time, so the different key shows that the X25519 half
  // goes into the result as well.
  eph[3] ^= 0x20;
  auto k = crypto::hybrid_decapsulate(r.seeds, eph, enc->mlkem_ct);
  ASSERT_TRUE(k);
  EXPECT_NE(*k, enc->key);

  // Someone else's seeds give another key.
  auto other = crypto::generate_encryption_keys();
  auto k2 = crypto::hybrid_decapsulate(other.seeds, enc->ephemeral_x25519, enc->mlkem_ct);
  ASSERT_TRUE(k2);
  EXPECT_NE(*k2, enc->key);
}

TEST(HybridEncapsulation, RefusesBadRecipientKeysAndCiphertexts) {
  auto r = crypto::generate_encryption_keys();
  Bytes short_key(r.pub.mlkem.begin(), r.pub.mlkem.end() - 1);
  auto e1 = crypto::hybrid_encapsulate(r.pub.x25519, short_key);
  ASSERT_FALSE(e1);
  expect_texts(e1.error(), "clé ML-KEM destinataire de taille invalide (1183 ≠ 1184)",
               "recipient ML-KEM key has an invalid size (1183 ≠ 1184)",
               "ML-KEM-Schlüssel des Empfängers hat eine ungültige Größe (1183 ≠ 1184)");

  Bytes bad = r.pub.mlkem;
  // The OR fills only the low half of byte 1, which holds the top four bits of the first
  // coefficient. The high half belongs to the second coefficient and stays as it was.
  bad[0] = 0xff;
  bad[1] |= 0x0f;  // first coefficient 4095 >= q
  auto e2 = crypto::hybrid_encapsulate(r.pub.x25519, bad);
  ASSERT_FALSE(e2);
  expect_texts(e2.error(), "clé ML-KEM destinataire invalide", "recipient ML-KEM key is invalid",
               "ML-KEM-Schlüssel des Empfängers ist ungültig");

  // The recipient's own public key serves as a well-formed ephemeral key, which leaves the empty
  // ciphertext as the bad input. The text gives the size found and then the size needed.
  auto d = crypto::hybrid_decapsulate(r.seeds, r.pub.x25519, Bytes{});
  ASSERT_FALSE(d);
  expect_texts(d.error(), "ciphertext ML-KEM de taille invalide (0 ≠ 1088)",
               "ML-KEM ciphertext has an invalid size (0 ≠ 1088)",
               "ML-KEM-Chiffretext hat eine ungültige Größe (0 ≠ 1088)");
}

// A low-order X25519 point makes the classical half contribute nothing; it
// is refused on both sides instead of giving an all-zero shared secret.
TEST(HybridEncapsulation, RefusesLowOrderX25519Points) {
  auto r = crypto::generate_encryption_keys();
  const char* low_order[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
  };
  for (const char* h : low_order) {
    auto p = kelv::test::unhex(h);
    crypto::Key32 pt{};
    std::copy(p.begin(), p.end(), pt.begin());
    auto e = crypto::hybrid_encapsulate(pt, r.pub.mlkem);
    ASSERT_FALSE(e) << h;
    EXPECT_EQ(e.error().text(1), "low-order X25519 key refused");
    // The ciphertext is made properly for the same recipient, so the refusal below must come from
    // the ephemeral point. Unlike a changed ciphertext, a low-order point is an error and not just
    // another key.
    auto enc = crypto::hybrid_encapsulate(r.pub.x25519, r.pub.mlkem);
    ASSERT_TRUE(enc);
    auto d = crypto::hybrid_decapsulate(r.seeds, pt, enc->mlkem_ct);
    ASSERT_FALSE(d) << h;
  }
}

TEST(DualSignature, DeterministicAndVerifies) {
  Signed s;
  EXPECT_EQ(s.sig.ed25519.size() + s.sig.mldsa65.size(), 3373u);
  // Signing the same message again must give the same bytes in both halves, so neither half may
  // draw randomness.
  EXPECT_EQ(crypto::dual_sign(s.kp.seeds, s.msg), s.sig);
  EXPECT_TRUE(crypto::dual_verify(s.kp.pub.ed25519, s.kp.pub.mldsa, s.msg, s.sig));
}

TEST(DualSignature, EveryTamperedByteIsRefused) {
  Signed s;
  // Every byte of the Ed25519 half, and a spread of bytes across the ML-DSA
  // half (c-tilde, z, the hint area), flipped one at a time.
  for (std::size_t i = 0; i < 64; ++i) {
    auto bad = s.sig;
    bad.ed25519[i] ^= 0x01;
    EXPECT_FALSE(crypto::dual_verify(s.kp.pub.ed25519, s.kp.pub.mldsa, s.msg, bad)) << "ed25519 byte " << i;
  }
  // A step of 7 over the 3309 bytes tries 473 positions, from 0 to 3304, while the Ed25519 half
  // stays good, so the refusal comes from the ML-DSA half.
  for (std::size_t i = 0; i < 3309; i += 7) {
    auto bad = s.sig;
    bad.mldsa65[i] ^= 0x01;
    EXPECT_FALSE(crypto::dual_verify(s.kp.pub.ed25519, s.kp.pub.mldsa, s.msg, bad)) << "mldsa byte " << i;
  }
  // The signature stays good here and the message changes, one byte at a time, by its top bit.
  for (std::size_t i = 0; i < s.msg.size(); ++i) {
    auto m = s.msg;
    m[i] ^= 0x80;
    EXPECT_FALSE(crypto::dual_verify(s.kp.pub.ed25519, s.kp.pub.mldsa, m, s.sig)) << "message byte " << i;
  }
}

TEST(DualSignature, ChecksRunInOrderWithTheirTexts) {
  Signed s;
  auto other = crypto::generate_signing_keys();
  auto short_sig = s.sig;
  short_sig.mldsa65.pop_back();
  auto bad_ed = s.sig;
  bad_ed.ed25519[10] ^= 1;
  // Both halves are wrong in this one. The text must name Ed25519, which shows that the length of
  // the ML-DSA half is looked at later.
  auto bad_ed_short = bad_ed;
  bad_ed_short.mldsa65.pop_back();
  Bytes short_pk(s.kp.pub.mldsa.begin(), s.kp.pub.mldsa.end() - 1);
  auto z_out_of_range = s.sig;
  // The first z coefficient packed as 0 means gamma1 - 0 = 2^19: out of range.
  z_out_of_range.mldsa65[48] = 0;
  z_out_of_range.mldsa65[49] = 0;
  z_out_of_range.mldsa65[50] &= 0xf0;
  auto bad_hint = s.sig;
  // The last byte of the signature is the running total of hints. ML-DSA-65 allows at most omega =
  // 55, so 56 is the smallest total that cannot be decoded.
  bad_hint.mldsa65[3309 - 1] = 56;  // last hint count above omega
  // y = 2 decodes to the x = 0 point with the sign bit set: not a point.
  crypto::Key32 not_a_point{};
  // Byte 0 comes first in the little-endian form, so y is 1, which gives x = 0. The top bit of
  // byte 31 asks for the negative x, and zero has none, so no point fits this encoding.
  not_a_point[0] = 1;
  not_a_point[31] = 0x80;

  // The rows follow the order of the checks: Ed25519 key and signature, then ML-DSA key size,
  // signature size, decoding and verification. Rows about ML-DSA keep a good Ed25519 key and half,
  // since the first failure decides the text. With "other signer" both keys are wrong and Ed25519
  // is the one named.
  struct Case {
    const char* name;
    crypto::Key32 ed;
    Bytes pk;
    crypto::DualSig sig;
    const char* fr;
    const char* en;
    const char* de;
  } cases[] = {
      {"key not on the curve", not_a_point, s.kp.pub.mldsa, s.sig, "clé Ed25519 invalide", "invalid Ed25519 key",
       "ungültiger Ed25519-Schlüssel"},
      {"ed25519 wrong, ml-dsa also short", s.kp.pub.ed25519, s.kp.pub.mldsa, bad_ed_short,
       "signature Ed25519 invalide", "invalid Ed25519 signature", "ungültige Ed25519-Signatur"},
      {"other signer", other.pub.ed25519, other.pub.mldsa, s.sig, "signature Ed25519 invalide",
       "invalid Ed25519 signature", "ungültige Ed25519-Signatur"},
      {"ml-dsa key short", s.kp.pub.ed25519, short_pk, s.sig, "clé ML-DSA de taille invalide",
       "ML-DSA key has an invalid size", "ML-DSA-Schlüssel hat eine ungültige Größe"},
      {"ml-dsa signature short", s.kp.pub.ed25519, s.kp.pub.mldsa, short_sig, "signature ML-DSA de taille invalide",
       "ML-DSA signature has an invalid size", "ML-DSA-Signatur hat eine ungültige Größe"},
      {"z out of range", s.kp.pub.ed25519, s.kp.pub.mldsa, z_out_of_range, "signature ML-DSA illisible",
       "unreadable ML-DSA signature", "unlesbare ML-DSA-Signatur"},
      {"hint count above omega", s.kp.pub.ed25519, s.kp.pub.mldsa, bad_hint, "signature ML-DSA illisible",
       "unreadable ML-DSA signature", "unlesbare ML-DSA-Signatur"},
      {"ml-dsa key of someone else", s.kp.pub.ed25519, other.pub.mldsa, s.sig, "signature ML-DSA invalide",
       "invalid ML-DSA signature", "ungültige ML-DSA-Signatur"},
  };
  for (const auto& c : cases) {
    // Ed25519 must pass for the later cases: re-sign the Ed25519 half only
    // where the case does not test it.
    auto r = crypto::dual_verify(c.ed, c.pk, s.msg, c.sig);
    ASSERT_FALSE(r) << c.name;
    expect_texts(r.error(), c.fr, c.en, c.de);
  }
}

TEST(AesGcm, RoundTripTamperAndTexts) {
  auto key = crypto::random_key_32();
  auto nonce = crypto::random_nonce_12();
  auto empty = crypto::aes_gcm_encrypt(key, nonce, {});
  ASSERT_TRUE(empty);
  // An empty plaintext leaves just the 16-byte tag, so a ciphertext is always 16 bytes longer than
  // its plaintext.
  EXPECT_EQ(empty->size(), 16u);
  Bytes plain = bytes("contenu à protéger");
  auto ct = crypto::aes_gcm_encrypt(key, nonce, plain);
  ASSERT_TRUE(ct);
  auto back = crypto::aes_gcm_decrypt(key, nonce, *ct);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, plain);
  // The loop runs over the tag as well as the encrypted bytes. Any changed bit gives the same text
  // as a wrong key, since the tag check cannot tell the two apart.
  for (std::size_t i = 0; i < ct->size(); ++i) {
    auto bad = *ct;
    bad[i] ^= 0x01;
    auto r = crypto::aes_gcm_decrypt(key, nonce, bad);
    ASSERT_FALSE(r) << i;
    expect_texts(r.error(), "échec du déchiffrement AES-GCM (données altérées ou mauvaise clé)",
                 "AES-GCM decryption failed (tampered data or wrong key)",
                 "AES-GCM-Entschlüsselung fehlgeschlagen (Daten verändert oder falscher Schlüssel)");
  }
  // 15 bytes cannot hold even the tag, so this input must be refused before a tag is split off.
  EXPECT_FALSE(crypto::aes_gcm_decrypt(key, nonce, Bytes(15, 0)));
  auto other = crypto::random_key_32();
  EXPECT_FALSE(crypto::aes_gcm_decrypt(other, nonce, *ct));
}

TEST(Base64Field, StrictDecodingWithTrimming) {
  // White space is trimmed at the ends only, and by Unicode rules: the third row has U+00A0 and
  // U+3000 before the text and U+2003 after it. Inside the text, a space or line break is refused.
  // "aGVsbG9=" has the right length, but its last symbol sets one of the two unused bits, which a
  // strict decoder rejects; "-" belongs to the URL alphabet.
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"aGVsbG8=", true, "hello"},
      {"  aGVsbG8=\r\n", true, "hello"},
      {"\xc2\xa0\xe3\x80\x80" "aGVsbG8=\xe2\x80\x83", true, "hello"},
      {"", true, ""},
      {"aGVs bG8=", false, ""},
      {"aGVs\nbG8=", false, ""},
      {"aGVsbG8", false, ""},
      {"aGVsbG8==", false, ""},
      {"aGVsbA====", false, ""},
      {"aGVsbG9=", false, ""},
      {"aGVsbG-=", false, ""},
      {"=GVsbG8=", false, ""},
  };
  for (const auto& c : cases) {
    auto r = crypto::decode_base64_field(c.in);
    EXPECT_EQ(r.has_value(), c.ok) << c.in;
    if (r && c.ok) {
      EXPECT_EQ(std::string(r->begin(), r->end()), c.out);
    }
  }
  // The offset counts from 0 and the symbol is given as its character code: "!" is 33 and stands
  // at offset 2.
  auto e = crypto::decode_base64_field("ab!d");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text(0), "base64 invalide: Invalid symbol 33, offset 2.");
  EXPECT_EQ(e.error().text(1), "invalid base64: Invalid symbol 33, offset 2.");
  EXPECT_EQ(e.error().text(2), "ungültiges Base64: Invalid symbol 33, offset 2.");
  // All three symbols are legal here, but the length is not a multiple of four, so the text speaks
  // of padding and gives no offset.
  auto n = crypto::decode_base64_field("abc");
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().text(1), "invalid base64: Invalid padding");
}

TEST(Base64Field, EncodingRoundTripsEveryLength) {
  Bytes data;
  // data grows by one byte at the end of each round, so lengths 0 to 69 are tried and every
  // remainder by three, with its own padding, comes up many times.
  for (int n = 0; n < 70; ++n) {
    auto std64 = crypto::base64_encode(data);
    auto back = crypto::base64_decode(std64);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, data);
    auto url = crypto::base64url_encode(data);
    // The URL form leaves out the padding, and its decoder must accept the text without it,
    // whereas the standard form keeps it.
    EXPECT_EQ(url.find('='), std::string::npos);
    auto back_url = crypto::base64url_decode(url);
    ASSERT_TRUE(back_url) << n;
    EXPECT_EQ(*back_url, data);
    // The cast keeps the low eight bits: n = 0 adds 250, and n = 1 adds 287 - 256 = 31. The factor
    // 37 is odd, so no value repeats within the 70 rounds.
    data.push_back(static_cast<std::uint8_t>(n * 37 + 250));
  }
}
