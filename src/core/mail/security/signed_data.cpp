/*
 * Walks a CMS SignedData message from front to back and hands out its parts: the embedded content,
 * the certificates and one entry for each signer. read_signed_data unwraps the ContentInfo, steps
 * one cursor through the fields in their encoded order and calls read_signer for each signer; a
 * structural error empties the whole result instead of leaving a partial one. Content and
 * signature octets are copied, while certificates, signer ids and signed attributes stay views, so
 * the buffer behind them must outlive the result. unsigned_signed_content builds on this for
 * messages without a signer.
 */
#include "core/mail/security/signed_data.h"

namespace kelv::core::mail::security {
namespace {

// Takes the content of one SignerInfo, without its header. The cursor only moves forward, so these
// steps must keep the order of the encoded fields.
std::optional<SignerInfoRef> read_signer(ByteView content) {
  SignerInfoRef s;
  DerCursor c(content);
  if (!der_expect(c, tag::kInteger)) return std::nullopt;
  auto sid = der_next(c);
  if (!sid.ok()) return std::nullopt;
  if (sid.element.tag == tag::kContext0) {
    s.sid = KeyIdentifier{sid.element.content};
  } else if (sid.element.tag == tag::kSequence) {
    DerCursor ias(sid.element.content);
    auto issuer = der_expect(ias, tag::kSequence);
    if (!issuer) return std::nullopt;
    auto serial = der_expect(ias, tag::kInteger);
    if (!serial) return std::nullopt;
    s.sid = IssuerSerial{issuer->encoding, serial->content};
  } else {
    return std::nullopt;
  }
  auto digest = der_expect(c, tag::kSequence);
  if (!digest) return std::nullopt;
  auto digest_ref = read_algorithm(digest->content);
  if (!digest_ref) return std::nullopt;
  s.digest_algorithm = digest_ref->algorithm;
  // A digest without a known kind does not stop the parse; the OID text stays beside the kind, so
  // a caller can still name it.
  s.digest_kind = digest_kind_from_oid(s.digest_algorithm);
  auto attrs = der_optional(c, tag::kContext0Constructed);
  if (attrs.kind == DerStep::Malformed) return std::nullopt;
  if (attrs.ok()) s.signed_attrs = SignedAttrsRef{attrs.element.encoding, attrs.element.content};
  auto sig_alg = der_expect(c, tag::kSequence);
  if (!sig_alg) return std::nullopt;
  auto sig_ref = read_algorithm(sig_alg->content);
  if (!sig_ref) return std::nullopt;
  s.signature_algorithm = *sig_ref;
  auto sig = der_expect(c, tag::kOctetString);
  if (!sig) return std::nullopt;
  s.signature.assign(sig->content.begin(), sig->content.end());
  return s;
}

}  // namespace

std::optional<SignedDataRef> read_signed_data(ByteView message_der) {
  auto ci = read_content_info(message_der);
  if (!ci || ci->content_type != oid::kSignedData) return std::nullopt;
  DerCursor outer(ci->explicit_content.content);
  auto sd = der_expect(outer, tag::kSequence);
  if (!sd || sd->content.empty()) return std::nullopt;
  DerCursor c(sd->content);
  SignedDataRef out;
  if (!der_expect(c, tag::kInteger) || c.empty()) return std::nullopt;
  if (!der_expect(c, tag::kSet) || c.empty()) return std::nullopt;
  auto encap = der_expect(c, tag::kSequence);
  if (!encap) return std::nullopt;
  {
    DerCursor e(encap->content);
    if (!der_expect(e, tag::kOid)) return std::nullopt;
    auto econtent = der_optional(e, tag::kContext0Constructed);
    if (econtent.kind == DerStep::Malformed) return std::nullopt;
    // An absent eContent leaves out.content unset, as in a detached signature; an empty OCTET
    // STRING sets it to zero octets. Callers can tell the two apart.
    if (econtent.ok()) {
      auto inner = der_read(econtent.element.content);
      if (!inner) return std::nullopt;
      auto octets = der_octets(*inner);
      if (!octets) return std::nullopt;
      out.content = std::move(*octets);
    }
  }
  auto certs = der_optional(c, tag::kContext0Constructed);
  if (certs.kind == DerStep::Malformed) return std::nullopt;
  if (certs.ok()) {
    DerCursor cc(certs.element.content);
    while (true) {
      auto cert = der_next(cc);
      if (cert.kind == DerStep::End) break;
      if (!cert.ok()) return std::nullopt;
      // Other certificate forms are stepped over without an error; only plain SEQUENCE
      // certificates are kept.
      if (cert.element.tag == tag::kSequence) out.certificates.push_back(cert.element.encoding);
    }
  }
  // The optional revocation lists are passed over so that the cursor stands on the signer set.
  if (der_optional(c, tag::kContext1Constructed).kind == DerStep::Malformed) return std::nullopt;
  auto infos = der_expect(c, tag::kSet);
  if (!infos) return std::nullopt;
  DerCursor ic(infos->content);
  while (true) {
    auto info = der_next(ic);
    if (info.kind == DerStep::End) break;
    if (!info.ok()) return std::nullopt;
    auto signer = read_signer(info.element.content);
    if (!signer) return std::nullopt;
    out.signers.push_back(std::move(*signer));
  }
  return out;
}

// Compressed data is reported before the SignedData parse, which would refuse its type. One signer
// is enough to make the result Unusable, and a Content result can still hold no octets when the
// message embeds none.
UnsignedContent unsigned_signed_content(ByteView message_der) {
  auto ci = read_content_info(message_der);
  if (!ci) return {UnsignedContent::Unusable, std::nullopt};
  if (ci->content_type == oid::kCompressedData) return {UnsignedContent::Compressed, std::nullopt};
  auto sd = read_signed_data(message_der);
  if (!sd || !sd->signers.empty()) return {UnsignedContent::Unusable, std::nullopt};
  return {UnsignedContent::Content, std::move(sd->content)};
}

}  // namespace kelv::core::mail::security
