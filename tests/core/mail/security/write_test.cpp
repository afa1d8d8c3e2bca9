/*
 * Checks what the S/MIME writer produces, both signed and enveloped messages, by reading its
 * output back or comparing exact bytes. Signing takes an identity made of a certificate and its
 * private key, encryption takes only the certificates of the recipients. The encryption test also
 * decrypts the result, so that writer and reader are held to the same format. The shared ca() and
 * rsa_leaf() are made once and reused; tests that need another key or certificate issue their own.
 */
#include "core/mail/security/smime_write.h"

#include <gtest/gtest.h>

#include "core/mail/security/certificate.h"
#include "core/mail/security/signed_data.h"
#include "core/mail/security/smime_decrypt.h"
#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using namespace test::pki;

const Ca& ca() {
  static const Ca instance;
  return instance;
}
const Issued& rsa_leaf() {
  static const Issued a = ca().leaf(rsa_key(2048), "alice@example.org");
  return a;
}

// With the time fixed, two RSA signatures over the same bytes are equal. The MIME form still
// differs from call to call, because its boundary is drawn anew.
TEST(Sign, DeterministicForRsaAndBoundaryFresh) {
  const std::string entity = "Content-Type: text/plain\n\nHi\n";
  auto a = build_signed_data(as_bytes(entity), identity(rsa_leaf()), 1700000000);
  auto b = build_signed_data(as_bytes(entity), identity(rsa_leaf()), 1700000000);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);

  auto m1 = sign_mime_part(as_bytes(entity), identity(rsa_leaf()), 1700000000);
  auto m2 = sign_mime_part(as_bytes(entity), identity(rsa_leaf()), 1700000000);
  ASSERT_TRUE(m1 && m2);
  EXPECT_NE(*m1, *m2);
  EXPECT_TRUE(m1->starts_with(
      "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256;\r\n boundary=\"----kelvaran-signe-"));
  const auto b_at = m1->find("boundary=\"") + 10;
  const std::string boundary = m1->substr(b_at, m1->find('"', b_at) - b_at);
  // The boundary is the fixed prefix "----kelvaran-signe-" of 19 characters followed by 32 that
  // vary.
  EXPECT_EQ(boundary.size(), 19u + 32u);
  // The line end before a delimiter belongs to the delimiter, not to the part. That is why "Hi" is
  // followed by two: its own and the one that opens the next boundary.
  EXPECT_NE(m1->find("\r\n\r\n--" + boundary + "\r\nContent-Type: text/plain\r\n\r\nHi\r\n\r\n--" + boundary + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(m1->ends_with("--" + boundary + "--\r\n"));
  EXPECT_NE(m1->find("Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n"), std::string::npos);

  // The signature covers the CR LF form; no eContent is carried.
  auto sd = read_signed_data(*a);
  ASSERT_TRUE(sd);
  EXPECT_FALSE(sd->content);
  ASSERT_EQ(sd->certificates.size(), 1u);
  const auto attrs = sd->signers[0].signed_attrs->content;
  const Bytes want = digest_bytes(DigestKind::Sha256, as_bytes("Content-Type: text/plain\n\nHi\n"));
  // The digest is one of the signed attributes, so its raw bytes must appear somewhere in their
  // encoding.
  EXPECT_NE(std::search(attrs.begin(), attrs.end(), want.begin(), want.end()), attrs.end());
}

TEST(Sign, SigningTimeEncoding) {
  // CMS uses UTCTime (tag 17, 13 characters) for 1950 to 2049 and GeneralizedTime (tag 18, 15
  // characters) outside. The cases sit on the edges: the last second of 2049, the first of 2050
  // and the last of 1949.
  const std::pair<std::int64_t, const char*> cases[] = {
      {2524607999, "17 0D 34 39 31 32 33 31 32 33 35 39 35 39 5A"},     // 491231235959Z
      {2524608000, "18 0F 32 30 35 30 30 31 30 31 30 30 30 30 30 30 5A"},  // 20500101000000Z
      {-631152001, "18 0F 31 39 34 39 31 32 33 31 32 33 35 39 35 39 5A"},  // 19491231235959Z
  };
  for (const auto& [t, h] : cases) EXPECT_EQ(to_hex(encode_signing_time(t)), h) << t;
}

TEST(Sign, UnusableKeys) {
  const Issued p384 = ca().leaf(ec_key("P-384"), "alice@example.org");
  const Issued ed = ca().leaf(ed25519_key(), "alice@example.org");
  const Issued ec = ca().leaf(ec_key("P-256"), "alice@example.org");
  // The first of these two pairs an RSA certificate with an EC key; the second has the right kind
  // of key but not the one in the certificate, which comparing types alone would miss.
  SmimeIdentity mixed{rsa_leaf().cert, SecretBytes(ec.key_pkcs8)};
  SmimeIdentity other_rsa{rsa_leaf().cert, SecretBytes(ca().root.key_pkcs8)};
  for (const auto& id : {identity(p384), identity(ed), mixed, other_rsa, SmimeIdentity{Bytes{0x30, 0x00}, {}}}) {
    auto r = build_signed_data(as_bytes("x"), id, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SmimeWriteError::SigningKeyUnusable);
  }
  EXPECT_EQ(smime_write_error_text(SmimeWriteError::SigningKeyUnusable), "clé de signature inutilisable");
  // The same call with a P-256 key and its own certificate succeeds, so the failures above come
  // from the identities.
  ASSERT_TRUE(build_signed_data(as_bytes("x"), identity(ec), 0));
}

TEST(Sign, SerialWithLeadingZeroKept) {
  CertSpec s;
  // 9A has its top bit set, so DER needs the 00 before it to keep the number positive. Dropping it
  // would name another serial, and the signer would not be found.
  s.serial = hex("00 9A 01");
  const Issued z = ca().leaf(rsa_key(2048), "z@example.org", s);
  auto der = build_signed_data(as_bytes("x"), identity(z), 0);
  ASSERT_TRUE(der);
  auto sd = read_signed_data(*der);
  auto serial = std::get<IssuerSerial>(sd->signers[0].sid).serial;
  EXPECT_EQ(to_hex(serial), "00 9A 01");
}

TEST(Encrypt, SizesOrderAndRecipients) {
  const Issued bob = ca().leaf(rsa_key(2048), "bob@example.org");
  for (const std::size_t n : {0u, 32u, 33u}) {
    const Bytes content(n, 'a');
    auto der = build_enveloped_data(content, {rsa_leaf().cert});
    ASSERT_TRUE(der);
    auto m = read_enveloped_message(*der);
    ASSERT_TRUE(m);
    // Padding adds 1 to 16 bytes, a whole block when the content already fills its last one: 0
    // gives 16, and both 32 and 33 give 48.
    EXPECT_EQ(m->encrypted_content.size(), (n / 16 + 1) * 16);
    auto plain = decrypt_smime(*der, {identity(rsa_leaf())});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->content, content);
    EXPECT_FALSE(plain->authenticated);
  }

  auto two = build_enveloped_data(as_bytes("hello"), {rsa_leaf().cert, bob.cert});
  ASSERT_TRUE(two);
  auto m = read_enveloped_message(*two);
  ASSERT_EQ(m->key_trans_recipients.size(), 2u);
  // The SET is in encoding order, whatever the certificate order.
  auto s0 = std::get<IssuerSerial>(m->key_trans_recipients[0].rid).serial;
  auto s1 = std::get<IssuerSerial>(m->key_trans_recipients[1].rid).serial;
  // In DER the length comes before the value, so a shorter serial sorts first even when its bytes
  // compare higher.
  EXPECT_TRUE(std::lexicographical_compare(s0.begin(), s0.end(), s1.begin(), s1.end()) ||
              s0.size() < s1.size());
  EXPECT_EQ(decrypt_smime(*two, {identity(bob)})->content, Bytes(as_bytes("hello").begin(), as_bytes("hello").end()));

  CertSpec expired;
  expired.not_before = now() - 10 * kDay;
  expired.not_after = now() - kDay;
  // An expired recipient certificate does not stop encryption.
  EXPECT_TRUE(build_enveloped_data(as_bytes("x"), {ca().leaf(rsa_key(2048), "old@example.org", expired).cert}));

  const Issued ec = ca().leaf(ec_key("P-256"), "ec@example.org");
  const Issued small = ca().leaf(rsa_key(1024), "small@example.org");
  // One unusable recipient fails the whole call, even next to a good one.
  EXPECT_EQ(build_enveloped_data(as_bytes("x"), {rsa_leaf().cert, ec.cert}).error(), SmimeWriteError::RecipientUnusable);
  EXPECT_EQ(build_enveloped_data(as_bytes("x"), {small.cert}).error(), SmimeWriteError::RecipientUnusable);
  EXPECT_EQ(build_enveloped_data(as_bytes("x"), {}).error(), SmimeWriteError::NoRecipient);
}

}  // namespace
}  // namespace kelv::core::mail::security
