// Check codes, sealed envelopes and the sealed account key.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/crypto/base64.h"
#include "core/crypto/pairing.h"
#include "core/crypto/random.h"
#include "re2/re2.h"

namespace crypto = kelv::core::crypto;
using crypto::Bytes;

namespace {

// Plays both ends of a pairing in one process: a joiner offers ephemeral public keys, both sides
// derive a short check code from them, and a sender seals data that only the joiner's seeds open.
// Account key transfer builds on this: the identity's seeds are encoded as a record, sealed like
// other data, and accepted on opening only if the fingerprints agree. Records are also built by
// hand to reach errors that the normal sealing call would not produce. Refusals are compared by
// text, where index 0 is French, 1 English and 2 German.
Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The seeds are random on each call, so two identities with the same address still have different
// fingerprints. The ML-KEM seed takes 64 bytes, the others 32.
crypto::TransferIdentity make_identity(std::string_view email) {
  auto x = crypto::random_array<32>();
  auto m = crypto::random_array<64>();
  auto e = crypto::random_array<32>();
  auto d = crypto::random_array<32>();
  return crypto::identity_from_seeds(email, "2026-03-01T10:00:00Z", x, m, e, d);
}

// Members are initialised in declaration order and eph is computed from kp, so kp must stay first.
// What is sealed to eph opens with kp.seeds.
struct Joiner {
  crypto::EncryptionKeyPair kp = crypto::generate_encryption_keys();
  crypto::EphPub eph = crypto::eph_pub_of(kp.pub);
};

}  // namespace

TEST(CheckCode, FormIsTwoGroupsOfFiveAndBothSidesAgree) {
  for (int i = 0; i < 20; ++i) {
    Joiner j;
    auto mine = crypto::check_code_of_keys(j.kp.pub.x25519, j.kp.pub.mlkem);
    // The 32 allowed symbols leave out I, L, O and U; each carries 5 bits.
    EXPECT_TRUE(RE2::FullMatch(mine, "[0-9A-HJKMNP-TV-Z]{5}-[0-9A-HJKMNP-TV-Z]{5}")) << mine;
    // This side starts from the base64 text of the keys, the other from the raw bytes, so equality
    // also shows that the encoding loses nothing.
    auto theirs = crypto::pairing_check_code(j.eph);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(*theirs, mine);
  }
}

TEST(CheckCode, OnlyFiftyBitsOfTheLabelledDigestCount) {
  // Two inputs whose SHA-256 under the label is known would tie us to the
  // label's value; instead check the bit layout on a fixed digest by
  // recomputing it from sha256 here.
  Bytes x(32, 0x11), m(1184, 0x22);
  auto code = crypto::check_code_of_keys(x, m);
  std::string label = "kvpf-pairing-v1";
  Bytes all(label.begin(), label.end());
  // The order is part of the code's definition: label, X25519 key, then ML-KEM key. Changing it
  // would give two devices different codes.
  all.insert(all.end(), x.begin(), x.end());
  all.insert(all.end(), m.begin(), m.end());
  auto d = crypto::sha256(all);
  std::uint64_t top = 0;
  // Loads the first 8 digest bytes with the first one most significant, so the code is read from
  // the front of the digest.
  for (int i = 0; i < 8; ++i) top = (top << 8) | d[static_cast<std::size_t>(i)];
  std::string expect;
  const char* alpha = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  for (int i = 0; i < 10; ++i) {
    if (i == 5) expect += '-';
    // Shifts run 59, 54, … 14: symbol 0 takes bits 63 to 59 and symbol 9 takes bits 18 to 14,
    // which leaves the low 14 bits unused. A digest starting with 0xF8 gives 31 first, hence Z.
    expect += alpha[(top >> (59 - 5 * i)) & 31];
  }
  EXPECT_EQ(code, expect);
}

TEST(CheckCode, WrongLengthKeysStillGiveACodeButBadBase64DoesNot) {
  Joiner j;
  // The code hashes whatever the base64 decodes to, here 100 bytes instead of 1184. Key lengths
  // are enforced later, when sealing to these keys.
  crypto::EphPub odd{j.eph.x25519, crypto::base64_encode(Bytes(100, 7))};
  EXPECT_TRUE(crypto::pairing_check_code(odd));
  crypto::EphPub bad{j.eph.x25519, "***"};
  auto r = crypto::pairing_check_code(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1).rfind("invalid base64: ", 0), 0u);
}

TEST(CheckCode, Normalisation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ABCDE-FGHJK", "ABCDEFGHJK"},  {" abcde fghjk ", "ABCDEFGHJK"}, {"ilo", "110"},
      {"ILO", "110"},                 {"u-U", "UU"},                   {"a\xc3\xa9z!?", "AZ"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(crypto::normalize_crockford_code(c.in), c.out) << c.in;
  Joiner j;
  auto code = crypto::check_code_of_keys(j.kp.pub.x25519, j.kp.pub.mlkem);
  // Retypes the code as a person might: no dash, lower case, l for 1 and o for 0. Both forms must
  // normalise to the same text.
  std::string typed;
  for (char ch : code) {
    if (ch == '-') continue;
    if (ch == '1') typed += 'l';
    else if (ch == '0') typed += 'o';
    else typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  EXPECT_EQ(crypto::normalize_crockford_code(typed), crypto::normalize_crockford_code(code));
}

TEST(Envelope, SealOpenRoundTripAndJson) {
  Joiner j;
  Bytes plain = bytes("données de jumelage");
  auto env = crypto::seal_for_ephemeral(plain, j.eph);
  ASSERT_TRUE(env);
  // Plain sealing leaves the fingerprint empty; sealing an account key is what fills it.
  EXPECT_EQ(env->fingerprint, "");
  auto json = crypto::to_json(*env).dump();
  EXPECT_EQ(json.rfind("{\"ephX25519\":", 0), 0u);
  auto back = crypto::envelope_from_json(nlohmann::json::parse(json));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *env);
  // The seeds are enough to open: the caller does not hand over the expanded private keys.
  auto opened = crypto::open_sealed_envelope(*back, j.kp.seeds);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, plain);
  // Each seal is fresh.
  auto env2 = crypto::seal_for_ephemeral(plain, j.eph);
  ASSERT_TRUE(env2);
  EXPECT_NE(env2->ephX25519, env->ephX25519);
  EXPECT_NE(env2->nonce, env->nonce);
}

TEST(Envelope, EveryTamperedByteIsRefused) {
  Joiner j;
  auto env = crypto::seal_for_ephemeral(bytes("abc"), j.eph);
  ASSERT_TRUE(env);
  // Pointers to members let one loop damage each field in turn. The fingerprint is absent here
  // because its check is tested through open_account_key.
  std::string crypto::Envelope::*fields[] = {&crypto::Envelope::ephX25519, &crypto::Envelope::mlkemCt,
                                              &crypto::Envelope::nonce, &crypto::Envelope::ciphertext};
  for (auto f : fields) {
    auto raw = *crypto::base64_decode((*env).*f);
    // Short fields are tried at each byte. The 1088-byte ML-KEM ciphertext is sampled every 17
    // bytes, which makes 64 openings.
    std::size_t step = raw.size() > 64 ? 17 : 1;
    for (std::size_t i = 0; i < raw.size(); i += step) {
      auto bad = *env;
      auto b = raw;
      // Bit 0x04 matters for the key field: X25519 ignores the top bit of the last byte, so
      // flipping that one would leave the key equivalent and the envelope would still open.
      b[i] ^= 0x04;
      bad.*f = crypto::base64_encode(b);
      auto r = crypto::open_sealed_envelope(bad, j.kp.seeds);
      EXPECT_FALSE(r) << i;
    }
  }
}

TEST(Envelope, ErrorsInOrderWithTexts) {
  Joiner j;
  auto env = *crypto::seal_for_ephemeral(bytes("abc"), j.eph);
  auto b64 = [](std::size_t n) { return crypto::base64_encode(Bytes(n, 1)); };
  // The texts are listed here as English, French, German, which is not the index order of text();
  // the checks below map them accordingly. Each case spoils one field by length and takes the
  // others from a valid envelope.
  struct Case {
    const char* name;
    crypto::Envelope env;
    const char* en;
    const char* fr;
    const char* de;
  } cases[] = {
      {"short ephemeral", {b64(31), env.mlkemCt, env.nonce, env.ciphertext, ""}, "invalid envelope ephemeral key",
       "clé éphémère d'enveloppe invalide", "ungültiger ephemerer Umschlag-Schlüssel"},
      {"short ciphertext", {env.ephX25519, b64(1087), env.nonce, env.ciphertext, ""},
       "ML-KEM ciphertext has an invalid size (1087 ≠ 1088)", "ciphertext ML-KEM de taille invalide (1087 ≠ 1088)",
       "ML-KEM-Chiffretext hat eine ungültige Größe (1087 ≠ 1088)"},
      {"16-byte nonce", {env.ephX25519, env.mlkemCt, b64(16), env.ciphertext, ""}, "invalid nonce",
       "nonce invalide", "ungültige Nonce"},
  };
  for (const auto& c : cases) {
    auto r = crypto::open_sealed_envelope(c.env, j.kp.seeds);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(1), c.en);
    EXPECT_EQ(r.error().text(0), c.fr);
    EXPECT_EQ(r.error().text(2), c.de);
  }
  // Another ephemeral key: the failure is the AES-GCM one, not a KEM error.
  Joiner other;
  // ML-KEM yields an unrelated secret for the wrong key instead of failing, so the mismatch first
  // shows when AES-GCM checks its tag.
  auto r = crypto::open_sealed_envelope(env, other.kp.seeds);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "AES-GCM decryption failed (tampered data or wrong key)");
}

TEST(Envelope, SealingRefusesBadRecipientKeys) {
  Joiner j;
  // Each key is one byte short while the other stays valid, so the text identifies which length
  // was refused.
  crypto::EphPub short_x{crypto::base64_encode(Bytes(31, 9)), j.eph.mlkem768};
  auto r = crypto::seal_for_ephemeral(bytes("x"), short_x);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(0), "clé X25519 éphémère invalide");
  EXPECT_EQ(r.error().text(1), "invalid ephemeral X25519 key");
  EXPECT_EQ(r.error().text(2), "ungültiger ephemerer X25519-Schlüssel");
  crypto::EphPub short_k{j.eph.x25519, crypto::base64_encode(Bytes(1183, 0))};
  auto r2 = crypto::seal_for_ephemeral(bytes("x"), short_k);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().text(1), "recipient ML-KEM key has an invalid size (1183 ≠ 1184)");
}

TEST(AccountKeyEnvelope, RoundTripKeepsTheIdentity) {
  auto id = make_identity("  Alice@Example.ORG ");
  // Surrounding spaces and capitals are removed when the identity is built, so the record and the
  // reopened identity carry the normalised address.
  EXPECT_EQ(id.email, "alice@example.org");
  Joiner j;
  auto env = crypto::seal_account_key(id, j.eph);
  ASSERT_TRUE(env);
  EXPECT_EQ(env->fingerprint, crypto::identity_fingerprint(id));
  EXPECT_EQ(env->fingerprint.size(), 39u);
  auto got = crypto::open_account_key(*env, j.kp.seeds);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->email, id.email);
  EXPECT_EQ(got->created_at, id.created_at);
  // The record carries seeds and no public keys, so equal public keys show that they were rebuilt
  // correctly from the seeds.
  EXPECT_EQ(got->mlkem_public, id.mlkem_public);
  EXPECT_EQ(got->mldsa_public, id.mldsa_public);
  EXPECT_EQ(got->x25519_secret, id.x25519_secret);
  EXPECT_EQ(got->mldsa_seed, id.mldsa_seed);
}

TEST(AccountKeyEnvelope, FingerprintMismatchIsRefused) {
  auto id = make_identity("bob@example.org");
  Joiner j;
  auto env = *crypto::seal_account_key(id, j.eph);
  auto changed = env;
  // Choosing B when the first character is already A guarantees a real change. The envelope still
  // decrypts after this edit, so the refusal comes from comparing fingerprints.
  changed.fingerprint[0] = changed.fingerprint[0] == 'A' ? 'B' : 'A';
  auto r = crypto::open_account_key(changed, j.kp.seeds);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(0), "empreinte incohérente : transfert corrompu ou falsifié");
  EXPECT_EQ(r.error().text(1), "inconsistent fingerprint: transfer corrupted or tampered with");
  EXPECT_EQ(r.error().text(2), "inkonsistenter Fingerabdruck: Übertragung beschädigt oder manipuliert");

  // A record that carries another fingerprint, sealed properly.
  crypto::TransferSeeds rec;
  rec.email = id.email;
  rec.created_at = id.created_at;
  // Same address but new random seeds, hence another fingerprint. The seeds in the record and the
  // outer fingerprint both belong to id, so only the inner fingerprint can cause the refusal.
  rec.fingerprint = crypto::identity_fingerprint(make_identity("bob@example.org"));
  rec.x25519.assign(id.x25519_secret.begin(), id.x25519_secret.end());
  rec.mlkem.assign(id.mlkem_seed.begin(), id.mlkem_seed.end());
  rec.ed25519.assign(id.ed25519_seed.begin(), id.ed25519_seed.end());
  rec.mldsa.assign(id.mldsa_seed.begin(), id.mldsa_seed.end());
  auto env2 = *crypto::seal_for_ephemeral(crypto::encode_transfer_seeds(rec), j.eph);
  env2.fingerprint = crypto::identity_fingerprint(id);
  auto r2 = crypto::open_account_key(env2, j.kp.seeds);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().text(1), "inconsistent fingerprint: transfer corrupted or tampered with");
}

TEST(AccountKeyEnvelope, SeedSizesAndMalformedRecords) {
  auto id = make_identity("carol@example.org");
  Joiner j;
  // Returns a fresh valid record on each call, so damage done for one case does not carry over to
  // the next.
  auto base = [&] {
    crypto::TransferSeeds rec;
    rec.email = id.email;
    rec.created_at = id.created_at;
    rec.fingerprint = crypto::identity_fingerprint(id);
    rec.x25519.assign(id.x25519_secret.begin(), id.x25519_secret.end());
    rec.mlkem.assign(id.mlkem_seed.begin(), id.mlkem_seed.end());
    rec.ed25519.assign(id.ed25519_seed.begin(), id.ed25519_seed.end());
    rec.mldsa.assign(id.mldsa_seed.begin(), id.mldsa_seed.end());
    return rec;
  };
  // Seals any plaintext correctly and sets the matching outer fingerprint, so a failure must come
  // from reading the record and not from decryption.
  auto open_plain = [&](const Bytes& plain) {
    auto env = *crypto::seal_for_ephemeral(plain, j.eph);
    env.fingerprint = crypto::identity_fingerprint(id);
    return crypto::open_account_key(env, j.kp.seeds);
  };
  struct Case {
    Bytes crypto::TransferSeeds::*field;
    const char* en;
  } cases[] = {
      {&crypto::TransferSeeds::x25519, "X25519 seed has an invalid size"},
      {&crypto::TransferSeeds::mlkem, "ML-KEM seed has an invalid size"},
      {&crypto::TransferSeeds::ed25519, "Ed25519 seed has an invalid size"},
      {&crypto::TransferSeeds::mldsa, "ML-DSA seed has an invalid size"},
  };
  for (const auto& c : cases) {
    auto rec = base();
    (rec.*c.field).push_back(0);
    // Each field carries its own length, so a seed with one extra byte still decodes; it is the
    // size check afterwards that refuses it.
    auto r = open_plain(crypto::encode_transfer_seeds(rec));
    ASSERT_FALSE(r) << c.en;
    EXPECT_EQ(r.error().text(1), c.en);
  }
  auto good = crypto::encode_transfer_seeds(base());
  ASSERT_TRUE(open_plain(good));
  // Truncated anywhere: unreadable seeds.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{20}, good.size() - 1}) {
    // Cut 0 leaves nothing and cut 1 only the address length. The address field takes 18 bytes (1
    // + 17), so cut 20 stops one character into the next text, and the last cut loses a single
    // seed byte.
    auto r = open_plain(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_FALSE(r) << cut;
    // Only the prefix is compared, so the detail after the colon may vary with the cut.
    EXPECT_EQ(r.error().text(1).rfind("unreadable seeds: ", 0), 0u) << r.error().text(1);
    EXPECT_EQ(r.error().text(0).rfind("graines illisibles: ", 0), 0u);
    EXPECT_EQ(r.error().text(2).rfind("unlesbare Seeds: ", 0), 0u);
  }
  // Bytes after the last field are ignored, as after a package header's:
  // the identity opens the same.
  auto extra = good;
  extra.insert(extra.end(), {0x05, 0xFF, 0x00});
  auto opened = open_plain(extra);
  ASSERT_TRUE(opened) << opened.error().text(1);
  EXPECT_EQ(opened->email, open_plain(good)->email);
  // The first ten bytes all have the continuation bit set, so the length would need an eleventh
  // byte and is refused.
  Bytes huge_len = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
  EXPECT_FALSE(crypto::decode_transfer_seeds(huge_len));
}

// Hand-built records: the seeds record shares the binary encoding of the
// package headers, so a length may take a longer LEB128 form (up to ten
// bytes, the tenth 0 or 1) and every text must be UTF-8.
TEST(AccountKeyEnvelope, SeedRecordEncodingLimits) {
  // A field: the given length bytes, then that many bytes of `fill`.
  auto field = [](Bytes length, std::size_t n, std::uint8_t fill) {
    // The length bytes are used as given and not checked against n, which lets a case state the
    // same length in several forms.
    length.insert(length.end(), n, fill);
    return length;
  };
  // Only the address field varies. Two empty texts and four seeds of the right sizes follow, so a
  // refusal is due to that field.
  auto record = [&](Bytes email_field) {
    Bytes out = email_field;
    for (auto& f : {field({0}, 0, 0), field({0}, 0, 0), field({32}, 32, 1), field({64}, 64, 2),
                    field({32}, 32, 3), field({32}, 32, 4)})
      out.insert(out.end(), f.begin(), f.end());
    return out;
  };
  // 0x83 holds the value 3 and announces more; the eight 0x80 bytes add zeros and 0x00 ends the
  // number, so this is still 3.
  const Bytes ten_byte_three = {0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  // Nine bytes of 7 bits cover 63 bits, so the tenth has room for bit 63 alone. A 2 there would be
  // bit 64, beyond a 64-bit length.
  const Bytes tenth_byte_two = {0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02};
  // The value would again be 3; the form is refused purely for taking an eleventh byte.
  const Bytes eleven_bytes = {0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  struct Case {
    const char* what;
    Bytes email_field;
    std::optional<std::string> email;  // absent: the record is refused
  };
  const Case cases[] = {
      {"shortest length", field({3}, 3, 'a'), "aaa"},
      {"two-byte form of a small length", field({0x83, 0x00}, 3, 'a'), "aaa"},
      {"ten-byte form, tenth byte 0", field(ten_byte_three, 3, 'a'), "aaa"},
      {"tenth byte 2", field(tenth_byte_two, 3, 'a'), std::nullopt},
      {"eleven-byte length", field(eleven_bytes, 3, 'a'), std::nullopt},
      {"two lead bytes", Bytes{2, 0xC3, 0xC3}, std::nullopt},
      {"accented text", Bytes{2, 0xC3, 0xA9}, "\xC3\xA9"},
      {"lone continuation byte", field({1}, 1, 0x80), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = crypto::decode_transfer_seeds(record(c.email_field));
    ASSERT_EQ(r.has_value(), c.email.has_value()) << c.what << (r ? "" : ": " + r.error());
    if (r) {
      EXPECT_EQ(r->email, *c.email) << c.what;
      // This seed lies well after the address, so it reads correctly only if the length consumed
      // exactly its own bytes; one byte off would shift the fields that follow.
      EXPECT_EQ(r->mlkem, Bytes(64, 2)) << c.what;
    }
  }
}
