// Interop with the openssl command: files it writes are read here, files
// written here are read by it. Everything is made in a temporary folder.
#include <gtest/gtest.h>

#include <iostream>

#include "core/mail/security/pkcs12.h"
#include "core/mail/security/smime_decrypt.h"
#include "core/mail/security/smime_verify.h"
#include "core/mail/security/smime_write.h"
#include "pki.h"
#include "support/temp_dir.h"
#include "tool.h"

namespace kelv::core::mail::security {
namespace {

using namespace test::pki;
using test::tool::read_file;
using test::tool::run;
using test::tool::write_file;

// The CR LF line ends and the UTF-8 octets are part of the test: commands on msg.txt use -binary,
// so openssl must not rewrite them as text.
const std::string kMessage =
    "Content-Type: text/plain; charset=utf-8\r\n\r\nBonjour \xC3\xA0 tous,\r\nune ligne.\r\n";

// The CA and the anchors are made once for the suite, while each test gets its own folder, so
// files with the same name in two tests don't meet.
class OpensslInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new Ca();
    // The only anchor is the root of ca_, so ca_ has to exist first. The same root is written as
    // ca.pem for openssl in SetUp.
    anchors_ = new TrustAnchors(TrustAnchors::from_der({ca_->root.cert}));
  }
  static void TearDownTestSuite() {
    delete ca_;
    delete anchors_;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can call openssl
    // without checking again.
    if (!test::tool::available("openssl")) GTEST_SKIP() << "openssl absent";
    write_file(dir_ / "ca.pem", cert_pem(ca_->root.cert));
    write_file(dir_ / "msg.txt", kMessage);
  }
  // Writes name.pem and name.key; the commands refer to them by these relative names because they
  // run inside dir_.
  void save(const Issued& who, const std::string& name) {
    write_file(dir_ / (name + ".pem"), cert_pem(who.cert));
    write_file(dir_ / (name + ".key"), key_pem(who));
  }
  test::TempDir dir_;
  static Ca* ca_;
  static TrustAnchors* anchors_;
};
Ca* OpensslInterop::ca_ = nullptr;
TrustAnchors* OpensslInterop::anchors_ = nullptr;

// Each key type is signed twice by openssl, once with the content apart and once with it embedded,
// and both forms have to verify against the suite's root.
TEST_F(OpensslInterop, WeVerifyOpensslSignatures) {
  struct Case {
    const char* name;
    // A plain function pointer: lambdas without captures convert to it, and the key is generated
    // only when its row is reached.
    PkeyPtr (*key)();
    const char* options;
    const char* algorithm;
  };
  const Case cases[] = {
      {"rsa", [] { return rsa_key(2048); }, "", "RSA 2048 bits, SHA-256"},
      {"p256", [] { return ec_key("P-256"); }, "", "ECDSA P-256, SHA-256"},
      {"p384", [] { return ec_key("P-384"); }, "-md sha384", "ECDSA P-384, SHA-384"},
      {"ed25519", ed25519_key, "-md sha512", "Ed25519"},
  };
  for (const auto& c : cases) {
    const Issued who = ca_->leaf(c.key(), "alice@example.org");
    save(who, c.name);
    const std::string base = std::string("openssl cms -sign -binary -in msg.txt -signer ") + c.name + ".pem -inkey " +
                             c.name + ".key -outform DER " + c.options;
    auto detached = run(dir_.path(), base + " -out detached.der");
    // Only this one error text is let through as a skip. Any other failure, for Ed25519 too,
    // reaches the assertion below.
    if (detached.status != 0 && detached.output.find("eddsa_digest_signverify_init:invalid digest") != std::string::npos) {
      // OpenSSL 3.0's CMS code hands EdDSA a digest and fails; later
      // releases sign. Our own Ed25519 verification is covered by the unit
      // tests on signatures made through the EVP interface.
      std::cerr << "openssl cms cannot sign with Ed25519 here; case skipped\n";
      continue;
    }
    ASSERT_EQ(detached.status, 0) << c.name << detached.output;
    auto r = verify_smime_signature(as_bytes(kMessage), read_file(dir_ / "detached.der"), "alice@example.org",
                                    *anchors_, now());
    EXPECT_EQ(r.status, SignatureStatus::Verified) << c.name << " " << int(r.reason) << r.detail.value_or("");
    EXPECT_EQ(r.algorithm, c.algorithm);
    EXPECT_TRUE(r.signed_at);

    auto opaque = run(dir_.path(), base + " -nodetach -out opaque.der");
    ASSERT_EQ(opaque.status, 0) << opaque.output;
    // No content is passed, so it has to come out of the signature itself; the result then hands
    // back the embedded octets, compared below with the message.
    auto o = verify_smime_signature(std::nullopt, read_file(dir_ / "opaque.der"), "alice@example.org", *anchors_, now());
    EXPECT_EQ(o.status, SignatureStatus::Verified) << c.name;
    EXPECT_EQ(o.content, Bytes(kMessage.begin(), kMessage.end()));
  }
}

// Goes the other way with an RSA and a P-256 signer: first a bare detached signature, then a
// complete mail.
TEST_F(OpensslInterop, OpensslVerifiesOurSignatures) {
  for (bool rsa : {true, false}) {
    const Issued who = ca_->leaf(rsa ? rsa_key(2048) : ec_key("P-256"), "alice@example.org");
    auto der = build_signed_data(as_bytes(kMessage), identity(who), now());
    ASSERT_TRUE(der);
    write_file(dir_ / "sig.der", *der);
    // The signature holds no content, so -content supplies it; -purpose smimesign makes openssl
    // also check that the certificate may sign mail.
    auto v = run(dir_.path(),
                 "openssl cms -verify -purpose smimesign -binary -inform DER -in sig.der -content msg.txt "
                 "-CAfile ca.pem -out verified.txt");
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(read_file(dir_ / "verified.txt"), Bytes(kMessage.begin(), kMessage.end()));

    // The whole multipart/signed entity, read as S/MIME by openssl.
    const std::string lf_entity = "Content-Type: text/plain\n\nline\n";
    auto mime = sign_mime_part(as_bytes(lf_entity), identity(who), now());
    ASSERT_TRUE(mime);
    // The signed part is appended directly after two message headers with no empty line between,
    // so it has to begin with its own header lines.
    write_file(dir_ / "signed.eml", "From: alice@example.org\r\nMIME-Version: 1.0\r\n" + *mime);
    auto m = run(dir_.path(), "openssl cms -verify -purpose smimesign -in signed.eml -CAfile ca.pem -out entity.txt");
    EXPECT_EQ(m.status, 0) << m.output;
  }
}

TEST_F(OpensslInterop, EnvelopedBothWays) {
  const Issued bob = ca_->leaf(rsa_key(2048), "bob@example.org");
  save(bob, "bob");
  // 100000 is 6250 blocks of 16 bytes exactly, so CBC has to add a whole block of padding, which
  // the reader must remove again.
  Bytes big(100000);
  // The values run 3, 10, 17 and so on, wrapping at 256 (index 37 gives 262, stored as 6). All 256
  // byte values occur, line feeds and zeros included, so text conversion would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + 3);
  write_file(dir_ / "big.bin", big);
  auto env = build_enveloped_data(big, {bob.cert});
  ASSERT_TRUE(env);
  write_file(dir_ / "env.der", *env);
  auto d = run(dir_.path(),
               "openssl cms -decrypt -binary -inform DER -in env.der -recip bob.pem -inkey bob.key -out plain.bin");
  ASSERT_EQ(d.status, 0) << d.output;
  EXPECT_EQ(read_file(dir_ / "plain.bin"), big);

  struct Case {
    const char* name;
    const char* options;
    // True only for GCM, the one row whose content carries an authentication tag; the decrypted
    // result has to report the difference.
    bool authenticated;
  };
  const Case cases[] = {
      {"aes128", "-aes128", false},
      {"aes256", "-aes256", false},
      {"des3", "-des3", false},
      {"gcm", "-aes-256-gcm", true},
      {"oaep", "-aes256 -keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha256", false},
  };
  for (const auto& c : cases) {
    auto e = run(dir_.path(), std::string("openssl cms -encrypt -binary -in big.bin -outform DER -out enc.der ") +
                                  "-recip bob.pem " + c.options);
    // Every row writes the same enc.der, so a failed command has to stop the test here, before an
    // earlier row's file is decrypted in its place.
    ASSERT_EQ(e.status, 0) << c.name << e.output;
    auto plain = decrypt_smime(read_file(dir_ / "enc.der"), {identity(bob)});
    ASSERT_TRUE(plain) << c.name << " " << int(plain.error().kind) << " " << plain.error().text;
    EXPECT_EQ(plain->content, big) << c.name;
    EXPECT_EQ(plain->authenticated, c.authenticated) << c.name;
  }

  // RC2 lives in the legacy provider. Naming any provider stops the default one from loading by
  // itself, so both are listed.
  auto rc2 = run(dir_.path(),
                 "openssl cms -encrypt -binary -rc2 -provider legacy -provider default -in msg.txt -outform DER "
                 "-out rc2.der -recip bob.pem");
  ASSERT_EQ(rc2.status, 0) << rc2.output;
  // The right key is supplied, so the refusal is about the cipher alone and has to name it.
  EXPECT_EQ(decrypt_smime(read_file(dir_ / "rc2.der"), {identity(bob)}).error(),
            (SmimeDecryptError{SmimeDecryptError::Unsupported, "RC2-CBC"}));
}

// openssl exports one identity per row and import_pkcs12 reads it back, giving either the same
// certificate and key or an exact error.
TEST_F(OpensslInterop, Pkcs12Files) {
  const Issued rsa = ca_->leaf(rsa_key(2048), "carol@example.org");
  const Issued small = ca_->leaf(rsa_key(1024), "small@example.org");
  const Issued ec = ca_->leaf(ec_key("P-256"), "carol@example.org");
  save(rsa, "rsa");
  save(small, "small");
  save(ec, "ec");
  struct Case {
    const char* name;
    const char* who;
    const char* options;
    const char* password;
    const char* import_password;
    // Empty means the import has to succeed.
    std::optional<Pkcs12Error> error;
  };
  using E = Pkcs12Error;
  // Without a MAC a wrong password can only show up when decryption goes wrong, yet those rows
  // expect the same WrongPassword as the others. The huge-iterations row uses the right password
  // and leaves certificates and key unencrypted, so the MAC is what carries the count. The EC and
  // 1024-bit rows also use the right password, so the key itself is what gets refused.
  const Case cases[] = {
      {"default", "rsa", "", "s3cret", "s3cret", std::nullopt},
      {"default wrong", "rsa", "", "s3cret", "S3cret", E{E::WrongPassword, ""}},
      {"legacy", "rsa", "-legacy", "s3cret", "s3cret", std::nullopt},
      {"legacy wrong", "rsa", "-legacy", "s3cret", "nope", E{E::WrongPassword, ""}},
      {"nomac", "rsa", "-nomac", "s3cret", "s3cret", std::nullopt},
      {"nomac wrong", "rsa", "-nomac", "s3cret", "nope", E{E::WrongPassword, ""}},
      {"legacy nomac wrong", "rsa", "-legacy -nomac", "s3cret", "nope", E{E::WrongPassword, ""}},
      {"empty password", "rsa", "", "", "", std::nullopt},
      // UTF-8 octets for PBKDF2, UTF-16 with a surrogate pair for the MAC
      // and the PKCS#12 PBE of the legacy form.
      {"utf-8 password", "rsa", "", "p\xC3\xA4ss\xF0\x9F\x98\x80", "p\xC3\xA4ss\xF0\x9F\x98\x80", std::nullopt},
      {"utf-8 password legacy", "rsa", "-legacy", "p\xC3\xA4ss\xF0\x9F\x98\x80", "p\xC3\xA4ss\xF0\x9F\x98\x80",
       std::nullopt},
      {"sha1 mac 3des", "rsa", "-descert -macalg sha1", "pw", "pw", std::nullopt},
      {"huge iterations", "rsa", "-iter 10000001 -certpbe NONE -keypbe NONE", "pw", "pw",
       E{E::UnsupportedAlgorithm, "10000001 itérations"}},
      {"ec", "ec", "", "pw", "pw", E{E::UnsupportedKey, "ECDSA/ECDH"}},
      {"small rsa", "small", "", "pw", "pw", E{E::UnsupportedKey, "RSA 1024 bits"}},
  };
  for (const auto& c : cases) {
    // Single quotes keep the shell from touching the UTF-8 octets or dropping an empty password; a
    // password containing a single quote would need other quoting.
    auto made = run(dir_.path(), std::string("openssl pkcs12 -export ") + c.options + " -in " + c.who + ".pem -inkey " +
                                     c.who + ".key -passout 'pass:" + c.password + "' -out id.p12");
    ASSERT_EQ(made.status, 0) << c.name << made.output;
    auto r = import_pkcs12(read_file(dir_ / "id.p12"), c.import_password);
    if (!c.error) {
      ASSERT_TRUE(r) << c.name << " " << pkcs12_error_text(r.error()).render(1);
      // The expected values are fixed to rsa, since each row that succeeds uses it. A succeeding
      // row for another identity would need its own expectation.
      EXPECT_EQ(r->cert, rsa.cert) << c.name;
      EXPECT_EQ(r->key_pkcs8.bytes(), rsa.key_pkcs8) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    }
  }
  // The exact sentence the user sees for a huge iteration count and an EC key.
  EXPECT_EQ(pkcs12_error_text({E::UnsupportedAlgorithm, "10000001 itérations"}).render(0),
            "Ce fichier .p12 est protégé par un algorithme non pris en charge (10000001 itérations).");
  // The language is an argument here, 0 for French and 1 for English, and the error's detail
  // string lands inside the brackets.
  EXPECT_EQ(pkcs12_error_text({E::UnsupportedKey, "RSA 1024 bits"}).render(1),
            "Only RSA keys are supported for S/MIME decryption (RSA 1024 bits key).");
}

}  // namespace
}  // namespace kelv::core::mail::security
