// Which signer certificates are kept for encrypting to their owner: one
// table over the signature's facts, the certificate's key and addresses,
// and the sender.
#include <gtest/gtest.h>

#include "core/mail/security/peer_certificate.h"
#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using test::pki::kDay;

// The starting point for every row: all facts are favourable, so a row that changes one of them
// shows that this fact alone decides.
records::SignatureCheck verified_smime() {
  records::SignatureCheck c;
  c.scheme = records::Scheme::Smime;
  c.status = records::SignatureStatus::Verified;
  c.reason = records::SignatureReason::Trusted;
  return c;
}

// Certificates are made once with one property varied each, then every row pairs one with a
// signature result and a sender.
TEST(PeerCertificateFromSignature, KeptOnlyForAWholeVerifiedSignatureThatCanEncryptToTheSender) {
  const test::pki::Ca ca;
  const std::int64_t now = test::pki::now();
  test::pki::CertSpec two;
  two.cn = "Ann";
  two.emails = {"Ann@X.org", "shared@x.org", "ann@x.org"};
  two.key_usage = "digitalSignature,keyEncipherment";
  const auto rsa = ca.leaf(test::pki::rsa_key(2048), "", two);
  test::pki::CertSpec ec_spec;
  ec_spec.key_usage = "digitalSignature";
  const auto ec = ca.leaf(test::pki::ec_key("P-256"), "ann@x.org", ec_spec);
  // The RSA key could technically encrypt; only the key usage rules it out.
  test::pki::CertSpec sign_only;
  sign_only.key_usage = "digitalSignature";
  const auto no_encipherment = ca.leaf(test::pki::rsa_key(2048), "ann@x.org", sign_only);
  test::pki::CertSpec old;
  // Valid for 399 days and ended one day ago. The signature result stays Verified in that row, so
  // the dates alone have to cause the refusal.
  old.not_before = now - 400 * kDay;
  old.not_after = now - kDay;
  const auto expired = ca.leaf(test::pki::rsa_key(2048), "ann@x.org", old);

  struct Case {
    const char* name;
    void (*change)(records::SignatureCheck&);
    // Points at the certificates above, which outlive the table; null stands for a signature
    // without a certificate.
    const Bytes* cert;
    std::optional<std::string> sender;
    bool kept;
  };
  const auto same = [](records::SignatureCheck&) {};
  const Case cases[] = {
      {"verified, the sender named", same, &rsa.cert, "ann@x.org", true},
      {"the sender written with a name and capitals", same, &rsa.cert, "Ann <ANN@x.org>", true},
      {"another address of the certificate", same, &rsa.cert, "shared@x.org", true},
      {"a signature over part of the message", [](records::SignatureCheck& c) { c.partial = true; }, &rsa.cert,
       "ann@x.org", false},
      {"a chain that did not validate",
       [](records::SignatureCheck& c) {
         c.status = records::SignatureStatus::Unverifiable;
         c.reason = records::SignatureReason::UnknownIssuer;
       },
       &rsa.cert, "ann@x.org", false},
      {"an OpenPGP signature", [](records::SignatureCheck& c) { c.scheme = records::Scheme::Openpgp; }, &rsa.cert,
       "ann@x.org", false},
      {"no certificate", same, nullptr, "ann@x.org", false},
      {"no sender", same, &rsa.cert, std::nullopt, false},
      {"a sender the certificate does not name", same, &rsa.cert, "bob@x.org", false},
      {"an EC key, which cannot receive", same, &ec.cert, "ann@x.org", false},
      {"an RSA key without key encipherment", same, &no_encipherment.cert, "ann@x.org", false},
      {"an expired certificate", same, &expired.cert, "ann@x.org", false},
  };
  for (const auto& c : cases) {
    auto check = verified_smime();
    c.change(check);
    // Null becomes an empty optional, distinct from a certificate of zero bytes.
    std::optional<ByteView> cert;
    if (c.cert) cert = ByteView(*c.cert);
    const auto kept = peer_certificate_from_signature(check, cert, c.sender, now);
    EXPECT_EQ(kept.has_value(), c.kept) << c.name;
    // Refused rows have nothing more to compare. The kept ones all use rsa, which is why the
    // address list below can be fixed.
    if (!kept) continue;
    // Every address of the certificate, trimmed, lower-cased, once.
    EXPECT_EQ(kept->emails, (std::vector<std::string>{"ann@x.org", "shared@x.org"})) << c.name;
    EXPECT_EQ(kept->certificate, *c.cert) << c.name;
    // The validity dates are handed back as well, and have to enclose the time passed in.
    EXPECT_LT(kept->not_before, now) << c.name;
    EXPECT_GT(kept->not_after, now) << c.name;
  }
}

}  // namespace
}  // namespace kelv::core::mail::security
