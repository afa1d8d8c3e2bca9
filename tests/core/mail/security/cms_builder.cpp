/*
 * Writes CMS signatures in DER by hand, using OpenSSL only for digests and the signature itself.
 * signer_info signs some content and returns one encoded SignerInfo; signed_data then wraps any
 * number of these, with optional content and certificates, into a ContentInfo. Nothing ties the
 * two calls together, so a caller can pair a signature with other content or leave out the
 * signer's certificate. A certificate that does not parse or a failed signing call throws
 * std::runtime_error.
 */
#include "cms_builder.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "core/mail/security/certificate.h"
#include "core/mail/security/der.h"
#include "core/mail/security/smime_write.h"

namespace kelv::test::cms {

using namespace kelv::core::mail::security;

// The default is SHA-224 here and in md_of. The two switches must stay in step, or the digest
// named in the message would not be the one computed.
static const char* digest_oid_of(DigestKind k) {
  switch (k) {
    case DigestKind::Sha1: return "1.3.14.3.2.26";
    case DigestKind::Sha256: return "2.16.840.1.101.3.4.2.1";
    case DigestKind::Sha384: return "2.16.840.1.101.3.4.2.2";
    case DigestKind::Sha512: return "2.16.840.1.101.3.4.2.3";
    default: return "2.16.840.1.101.3.4.2.4";
  }
}

static const EVP_MD* md_of(DigestKind k) {
  switch (k) {
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha384: return EVP_sha384();
    case DigestKind::Sha512: return EVP_sha512();
    default: return EVP_sha224();
  }
}

Bytes signer_info(ByteView content, const pki::Issued& signer, const SignOptions& opts) {
  auto cert = parse_certificate(signer.cert);
  if (!cert) throw std::runtime_error("certificate");
  EVP_PKEY* key = signer.key.get();
  const bool ed = EVP_PKEY_is_a(key, "ED25519") == 1;
  const bool ec = EVP_PKEY_is_a(key, "EC") == 1;
  // The EC default names ECDSA with SHA-256 whatever opts.digest is, so another digest needs
  // signature_oid for the two to agree.
  std::string sig_oid = opts.signature_oid.value_or(ed ? "1.3.101.112" : ec ? "1.2.840.10045.4.3.2" : "1.2.840.113549.1.1.1");
  Bytes message(content.begin(), content.end());
  Bytes attrs;
  const Bytes digest_alg = der_sequence({der_oid(opts.digest_oid.value_or(digest_oid_of(opts.digest)))});
  // With signed attributes the signature covers the encoded attributes, and the content is bound
  // only through the digest stored in them. Setting digest_over makes that digest disagree with
  // the content while the signature still verifies.
  if (opts.signed_attrs) {
    const Bytes over = opts.digest_over.value_or(message);
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned len = 0;
    EVP_Digest(over.data(), over.size(), digest.data(), &len, md_of(opts.digest), nullptr);
    digest.resize(len);
    std::vector<Bytes> list{der_attribute("1.2.840.113549.1.9.3", der_oid(opts.content_type)),
                            der_attribute("1.2.840.113549.1.9.4", der_encode(tag::kOctetString, digest))};
    if (opts.signing_time) list.push_back(der_attribute("1.2.840.113549.1.9.5", encode_signing_time(*opts.signing_time)));
    attrs = der_set(list);
    message = attrs;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t sig_len = 0;
  EVP_PKEY_CTX* pctx = nullptr;
  // Ed25519 takes no separate digest, so OpenSSL requires a null one. The PSS padding must be set
  // between the init and the first signing call, which only asks for the buffer size.
  if (EVP_DigestSignInit(ctx, &pctx, ed ? nullptr : md_of(opts.digest), nullptr, key) != 1 ||
      (opts.rsa_pss && EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1) ||
      EVP_DigestSign(ctx, nullptr, &sig_len, message.data(), message.size()) != 1) {
    throw std::runtime_error("sign init");
  }
  Bytes sig(sig_len);
  if (EVP_DigestSign(ctx, sig.data(), &sig_len, message.data(), message.size()) != 1) throw std::runtime_error("sign");
  // The size asked for first is an upper bound; an ECDSA signature is often shorter.
  sig.resize(sig_len);
  EVP_MD_CTX_free(ctx);
  // The attributes are signed under their SET tag but stored as [0], so the tag may change only
  // after signing.
  if (!attrs.empty()) attrs[0] = 0xA0;
  const Bytes sid = opts.by_key_id ? der_encode(0x80, cert->subject_key_id.value_or(Bytes{}))
                                   : issuer_and_serial(*cert);
  // The version follows the identifier: 3 for a key identifier, 1 for issuer and serial number.
  std::vector<Bytes> parts{der_encode(tag::kInteger, Bytes{static_cast<std::uint8_t>(opts.by_key_id ? 3 : 1)}), sid,
                           digest_alg};
  if (!attrs.empty()) parts.push_back(attrs);
  parts.push_back(der_sequence({der_oid(sig_oid)}));
  parts.push_back(der_encode(tag::kOctetString, sig));
  return der_sequence(parts);
}

// Without encapsulated content the signature is detached and only the content type is written.
// SignerInfos are joined in the caller's order, not sorted.
Bytes signed_data(std::optional<ByteView> encapsulated, const std::vector<Bytes>& signer_infos,
                  const std::vector<Bytes>& certificates) {
  std::vector<Bytes> encap{der_oid("1.2.840.113549.1.7.1")};
  if (encapsulated) encap.push_back(der_encode(0xA0, der_encode(tag::kOctetString, *encapsulated)));
  Bytes certs;
  for (const auto& c : certificates) certs.insert(certs.end(), c.begin(), c.end());
  Bytes infos;
  for (const auto& s : signer_infos) infos.insert(infos.end(), s.begin(), s.end());
  std::vector<Bytes> sd{der_encode(tag::kInteger, Bytes{1}), der_set({der_sequence({der_oid("2.16.840.1.101.3.4.2.1")})}),
                        der_sequence(encap)};
  if (!certificates.empty()) sd.push_back(der_encode(0xA0, certs));
  sd.push_back(der_encode(tag::kSet, infos));
  return der_sequence({der_oid("1.2.840.113549.1.7.2"), der_encode(0xA0, der_sequence(sd))});
}

}  // namespace kelv::test::cms
