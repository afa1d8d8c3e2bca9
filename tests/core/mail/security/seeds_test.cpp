// The stored seed files (made with openssl, see tests/data/smime/README.md)
// still read as what they are: a regression check on real tool output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/mail/security/pkcs12.h"
#include "core/mail/security/smime_decrypt.h"
#include "core/mail/security/smime_verify.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::security {
namespace {

// The path is relative to the seed directory. A file that cannot be opened gives empty bytes, not
// an error, so it shows up as a failed check further on. Binary mode keeps line endings and DER
// octets unchanged.
Bytes slurp(const std::string& relative) {
  std::ifstream f(test::test_data("smime/fuzz/" + relative), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

constexpr std::int64_t kWhen = 1800000000;  // inside the seed certificates' validity

// Signatures are checked at the fixed `kWhen`, not at the current time, so the result does not
// change as the certificates age.
TEST(StoredFiles, ReadAsTheyShould) {
  const TrustAnchors anchors = TrustAnchors::from_der({slurp("der/root.der")});
  // The signature covers these exact octets, CRLF line ends included.
  const std::string text = "Content-Type: text/plain\r\n\r\nfuzz seed\r\n";
  const Bytes body(text.begin(), text.end());
  // The signed text is passed in here because the message does not carry it; the two calls below
  // pass none and rely on the embedded content.
  auto detached = verify_smime_signature(as_bytes(text), slurp("cms/signed-detached-rsa.der"), "rsa@example.org",
                                         anchors, kWhen);
  EXPECT_EQ(detached.status, SignatureStatus::Verified) << int(detached.reason);
  auto indefinite = verify_smime_signature(std::nullopt, slurp("cms/signed-indefinite.der"), "rsa@example.org",
                                           anchors, kWhen);
  EXPECT_EQ(indefinite.status, SignatureStatus::Verified) << int(indefinite.reason);
  EXPECT_EQ(indefinite.content, body);
  auto ec = verify_smime_signature(std::nullopt, slurp("cms/signed-opaque-ec.der"), "ec@example.org", anchors, kWhen);
  EXPECT_EQ(ec.status, SignatureStatus::Verified) << int(ec.reason);

  // The same identity opens each enveloped file and is the one expected from the PKCS#12 files.
  const std::vector<SmimeIdentity> ids{{slurp("identity/cert.der"), SecretBytes(slurp("identity/key.pk8"))}};
  for (const char* f : {"enveloped-aes256.der", "enveloped-des3.der", "authenveloped-gcm.der", "enveloped-oaep.der",
                        "enveloped-indefinite.der"}) {
    auto plain = decrypt_smime(slurp(std::string("cms/") + f), ids);
    ASSERT_TRUE(plain) << f << " " << int(plain.error().kind) << plain.error().text;
    EXPECT_EQ(plain->content, body) << f;
  }

  for (const char* f : {"default.p12", "legacy.p12", "nomac.p12", "legacy-nomac.p12", "plain-bags.p12"}) {
    auto id = import_pkcs12(slurp(std::string("pkcs12/") + f), "pw");
    ASSERT_TRUE(id) << f;
    EXPECT_EQ(id->cert, ids[0].cert);
  }
  // The error names the key type, so the empty password did open the file; had it failed, the
  // answer would be a wrong password.
  EXPECT_EQ(import_pkcs12(slurp("pkcs12/ec-empty-password.p12"), "").error(),
            (Pkcs12Error{Pkcs12Error::UnsupportedKey, "ECDSA/ECDH"}));
}

}  // namespace
}  // namespace kelv::core::mail::security
