/*
 * Checks what is read out of an X.509 certificate and the decisions built on it: whether it can
 * encrypt, sign for an address, or be listed as a recipient. Parsing cases use DER put together by
 * the small helpers and RawCert, which lets one field be odd while the rest stays well formed. The
 * decision cases need real keys and dates, so they go through the issuing helpers of pki.h
 * instead. The recipient case builds its own CMS message from the same DER pieces.
 */
#include "core/mail/security/certificate.h"

#include <gtest/gtest.h>

#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using test::pki::hex;
using test::pki::kDay;

// Gives a complete RDN, a SET with one type-and-value SEQUENCE, so name() can simply list the
// results. The value tag is left to the caller, which lets a test pair a type with an unusual
// string type.
Bytes atv(std::string_view type_oid, std::uint8_t value_tag, ByteView value) {
  return der_set({der_sequence({der_oid(type_oid), der_encode(value_tag, value)})});
}

Bytes name(std::vector<Bytes> rdns) { return der_sequence(rdns); }

// The inner DER is wrapped in the OCTET STRING here, so callers pass only the extension's own
// value. The critical flag is written only when true, since DER leaves out a field that equals its
// default of FALSE.
Bytes extension(std::string_view ext_oid, ByteView inner, bool critical = false) {
  std::vector<Bytes> parts{der_oid(ext_oid)};
  if (critical) parts.push_back(hex("01 01 FF"));
  parts.push_back(der_encode(tag::kOctetString, inner));
  return der_sequence(parts);
}

// A certificate built field by field; its signature is never checked here.
struct RawCert {
  Bytes subject = name({atv("2.5.4.3", tag::kUtf8String, as_bytes("Test"))});
  // One bound is a UTCTime and the other a GeneralizedTime, so a default certificate exercises
  // both forms.
  Bytes validity = der_sequence({der_encode(tag::kUtcTime, as_bytes("240101000000Z")),
                                 der_encode(tag::kGeneralizedTime, as_bytes("20340101000000Z"))});
  Bytes spki_alg = der_sequence({der_oid("1.2.840.113549.1.1.1"), der_encode(tag::kNull, {})});
  std::vector<Bytes> extensions;

  // The order of the fields is fixed by the X.509 structure: version, serial, signature algorithm,
  // issuer, validity, subject, key, then extensions. The serial 00 8F has a leading zero because
  // 8F alone would be a negative INTEGER. The first 00 in each BIT STRING is its count of unused
  // bits.
  Bytes build() const {
    std::vector<Bytes> tbs{der_encode(0xA0, hex("02 01 02")), der_encode(tag::kInteger, hex("00 8F")),
                           der_sequence({der_oid("1.2.840.113549.1.1.11")}),
                           name({atv("2.5.4.3", tag::kUtf8String, as_bytes("Issuer"))}), validity, subject,
                           der_sequence({spki_alg, der_encode(tag::kBitString, hex("00 30 03 02 01 01"))})};
    // The [3] wrapper is left out when there are no extensions, as the field is optional and may
    // not be an empty list.
    if (!extensions.empty()) tbs.push_back(der_encode(0xA3, der_sequence(extensions)));
    return der_sequence({der_sequence(tbs), der_sequence({der_oid("1.2.840.113549.1.1.11")}),
                         der_encode(tag::kBitString, hex("00 01"))});
  }
};

// The tags are those of GeneralName: 0x81 is a mail address and 0x82 a DNS name. Entries are
// joined in the order given, which the expected address list relies on.
Bytes san(std::vector<std::pair<std::uint8_t, std::string>> names) {
  std::vector<Bytes> parts;
  Bytes joined;
  for (const auto& [t, v] : names) {
    auto e = der_encode(t, as_bytes(v));
    joined.insert(joined.end(), e.begin(), e.end());
  }
  return der_encode(tag::kSequence, joined);
}

// Addresses in the subject alternative name replace the one in the subject. The subject's address
// is used only when the alternative name holds no mail address, as with a DNS name alone.
TEST(Certificate, Addresses) {
  RawCert both;
  both.subject = name({atv("2.5.4.3", tag::kUtf8String, as_bytes("Test")),
                       atv("1.2.840.113549.1.9.1", tag::kIa5String, as_bytes("subject@example.org"))});
  both.extensions = {extension("2.5.29.17", san({{0x81, "one@example.org"}, {0x82, "example.org"},
                                                  {0x81, "two@example.org"}}))};
  auto c1 = parse_certificate(both.build());
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->emails, (std::vector<std::string>{"one@example.org", "two@example.org"}));

  // The copy keeps the subject with its address, so the extension is the only difference from the
  // first case.
  RawCert dns_only = both;
  dns_only.extensions = {extension("2.5.29.17", san({{0x82, "example.org"}}))};
  auto c2 = parse_certificate(dns_only.build());
  ASSERT_TRUE(c2);
  EXPECT_EQ(c2->emails, (std::vector<std::string>{"subject@example.org"}));
}

TEST(Certificate, NameText) {
  RawCert raw;
  raw.subject = name({atv("2.5.4.6", tag::kPrintableString, as_bytes("FR")),
                      atv("2.5.4.10", tag::kUtf8String, as_bytes("Example")),
                      atv("2.5.4.3", tag::kUtf8String, as_bytes("Test")),
                      atv("2.5.4.3", tag::kUtf8String, as_bytes("Second")),
                      atv("2.5.4.5", tag::kPrintableString, as_bytes("1234")),
                      atv("2.5.4.11", 0x1C, hex("00 00 00 41"))});
  auto summary = parse_name(der_read(raw.subject)->content);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text, "C=FR, O=Example, CN=Test, CN=Second");
  EXPECT_EQ(summary->common_name, "Test");

  // BMPString has two octets per character: 00 41 and 00 42 give "AB", and the odd octet at the
  // end is dropped.
  const Bytes bmp = name({atv("2.5.4.3", tag::kBmpString, hex("00 41 00 42 00"))});
  EXPECT_EQ(parse_name(der_read(bmp)->content)->text, "CN=AB");
  // E9 is taken as Latin-1, so it comes out as the UTF-8 pair C3 A9.
  const Bytes teletex = name({atv("2.5.4.7", tag::kTeletexString, hex("E9"))});
  EXPECT_EQ(parse_name(der_read(teletex)->content)->text, "L=\xC3\xA9");
  // C3 announces a two-octet character but 28 cannot continue it. The attribute is skipped and the
  // name still parses, with empty text.
  const Bytes bad_utf8 = name({atv("2.5.4.3", tag::kUtf8String, hex("C3 28"))});
  EXPECT_EQ(parse_name(der_read(bad_utf8)->content)->text, "");

  // An attribute type that is not an OID is a structural error, unlike an unreadable value, and
  // fails the whole certificate.
  RawCert not_oid;
  not_oid.subject = name({der_set({der_sequence({der_encode(tag::kInteger, hex("01")),
                                                  der_encode(tag::kUtf8String, as_bytes("x"))})})});
  EXPECT_FALSE(parse_certificate(not_oid.build()));
}

TEST(Certificate, ValidityKeyUsageAndExtensions) {
  // A fraction of a second makes the end date unreadable but not the certificate: not_before is
  // set, not_after is empty, and certificate_validity gives nothing because it needs both ends.
  RawCert fractional;
  fractional.validity = der_sequence({der_encode(tag::kUtcTime, as_bytes("240101000000Z")),
                                      der_encode(tag::kGeneralizedTime, as_bytes("20340101000000.5Z"))});
  const Bytes fd = fractional.build();
  auto cf = parse_certificate(fd);
  ASSERT_TRUE(cf);
  EXPECT_TRUE(cf->not_before);
  EXPECT_FALSE(cf->not_after);
  EXPECT_FALSE(certificate_validity(fd));
  EXPECT_FALSE(certificate_can_encrypt(fd, 1750000000));

  RawCert ku;
  // In 03 02 05 A0 the 05 says five bits are unused and A0 sets bits 0 and 2, digitalSignature and
  // keyEncipherment. The first octet lands in the high byte, hence 0xA000. The unknown critical
  // extension does not stop parsing, and the key identifier loses its own inner OCTET STRING
  // header.
  ku.extensions = {extension("2.5.29.15", hex("03 02 05 A0"), true), extension("1.2.3.4", hex("05 00"), true),
                   extension("2.5.29.14", hex("04 02 AB CD"))};
  auto ck = parse_certificate(ku.build());
  ASSERT_TRUE(ck);
  EXPECT_EQ(ck->key_usage, 0xA000);
  EXPECT_EQ(ck->subject_key_id, hex("AB CD"));
  EXPECT_EQ(ck->serial, hex("00 8F"));
  EXPECT_EQ(ck->issuer, "CN=Issuer");
  EXPECT_EQ(ck->key_algorithm, "1.2.840.113549.1.1.1");
  // The NULL that RSA carries as its parameters counts as none; for the EC key below, the curve
  // OID is kept as text.
  EXPECT_FALSE(ck->key_parameters);

  // The same usage octets under an OCTET STRING tag are refused, and the certificate with them.
  RawCert ku_octets;
  ku_octets.extensions = {extension("2.5.29.15", hex("04 02 05 A0"))};
  EXPECT_FALSE(parse_certificate(ku_octets.build()));

  RawCert ec;
  ec.spki_alg = der_sequence({der_oid("1.2.840.10045.2.1"), der_oid("1.2.840.10045.3.1.7")});
  EXPECT_EQ(parse_certificate(ec.build())->key_parameters, "1.2.840.10045.3.1.7");

  EXPECT_FALSE(parse_certificate(hex("30 00")));
  EXPECT_FALSE(parse_certificate(hex("30 80 00 00")));
}

TEST(Certificate, CanEncryptAndUsableFor) {
  using namespace test::pki;
  const std::int64_t t = now();
  // Fixes everything but the key, usage, dates and address, so a case shows just what it varies.
  // Passing nullopt as the usage leaves CertSpec::key_usage empty.
  auto make = [&](PkeyPtr key, std::optional<std::string> ku, std::int64_t nb, std::int64_t na,
                  std::string email = "alice@example.org") {
    CertSpec s;
    s.emails = {email};
    s.key_usage = ku;
    s.not_before = nb;
    s.not_after = na;
    return issue(s, std::move(key), nullptr).cert;
  };
  const Bytes good = make(rsa_key(2048), "keyEncipherment,digitalSignature", t - kDay, t + 365 * kDay);
  EXPECT_TRUE(certificate_can_encrypt(good, t));
  // The refusals cover, in turn, a usage without keyEncipherment, an end date one second before t,
  // an EC key and a 1024-bit RSA key.
  EXPECT_FALSE(certificate_can_encrypt(make(rsa_key(2048), "digitalSignature", t - kDay, t + kDay), t));
  EXPECT_FALSE(certificate_can_encrypt(make(rsa_key(2048), std::nullopt, t - kDay, t - 1), t));
  EXPECT_FALSE(certificate_can_encrypt(make(ec_key("P-256"), std::nullopt, t - kDay, t + kDay), t));
  EXPECT_FALSE(certificate_can_encrypt(make(rsa_key(1024), std::nullopt, t - kDay, t + kDay), t));

  // Both ends of the validity are inclusive: t and t plus 365 days pass, one second outside either
  // fails. The capitals in the certificate's address must not prevent the match.
  const Bytes year = make(ec_key("P-256"), "digitalSignature", t, t + 365 * kDay, "Alice@Example.ORG");
  EXPECT_TRUE(certificate_usable_for(year, "alice@example.org", t));
  EXPECT_TRUE(certificate_usable_for(year, "alice@example.org", t + 365 * kDay));
  EXPECT_FALSE(certificate_usable_for(year, "alice@example.org", t - 1));
  EXPECT_FALSE(certificate_usable_for(year, "alice@example.org", t + 365 * kDay + 1));
  EXPECT_FALSE(certificate_usable_for(year, "bob@example.org", t));
  // Unlike the lower-case addresses above, this argument is raw header text with a name, brackets
  // and spaces.
  EXPECT_TRUE(certificate_can_sign_as(year, "  Alice <ALICE@example.org> ", t));
  EXPECT_FALSE(certificate_usable_for(make(ec_key("P-384"), std::nullopt, t - kDay, t + kDay), "alice@example.org", t));
  EXPECT_FALSE(
      certificate_usable_for(make(rsa_key(2048), "keyEncipherment", t - kDay, t + kDay), "alice@example.org", t));
}

TEST(Certificate, EnvelopedRecipients) {
  const Bytes issuer = name({atv("2.5.4.10", tag::kUtf8String, as_bytes("Example")),
                             atv("2.5.4.3", tag::kUtf8String, as_bytes("CA"))});
  const Bytes ktri = der_sequence({der_encode(tag::kInteger, hex("00")),
                                   der_sequence({issuer, der_encode(tag::kInteger, hex("01 02"))}),
                                   der_sequence({der_oid("1.2.840.113549.1.1.1")}),
                                   der_encode(tag::kOctetString, hex("AA"))});
  const Bytes skid = der_sequence({der_encode(tag::kInteger, hex("02")), der_encode(0x80, hex("0A FF")),
                                   der_sequence({der_oid("1.2.840.113549.1.1.1")}),
                                   der_encode(tag::kOctetString, hex("AA"))});
  // A KeyAgreeRecipientInfo with nothing but its version: it must be passed over without spoiling
  // the entries around it.
  const Bytes kari = der_encode(0xA1, hex("02 01 03"));
  const Bytes eci = der_sequence({der_oid("1.2.840.113549.1.7.1"), der_sequence({der_oid("2.16.840.1.101.3.4.1.42")})});
  // The SET is filled by plain joining, not with der_set, which would sort the entries. The
  // recipients therefore stay in the order given, and the expected list can rely on it.
  auto message = [&](std::vector<Bytes> infos) {
    Bytes set_content;
    for (auto& i : infos) set_content.insert(set_content.end(), i.begin(), i.end());
    const Bytes env = der_sequence({der_encode(tag::kInteger, hex("00")), der_encode(tag::kSet, set_content), eci});
    return der_sequence({der_oid("1.2.840.113549.1.7.3"), der_encode(0xA0, env)});
  };
  auto r = enveloped_recipients(message({ktri, kari, skid}));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<std::string>{"O=Example, CN=CA \u00B7 01:02", "0A:FF"}));
  const Bytes signed_ci = der_sequence({der_oid("1.2.840.113549.1.7.2"), der_encode(0xA0, hex("30 00"))});
  EXPECT_FALSE(enveloped_recipients(signed_ci));
}

}  // namespace
}  // namespace kelv::core::mail::security
