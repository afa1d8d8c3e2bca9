/*
 * Judges one S/MIME signature and reports everything learnt on the way. verify_smime_signature
 * works in fixed stages: parse, find the first signer's certificate, vet the algorithms, compare
 * the digest, check the signature, validate the certificate path, compare the sender. The first
 * stage that fails settles status and reason through answer(), and fields filled before it stay in
 * the result. Invalid means a broken structure, or content or signature that does not match;
 * Unverifiable means the question stays open. Trust is examined only after the signature has
 * matched, so a path or sender problem implies intact content.
 */
#include "core/mail/security/smime_verify.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "core/mail/security/address.h"
#include "core/mail/security/certificate.h"
#include "core/mail/security/crypto.h"
#include "core/mail/security/signed_data.h"

namespace kelv::core::mail::security {
namespace {

// Takes the partly filled result by value and hands it back, so an early exit keeps the
// certificate and algorithm details gathered so far.
SmimeSignatureCheck answer(SmimeSignatureCheck r, SignatureStatus s, SignatureReason why) {
  r.status = s;
  r.reason = why;
  return r;
}

// The digest a signature algorithm OID names, when it names one.
std::optional<DigestKind> digest_named_by(std::string_view sig_oid) {
  if (sig_oid == "1.2.840.10045.4.1" || sig_oid == "1.2.840.113549.1.1.5") return DigestKind::Sha1;
  if (sig_oid == "1.2.840.10045.4.3.2" || sig_oid == "1.2.840.113549.1.1.11") return DigestKind::Sha256;
  if (sig_oid == "1.2.840.10045.4.3.3" || sig_oid == "1.2.840.113549.1.1.12") return DigestKind::Sha384;
  if (sig_oid == "1.2.840.10045.4.3.4" || sig_oid == "1.2.840.113549.1.1.13") return DigestKind::Sha512;
  // No digest is named by identifiers such as rsaEncryption, so the caller has nothing to compare
  // with the signer's declared digest.
  return std::nullopt;
}

constexpr std::string_view kRsassaPss = "1.2.840.113549.1.1.10";

// rsaEncryption, or an RSA-with-digest identifier of PKCS #1 v1.5.
bool is_pkcs1_signature(std::string_view sig_oid) {
  return sig_oid == oid::kRsaEncryption || sig_oid == "1.2.840.113549.1.1.5" || sig_oid == "1.2.840.113549.1.1.11" ||
         sig_oid == "1.2.840.113549.1.1.12" || sig_oid == "1.2.840.113549.1.1.13";
}

// Reads the modulus as the first INTEGER of the RSA public key SEQUENCE. An unreadable key gives
// 0, which the caller's 2048-bit minimum then turns away.
std::size_t rsa_modulus_bits(ByteView public_key) {
  auto seq = der_read(public_key);
  if (!seq || seq->tag != tag::kSequence) return 0;
  DerCursor c(seq->content);
  auto n = der_expect(c, tag::kInteger);
  if (!n) return 0;
  return bit_length(n->content);
}

// Returns false for an unusable key or a library failure as well as for a mismatch; the caller
// reports them all as BadSignature. A null md is required for Ed25519.
bool verify_with(ByteView spki, const EVP_MD* md, ByteView message, ByteView sig) {
  auto key = load_public_key(spki);
  if (!key) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // A failed check leaves entries in OpenSSL's per-thread error queue, which would otherwise show
  // up in later, unrelated calls.
  ERR_clear_error();
  return ok;
}

// Other is the default, so a path check that cannot even start does not count as valid.
struct PathOutcome {
  enum Kind : std::uint8_t { Valid, Expired, UnknownIssuer, Other } kind = Other;
  std::string detail;
};

struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

X509Ptr to_x509(ByteView der) {
  // d2i_X509 advances the pointer it is given, hence the local copy. Unparsable DER gives a null
  // pointer.
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Builds and checks the chain from the leaf to the anchors as of the time `at`. The intermediates
// only help to build the chain; trust comes from the anchors' store. The caller keeps ownership of
// the leaf and the stack.
PathOutcome validate_path(X509* leaf, STACK_OF(X509) * intermediates, const TrustAnchors& anchors,
                          std::int64_t at) {
  PathOutcome out;
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  if (ctx == nullptr) return out;
  if (X509_STORE_CTX_init(ctx, anchors.store(), leaf, intermediates) != 1) {
    X509_STORE_CTX_free(ctx);
    out.detail = "initialisation du vérificateur impossible";
    return out;
  }
  // S/MIME signing purpose: an extended key usage, when present, must allow
  // e-mail protection, and roots are judged by their e-mail trust settings.
  X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SMIME_SIGN);
  // Without an explicit time OpenSSL would use the system clock. Times before 1970 are raised to
  // 0.
  X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx), static_cast<time_t>(at < 0 ? 0 : at));
  const int rc = X509_verify_cert(ctx);
  // The error code lives in the context, so it has to be read before the context is freed.
  const int err = X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  ERR_clear_error();
  if (rc == 1) {
    out.kind = PathOutcome::Valid;
    return out;
  }
  // Only expiry and a missing or untrusted issuer have their own outcome. A certificate that is
  // not valid yet, for instance, falls to Other and ends as ChainError with OpenSSL's text as
  // detail.
  switch (err) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      out.kind = PathOutcome::Expired;
      break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      out.kind = PathOutcome::UnknownIssuer;
      break;
    default:
      out.kind = PathOutcome::Other;
      break;
  }
  out.detail = X509_verify_cert_error_string(err);
  return out;
}

std::string normalize_sender(std::string_view s) { return ascii_lower(trim_white_space(s)); }

// Frees the certificates along with the stack, so the stack must own each one pushed onto it.
struct StackDeleter {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

}  // namespace

std::string_view signature_status_json(SignatureStatus s) {
  switch (s) {
    case SignatureStatus::Verified: return "verified";
    case SignatureStatus::Unverifiable: return "unverifiable";
    case SignatureStatus::Invalid: return "invalid";
  }
  return "invalid";
}

// These strings mirror the record reasons chosen by record_reason; change both together.
std::string_view signature_reason_json(SignatureReason r) {
  switch (r) {
    case SignatureReason::None: return "trusted";
    case SignatureReason::UntrustedIssuer: return "unknownIssuer";
    case SignatureReason::ChainError: return "untrustedCert";
    case SignatureReason::CertificateExpired: return "expired";
    case SignatureReason::SenderMismatch: return "addressMismatch";
    case SignatureReason::SignerNotFound: return "unknownKey";
    case SignatureReason::UnsupportedAlgorithm: return "unsupported";
    case SignatureReason::BadSignature: return "badSignature";
    case SignatureReason::ContentAltered: return "digestMismatch";
    case SignatureReason::Malformed: return "malformed";
  }
  return "malformed";
}

// Signatures over MIME text are made over CRLF line ends, which transport or storage may have
// reduced to LF. For example "a\nb\r\n" becomes "a\r\nb\r\n"; a second pass changes nothing.
Bytes canonicalize_crlf(ByteView bytes) {
  Bytes out;
  out.reserve(bytes.size() + bytes.size() / 32 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
    out.push_back(bytes[i]);
  }
  return out;
}

SmimeSignatureCheck verify_smime_signature(std::optional<ByteView> detached_content, ByteView signature,
                                           std::optional<std::string_view> sender,
                                           const TrustAnchors& anchors, std::int64_t now) {
  using S = SignatureStatus;
  using R = SignatureReason;
  SmimeSignatureCheck r;
  auto sd = read_signed_data(signature);
  if (!sd) return answer(std::move(r), S::Invalid, R::Malformed);

  Bytes content;
  // Detached content takes precedence over embedded content. Only the detached form has its line
  // ends normalised; embedded content is hashed exactly as it was encoded and is also returned to
  // the caller in r.content.
  if (detached_content) {
    content = canonicalize_crlf(*detached_content);
  } else if (sd->content) {
    content = *sd->content;
    r.content = *sd->content;
  } else {
    return answer(std::move(r), S::Invalid, R::Malformed);
  }
  if (sd->signers.empty()) return answer(std::move(r), S::Invalid, R::Malformed);
  const SignerInfoRef& signer = sd->signers.front();

  std::optional<ParsedCertificate> cert;
  std::vector<ParsedCertificate> readable;
  // A certificate that cannot be parsed is skipped rather than failing the message, since it may
  // not be the signer's. The readable ones serve later as possible intermediates.
  for (auto der : sd->certificates) {
    auto pc = parse_certificate(der);
    if (pc) readable.push_back(std::move(*pc));
  }
  // The signer is named either by issuer and serial number or by subject key identifier; the first
  // certificate that fits is used.
  for (const auto& pc : readable) {
    bool match = false;
    if (const auto* ias = std::get_if<IssuerSerial>(&signer.sid)) {
      match = bytes_equal(pc.issuer_der, ias->issuer_der) && bytes_equal(pc.serial, ias->serial);
    } else {
      const auto& kid = std::get<KeyIdentifier>(signer.sid);
      match = pc.subject_key_id && bytes_equal(*pc.subject_key_id, kid.id);
    }
    if (match) {
      cert = pc;
      break;
    }
  }
  if (!cert) return answer(std::move(r), S::Unverifiable, R::SignerNotFound);
  // Filled before any judgement on the algorithm, so that even an unsupported or bad signature can
  // be shown with its claimed signer.
  r.not_before = cert->not_before;
  r.not_after = cert->not_after;
  r.common_name = cert->common_name;
  if (!cert->emails.empty()) r.email = cert->emails.front();
  r.fingerprint = hex_colon(digest_bytes(DigestKind::Sha256, cert->der));
  r.issuer = cert->issuer;
  r.serial = hex_colon(cert->serial);

  const DigestKind dk = signer.digest_kind;
  if (dk == DigestKind::Unknown) {
    r.algorithm = signer.digest_algorithm;
    return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
  }
  const std::string& sig_oid = signer.signature_algorithm.algorithm;
  // The digest implied by the signature algorithm must agree with the declared one. A signer
  // declaring SHA-256 beside an RSA-with-SHA-384 identifier stops here, with both recorded in
  // r.algorithm.
  if (auto named = digest_named_by(sig_oid); named && *named != dk) {
    r.algorithm = sig_oid + " / " + digest_name(dk);
    return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
  }
  // SHA-1 is recognised but not accepted, so the signature is left unjudged even where it would
  // match.
  if (dk == DigestKind::Sha1) {
    r.algorithm = "SHA-1";
    return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
  }

  const EVP_MD* md = nullptr;  // null for Ed25519, which hashes by itself
  // Recorded here but acted on only after the digest comparison: altered content is still reported
  // as ContentAltered, and the costly check with an oversized key is not run.
  bool too_large = false;
  if (cert->key_algorithm == oid::kEd25519) {
    r.algorithm = "Ed25519";
  } else if (cert->key_algorithm == oid::kEcPublicKey) {
    const char* curve = cert->key_parameters == oid::kP256   ? "P-256"
                        : cert->key_parameters == oid::kP384 ? "P-384"
                                                             : "?";
    r.algorithm = std::string("ECDSA ") + curve + ", " + digest_name(dk);
    // ECDSA is accepted on P-256 and P-384 with SHA-256 or SHA-384; other combinations count as
    // unsupported, not as bad.
    if (std::string_view(curve) == "?" || dk == DigestKind::Sha512) {
      return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
    }
    md = evp_md(dk);
  } else if (cert->key_algorithm == oid::kRsaEncryption) {
    // The bounds differ in outcome: 1024 bits is Unverifiable at once, 2048 to 8192 bits is
    // checked, and 16384 bits ends as BadSignature.
    const std::size_t bits = rsa_modulus_bits(cert->public_key);
    r.algorithm = "RSA " + std::to_string(bits) + " bits, " + digest_name(dk);
    if (bits < 2048) return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
    // Only PKCS #1 v1.5 is verified. A signature in another scheme (RSASSA-PSS
    // above all) would fail that check and read as forged; it is one we cannot
    // judge, not a bad one.
    if (!is_pkcs1_signature(sig_oid)) {
      r.algorithm = sig_oid == kRsassaPss ? std::string("RSASSA-PSS") : sig_oid;
      return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
    }
    too_large = bits > 8192;
    md = evp_md(dk);
  } else {
    r.algorithm = cert->key_algorithm;
    return answer(std::move(r), S::Unverifiable, R::UnsupportedAlgorithm);
  }

  Bytes signed_message;
  // With signed attributes the signature covers the attributes, and these cover the content
  // through their message digest. Both links have to be checked.
  if (signer.signed_attrs) {
    std::optional<std::string> content_type;
    std::optional<Bytes> message_digest;
    DerCursor attrs(signer.signed_attrs->content);
    while (true) {
      auto a = der_next(attrs);
      if (a.kind == DerStep::End) break;
      if (!a.ok()) return answer(std::move(r), S::Invalid, R::Malformed);
      DerCursor f(a.element.content);
      auto type = der_expect(f, tag::kOid);
      if (!type) return answer(std::move(r), S::Invalid, R::Malformed);
      auto values = der_expect(f, tag::kSet);
      if (!values) return answer(std::move(r), S::Invalid, R::Malformed);
      DerCursor vc(values->content);
      auto v = der_next(vc);
      // An attribute without a readable first value is passed over; if it was a required one, the
      // check after the loop catches its absence.
      if (!v.ok()) continue;
      const std::string t = der_oid_text(type->content);
      if (t == "1.2.840.113549.1.9.3") {
        if (v.element.tag == tag::kOid) {
          content_type = der_oid_text(v.element.content);
        } else {
          content_type.reset();
        }
      } else if (t == "1.2.840.113549.1.9.4") {
        message_digest = der_octets(v.element);
      } else if (t == "1.2.840.113549.1.9.5") {
        r.signed_at = der_time(v.element);
      }
    }
    // Content type and message digest are mandatory once signed attributes exist, and the type
    // must be plain data. The signing time is optional.
    if (!content_type || *content_type != oid::kData || !message_digest) {
      return answer(std::move(r), S::Invalid, R::Malformed);
    }
    if (!bytes_equal(digest_bytes(dk, content), *message_digest)) {
      return answer(std::move(r), S::Invalid, R::ContentAltered);
    }
    // CMS stores the attributes under an implicit [0] tag but signs them encoded as a SET. Only
    // the first octet differs, 0xA0 against 0x31, so replacing it in a copy restores the signed
    // bytes.
    signed_message.assign(signer.signed_attrs->encoding.begin(), signer.signed_attrs->encoding.end());
    signed_message[0] = tag::kSet;
  } else {
    signed_message = content;
  }

  if (too_large || !verify_with(cert->spki_der, md, signed_message, signer.signature)) {
    return answer(std::move(r), S::Invalid, R::BadSignature);
  }

  auto leaf = to_x509(cert->der);
  if (!leaf) {
    r.detail = "certificat du signataire illisible";
    return answer(std::move(r), S::Unverifiable, R::ChainError);
  }
  std::unique_ptr<STACK_OF(X509), StackDeleter> chain(sk_X509_new_null());
  for (const auto& pc : readable) {
    // The leaf is already passed separately, so it is left out of the intermediates.
    if (bytes_equal(pc.der, cert->der)) continue;
    if (auto x = to_x509(pc.der)) {
      // The stack takes ownership only when the push succeeds; otherwise the smart pointer still
      // frees the certificate.
      if (sk_X509_push(chain.get(), x.get()) > 0) x.release();
    }
  }
  auto path = validate_path(leaf.get(), chain.get(), anchors, now);
  // An expired path gets a second chance at the signing time: a message signed in March stays
  // valid after its certificate runs out in May. A signing time later than now is not considered,
  // and any second result but Valid leaves the answer at CertificateExpired.
  if (path.kind == PathOutcome::Expired) {
    if (r.signed_at && *r.signed_at <= now &&
        validate_path(leaf.get(), chain.get(), anchors, *r.signed_at).kind == PathOutcome::Valid) {
      path.kind = PathOutcome::Valid;
    } else {
      return answer(std::move(r), S::Unverifiable, R::CertificateExpired);
    }
  }
  if (path.kind == PathOutcome::UnknownIssuer) return answer(std::move(r), S::Unverifiable, R::UntrustedIssuer);
  if (path.kind == PathOutcome::Other) {
    r.detail = path.detail;
    return answer(std::move(r), S::Unverifiable, R::ChainError);
  }

  // Any address in the certificate may match, although r.email shows just the first. Without a
  // sender nothing can match, and the answer is SenderMismatch.
  bool sender_ok = false;
  if (sender) {
    const std::string wanted = normalize_sender(*sender);
    for (const auto& e : cert->emails) {
      if (normalize_sender(e) == wanted) sender_ok = true;
    }
  }
  if (!sender_ok) return answer(std::move(r), S::Unverifiable, R::SenderMismatch);
  // Set only on full success, so a present certificate means that every stage was passed.
  r.certificate = cert->der;
  r.status = S::Verified;
  r.reason = R::None;
  return r;
}

}  // namespace kelv::core::mail::security
