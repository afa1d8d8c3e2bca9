/*
 * Checks how CMS SignedData is read, on messages put together from DER pieces. `signer` makes one
 * signer entry, `signed_data` collects the entries with the content and certificates, and
 * `content_info` adds the outer type. Signatures and certificates are filler, since reading
 * verifies nothing. The reader and `unsigned_signed_content`, which handles messages without
 * signers, are given the same kinds of input.
 */
#include "core/mail/security/signed_data.h"

#include <gtest/gtest.h>

#include "pki.h"

namespace kelv::core::mail::security {
namespace {

using test::pki::hex;

Bytes content_info(std::string_view type, ByteView inner) {
  return der_sequence({der_oid(type), der_encode(0xA0, inner)});
}

// `sid` is copied in as it is, so the caller picks its form: a SEQUENCE for issuer and serial, or
// tag 0x80 for a key identifier. Any `sig_tag` other than 0x04 wraps a nested OCTET STRING, as the
// constructed form 0x24 needs.
Bytes signer(ByteView sid, std::string_view digest_oid, bool null_params = false, std::uint8_t sig_tag = 0x04) {
  std::vector<Bytes> alg{der_oid(digest_oid)};
  if (null_params) alg.push_back(der_encode(tag::kNull, {}));
  return der_sequence({der_encode(tag::kInteger, hex("01")), Bytes(sid.begin(), sid.end()), der_sequence(alg),
                       der_sequence({der_oid("1.2.840.113549.1.1.1")}),
                       sig_tag == 0x04 ? der_encode(0x04, hex("AA BB")) : der_encode(sig_tag, hex("04 02 AA BB"))});
}

// `certs` is a plain run of encoded certificates, because the 0xA0 tag takes the place of the SET
// tag. Without a value the field is left out altogether.
Bytes signed_data(Bytes encap, std::optional<Bytes> certs, std::vector<Bytes> signers) {
  std::vector<Bytes> sd{der_encode(tag::kInteger, hex("01")), der_set({}), std::move(encap)};
  if (certs) sd.push_back(der_encode(0xA0, *certs));
  Bytes joined;
  for (auto& s : signers) joined.insert(joined.end(), s.begin(), s.end());
  sd.push_back(der_encode(tag::kSet, joined));
  return content_info("1.2.840.113549.1.7.2", der_sequence(sd));
}

const Bytes kDetached = der_sequence({der_oid("1.2.840.113549.1.7.1")});
// The leading zero octet in the serial is there to show that the content octets are kept as
// written and not reduced to 5.
const Bytes kIssuerSerial = der_sequence({der_sequence({}), der_encode(tag::kInteger, hex("00 05"))});

TEST(SignedDataRead, ContentCertificatesAndSigners) {
  // The reader borrows from the message: keep each one alive while it is used.
  const Bytes detached_msg = signed_data(kDetached, std::nullopt, {signer(kIssuerSerial, "2.16.840.1.101.3.4.2.1")});
  auto detached = read_signed_data(detached_msg);
  ASSERT_TRUE(detached);
  // No content at all, which is how a detached signature differs from one over empty content.
  EXPECT_FALSE(detached->content);
  ASSERT_EQ(detached->signers.size(), 1u);
  const auto& ias = std::get<IssuerSerial>(detached->signers[0].sid);
  EXPECT_EQ(Bytes(ias.serial.begin(), ias.serial.end()), hex("00 05"));
  EXPECT_EQ(detached->signers[0].digest_kind, DigestKind::Sha256);
  EXPECT_EQ(detached->signers[0].signature, hex("AA BB"));

  // A constructed OCTET STRING in three pieces, which the reader has to join into "abcde".
  const Bytes pieces = der_encode(0x24, concat({der_encode(0x04, as_bytes("ab")), der_encode(0x04, as_bytes("cd")),
                                                der_encode(0x04, as_bytes("e"))}));
  const Bytes opaque_encap = der_sequence({der_oid("1.2.840.113549.1.7.1"), der_encode(0xA0, pieces)});
  // The first element is a SEQUENCE and counts as a certificate, though its inside is no real one;
  // the second, tagged 0xA1, is another kind of entry and is skipped, hence the single certificate
  // below.
  const Bytes certs = concat({hex("30 03 02 01 01"), hex("A1 03 02 01 02")});
  const Bytes opaque_msg =
      signed_data(opaque_encap, certs, {signer(der_encode(0x80, hex("01 02 03")), "1.3.14.3.2.26", true)});
  auto opaque = read_signed_data(opaque_msg);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->content, Bytes(as_bytes("abcde").begin(), as_bytes("abcde").end()));
  ASSERT_EQ(opaque->certificates.size(), 1u);
  EXPECT_EQ(std::get<KeyIdentifier>(opaque->signers[0].sid).id.size(), 3u);
  EXPECT_EQ(opaque->signers[0].digest_kind, DigestKind::Sha1);

  // SHA-224 is not among the known digests, but that does not make the message unreadable: the
  // signer is kept and marked `Unknown`.
  const Bytes sha224_msg = signed_data(kDetached, std::nullopt, {signer(kIssuerSerial, "2.16.840.1.101.3.4.2.4")});
  auto sha224 = read_signed_data(sha224_msg);
  ASSERT_TRUE(sha224);
  EXPECT_EQ(sha224->signers[0].digest_kind, DigestKind::Unknown);
}

TEST(SignedDataRead, UnreadableForms) {
  // A key identifier must be primitive, and 0xA0 is the constructed form of its tag.
  EXPECT_FALSE(read_signed_data(
      signed_data(kDetached, std::nullopt, {signer(der_encode(0xA0, hex("01")), "2.16.840.1.101.3.4.2.1")})));
  EXPECT_FALSE(read_signed_data(
      signed_data(kDetached, std::nullopt, {signer(kIssuerSerial, "2.16.840.1.101.3.4.2.1", false, 0x24)})));
  // The content wrapper is present but empty, unlike `kDetached`, where it is absent and the
  // message reads well.
  const Bytes empty_econtent = der_sequence({der_oid("1.2.840.113549.1.7.1"), der_encode(0xA0, {})});
  EXPECT_FALSE(read_signed_data(signed_data(empty_econtent, std::nullopt, {})));
  EXPECT_FALSE(read_signed_data(content_info("1.2.840.113549.1.7.3", hex("30 00"))));
  // The identifier is followed by no content.
  EXPECT_FALSE(read_signed_data(hex("30 03 06 01 00")));
}

// A message without signers gives its content, which may be absent when it carries just
// certificates. One signer is enough to make it unusable here.
TEST(SignedDataRead, UnsignedContent) {
  const Bytes encap = der_sequence({der_oid("1.2.840.113549.1.7.1"), der_encode(0xA0, der_encode(0x04, hex("41")))});
  auto certs_only = unsigned_signed_content(signed_data(kDetached, std::nullopt, {}));
  EXPECT_EQ(certs_only.kind, UnsignedContent::Content);
  EXPECT_FALSE(certs_only.content);
  auto with_content = unsigned_signed_content(signed_data(encap, std::nullopt, {}));
  EXPECT_EQ(with_content.content, hex("41"));
  EXPECT_EQ(unsigned_signed_content(signed_data(kDetached, std::nullopt, {signer(kIssuerSerial, "1.3.14.3.2.26")})).kind,
            UnsignedContent::Unusable);
  EXPECT_EQ(unsigned_signed_content(content_info("1.2.840.113549.1.7.3", hex("30 00"))).kind, UnsignedContent::Unusable);
  // Compressed data is recognised by its type alone: `FF FF` is not a complete DER element.
  EXPECT_EQ(unsigned_signed_content(content_info("1.2.840.113549.1.9.16.1.9", hex("FF FF"))).kind,
            UnsignedContent::Compressed);
}

}  // namespace
}  // namespace kelv::core::mail::security
