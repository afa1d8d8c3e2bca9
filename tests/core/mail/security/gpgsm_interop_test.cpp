// Interop with gpgsm in a temporary home: our signatures and envelopes are
// read by it, and its signatures and envelopes by us. The key reaches gpgsm
// as a PKCS#12 file, the root through its trust list.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <thread>

#include "core/mail/security/certificate.h"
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

const std::string kMessage = "Content-Type: text/plain\r\n\r\nHallo, gpgsm.\r\n";

class GpgsmInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::tool::available("gpgsm") || !test::tool::available("openssl")) GTEST_SKIP() << "gpgsm absent";
    std::filesystem::create_directory(dir_ / "home");
    std::filesystem::permissions(dir_ / "home", std::filesystem::perms::owner_all);
    write_file(dir_ / "home" / "gpg-agent.conf", "allow-loopback-pinentry\n");
    const Bytes fp = digest_bytes(DigestKind::Sha1, ca_.root.cert);
    write_file(dir_ / "home" / "trustlist.txt", hex_colon(fp) + " S relax\n");
    write_file(dir_ / "ca.pem", cert_pem(ca_.root.cert));
    write_file(dir_ / "bob.pem", cert_pem(bob_.cert));
    write_file(dir_ / "bob.key", key_pem(bob_));
    write_file(dir_ / "msg.txt", kMessage);
    auto imported = gpgsm("--import ca.pem");
    ASSERT_EQ(imported.status, 0) << imported.output;
    // gpgsm cannot read about one PKCS#12 file in sixty that openssl writes
    // (the decrypted key bag comes out malformed; the same file fails every
    // time, the same key exported again with a new salt reads), so a file
    // it refuses is written anew.
    for (int attempt = 0; attempt < 6; ++attempt) {
      auto p12 = run(dir_.path(), "openssl pkcs12 -export -legacy -in bob.pem -inkey bob.key -passout pass:pw -out bob.p12");
      ASSERT_EQ(p12.status, 0) << p12.output;
      imported = gpgsm("--import bob.p12");
      if (imported.status == 0) break;
    }
    ASSERT_EQ(imported.status, 0) << imported.output;
  }
  void TearDown() override {
    run(dir_.path(), "GNUPGHOME='" + (dir_ / "home").string() + "' gpgconf --kill gpg-agent");
  }
  std::string gpgsm_cmd() const {
    return "GNUPGHOME='" + (dir_ / "home").string() +
           "' gpgsm --batch --pinentry-mode loopback --passphrase-fd 0 --disable-crl-checks --disable-dirmngr";
  }
  test::tool::Outcome gpgsm(const std::string& args) { return run(dir_.path(), "echo pw | " + gpgsm_cmd() + " " + args); }

  test::TempDir dir_;
  Ca ca_;
  Issued bob_ = ca_.leaf(rsa_key(2048), "bob@example.org");
};

TEST_F(GpgsmInterop, SignaturesBothWays) {
  auto ours = build_signed_data(as_bytes(kMessage), identity(bob_), now());
  ASSERT_TRUE(ours);
  write_file(dir_ / "ours.der", *ours);
  auto v = gpgsm("--verify ours.der msg.txt");
  EXPECT_EQ(v.status, 0) << v.output;
  EXPECT_NE(v.output.find("Good signature"), std::string::npos) << v.output;

  auto s = gpgsm("-u bob@example.org --detach-sign -o theirs.der msg.txt");
  ASSERT_EQ(s.status, 0) << s.output;
  const TrustAnchors anchors = TrustAnchors::from_der({ca_.root.cert});
  auto r = verify_smime_signature(as_bytes(kMessage), read_file(dir_ / "theirs.der"), "bob@example.org", anchors, now());
  EXPECT_EQ(r.status, SignatureStatus::Verified) << int(r.reason) << r.detail.value_or("");
  EXPECT_EQ(r.certificate, bob_.cert);
}

TEST_F(GpgsmInterop, EnvelopesBothWays) {
  auto ours = build_enveloped_data(as_bytes(kMessage), {bob_.cert});
  ASSERT_TRUE(ours);
  write_file(dir_ / "ours.der", *ours);
  auto d = gpgsm("--decrypt -o plain.txt ours.der");
  ASSERT_EQ(d.status, 0) << d.output;
  EXPECT_EQ(read_file(dir_ / "plain.txt"), Bytes(kMessage.begin(), kMessage.end()));

  for (const char* cipher : {"AES", "AES256", "3DES"}) {
    std::filesystem::remove(dir_ / "theirs.der");
    auto e = gpgsm(std::string("--cipher-algo ") + cipher + " -r bob@example.org --encrypt -o theirs.der msg.txt");
    ASSERT_EQ(e.status, 0) << cipher << e.output;
    auto plain = decrypt_smime(read_file(dir_ / "theirs.der"), {identity(bob_)});
    ASSERT_TRUE(plain) << cipher << " " << int(plain.error().kind) << plain.error().text;
    EXPECT_EQ(plain->content, Bytes(kMessage.begin(), kMessage.end())) << cipher;
  }
}

}  // namespace
}  // namespace kelv::core::mail::security
