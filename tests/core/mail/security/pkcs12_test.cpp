/*
 * Checks PKCS#12 key derivation, the reading of iteration counts, the error texts and the import
 * of whole files. The inputs are mostly DER built in memory: the bag builders make single bags,
 * `auth_safe` wraps them as unencrypted content, and `pfx` adds the outer layer and, on request, a
 * MAC computed over the safe's octets. Import tests hand the result to `import_pkcs12` and compare
 * the certificate and key, or the error, with what went in. The identities come from `keys()`,
 * which makes them once and shares them between tests, so no test may depend on changing them.
 */
#include "core/mail/security/pkcs12.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include "core/mail/security/certificate.h"
#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using namespace test::pki;
using Err = Pkcs12Error;

TEST(Pkcs12Kdf, AgreesWithOpenSsl) {
  struct Case {
    DigestKind hash;
    const EVP_MD* md;
    const char* password;
    std::uint8_t purpose;
    int iterations;
    std::size_t length;
  };
  // The lengths cover both ways of fitting the output to the digest. SHA-1 gives 20 octets, so 24
  // needs a second block while 8 and 5 cut the first one short; SHA-512 gives 64, so 150 takes
  // three blocks (64 + 64 + 22).
  const Case cases[] = {
      {DigestKind::Sha1, EVP_sha1(), "smeg", 1, 1, 24},
      {DigestKind::Sha1, EVP_sha1(), "smeg", 2, 1, 8},
      {DigestKind::Sha1, EVP_sha1(), "queeg", 3, 1000, 20},
      {DigestKind::Sha1, EVP_sha1(), "", 1, 3, 5},
      {DigestKind::Sha256, EVP_sha256(), "p\xC3\xA4ss\xF0\x9F\x98\x80", 3, 2048, 32},
      {DigestKind::Sha512, EVP_sha512(), "longer password over a block", 1, 5, 150},
      {DigestKind::Sha384, EVP_sha384(), "x", 2, 2, 48},
  };
  const Bytes salt = hex("0A 58 CF 64 53 0D 82 3F");
  for (const auto& c : cases) {
    const SecretBytes pw = bmp_password(c.password);
    const SecretBytes ours = pkcs12_kdf(c.hash, pw.view(), salt, c.purpose, static_cast<std::uint64_t>(c.iterations), c.length);
    Bytes theirs(c.length);
    // OpenSSL's `_uni` variant takes a password that is already encoded, so both sides get the
    // same octets and a mismatch points at the derivation, not at `bmp_password`. The casts are
    // there because its parameters are not const.
    ASSERT_EQ(PKCS12_key_gen_uni(const_cast<unsigned char*>(pw.view().data()), static_cast<int>(pw.size()),
                                 const_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size()), c.purpose,
                                 c.iterations, static_cast<int>(c.length), theirs.data(), c.md),
              1);
    // The purpose is an 8-bit integer, which a stream would print as a character without the cast.
    EXPECT_EQ(to_hex(ours.view()), to_hex(theirs)) << c.password << " " << int(c.purpose);
  }
  // The published vector for "smeg".
  EXPECT_EQ(to_hex(pkcs12_kdf(DigestKind::Sha1, bmp_password("smeg").view(), salt, 1, 1, 24).view()),
            to_hex(hex("8AAAE6297B6CB04642AB5B077851284EB7128F1A2A7FBCA3")));
}

TEST(Pkcs12Kdf, PasswordAndIterationCount) {
  // Big-endian UTF-16 with a two-octet terminator. The second character is U+1F600, beyond 16
  // bits, so it becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give
  // D83D and lower ten DE00.
  EXPECT_EQ(to_hex(bmp_password("a\xF0\x9F\x98\x80").view()), "00 61 D8 3D DE 00 00 00");
  // An empty password still has its terminator, so it is not the same KDF input as an empty octet
  // string; the MAC tests below need both.
  EXPECT_EQ(to_hex(bmp_password("").view()), "00 00");
  // The accepted range ends at 10000000 inclusive. That value is written here without a leading
  // zero octet although its top bit is set, so the content is read as unsigned. The nine-octet
  // integer has the value 1 but is refused for its form, and the last entry has the tag of an
  // OCTET STRING.
  const std::pair<const char*, std::expected<std::uint64_t, Err>> cases[] = {
      {"02 01 00", std::unexpected(Err{Err::UnsupportedAlgorithm, "0 itérations"})},
      {"02 04 00 98 96 81", std::unexpected(Err{Err::UnsupportedAlgorithm, "10000001 itérations"})},
      {"02 03 98 96 80", 10000000},
      {"02 09 00 00 00 00 00 00 00 00 01", std::unexpected(Err{Err::Unreadable, ""})},
      {"04 01 01", std::unexpected(Err{Err::Unreadable, ""})},
  };
  for (const auto& [h, want] : cases) {
    const Bytes enc = hex(h);
    EXPECT_EQ(read_iteration_count(*der_read(enc)), want) << h;
  }
}

// Language 0 is French, 1 English and 2 German. The detail text is put into the sentence in
// parentheses, and an empty detail leaves no empty parentheses behind.
TEST(Pkcs12Error, TextsInThreeLanguages) {
  const Err key{Err::UnsupportedKey, "ECDSA/ECDH"};
  EXPECT_EQ(pkcs12_error_text(key).render(0),
            "Seules les clés RSA sont prises en charge pour le déchiffrement S/MIME (clé ECDSA/ECDH).");
  EXPECT_EQ(pkcs12_error_text(key).render(1), "Only RSA keys are supported for S/MIME decryption (ECDSA/ECDH key).");
  EXPECT_EQ(pkcs12_error_text(key).render(2),
            "Für die S/MIME-Entschlüsselung werden nur RSA-Schlüssel unterstützt (ECDSA/ECDH-Schlüssel).");
  // A language number without a translation, such as 7, falls back to French.
  EXPECT_EQ(pkcs12_error_text({Err::UnsupportedAlgorithm, "PBMAC1"}).render(7),
            "Ce fichier .p12 est protégé par un algorithme non pris en charge (PBMAC1).");
  EXPECT_EQ(pkcs12_error_text({Err::WrongPassword, ""}).render(1), "Wrong password for this .p12 file.");
  EXPECT_EQ(pkcs12_error_text({Err::NoKeyWithCertificate, ""}).render(2),
            "Diese Datei enthält keinen privaten Schlüssel mit Zertifikat.");
  EXPECT_EQ(pkcs12_error_text({Err::Unreadable, ""}).render(0), "Fichier .p12 illisible.");
}

// PKCS#12 files assembled here, for the structures openssl does not write.
Bytes key_bag(ByteView pkcs8) {
  // The key goes into the [0] wrapper as it is, so `pkcs8` must be one complete DER element.
  return der_sequence({der_oid("1.2.840.113549.1.12.10.1.1"), der_encode(0xA0, pkcs8)});
}
// The certificate is wrapped twice: an OCTET STRING under the [0] of the certificate value, and
// that structure again under the [0] of the bag.
Bytes cert_bag(ByteView cert) {
  return der_sequence({der_oid("1.2.840.113549.1.12.10.1.3"),
                       der_encode(0xA0, der_sequence({der_oid("1.2.840.113549.1.9.22.1"),
                                                      der_encode(0xA0, der_encode(tag::kOctetString, cert))}))});
}
// The salt, the count of 1 and the ciphertext are filler, since these bags are meant to fail:
// either the algorithm is refused or decryption gives nothing usable. Sixteen octets are two whole
// 3DES blocks, so the length alone is no reason to refuse them.
Bytes shrouded_bag(std::string_view alg_oid) {
  return der_sequence({der_oid("1.2.840.113549.1.12.10.1.2"),
                       der_encode(0xA0, der_sequence({der_sequence({der_oid(alg_oid), der_sequence({der_encode(
                                                                                            tag::kOctetString, hex("01 02")),
                                                                                        hex("02 01 01")})}),
                                                      der_encode(tag::kOctetString, Bytes(16, 0))}))});
}
// Makes a safe with a single unencrypted part. An empty list is allowed and gives a well-formed
// file without bags.
Bytes auth_safe(std::vector<Bytes> bags) {
  const Bytes safe_contents = der_sequence(bags);
  return der_sequence({der_sequence({der_oid("1.2.840.113549.1.7.1"),
                                     der_encode(0xA0, der_encode(tag::kOctetString, safe_contents))})});
}
// What `pfx` writes as the MAC. `alg` is just the label in the file while `hash` is what the value
// is computed with, so a test can change the label alone. `password_encoding` holds the octets fed
// to the KDF, not text; left empty, it stands for an empty octet string.
struct Mac {
  std::string alg = "2.16.840.1.101.3.4.2.1";
  DigestKind hash = DigestKind::Sha256;
  Bytes password_encoding;
  // A whole DER INTEGER, tag and length included, which `pfx` copies into the file unchanged; this
  // one is 0x0800 = 2048.
  Bytes iterations = hex("02 02 08 00");
  std::optional<std::size_t> truncate;
};
// The MAC covers `safe` itself, without the OCTET STRING header around it. `auth_type` changes the
// content type identifier and nothing else.
Bytes pfx(ByteView safe, std::optional<Mac> mac, std::string_view auth_type = "1.2.840.113549.1.7.1") {
  std::vector<Bytes> parts{der_encode(tag::kInteger, Bytes{3}),
                           der_sequence({der_oid(auth_type), der_encode(0xA0, der_encode(tag::kOctetString, safe))})};
  if (mac) {
    const Bytes salt = hex("11 22 33 44 55 66 77 88");
    // Takes the count from the content octets, which start at index 2: `02 02 08 00` gives 8 << 8
    // | 0 = 2048, and `02 01 00` gives 0.
    const std::uint64_t n = (std::uint64_t{mac->iterations[2]} << 8) | (mac->iterations.size() > 3 ? mac->iterations[3] : 0);
    const std::size_t u = digest_length(mac->hash);
    // Purpose 3 selects the MAC key, as long as the digest. A count of 0 is derived with 1, so
    // that a file which declares zero iterations can still be built.
    SecretBytes key = pkcs12_kdf(mac->hash, mac->password_encoding, salt, 3, n == 0 ? 1 : n, u);
    Bytes value = hmac(mac->hash, key.view(), safe)->bytes();
    if (mac->truncate) value.resize(*mac->truncate);
    parts.push_back(der_sequence({der_sequence({der_sequence({der_oid(mac->alg)}), der_encode(tag::kOctetString, value)}),
                                  der_encode(tag::kOctetString, salt), mac->iterations}));
  }
  return der_sequence(parts);
}

// Valid from one day before to one day after the moment of the call. The key is moved in, and with
// no issuer it signs its own certificate.
Issued self_signed(PkeyPtr key) {
  CertSpec s;
  s.emails = {"a@example.org"};
  s.not_before = now() - kDay;
  s.not_after = now() + kDay;
  return issue(s, std::move(key), nullptr);
}

struct Keys {
  Issued rsa = self_signed(rsa_key(2048));
  Issued small = self_signed(rsa_key(1024));
  Issued ec = self_signed(ec_key("P-256"));
  Issued ed = self_signed(ed25519_key());
};
// Key generation is slow, so it happens on the first call and the result is kept for the whole
// run.
const Keys& keys() {
  static const Keys k;
  return k;
}

TEST(Pkcs12Import, KeyChoice) {
  const auto& k = keys();
  // A complete EC pair stands before the RSA pair, so the import has to pass over a usable-looking
  // match and go on to the key type it supports.
  auto ok = import_pkcs12(pfx(auth_safe({cert_bag(k.ec.cert), cert_bag(k.rsa.cert), key_bag(k.ec.key_pkcs8),
                                         key_bag(k.rsa.key_pkcs8)}),
                              std::nullopt),
                          "");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->cert, k.rsa.cert);
  EXPECT_EQ(ok->key_pkcs8.bytes(), k.rsa.key_pkcs8);

  struct Case {
    const char* name;
    std::vector<Bytes> bags;
    Err want;
  };
  // The certificate beside the lone RSA key belongs to another RSA key, so matching has to go by
  // the key itself and not by its type. The shrouded bags differ in where they fail: the first two
  // are refused by algorithm and report its identifier, while 3DES is supported and fails at
  // decryption, which without a MAC counts as a wrong password.
  const Case cases[] = {
      {"ec only", {key_bag(k.ec.key_pkcs8), cert_bag(k.ec.cert)}, {Err::UnsupportedKey, "ECDSA/ECDH"}},
      {"ed25519", {key_bag(k.ed.key_pkcs8), cert_bag(k.ed.cert)}, {Err::UnsupportedKey, "Ed25519/X25519"}},
      {"rsa without certificate", {key_bag(k.rsa.key_pkcs8), cert_bag(k.small.cert)}, {Err::NoKeyWithCertificate, ""}},
      {"nothing", {}, {Err::NoKeyWithCertificate, ""}},
      {"small rsa", {cert_bag(k.small.cert), key_bag(k.small.key_pkcs8)}, {Err::UnsupportedKey, "RSA 1024 bits"}},
      {"rc4 shrouded", {shrouded_bag("1.2.840.113549.1.12.1.1")}, {Err::UnsupportedAlgorithm, "1.2.840.113549.1.12.1.1"}},
      {"pbes1", {shrouded_bag("1.2.840.113549.1.5.10")}, {Err::UnsupportedAlgorithm, "1.2.840.113549.1.5.10"}},
      {"3des wrong password", {shrouded_bag("1.2.840.113549.1.12.1.3")}, {Err::WrongPassword, ""}},
  };
  for (const auto& c : cases) {
    auto r = import_pkcs12(pfx(auth_safe(c.bags), std::nullopt), "pw");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
  }
}

TEST(Pkcs12Import, MacAndStructure) {
  const auto& k = keys();
  const Bytes safe = auth_safe({key_bag(k.rsa.key_pkcs8), cert_bag(k.rsa.cert)});
  Mac plain;
  plain.password_encoding = bmp_password("secret").bytes();
  EXPECT_TRUE(import_pkcs12(pfx(safe, plain), "secret"));
  EXPECT_EQ(import_pkcs12(pfx(safe, plain), "Secret").error().kind, Err::WrongPassword);

  Mac empty_octets;  // an empty password whose MAC took the empty octet string
  EXPECT_TRUE(import_pkcs12(pfx(safe, empty_octets), ""));
  // The other encoding of the same empty password. The two give different MAC keys, so the import
  // has to accept either one when the user enters nothing.
  Mac two_zeros;
  two_zeros.password_encoding = hex("00 00");
  EXPECT_TRUE(import_pkcs12(pfx(safe, two_zeros), ""));

  Mac short_value = plain;
  short_value.truncate = 20;
  EXPECT_EQ(import_pkcs12(pfx(safe, short_value), "secret").error().kind, Err::Unreadable)
      << "a MAC shorter than its digest is damage, not a password";
  // Label and digest change together here, so the file is consistent and must open.
  Mac sha1 = plain;
  sha1.alg = "1.3.14.3.2.26";
  sha1.hash = DigestKind::Sha1;
  EXPECT_TRUE(import_pkcs12(pfx(safe, sha1), "secret"));

  struct Case {
    const char* name;
    Bytes file;
    Err want;
  };
  Mac zero = plain;
  zero.iterations = hex("02 01 00");
  // Just the label changes, here and for MD5; the value is still HMAC-SHA-256. The expected error
  // names the algorithm, not the password.
  Mac pbmac1 = plain;
  pbmac1.alg = "1.2.840.113549.1.5.14";
  Mac md5 = plain;
  md5.alg = "1.2.840.113549.2.5";
  // Half of the octets are gone, so the outer length promises more than is there.
  Bytes truncated = pfx(safe, plain);
  truncated.resize(truncated.size() / 2);
  // In the last case 'h' is read as a tag and 'i' (0x69) as a length of 105, with no content after
  // it.
  const Case cases[] = {
      {"zero iterations", pfx(safe, zero), {Err::UnsupportedAlgorithm, "0 itérations"}},
      {"pbmac1", pfx(safe, pbmac1), {Err::UnsupportedAlgorithm, "PBMAC1"}},
      {"md5", pfx(safe, md5), {Err::UnsupportedAlgorithm, "1.2.840.113549.2.5"}},
      {"signed authSafe", pfx(safe, std::nullopt, "1.2.840.113549.1.7.2"), {Err::UnsupportedAlgorithm, "authSafe"}},
      {"truncated", truncated, {Err::Unreadable, ""}},
      {"not der", Bytes{'h', 'i'}, {Err::Unreadable, ""}},
  };
  for (const auto& c : cases) {
    auto r = import_pkcs12(c.file, "secret");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
  }
}

// An encryptedData SafeContents under PBES2 (PBKDF2 with HMAC-SHA-256,
// AES-256-CBC), as openssl writes them by default.
Bytes pbes2_encrypted_data(ByteView safe_contents, std::string_view password) {
  const Bytes salt = hex("01 02 03 04 05 06 07 08"), iv = hex("A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF");
  Bytes key(32);
  // PBES2 takes the password octets as they are, unlike the PKCS#12 KDF with its UTF-16 form and
  // terminator. The count of 1 keeps the loop of 1500 imports below quick; count, salt and key
  // length must agree with the parameters written into `alg`.
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), 8, 1, EVP_sha256(), 32, key.data());
  // CBC padding adds 1 to 16 octets, so 16 spare ones are enough. For 100 octets of input the
  // update writes 96 and the final call 16, and `out` is then cut from 116 to 112.
  Bytes out(safe_contents.size() + 16);
  int n1 = 0, n2 = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
  EVP_EncryptUpdate(ctx, out.data(), &n1, safe_contents.data(), static_cast<int>(safe_contents.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n1 + n2));
  // The PRF is named because PBKDF2 parameters without one mean HMAC-SHA-1, which would derive
  // another key.
  const Bytes alg = der_sequence(
      {der_oid("1.2.840.113549.1.5.13"),
       der_sequence({der_sequence({der_oid("1.2.840.113549.1.5.12"),
                                   der_sequence({der_encode(tag::kOctetString, salt), hex("02 01 01"),
                                                 der_sequence({der_oid("1.2.840.113549.2.9")})})}),
                     der_sequence({der_oid("2.16.840.1.101.3.4.1.42"), der_encode(tag::kOctetString, iv)})})});
  // The ciphertext has the primitive tag 0x80, which replaces the OCTET STRING tag, whereas
  // unencrypted content has a full OCTET STRING inside 0xA0.
  const Bytes encrypted = der_sequence(
      {der_encode(tag::kInteger, Bytes{0}),
       der_sequence({der_oid("1.2.840.113549.1.7.1"), alg, der_encode(0x80, out)})});
  return der_sequence({der_oid("1.2.840.113549.1.7.6"), der_encode(0xA0, encrypted)});
}

TEST(Pkcs12Import, WrongPasswordWithoutMacIsAlwaysSaid) {
  const auto& k = keys();
  const Bytes safe_contents = der_sequence({cert_bag(k.rsa.cert)});
  // The certificate is encrypted but the key is not. With a wrong password the key can still be
  // read, which must not turn the answer into a missing certificate.
  const Bytes safe = der_sequence({pbes2_encrypted_data(safe_contents, "right"),
                                   der_sequence({der_oid("1.2.840.113549.1.7.1"),
                                                 der_encode(0xA0, der_encode(tag::kOctetString,
                                                                             der_sequence({key_bag(k.rsa.key_pkcs8)})))})});
  const Bytes file = pfx(safe, std::nullopt);
  ASSERT_TRUE(import_pkcs12(file, "right"));
  // A wrong key yields a valid padding about once in 256 tries; the answer
  // must stay the wrong password every time.
  for (int i = 0; i < 1500; ++i) {
    // Each password derives a different key, so about six of the 1500 tries (1500 / 256) should
    // get past the padding check.
    auto r = import_pkcs12(file, "wrong " + std::to_string(i));
    ASSERT_FALSE(r) << i;
    ASSERT_EQ(r.error().kind, Pkcs12Error::WrongPassword) << i;
  }
}

// A file changed after its MAC was written fails the MAC like a wrong
// password does; where the file shows it (a structure that no password
// explains, or protected parts the password opens cleanly), it is reported
// as unreadable instead.
TEST(Pkcs12Import, DamageAfterTheMacIsNotAWrongPassword) {
  const auto& k = keys();
  const Bytes encrypted = pbes2_encrypted_data(der_sequence({cert_bag(k.rsa.cert)}), "secret");
  const Bytes plain_part = der_sequence({der_oid("1.2.840.113549.1.7.1"),
                                        der_encode(0xA0, der_encode(tag::kOctetString,
                                                                    der_sequence({key_bag(k.rsa.key_pkcs8)})))});
  // The offsets below count on this order, the encrypted part first.
  const Bytes safe = der_sequence({encrypted, plain_part});
  Mac mac;
  mac.password_encoding = bmp_password("secret").bytes();
  const Bytes good = pfx(safe, mac);
  ASSERT_TRUE(import_pkcs12(good, "secret"));

  // `pfx` embeds the safe unchanged, so its place in the file can be found by searching for it.
  const auto at = std::search(good.begin(), good.end(), safe.begin(), safe.end());
  ASSERT_NE(at, good.end());
  const auto safe_offset = static_cast<std::size_t>(at - good.begin());
  // The size of the safe's own tag and length, what remains once both parts are taken off; with a
  // content of 256 to 65535 octets that is 4.
  const std::size_t header = safe.size() - (encrypted.size() + plain_part.size());
  // Returns a changed copy and leaves `good` alone. The MAC is not recomputed, so it no longer
  // matches.
  auto damaged = [&](std::size_t offset_in_safe, std::uint8_t mask) {
    Bytes f = good;
    f[safe_offset + offset_in_safe] ^= mask;
    return f;
  };
  // A byte of the ciphertext, away from its last two blocks: the padding
  // still holds and the certificate still reads.
  const Bytes in_ciphertext = damaged(header + encrypted.size() - 40, 0x01);
  // The tag of the plain part's content-type identifier.
  const std::size_t part_header = plain_part.size() - der_read(plain_part)->content.size();
  // The octet after the part's header is the identifier's tag: 0x06 ^ 0x02 = 0x04 turns it into an
  // OCTET STRING.
  const Bytes in_structure = damaged(header + encrypted.size() + part_header, 0x02);

  struct Case {
    const char* name;
    const Bytes& file;
    const char* password;
    Err::Kind want;
  };
  const Case cases[] = {
      {"untouched, wrong password", good, "Secret", Err::WrongPassword},
      {"ciphertext byte, right password", in_ciphertext, "secret", Err::Unreadable},
      {"ciphertext byte, wrong password", in_ciphertext, "Secret", Err::WrongPassword},
      {"structure byte, right password", in_structure, "secret", Err::Unreadable},
      {"structure byte, wrong password", in_structure, "Secret", Err::Unreadable},
  };
  for (const auto& c : cases) {
    auto r = import_pkcs12(c.file, c.password);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.want) << c.name << ": " << pkcs12_error_text(r.error()).render(1);
  }
}

}  // namespace
}  // namespace kelv::core::mail::security
