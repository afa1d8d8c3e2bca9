/*
 * Checks which roots a signature may lead back to and how the result is handed on as a record.
 * Each test makes its own Ca, issues a leaf from it, and lets check() build a detached signature
 * and verify it against the anchors under test. The anchors come either from the environment,
 * through SSL_CERT_FILE and SSL_CERT_DIR, or straight from the DER of the root. The environment
 * has to be set before TrustAnchors::system() is called, since the tests load a new store after
 * each change.
 */
#include <gtest/gtest.h>
#include <system_error>

#include <filesystem>

#include "cms_builder.h"
#include "core/mail/security/smime_records.h"
#include "core/mail/security/smime_verify.h"
#include "core/lang/ui_lang.h"
#include "pki.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "tool.h"

namespace kelv::core::mail::security {
namespace {

using namespace test::pki;

const std::string kBody = "Content-Type: text/plain\r\n\r\nHi\r\n";

// Signs kBody as `who` and verifies it at once. `chain` is the full list of certificates put in
// the message, so the signer's own must be in it to be found.
SmimeSignatureCheck check(const Issued& who, const std::vector<Bytes>& chain, const TrustAnchors& anchors,
                          const std::string& sender) {
  // No content goes into the CMS structure: the signature is detached, and the body is handed to
  // the verifier beside it.
  const Bytes cms = test::cms::signed_data(std::nullopt, {test::cms::signer_info(as_bytes(kBody), who, {})}, chain);
  return verify_smime_signature(as_bytes(kBody), cms, sender, anchors, now());
}

TEST(Trust, SystemStoreAndEmailTrust) {
  const Ca ca;
  const Issued alice = ca.leaf(rsa_key(2048), "alice@example.org");
  test::TempDir dir;
  test::EnvGuard env;
  // Without this the machine's own certificate directory could add roots, and the count of exactly
  // one below would not hold.
  env.set("SSL_CERT_DIR", dir.path().string());

  test::tool::write_file(dir / "bundle.pem", cert_pem(ca.root.cert));
  env.set("SSL_CERT_FILE", (dir / "bundle.pem").string());
  auto store = TrustAnchors::system();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->size(), 1u);
  EXPECT_EQ(check(alice, {alice.cert}, *store, "alice@example.org").status, SignatureStatus::Verified);

  // The same root, marked as not trusted for e-mail protection.
  test::tool::write_file(dir / "rejecting.pem", cert_pem_rejected_for_email(ca.root.cert));
  env.set("SSL_CERT_FILE", (dir / "rejecting.pem").string());
  auto rejecting = TrustAnchors::system();
  ASSERT_TRUE(rejecting);
  auto r = check(alice, {alice.cert}, *rejecting, "alice@example.org");
  EXPECT_EQ(r.reason, SignatureReason::ChainError);
  EXPECT_EQ(r.detail, "certificate rejected");

  // A bundle that cannot be read is the system's I/O failure, in its words.
  env.set("SSL_CERT_FILE", (dir / "missing.pem").string());
  auto missing = TrustAnchors::system();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, core::ErrorKind::Io);
  EXPECT_EQ(missing.error().text(), "I/O: " + std::make_error_code(std::errc::no_such_file_or_directory).message());

  if (std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt")) {
    // With both overrides cleared the system's own bundle is read. It is large but lacks the test
    // root, so the signature that verified above now has an unknown issuer.
    env.set("SSL_CERT_FILE", std::nullopt);
    env.set("SSL_CERT_DIR", std::nullopt);
    auto debian = TrustAnchors::system();
    ASSERT_TRUE(debian);
    EXPECT_GT(debian->size(), 50u);
    EXPECT_EQ(check(alice, {alice.cert}, *debian, "alice@example.org").reason, SignatureReason::UntrustedIssuer);
  }
}

TEST(Trust, NameConstraintsOfTheIssuer) {
  const Ca ca;
  const TrustAnchors anchors = TrustAnchors::from_der({ca.root.cert});
  CertSpec mid_spec;
  mid_spec.cn = "Example Mail CA";
  mid_spec.ca = true;
  mid_spec.key_usage = "critical,keyCertSign";
  mid_spec.name_constraints = "critical,permitted;email:.example.org,permitted;email:example.org";
  mid_spec.not_before = now() - kDay;
  mid_spec.not_after = now() + 100 * kDay;
  const Issued mid = issue(mid_spec, rsa_key(2048), &ca.root);
  auto leaf = [&](const std::string& email) {
    CertSpec s;
    s.emails = {email};
    s.not_before = now() - kDay;
    s.not_after = now() + 10 * kDay;
    return issue(s, ec_key("P-256"), &mid);
  };
  const Issued inside = leaf("dana@example.org");
  EXPECT_EQ(check(inside, {mid.cert, inside.cert}, anchors, "dana@example.org").status, SignatureStatus::Verified);
  const Issued outside = leaf("dana@elsewhere.net");
  auto r = check(outside, {mid.cert, outside.cert}, anchors, "dana@elsewhere.net");
  EXPECT_EQ(r.reason, SignatureReason::ChainError);
  EXPECT_EQ(r.detail, "permitted subtree violation");
}

TEST(Trust, RecordForm) {
  const Ca ca;
  const TrustAnchors anchors = TrustAnchors::from_der({ca.root.cert});
  const Issued alice = ca.leaf(rsa_key(2048), "alice@example.org");
  // The chain is good and the sender differs from the certificate's address on purpose, so the
  // record has both a filled signer and a reason to show.
  const auto c = check(alice, {alice.cert}, anchors, "mallory@example.org");
  const records::SignatureCheck rec = to_signature_record(c);
  EXPECT_EQ(rec.scheme, records::Scheme::Smime);
  EXPECT_EQ(rec.status, records::SignatureStatus::Unverifiable);
  EXPECT_EQ(rec.reason, records::SignatureReason::AddressMismatch);
  EXPECT_EQ(rec.signerEmail, "alice@example.org");
  EXPECT_EQ(rec.signerName, "alice@example.org");
  EXPECT_EQ(rec.issuer, "CN=Kelvaran Test Root");
  EXPECT_EQ(rec.serial, c.serial);
  EXPECT_EQ(rec.validUntil, c.not_after);
  EXPECT_EQ(rec.algorithm, "RSA 2048 bits, SHA-256");
  EXPECT_FALSE(rec.partial);

  // The interface language is shared by the whole process, so it is put back for the tests that
  // run after this one.
  const std::uint8_t before = lang::ui_lang();
  lang::set_ui_lang(2);
  EXPECT_EQ(pkcs12_error_text({Pkcs12Error::WrongPassword, ""}).render(), "Falsches Passwort für diese .p12-Datei.");
  lang::set_ui_lang(before);
}

}  // namespace
}  // namespace kelv::core::mail::security
