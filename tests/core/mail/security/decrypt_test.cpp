/*
 * Encrypts a short MIME text with the env_builder helpers, then decrypts it and compares the text
 * or the exact error. The identities come from one shared test authority and are created once, on
 * first use. Most cases go through open(), which turns issued certificates into the identity list
 * that decrypt_smime expects. Cases about the structure alone call read_enveloped_message, which
 * takes no identity.
 */
#include "core/mail/security/smime_decrypt.h"

#include <gtest/gtest.h>

#include "env_builder.h"
#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using namespace test::pki;
using test::env::Options;
using test::env::Recipient;
using Err = SmimeDecryptError;

// A static inside the function is built on first call, so me() and other() can rely on it whatever
// runs first. It also avoids generating new keys for each test.
const Ca& ca() {
  static const Ca instance;
  return instance;
}
const Issued& me() {
  static const Issued a = ca().leaf(rsa_key(2048), "me@example.org");
  return a;
}
const Issued& other() {
  static const Issued a = ca().leaf(rsa_key(2048), "other@example.org");
  return a;
}
const Bytes kText = [] {
  std::string s = "Content-Type: text/plain\r\n\r\nsecret\r\n";
  return Bytes(s.begin(), s.end());
}();

// Keeps the order of ids, which matters when several identities match. The result is either the
// content or a SmimeDecryptError with a kind and a text.
std::expected<DecryptedContent, Err> open(const Bytes& msg, std::vector<const Issued*> ids = {&me()}) {
  std::vector<SmimeIdentity> list;
  for (auto* i : ids) list.push_back(identity(*i));
  return decrypt_smime(msg, list);
}

// Only the [1] tag and version 3 are present, enough to mark the entry as key agreement.
Bytes kari() { return der_encode(0xA1, der_encode(tag::kInteger, Bytes{3})); }

TEST(Decrypt, CiphersAndForms) {
  struct Case {
    const char* name;
    Options opts;
  };
  Options des3;
  des3.cipher_oid = "1.2.840.113549.3.7";
  Options aes128;
  aes128.cipher_oid = "2.16.840.1.101.3.4.1.2";
  Options aes192;
  aes192.cipher_oid = "2.16.840.1.101.3.4.1.22";
  // Here the ciphertext is split into several pieces and the optional originator field is present,
  // two forms a reader must accept around the same cipher.
  Options pieces;
  pieces.content_in_pieces = true;
  pieces.originator_info = true;
  Options gcm;
  gcm.cipher_oid = "2.16.840.1.101.3.4.1.46";
  gcm.authenticated = true;
  gcm.auth_attrs = der_encode(0xA1, der_attribute("1.2.840.113549.1.9.3", der_oid("1.2.840.113549.1.7.1")));
  // Being a copy, this keeps the authenticated form; it drops the attributes and shortens the tag
  // to 12 octets, a length that must be accepted.
  Options gcm128 = gcm;
  gcm128.cipher_oid = "2.16.840.1.101.3.4.1.6";
  gcm128.auth_attrs.reset();
  gcm128.tag_length = 12;
  for (const auto& c : {Case{"aes256", {}}, Case{"des3", des3}, Case{"aes128", aes128}, Case{"aes192", aes192},
                        Case{"pieces", pieces}, Case{"gcm", gcm}, Case{"gcm128", gcm128}}) {
    auto r = open(test::env::build(kText, {{&me()}}, c.opts));
    ASSERT_TRUE(r) << c.name << " " << static_cast<int>(r.error().kind) << " " << r.error().text;
    EXPECT_EQ(r->content, kText) << c.name;
    // Only the two GCM cases set this flag, so a CBC message must not be reported as
    // authenticated.
    EXPECT_EQ(r->authenticated, c.opts.authenticated) << c.name;
  }
}

TEST(Decrypt, RecipientMatching) {
  // Second entry names me by subject key identifier.
  Recipient by_kid{&me()};
  by_kid.by_key_id = true;
  EXPECT_TRUE(open(test::env::build(kText, {{&other()}, by_kid})));

  // Key agreement is reported as unsupported only when the message has no key transport entry.
  // With an entry for someone else beside it, or no entry at all, the answer is NotARecipient.
  Options only_kari;
  only_kari.other_recipient_infos = {kari()};
  EXPECT_EQ(open(test::env::build(kText, {}, only_kari)).error(), (Err{Err::Unsupported, "ECDH (KeyAgreeRecipientInfo)"}));
  EXPECT_EQ(open(test::env::build(kText, {{&other()}}, only_kari)).error().kind, Err::NotARecipient);
  EXPECT_EQ(open(test::env::build(kText, {})).error().kind, Err::NotARecipient);

  // Both identities match: the recipient first in the message decides, and
  // for one recipient the identity first in the list.
  auto both = test::env::build(kText, {{&other()}, {&me()}});
  EXPECT_TRUE(open(both, {&me(), &other()}));
  // My certificate with the other key matches the recipient but cannot unwrap. The working
  // identity after it is not tried, so the result is a failure and not the text.
  SmimeIdentity broken_me{me().cert, SecretBytes(other().key_pkcs8)};
  EXPECT_EQ(decrypt_smime(test::env::build(kText, {{&me()}}), {broken_me, identity(me())}).error().kind,
            Err::DecryptFailed);

  // The three octets are no CMS message, yet the error is NoIdentity: the empty list is reported
  // ahead of any parsing error.
  EXPECT_EQ(decrypt_smime(Bytes{1, 2, 3}, {}).error().kind, Err::NoIdentity);
  const Issued small = ca().leaf(rsa_key(1024), "small@example.org");
  EXPECT_EQ(open(test::env::build(kText, {{&small}}), {&small}).error(), (Err{Err::Unsupported, "RSA (taille de clé)"}));
}

TEST(Decrypt, KeyTransport) {
  Recipient oaep_default{&me()};
  oaep_default.wrap = Recipient::Oaep;
  EXPECT_TRUE(open(test::env::build(kText, {oaep_default})));

  // The digests used and the parameters declared are set separately here and must agree for
  // decryption to work.
  Recipient oaep256 = oaep_default;
  oaep256.oaep_md = "SHA256";
  oaep256.mgf1_md = "SHA256";
  oaep256.oaep_params = test::env::oaep_params("2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.1");
  EXPECT_TRUE(open(test::env::build(kText, {oaep256})));

  // Only the declared parameters change. Different digests for OAEP and MGF1 are refused as
  // unsupported, with both named; an unknown digest, as in the next case, appears as its OID.
  Recipient mixed = oaep_default;
  mixed.oaep_params = test::env::oaep_params("2.16.840.1.101.3.4.2.1", "1.3.14.3.2.26");
  EXPECT_EQ(open(test::env::build(kText, {mixed})).error(), (Err{Err::Unsupported, "RSA-OAEP Sha256, MGF1 Sha1"}));
  Recipient md5 = oaep_default;
  md5.oaep_params = test::env::oaep_params("1.2.840.113549.2.5", "1.2.840.113549.2.5");
  EXPECT_EQ(open(test::env::build(kText, {md5})).error(), (Err{Err::Unsupported, "RSA-OAEP 1.2.840.113549.2.5"}));

  // A key of the wrong length is replaced by a random one; the padding of the
  // content then comes out right now and then, which must still fail.
  Recipient short_key{&me()};
  short_key.key_length = 15;
  // Random data ends in valid padding about once in 256 tries, so 600 rounds meet that case about
  // nine times in ten. The error must be the same either way.
  for (int i = 0; i < 600; ++i) {
    auto r = open(test::env::build(Bytes(20, 'x'), {short_key}));
    ASSERT_FALSE(r) << "attempt " << i;
    ASSERT_EQ(r.error().kind, Err::DecryptFailed);
  }
  Recipient short_oaep = oaep_default;
  short_oaep.key_length = 15;
  EXPECT_EQ(open(test::env::build(kText, {short_oaep})).error().kind, Err::DecryptFailed);
}

TEST(Decrypt, UnsupportedAndMalformed) {
  // The cipher must suit its container: GCM is refused in EnvelopedData, and CBC below in
  // AuthEnvelopedData.
  Options gcm_in_env;
  gcm_in_env.cipher_oid = "2.16.840.1.101.3.4.1.6";
  EXPECT_EQ(read_enveloped_message(test::env::build(kText, {{&me()}}, gcm_in_env)).error(),
            (Err{Err::Unsupported, "AES-GCM"}));
  Options cbc_in_auth;
  cbc_in_auth.authenticated = true;
  cbc_in_auth.cipher_oid = "2.16.840.1.101.3.4.1.42";
  EXPECT_EQ(read_enveloped_message(test::env::build(kText, {{&me()}}, cbc_in_auth)).error(),
            (Err{Err::Unsupported, "2.16.840.1.101.3.4.1.42"}));
  // An OID without a known name is returned unchanged, so error texts still identify the cipher.
  const std::pair<const char*, const char*> names[] = {
      {"1.2.840.113549.3.2", "RC2-CBC"}, {"1.3.14.3.2.7", "DES-CBC"}, {"1.2.840.113549.1.9.16.3.18", "ChaCha20-Poly1305"},
      {"1.2.840.10045.2.1", "ECDH"}, {"1.2.3", "1.2.3"}};
  for (const auto& [o, n] : names) EXPECT_EQ(content_cipher_name(o), n);

  Options gcm8;
  gcm8.authenticated = true;
  gcm8.cipher_oid = "2.16.840.1.101.3.4.1.46";
  gcm8.tag_length = 8;
  EXPECT_EQ(open(test::env::build(kText, {{&me()}}, gcm8)).error(),
            (Err{Err::Unsupported, "AES-GCM (nonce 12 octets, étiquette 8)"}));
  // Restoring the tag to 16 octets leaves the altered attributes as the only cause of failure. GCM
  // covers them with its tag, although they are not encrypted.
  Options tampered = gcm8;
  tampered.tag_length = 16;
  tampered.auth_attrs = der_encode(0xA1, der_attribute("1.2.840.113549.1.9.3", der_oid("1.2.840.113549.1.7.1")));
  tampered.tamper_auth_attrs = true;
  EXPECT_EQ(open(test::env::build(kText, {{&me()}}, tampered)).error().kind, Err::DecryptFailed);
  // Copied from the tampered case, so the tampering has to be switched off again for the absent
  // MAC to be the one defect.
  Options no_mac = tampered;
  no_mac.tamper_auth_attrs = false;
  no_mac.omit_mac = true;
  EXPECT_EQ(read_enveloped_message(test::env::build(kText, {{&me()}}, no_mac)).error().kind, Err::Malformed);

  const Bytes signed_ci = der_sequence({der_oid("1.2.840.113549.1.7.2"), der_encode(0xA0, hex("30 00"))});
  EXPECT_EQ(open(signed_ci).error().kind, Err::Malformed);

  Bytes flipped = test::env::build(kText, {{&me()}});
  flipped[flipped.size() - 30] ^= 0x40;  // inside the ciphertext: bad padding or wrong text
  auto r = open(flipped);
  // CBC has no integrity check, so altered ciphertext may still decrypt. Both outcomes are
  // allowed, as long as the original text does not come back.
  EXPECT_TRUE(!r || r->content != kText);
}

}  // namespace
}  // namespace kelv::core::mail::security
