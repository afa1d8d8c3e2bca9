/*
 * Exercises the verification of S/MIME signatures: algorithms, altered or malformed messages, the
 * choice of signer, certificate chains and the match with the sender. Most tests go through
 * verify(), which signs kBody with the given options, wraps it with the signer's certificate and
 * verifies it against the root of the shared ca(). Tests that need another layout, such as two
 * signers or an intermediate certificate, put the CMS message together themselves. SignOptions
 * shapes the message and CertSpec the certificate, so a case changes one of them and expects a
 * given status and reason.
 */
#include "core/mail/security/smime_verify.h"

#include <gtest/gtest.h>

#include "cms_builder.h"
#include "core/mail/security/certificate.h"
#include "core/mail/security/smime_write.h"
#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using namespace test::pki;
using test::cms::SignOptions;

// Built on first use and then kept, so the tests share one root. A leaf from this Ca chains to
// anchors(), one from any other Ca does not.
const Ca& ca() {
  static const Ca instance;
  return instance;
}
const TrustAnchors& anchors() {
  static const TrustAnchors a = TrustAnchors::from_der({ca().root.cert});
  return a;
}
const Issued& alice() {
  static const Issued a = ca().leaf(rsa_key(2048), "alice@example.org");
  return a;
}

// Built through a lambda because the bytes are copied from a string literal, whose ending NUL must
// not become part of the signed content.
const Bytes kBody = [] {
  std::string s = "Content-Type: text/plain\r\n\r\nHello\r\n";
  return Bytes(s.begin(), s.end());
}();

// Leaving `detached` at its default tests a detached signature; std::nullopt puts the body inside
// the message instead. The signature covers kBody in both cases, so passing other bytes as
// `detached` stands for a changed body.
SmimeSignatureCheck verify(const Issued& who, const SignOptions& opts, std::optional<ByteView> detached = kBody,
                           std::string sender = "alice@example.org") {
  // The content travels in one place, either inside the CMS structure or beside it.
  const Bytes cms = test::cms::signed_data(detached ? std::nullopt : std::optional<ByteView>(kBody),
                                           {test::cms::signer_info(kBody, who, opts)}, {who.cert});
  return verify_smime_signature(detached, cms, sender, anchors(), now());
}

TEST(Verify, AcceptsOurOwnSignatures) {
  const Issued ec = ca().leaf(ec_key("P-256"), "alice@example.org");
  for (const Issued* who : {&alice(), &ec}) {
    // A time other than now() shows that signed_at is read from the message and not from the clock
    // passed to the verifier.
    const std::int64_t signed_at = now() - 60;
    auto der = build_signed_data(kBody, identity(*who), signed_at);
    ASSERT_TRUE(der);
    auto r = verify_smime_signature(ByteView(kBody), *der, "alice@example.org", anchors(), now());
    EXPECT_EQ(r.status, SignatureStatus::Verified) << static_cast<int>(r.reason) << " " << r.detail.value_or("");
    EXPECT_EQ(r.certificate, who->cert);
    EXPECT_EQ(r.signed_at, signed_at);
    EXPECT_EQ(r.email, "alice@example.org");
    // The fingerprint is 32 bytes as two hex digits each with a separator between them: 32 * 3 - 1
    // = 95 characters.
    EXPECT_EQ(r.fingerprint->size(), 32u * 3 - 1);
  }
}

TEST(Verify, LineEndsAreCanonicalised) {
  // A lone CR is not taken for a line end: it stays as it is, while each bare LF becomes CR LF.
  const std::string lf = "Content-Type: text/plain\n\nline one\nline two\rstill two\n";
  const Bytes crlf = canonicalize_crlf(as_bytes(lf));
  EXPECT_EQ(std::string(as_text(crlf)), "Content-Type: text/plain\r\n\r\nline one\r\nline two\rstill two\r\n");
  auto der = build_signed_data(crlf, identity(alice()), now());
  ASSERT_TRUE(der);
  // The signature was made over the CR LF form and the verifier gets the LF form, so this passes
  // only if the verifier canonicalises the body itself.
  EXPECT_EQ(verify_smime_signature(as_bytes(lf), *der, "alice@example.org", anchors(), now()).status,
            SignatureStatus::Verified);
}

// Each case departs from a good signature in a chosen way. What cannot be judged, such as an
// unsupported algorithm, is Unverifiable; what is judged and found wrong is Invalid.
TEST(Verify, ReasonsTable) {
  struct Case {
    const char* name;
    SignOptions opts;
    SignatureStatus status;
    SignatureReason reason;
    std::optional<std::string> algorithm;
  };
  // The content digest stays SHA-256 here and only the signature identifier changes, which is why
  // the expected algorithm text names both parts.
  SignOptions sha1_rsa;
  sha1_rsa.signature_oid = "1.2.840.113549.1.1.5";
  SignOptions sha1;
  sha1.digest = DigestKind::Sha1;
  sha1.signature_oid = "1.2.840.113549.1.1.5";
  // A digest outside the known kinds is reported by its bare object identifier.
  SignOptions sha224;
  sha224.digest = DigestKind::Unknown;
  SignOptions wrong_type;
  wrong_type.content_type = "1.2.840.113549.1.7.2";
  SignOptions altered;
  // The digest attribute is made over other bytes than the body, which gives ContentAltered and
  // not BadSignature. The signing time is set so that the last line of the test can look for it in
  // a rejected message.
  altered.digest_over = Bytes{'x'};
  altered.signing_time = now() - 10;
  // Without signed attributes CMS signs the content directly, and the verifier has to accept that
  // form too.
  SignOptions no_attrs;
  no_attrs.signed_attrs = false;
  SignOptions pss;  // a sound RSASSA-PSS signature: not one we verify, not a forged one
  pss.rsa_pss = true;
  pss.signature_oid = "1.2.840.113549.1.1.10";
  SignOptions pss_as_pkcs1 = pss;  // PSS bytes under a PKCS #1 identifier do not verify
  pss_as_pkcs1.signature_oid = "1.2.840.113549.1.1.11";
  SignOptions md5_rsa;
  md5_rsa.signature_oid = "1.2.840.113549.1.1.4";
  const Case cases[] = {
      {"sha256 with sha1WithRSA", sha1_rsa, SignatureStatus::Unverifiable, SignatureReason::UnsupportedAlgorithm,
       "1.2.840.113549.1.1.5 / SHA-256"},
      {"sha1", sha1, SignatureStatus::Unverifiable, SignatureReason::UnsupportedAlgorithm, "SHA-1"},
      {"sha224", sha224, SignatureStatus::Unverifiable, SignatureReason::UnsupportedAlgorithm, "2.16.840.1.101.3.4.2.4"},
      {"content type", wrong_type, SignatureStatus::Invalid, SignatureReason::Malformed, "RSA 2048 bits, SHA-256"},
      {"altered", altered, SignatureStatus::Invalid, SignatureReason::ContentAltered, "RSA 2048 bits, SHA-256"},
      {"no attributes", no_attrs, SignatureStatus::Verified, SignatureReason::None, "RSA 2048 bits, SHA-256"},
      {"rsassa-pss", pss, SignatureStatus::Unverifiable, SignatureReason::UnsupportedAlgorithm, "RSASSA-PSS"},
      {"pss under pkcs1", pss_as_pkcs1, SignatureStatus::Invalid, SignatureReason::BadSignature,
       "RSA 2048 bits, SHA-256"},
      {"md5WithRSA", md5_rsa, SignatureStatus::Unverifiable, SignatureReason::UnsupportedAlgorithm,
       "1.2.840.113549.1.1.4"},
  };
  for (const auto& c : cases) {
    auto r = verify(alice(), c.opts);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(r.algorithm, c.algorithm) << c.name;
    // The signer's name is filled in for failed checks as well, so that a reader can be told whose
    // signature it claims to be.
    EXPECT_EQ(r.common_name, "alice@example.org") << c.name;
  }
  EXPECT_EQ(verify(alice(), altered).signed_at, altered.signing_time);
}

// Pairs each kind of key with a digest. P-256 passes with SHA-384 but not with SHA-512, RSA with
// 1024 bits is refused where 3072 passes, and a curve outside the supported ones shows as "?".
TEST(Verify, KeyAlgorithms) {
  struct Case {
    // A plain function pointer, so that a key is generated when its case runs and not while the
    // table is built.
    PkeyPtr (*key)();
    DigestKind digest;
    SignatureStatus status;
    const char* algorithm;
  };
  const Case cases[] = {
      {[] { return rsa_key(1024); }, DigestKind::Sha256, SignatureStatus::Unverifiable, "RSA 1024 bits, SHA-256"},
      {[] { return ec_key("P-521"); }, DigestKind::Sha256, SignatureStatus::Unverifiable, "ECDSA ?, SHA-256"},
      {[] { return ec_key("P-256"); }, DigestKind::Sha512, SignatureStatus::Unverifiable, "ECDSA P-256, SHA-512"},
      {[] { return ec_key("P-384"); }, DigestKind::Sha384, SignatureStatus::Verified, "ECDSA P-384, SHA-384"},
      {[] { return ec_key("P-256"); }, DigestKind::Sha384, SignatureStatus::Verified, "ECDSA P-256, SHA-384"},
      {ed25519_key, DigestKind::Sha512, SignatureStatus::Verified, "Ed25519"},
      {[] { return rsa_key(3072); }, DigestKind::Sha512, SignatureStatus::Verified, "RSA 3072 bits, SHA-512"},
  };
  for (const auto& c : cases) {
    const Issued who = ca().leaf(c.key(), "alice@example.org");
    SignOptions opts;
    opts.digest = c.digest;
    // An ECDSA identifier names the digest as well as the key type, so it has to follow the digest
    // of the case. Other keys keep the default of the options.
    if (pkey_is(who.key.get(), "EC")) {
      opts.signature_oid = c.digest == DigestKind::Sha512   ? "1.2.840.10045.4.3.4"
                           : c.digest == DigestKind::Sha384 ? "1.2.840.10045.4.3.3"
                                                            : "1.2.840.10045.4.3.2";
    }
    auto r = verify(who, opts);
    EXPECT_EQ(r.status, c.status) << c.algorithm << " " << static_cast<int>(r.reason);
    EXPECT_EQ(r.algorithm, c.algorithm);
  }
}

TEST(Verify, OpaqueContentAndSigners) {
  // An opaque message gives its content back, even when the signature is bad.
  Bytes info = test::cms::signer_info(kBody, alice(), {});
  // The signature value ends the signer info, so flipping its last bit spoils the signature and
  // leaves the DER lengths intact.
  info[info.size() - 1] ^= 0x01;
  const Bytes cms = test::cms::signed_data(ByteView(kBody), {info}, {alice().cert});
  auto bad = verify_smime_signature(std::nullopt, cms, "alice@example.org", anchors(), now());
  EXPECT_EQ(bad.reason, SignatureReason::BadSignature);
  EXPECT_EQ(bad.content, kBody);

  // The first signer decides.
  const Bytes two = test::cms::signed_data(std::nullopt, {info, test::cms::signer_info(kBody, alice(), {})}, {alice().cert});
  // The second signer info is sound, so a verifier that accepted any good signer would answer
  // Verified here.
  EXPECT_EQ(verify_smime_signature(ByteView(kBody), two, "alice@example.org", anchors(), now()).reason,
            SignatureReason::BadSignature);

  // The signer can be named by subject key identifier instead of issuer and serial. The match
  // needs that extension in the certificate: the same option with a certificate that lacks it
  // finds no signer.
  SignOptions by_kid;
  by_kid.by_key_id = true;
  EXPECT_EQ(verify(alice(), by_kid).status, SignatureStatus::Verified);
  CertSpec no_skid;
  no_skid.subject_key_id = false;
  const Issued plain = ca().leaf(rsa_key(2048), "alice@example.org", no_skid);
  EXPECT_EQ(verify(plain, by_kid).reason, SignatureReason::SignerNotFound);

  const Bytes no_cert = test::cms::signed_data(std::nullopt, {test::cms::signer_info(kBody, alice(), {})}, {});
  auto missing = verify_smime_signature(ByteView(kBody), no_cert, "alice@example.org", anchors(), now());
  EXPECT_EQ(missing.reason, SignatureReason::SignerNotFound);
  // With no certificate in the message there is nothing to take a fingerprint from, so the field
  // stays empty.
  EXPECT_FALSE(missing.fingerprint);

  EXPECT_EQ(verify_smime_signature(std::nullopt, test::cms::signed_data(std::nullopt, {}, {}), std::nullopt, anchors(),
                                   now())
                .reason,
            SignatureReason::Malformed);
  // An empty SEQUENCE is well-formed DER but no signed message; it has to come back as a result
  // and not as a crash.
  EXPECT_EQ(verify_smime_signature(ByteView(kBody), Bytes{0x30, 0x00}, std::nullopt, anchors(), now()).status,
            SignatureStatus::Invalid);
}

TEST(Verify, ChainsAndSender) {
  const std::int64_t t = now();
  CertSpec expired;
  // The certificate ran from 400 days ago until yesterday. A signing time of 30 days ago falls
  // inside and verifies; tomorrow lies past the end, and so does the present, which counts when
  // the message states no time.
  expired.not_before = t - 400 * kDay;
  expired.not_after = t - kDay;
  const Issued old = ca().leaf(rsa_key(2048), "alice@example.org", expired);
  SignOptions last_month;
  last_month.signing_time = t - 30 * kDay;
  EXPECT_EQ(verify(old, last_month).status, SignatureStatus::Verified);
  SignOptions future;
  future.signing_time = t + kDay;
  EXPECT_EQ(verify(old, future).reason, SignatureReason::CertificateExpired);
  EXPECT_EQ(verify(old, {}).reason, SignatureReason::CertificateExpired);

  CertSpec server;
  server.ext_key_usage = "serverAuth";
  auto wrong_eku = verify(ca().leaf(rsa_key(2048), "alice@example.org", server), {});
  EXPECT_EQ(wrong_eku.reason, SignatureReason::ChainError);
  EXPECT_EQ(wrong_eku.detail, "unsuitable certificate purpose");
  CertSpec email;
  email.ext_key_usage = "emailProtection,clientAuth";
  EXPECT_EQ(verify(ca().leaf(rsa_key(2048), "alice@example.org", email), {}).status, SignatureStatus::Verified);
  // The path is judged for signing mail: a key usage, when the certificate
  // has one, must allow signatures.
  struct UsageCase {
    // A null-free table of usages: digitalSignature and nonRepudiation both allow signing,
    // keyEncipherment alone does not.
    const char* key_usage;
    SignatureStatus status;
    SignatureReason reason;
  } usages[] = {
      {"digitalSignature", SignatureStatus::Verified, SignatureReason::None},
      {"nonRepudiation", SignatureStatus::Verified, SignatureReason::None},
      {"keyEncipherment", SignatureStatus::Unverifiable, SignatureReason::ChainError},
  };
  for (const auto& u : usages) {
    CertSpec cert;
    cert.key_usage = u.key_usage;
    auto r = verify(ca().leaf(rsa_key(2048), "alice@example.org", cert), {});
    EXPECT_EQ(r.status, u.status) << u.key_usage;
    EXPECT_EQ(r.reason, u.reason) << u.key_usage;
  }

  // A second Ca has a root of its own that anchors() does not hold. An unknown issuer has a reason
  // to itself, so no detail text comes with it, unlike the chain error above.
  const Ca other;
  auto stranger = verify(other.leaf(rsa_key(2048), "alice@example.org"), {});
  EXPECT_EQ(stranger.reason, SignatureReason::UntrustedIssuer);
  EXPECT_FALSE(stranger.detail);

  // The sender is compared without regard to case or to spaces around it; another mailbox at the
  // same domain is still a mismatch.
  EXPECT_EQ(verify(alice(), {}, kBody, "  ALICE@Example.org ").status, SignatureStatus::Verified);
  EXPECT_EQ(verify(alice(), {}, kBody, "bob@example.org").reason, SignatureReason::SenderMismatch);
  EXPECT_EQ(signature_reason_json(SignatureReason::SenderMismatch), "addressMismatch");
}

TEST(Verify, IntermediateFromTheMessage) {
  CertSpec mid_spec;
  mid_spec.cn = "Intermediate";
  mid_spec.ca = true;
  mid_spec.key_usage = "critical,keyCertSign";
  mid_spec.not_before = now() - kDay;
  mid_spec.not_after = now() + 100 * kDay;
  const Issued mid = issue(mid_spec, rsa_key(2048), &ca().root);
  CertSpec leaf_spec;
  leaf_spec.emails = {"carol@example.org"};
  leaf_spec.not_before = now() - kDay;
  leaf_spec.not_after = now() + 10 * kDay;
  const Issued carol = issue(leaf_spec, ec_key("P-256"), &mid);
  // The anchors hold only the root, so the step from carol to the root exists only through the
  // intermediate carried in the message.
  const Bytes cms = test::cms::signed_data(std::nullopt, {test::cms::signer_info(kBody, carol, {})}, {mid.cert, carol.cert});
  EXPECT_EQ(verify_smime_signature(ByteView(kBody), cms, "carol@example.org", anchors(), now()).status,
            SignatureStatus::Verified);
  // The same signature without the intermediate: the path stops at carol's certificate, and the
  // issuer counts as untrusted.
  const Bytes alone = test::cms::signed_data(std::nullopt, {test::cms::signer_info(kBody, carol, {})}, {carol.cert});
  EXPECT_EQ(verify_smime_signature(ByteView(kBody), alone, "carol@example.org", anchors(), now()).reason,
            SignatureReason::UntrustedIssuer);
}

}  // namespace
}  // namespace kelv::core::mail::security
