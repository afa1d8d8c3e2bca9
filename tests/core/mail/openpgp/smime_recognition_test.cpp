// S/MIME messages written by the openssl command recognised and checked
// through the recognition path, and decrypted into what the reader shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/mail/openpgp/gpg_process.h"
#include "core/mail/openpgp/recognition.h"
#include "core/mail/openpgp/smime_bridge.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::openpgp {
namespace {

// Its tests share one directory of generated keys, certificates and messages, filled once for the
// suite and only read afterwards. Key generation is thus paid for once, and no test may change a
// file that another one reads.
class SmimeRecognition : public ::testing::Test {
 protected:
  // The order of the commands matters, as each one reads files written before it: the root signs
  // the leaf, the leaf signs and receives the messages, and the DER copies are made from the
  // leaf's PEM files.
  static void SetUpTestSuite() {
    dir = new kelv::test::TempDir();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before openssl opens it. The address in subjectAltName is the sender that the tests
    // expect to match.
    std::ofstream(path("ext.cnf")) << "subjectAltName=email:carol@example.org\n"
                                      "extendedKeyUsage=emailProtection\n"
                                      "keyUsage=digitalSignature,keyEncipherment\n"
                                      "basicConstraints=CA:FALSE\n";
    std::ofstream(path("entity.txt")) << "Content-Type: text/plain\n\nHello S/MIME\n";
    // A self-signed root that may issue certificates. With -nodes the key is stored without a
    // passphrase, so no command stops to ask for one.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("root.key"), "-out",
             path("root.pem"), "-days", "3650", "-subj", "/CN=Test Root", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("leaf.key"), "-out", path("leaf.csr"),
             "-subj", "/CN=Carol/emailAddress=carol@example.org"});
    // The extensions come from ext.cnf at this step, because the request carries none. Without
    // -extfile the leaf would lack its mail usage and its alternative name.
    openssl({"x509", "-req", "-in", path("leaf.csr"), "-CA", path("root.pem"), "-CAkey", path("root.key"),
             "-CAcreateserial", "-out", path("leaf.pem"), "-days", "365", "-extfile", path("ext.cnf")});
    // By default the text stays readable in a part of its own, with the signature in a second
    // part.
    openssl({"smime", "-sign", "-in", path("entity.txt"), "-signer", path("leaf.pem"), "-inkey", path("leaf.key"),
             "-out", path("detached.eml")});
    // With -nodetach the text is wrapped inside the signature structure, so a reader sees it only
    // after unpacking that structure.
    openssl({"smime", "-sign", "-nodetach", "-in", path("entity.txt"), "-signer", path("leaf.pem"), "-inkey",
             path("leaf.key"), "-out", path("opaque.eml")});
    // Encrypted to the leaf's certificate alone, which gives one recipient, and not signed.
    openssl({"smime", "-encrypt", "-aes256", "-in", path("entity.txt"), "-out", path("enc.eml"), path("leaf.pem")});
    openssl({"x509", "-in", path("leaf.pem"), "-outform", "DER", "-out", path("leaf.der")});
    openssl({"pkcs8", "-topk8", "-nocrypt", "-in", path("leaf.key"), "-outform", "DER", "-out", path("leaf.pk8")});
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, because it dereferences dir.
  static std::string path(const std::string& name) { return (dir->path() / name).string(); }
  // Binary mode keeps the DER bytes unchanged. A file that can't be opened gives an empty string
  // and no failure here, so a missing file shows up in whatever uses the result.
  static std::string read(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // ASSERT_* needs a function that returns void, and it leaves only this helper: after a failed
  // command the caller goes on to the next one.
  static void openssl(std::vector<std::string> args) {
    GpgRunRequest req;
    req.args = std::move(args);
    auto r = run_gpg_process("openssl", req);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->exit_code, 0) << r->err;
  }
  // Trusts the generated root and nothing else. The time is read at each call, so it falls within
  // the validity of certificates issued moments earlier.
  static SecurityContext context() {
    SecurityContext ctx;
    ctx.smime = smime_hooks(std::make_shared<const security::TrustAnchors>(
        security::TrustAnchors::from_pem(read("root.pem"))));
    ctx.now = static_cast<std::int64_t>(std::time(nullptr));
    return ctx;
  }
  static inline kelv::test::TempDir* dir = nullptr;
};

// The same signed bytes run through several surroundings, so a change of verdict comes from the
// sender, the nesting or the trusted roots and not from the signature itself.
TEST_F(SmimeRecognition, SignedMessages) {
  const std::string detached = read("detached.eml");
  struct Case {
    const char* name;
    std::string raw;
    std::string sender;
    SignatureStatus status;
    SignatureReason reason;
    bool partial;
  };
  const auto footer_boundary = std::string("list-footer");
  // Puts the signed message as first part into an outer multipart, as a mailing list does when it
  // adds a footer. Whatever precedes the first Content-Type: is cut, so the inner part opens with
  // that header. The footer lies outside the signed part, hence the Partial reason.
  const std::string nested = "From: carol@example.org\nContent-Type: multipart/mixed; boundary=" + footer_boundary +
                             "\n\n--" + footer_boundary + "\n" + detached.substr(detached.find("Content-Type:")) +
                             "\n--" + footer_boundary + "\nContent-Type: text/plain\n\n-- footer\n--" +
                             footer_boundary + "--\n";
  // The first two rows differ only in the sender. The leaf names carol, so mallory gets
  // AddressMismatch and Unverifiable although the signed content is intact.
  const Case cases[] = {
      {"detached", "From: carol@example.org\n" + detached, "carol@example.org", SignatureStatus::Verified,
       SignatureReason::Trusted, false},
      {"other sender", "From: mallory@example.org\n" + detached, "mallory@example.org",
       SignatureStatus::Unverifiable, SignatureReason::AddressMismatch, false},
      {"under a list footer", nested, "carol@example.org", SignatureStatus::Unverifiable, SignatureReason::Partial,
       true},
  };
  for (const auto& c : cases) {
    auto a = analyse_security(c.raw, c.sender, context());
    ASSERT_TRUE(a.security && a.security->signature) << c.name;
    const auto& s = *a.security->signature;
    EXPECT_EQ(s.scheme, Scheme::Smime) << c.name;
    EXPECT_EQ(status_json(s.status), status_json(c.status)) << c.name;
    EXPECT_EQ(reason_json(s.reason), reason_json(c.reason)) << c.name;
    EXPECT_EQ(s.partial, c.partial) << c.name;
  }

  // An opaque message hides its text in the signature structure, so the analysis must also hand
  // back the unpacked content, not just a verdict.
  auto opaque = analyse_security("From: carol@example.org\n" + read("opaque.eml"), std::string("carol@example.org"),
                                 context());
  ASSERT_TRUE(opaque.security && opaque.security->signature);
  EXPECT_EQ(opaque.security->signature->status, SignatureStatus::Verified);
  ASSERT_TRUE(opaque.inner_content);
  EXPECT_NE(opaque.inner_content->find("Hello S/MIME"), std::string::npos);

  // Through the default path, checked against the system's roots, which do
  // not include this test root.
  auto system = message_security("From: carol@example.org\n" + detached, std::string("carol@example.org"));
  // These are the bytes that were Verified above. Only the set of roots has changed, which shows
  // that the verdict depends on the anchors passed in.
  ASSERT_TRUE(system.security && system.security->signature);
  EXPECT_EQ(system.security->signature->reason, SignatureReason::UnknownIssuer);
}

// Analysis and decryption are separate steps: the first describes the encryption without being
// given a private key, the second needs an identity.
TEST_F(SmimeRecognition, EncryptedMessageIsDescribedThenDecrypted) {
  const std::string raw = "From: carol@example.org\n" + read("enc.eml");
  auto a = analyse_security(raw, std::string("carol@example.org"), context());
  ASSERT_TRUE(a.security && a.security->encryption);
  EXPECT_EQ(a.security->encryption->scheme, Scheme::Smime);
  EXPECT_TRUE(a.security->encryption->canDecrypt);
  EXPECT_EQ(a.security->encryption->recipients.size(), 1u);
  EXPECT_FALSE(a.security->signature);

  // The headers are needed to undo the transfer encoding, since decryption takes the binary
  // structure and not the mail text.
  auto [head, body] = split_header_body(raw);
  const std::string der = decode_transfer_encoding(head, body);
  const std::string cert = read("leaf.der"), key = read("leaf.pk8");
  security::SmimeIdentity id{security::Bytes(cert.begin(), cert.end()), security::SecretBytes(security::as_bytes(key))};
  auto d = decrypt_smime_message(der, {id}, std::string("carol@example.org"));
  ASSERT_TRUE(d) << d.error().text;
  // entity.txt ends its lines with a bare line feed, but openssl converts text to CRLF before
  // encrypting. The entity's own Content-Type header is parsed away and isn't part of the body.
  EXPECT_EQ(d->body_text, "Hello S/MIME\r\n");
  EXPECT_FALSE(d->tamper_protected) << "EnvelopedData without a signature";
  // With no identity to try, the call must fail and not return an empty message.
  EXPECT_FALSE(decrypt_smime_message(der, {}, std::nullopt));
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
