/*
 * Opens S/MIME messages encrypted to an RSA key, both plain enveloped data (CBC) and authenticated
 * enveloped data (GCM). decrypt_smime runs the whole path: read_enveloped_message parses the
 * structure and settles the cipher, match_recipient pairs a recipient entry with an identity,
 * unwrap_content_key recovers the content key with RSA, and decrypt_gcm or decrypt_cbc_content
 * produces the text. The key length fixed during parsing is what the unwrapped key is measured
 * against. Failures travel up as an error kind with an optional detail text.
 */
#include "core/mail/security/smime_decrypt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "core/mail/security/certificate.h"

namespace kelv::core::mail::security {
namespace {

using Err = SmimeDecryptError;

std::unexpected<Err> failure(Err::Kind k, std::string text = {}) { return std::unexpected(Err{k, std::move(text)}); }

// One supported content cipher, with key_length and block counted in octets. The block doubles as
// the IV length that decrypt_cbc_content demands.
struct CipherInfo {
  std::string_view oid;
  bool authenticated;
  std::size_t key_length;
  std::size_t block;  // 0 for GCM
  const char* name;   // OpenSSL's name
};

// This table alone decides which content ciphers are accepted. The authenticated flag also picks
// the decryption routine, so a new row must fit the parameter rules of decrypt_gcm or
// decrypt_cbc_content.
constexpr CipherInfo kCiphers[] = {
    {"2.16.840.1.101.3.4.1.6", true, 16, 0, "AES-128-GCM"},
    {"2.16.840.1.101.3.4.1.26", true, 24, 0, "AES-192-GCM"},
    {"2.16.840.1.101.3.4.1.46", true, 32, 0, "AES-256-GCM"},
    {"2.16.840.1.101.3.4.1.2", false, 16, 16, "AES-128-CBC"},
    {"2.16.840.1.101.3.4.1.22", false, 24, 16, "AES-192-CBC"},
    {"2.16.840.1.101.3.4.1.42", false, 32, 16, "AES-256-CBC"},
    {"1.2.840.113549.3.7", false, 24, 8, "DES-EDE3-CBC"},
};

// Both the OID and the mode must match: the AES-128-CBC OID with authenticated set to true finds
// nothing, so a CBC cipher is not accepted inside authenticated enveloped data.
const CipherInfo* cipher_for(std::string_view oid, bool authenticated) {
  for (const auto& c : kCiphers) {
    if (c.oid == oid && c.authenticated == authenticated) return &c;
  }
  return nullptr;
}

// Reads one key-transport entry without judging its algorithm, so an entry meant for somebody else
// with an unfamiliar algorithm does not spoil the message. The result holds views into the parsed
// input.
std::expected<KeyTransRecipient, Err> read_key_trans(ByteView content) {
  DerCursor c(content);
  KeyTransRecipient r;
  if (!der_expect(c, tag::kInteger)) return failure(Err::Malformed);
  auto rid = der_next(c);
  if (!rid.ok()) return failure(Err::Malformed);
  if (rid.element.tag == tag::kContext0) {
    r.rid = KeyIdentifier{rid.element.content};
  } else if (rid.element.tag == tag::kSequence) {
    DerCursor ias(rid.element.content);
    auto issuer = der_expect(ias, tag::kSequence);
    // A missing issuer also leaves serial empty, so the one check below covers both.
    auto serial = issuer ? der_expect(ias, tag::kInteger) : std::nullopt;
    if (!serial) return failure(Err::Malformed);
    r.rid = IssuerSerial{issuer->encoding, serial->content};
  } else {
    return failure(Err::Malformed);
  }
  auto alg = der_expect(c, tag::kSequence);
  if (!alg) return failure(Err::Malformed);
  // The complete element is kept, header included, because unwrap_content_key parses it again for
  // the OID and, with OAEP, for the parameters.
  r.key_encryption_algorithm = alg->encoding;
  auto ek = der_expect(c, tag::kOctetString);
  if (!ek) return failure(Err::Malformed);
  r.encrypted_key = ek->content;
  return r;
}

// Frees the context on every way out of a decrypt function. The allocation can fail and leave ctx
// null, so users test it before the first OpenSSL call; freeing null does nothing.
struct OpenSslCipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~OpenSslCipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// These names only go into the text of a refusal. read_oaep_params turns unknown hashes away
// earlier, so its results do not reach the question mark.
const char* oaep_hash_name(DigestKind k) {
  switch (k) {
    case DigestKind::Sha1: return "Sha1";
    case DigestKind::Sha256: return "Sha256";
    case DigestKind::Sha384: return "Sha384";
    case DigestKind::Sha512: return "Sha512";
    case DigestKind::Unknown: break;
  }
  return "?";
}

// A hash AlgorithmIdentifier of the OAEP parameters.
std::expected<DigestKind, Err> oaep_hash_from_algorithm(const DerElement& alg) {
  if (alg.tag != tag::kSequence) return failure(Err::Malformed);
  auto ref = read_algorithm(alg.content);
  if (!ref) return failure(Err::Malformed);
  const DigestKind k = digest_kind_from_oid(ref->algorithm);
  if (k == DigestKind::Unknown) return failure(Err::Unsupported, "RSA-OAEP " + ref->algorithm);
  return k;
}

// The AlgorithmIdentifier inside an explicit [n] of the OAEP parameters.
std::expected<DerElement, Err> explicit_inner(const DerElement& tagged) {
  auto inner = der_read(tagged.content);
  if (!inner || inner->tag != tag::kSequence) return failure(Err::Malformed);
  return *inner;
}

// The initial values are the defaults of RFC 4055: SHA-1, MGF1 with SHA-1 and an empty label. DER
// leaves out fields that hold their default, so a field not seen in the message must keep these
// values.
struct OaepParams {
  DigestKind hash = DigestKind::Sha1;
  DigestKind mgf_hash = DigestKind::Sha1;
  Bytes label;
};

// Takes the whole AlgorithmIdentifier, steps past its OID and overwrites the defaults field by
// field.
std::expected<OaepParams, Err> read_oaep_params(const DerElement& alg_element) {
  OaepParams p;
  DerCursor c(alg_element.content);
  if (!der_expect(c, tag::kOid)) return failure(Err::Malformed);
  auto params = der_next(c);
  // Without parameters all the defaults apply.
  if (params.kind == DerStep::End) return p;
  if (!params.ok() || params.element.tag != tag::kSequence) return failure(Err::Malformed);
  DerCursor pc(params.element.content);
  while (true) {
    auto e = der_next(pc);
    if (e.kind == DerStep::End) break;
    if (!e.ok()) return failure(Err::Malformed);
    // The context tag tells which field follows: 0xA0 the hash, 0xA1 the mask generation function,
    // 0xA2 the label source.
    if (e.element.tag == 0xA0) {
      auto alg = explicit_inner(e.element);
      if (!alg) return std::unexpected(alg.error());
      auto h = oaep_hash_from_algorithm(*alg);
      if (!h) return std::unexpected(h.error());
      p.hash = *h;
    } else if (e.element.tag == 0xA1) {
      auto alg = explicit_inner(e.element);
      if (!alg) return std::unexpected(alg.error());
      DerCursor ac(alg->content);
      auto mgf = der_expect(ac, tag::kOid);
      if (!mgf) return failure(Err::Malformed);
      const std::string mgf_oid = der_oid_text(mgf->content);
      // MGF1 is the only mask function accepted. Its own parameter is again a hash
      // AlgorithmIdentifier, read by the same helper as the main hash.
      if (mgf_oid != "1.2.840.113549.1.1.8") return failure(Err::Unsupported, "RSA-OAEP MGF " + mgf_oid);
      auto hash_alg = der_next(ac);
      if (!hash_alg.ok()) return failure(Err::Malformed);
      auto h = oaep_hash_from_algorithm(hash_alg.element);
      if (!h) return std::unexpected(h.error());
      p.mgf_hash = *h;
    } else if (e.element.tag == 0xA2) {
      auto alg = explicit_inner(e.element);
      if (!alg) return std::unexpected(alg.error());
      DerCursor ac(alg->content);
      auto src = der_expect(ac, tag::kOid);
      if (!src) return failure(Err::Malformed);
      // Only the pSpecified source is accepted, where the label stands in the message itself as an
      // OCTET STRING.
      if (der_oid_text(src->content) != "1.2.840.113549.1.1.9") return failure(Err::Unsupported, "RSA-OAEP pSource");
      auto label = der_next(ac);
      if (!label.ok()) return failure(Err::Malformed);
      auto octets = der_octets(label.element);
      if (!octets) return failure(Err::Malformed);
      p.label = std::move(*octets);
    }
  }
  return p;
}

// Private-key decryption with the given padding into a modulus-sized buffer.
std::optional<SecretBytes> rsa_decrypt(EVP_PKEY* key, ByteView in, int padding, const OaepParams* oaep) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  if (ctx == nullptr) return std::nullopt;
  std::optional<SecretBytes> out;
  bool ok = EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1;
  if (ok && oaep != nullptr) {
    ok = EVP_PKEY_CTX_set_rsa_oaep_md(ctx, evp_md(oaep->hash)) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, evp_md(oaep->mgf_hash)) == 1;
    if (ok && !oaep->label.empty()) {
      // On success the context takes ownership of the label and frees it with OpenSSL's allocator,
      // so it needs its own copy from OPENSSL_memdup. It is freed here only when the call did not
      // take it over.
      auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(oaep->label.data(), oaep->label.size()));
      ok = copy != nullptr && EVP_PKEY_CTX_set0_rsa_oaep_label(ctx, copy, static_cast<int>(oaep->label.size())) == 1;
      if (!ok) OPENSSL_free(copy);
    }
  }
  if (ok) {
    SecretBytes buf(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    // The length goes in as the buffer size and comes back as the plaintext size: with a 2048-bit
    // key the buffer has 256 octets, and a wrapped AES-128 key leaves 16 after the resize.
    std::size_t len = buf.size();
    if (EVP_PKEY_decrypt(ctx, buf.data(), &len, in.data(), in.size()) == 1) {
      buf.resize(len);
      out = std::move(buf);
    }
  }
  EVP_PKEY_CTX_free(ctx);
  // A failed decryption leaves entries in the thread's OpenSSL error queue; clearing them keeps a
  // later, unrelated call from reporting them.
  ERR_clear_error();
  return out;
}

// The content key and how it was obtained. Whoever decrypts with it must look at substituted
// before handing out any text.
struct UnwrappedKey {
  SecretBytes key;
  // A random stand-in for a PKCS#1 v1.5 key that did not unwrap.
  bool substituted = false;
};

// Recovers the content key with the identity's RSA key. The expected length comes from the content
// cipher, so a key that reaches the content step always has the length that cipher needs.
std::expected<UnwrappedKey, Err> unwrap_content_key(const SmimeIdentity& identity, const KeyTransRecipient& recipient,
                                                    std::size_t expected) {
  auto key = load_rsa_private_key(identity.key_pkcs8.view());
  if (!key) return failure(Err::Unsupported, "RSA (taille de clé)");
  auto alg = der_read(recipient.key_encryption_algorithm);
  if (!alg) return failure(Err::Malformed);
  auto ref = read_algorithm(alg->content);
  if (!ref) return failure(Err::Malformed);
  if (ref->algorithm == oid::kRsaEncryption) {
    auto plain = rsa_decrypt(key.get(), recipient.encrypted_key, RSA_PKCS1_PADDING, nullptr);
    // A plaintext of the wrong length is handled like wrong padding: 24 octets where AES-256 needs
    // 32 also lead to the random key, not to an error of their own.
    if (plain && plain->size() == expected) return UnwrappedKey{std::move(*plain), false};
    // A wrong padding must look like a wrong key: go on with a random key so
    // that the failure only shows at the content step (RFC 3218).
    auto random = secure_random(expected);
    if (!random) return failure(Err::DecryptFailed);
    return UnwrappedKey{std::move(*random), true};
  }
  if (ref->algorithm == oid::kRsaOaep) {
    auto params = read_oaep_params(*alg);
    if (!params) return std::unexpected(params.error());
    // The two hashes must agree. A message that names SHA-256 but leaves out the mask function
    // keeps the SHA-1 default for MGF1 and is refused as "RSA-OAEP Sha256, MGF1 Sha1".
    if (params->hash != params->mgf_hash) {
      return failure(Err::Unsupported, std::string("RSA-OAEP ") + oaep_hash_name(params->hash) + ", MGF1 " +
                                           oaep_hash_name(params->mgf_hash));
    }
    auto plain = rsa_decrypt(key.get(), recipient.encrypted_key, RSA_PKCS1_OAEP_PADDING, &*params);
    // Unlike the PKCS#1 v1.5 branch, a failed OAEP unwrap is reported at once, with no random key.
    if (!plain || plain->size() != expected) return failure(Err::DecryptFailed);
    return UnwrappedKey{std::move(*plain), false};
  }
  // The content cipher names also cover a key algorithm, ECDH; an OID without a name appears as it
  // is.
  return failure(Err::Unsupported, content_cipher_name(ref->algorithm));
}

// Compares the encoded octets exactly, so a name that reads the same but is encoded differently
// does not match. Issuer and serial must both agree.
bool recipient_matches(const KeyTransRecipient& r, const ParsedCertificate& cert) {
  if (const auto* ias = std::get_if<IssuerSerial>(&r.rid)) {
    return bytes_equal(ias->issuer_der, cert.issuer_der) && bytes_equal(ias->serial, cert.serial);
  }
  const auto& kid = std::get<KeyIdentifier>(r.rid);
  // A certificate without a subject key identifier can only be found through its issuer and
  // serial.
  return cert.subject_key_id && bytes_equal(*cert.subject_key_id, kid.id);
}

struct GcmParameters {
  ByteView nonce;
  std::size_t icv_length = 12;
};

// GCMParameters (RFC 5084): a SEQUENCE of the nonce OCTET STRING and an
// optional INTEGER ICV length of at most two octets, 12 when absent.
std::expected<GcmParameters, Err> parse_gcm_parameters(const std::optional<DerElement>& parameters) {
  if (!parameters || parameters->tag != tag::kSequence) return failure(Err::Malformed);
  DerCursor c(parameters->content);
  auto nonce = der_expect(c, tag::kOctetString);
  if (!nonce) return failure(Err::Malformed);
  GcmParameters p{nonce->content};
  auto len = der_next(c);
  if (len.ok()) {
    if (len.element.tag != tag::kInteger || len.element.content.empty() || len.element.content.size() > 2) {
      return failure(Err::Malformed);
    }
    // The default of 12 has to be cleared before the octets are folded in. Content 10 (hex) gives
    // 16 and so does 00 10; 01 00 gives 256, which parses here and is refused by decrypt_gcm.
    p.icv_length = 0;
    for (auto b : len.element.content) p.icv_length = (p.icv_length << 8) | b;
  } else if (len.kind == DerStep::Malformed) {
    return failure(Err::Malformed);
  }
  return p;
}

// The authenticated attributes as they are authenticated: the [1] element
// with its tag turned into that of a SET (RFC 5083); nothing without them.
Bytes auth_attrs_aad(const std::optional<ByteView>& auth_attrs) {
  Bytes aad;
  if (auth_attrs && !auth_attrs->empty()) {
    aad.assign(auth_attrs->begin(), auth_attrs->end());
    // Only the first octet changes: both tags take one octet, so the length and the content behind
    // it stay as they were sent. Leaving the context tag in place would make the GCM check fail.
    aad[0] = tag::kSet;
  }
  return aad;
}

// Pairs a parsed certificate with the identity it came from. The pointer refers to the caller's
// list, which must stay unchanged while this is in use.
struct UsableIdentity {
  ParsedCertificate cert;
  const SmimeIdentity* identity;
};

// Points into the message and the identity list and owns neither, so both must outlive it.
struct RecipientMatch {
  const KeyTransRecipient* recipient;
  const SmimeIdentity* identity;
};

// The first key-transport recipient, in message order, that names one of
// the identities, each tried in list order.
std::optional<RecipientMatch> match_recipient(const EnvelopedMessage& m, const std::vector<UsableIdentity>& usable) {
  for (const auto& r : m.key_trans_recipients) {
    for (const auto& u : usable) {
      if (recipient_matches(r, u.cert)) return RecipientMatch{&r, u.identity};
    }
  }
  return std::nullopt;
}

// Decrypts and authenticates the content in one pass. The additional data are the re-tagged
// attributes, or nothing when the message has none.
std::expected<Bytes, Err> decrypt_gcm(const EnvelopedMessage& m, const CipherInfo& cipher, ByteView key) {
  auto params = parse_gcm_parameters(m.content_algorithm.parameters);
  if (!params) return std::unexpected(params.error());
  const std::size_t icv = params->icv_length;
  // Only nonces of 12 octets and tags of 12 to 16 are taken, and the MAC must be exactly as long
  // as the parameters declare. A declared 16 with a MAC of 12 octets is refused before any
  // decryption.
  if (params->nonce.size() != 12 || icv < 12 || icv > 16 || m.mac.size() != icv) {
    return failure(Err::Unsupported, "AES-GCM (nonce " + std::to_string(params->nonce.size()) + " octets, étiquette " +
                                         std::to_string(icv) + ")");
  }
  const Bytes aad = auth_attrs_aad(m.auth_attrs);
  OpenSslCipherCtx cc;
  EVP_CIPHER* evp = EVP_CIPHER_fetch(nullptr, cipher.name, nullptr);
  Bytes out(m.encrypted_content.size() + 16);
  int n1 = 0, n2 = 0, naad = 0;
  // The order matters to OpenSSL: the cipher first, then the nonce length, then key and nonce, the
  // additional data, the ciphertext, and the expected tag before the final call, which does the
  // comparison. The chain stops at the first failure.
  bool ok = evp != nullptr && cc.ctx != nullptr && EVP_DecryptInit_ex(cc.ctx, evp, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(cc.ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(cc.ctx, nullptr, nullptr, key.data(), params->nonce.data()) == 1 &&
            (aad.empty() || EVP_DecryptUpdate(cc.ctx, nullptr, &naad, aad.data(), static_cast<int>(aad.size())) == 1) &&
            EVP_DecryptUpdate(cc.ctx, out.data(), &n1, m.encrypted_content.data(),
                              static_cast<int>(m.encrypted_content.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(cc.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(icv),
                                const_cast<std::uint8_t*>(m.mac.data())) == 1 &&
            EVP_DecryptFinal_ex(cc.ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_free(evp);
  ERR_clear_error();
  // By now out may hold decrypted text whose tag did not match, so it is wiped and never returned.
  if (!ok) {
    wipe_capacity(out);
    return failure(Err::DecryptFailed);
  }
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

}  // namespace

// Gives a readable name for an algorithm that is being refused. An OID not listed here comes back
// unchanged, so the user still gets something to look up.
std::string content_cipher_name(std::string_view oid) {
  if (oid == "1.3.14.3.2.7") return "DES-CBC";
  if (oid == "1.2.840.113549.3.2") return "RC2-CBC";
  if (oid == "2.16.840.1.101.3.4.1.6" || oid == "2.16.840.1.101.3.4.1.26" || oid == "2.16.840.1.101.3.4.1.46") {
    return "AES-GCM";
  }
  if (oid == "1.2.840.113549.1.9.16.3.18") return "ChaCha20-Poly1305";
  if (oid == "1.2.840.10045.2.1") return "ECDH";
  return std::string(oid);
}

// Decrypts CBC content and removes the padding. An unknown cipher, a key or IV of the wrong
// length, a partial block and bad padding all give the same empty result.
std::optional<Bytes> decrypt_cbc_content(std::string_view cipher_oid, ByteView key, ByteView iv, ByteView ciphertext) {
  const CipherInfo* cipher = cipher_for(cipher_oid, false);
  if (cipher == nullptr || key.size() != cipher->key_length || iv.size() != cipher->block) return std::nullopt;
  // Padding adds at least one octet, so valid ciphertext has at least one block and ends on a
  // block boundary.
  if (ciphertext.empty() || ciphertext.size() % cipher->block != 0) return std::nullopt;
  OpenSslCipherCtx cc;
  EVP_CIPHER* evp = EVP_CIPHER_fetch(nullptr, cipher->name, nullptr);
  Bytes out(ciphertext.size() + cipher->block);
  int n1 = 0, n2 = 0;
  // OpenSSL's own padding is switched off before the update, so the final call does not judge the
  // last block and the check below sees every octet.
  bool ok = evp != nullptr && cc.ctx != nullptr &&
            EVP_DecryptInit_ex(cc.ctx, evp, nullptr, key.data(), iv.data()) == 1 &&
            EVP_CIPHER_CTX_set_padding(cc.ctx, 0) == 1 &&
            EVP_DecryptUpdate(cc.ctx, out.data(), &n1, ciphertext.data(), static_cast<int>(ciphertext.size())) == 1 &&
            EVP_DecryptFinal_ex(cc.ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_free(evp);
  ERR_clear_error();
  const std::size_t n = static_cast<std::size_t>(n1 + n2);
  if (ok && n == ciphertext.size()) {
    // The last octet gives the padding length, and that many octets at the end must repeat it. A
    // 16-octet result ending in 03 03 03 keeps 13 octets; a last block made of sixteen 10 (hex)
    // octets is dropped whole.
    const std::uint8_t pad = out[n - 1];
    ok = pad >= 1 && pad <= cipher->block;
    for (std::size_t i = 0; ok && i < pad; ++i) ok = out[n - 1 - i] == pad;
    if (ok) {
      out.resize(n - pad);
      return out;
    }
  }
  // Cipher errors and bad padding both end here, so the caller cannot tell them apart, and the
  // rejected text is wiped.
  wipe_capacity(out);
  return std::nullopt;
}

// Parses the message without any key. On success the cipher is known to cipher_for and
// content_key_length is set, which decrypt_smime relies on.
std::expected<EnvelopedMessage, SmimeDecryptError> read_enveloped_message(ByteView message_der) {
  auto ci = read_content_info(message_der);
  if (!ci) return failure(Err::Malformed);
  EnvelopedMessage m;
  if (ci->content_type == oid::kAuthEnvelopedData) {
    m.authenticated = true;
  } else if (ci->content_type != oid::kEnvelopedData) {
    return failure(Err::Malformed);
  }
  DerCursor outer(ci->explicit_content.content);
  auto env = der_expect(outer, tag::kSequence);
  if (!env) return failure(Err::Malformed);
  DerCursor c(env->content);
  if (!der_expect(c, tag::kInteger)) return failure(Err::Malformed);
  // The optional originator information is stepped over; nothing later uses it.
  if (der_optional(c, tag::kContext0Constructed).kind == DerStep::Malformed) return failure(Err::Malformed);
  auto ris = der_expect(c, tag::kSet);
  if (!ris) return failure(Err::Malformed);
  auto eci = der_expect(c, tag::kSequence);
  if (!eci) return failure(Err::Malformed);
  // In authenticated data the attributes and the MAC follow the encrypted content, so they are
  // read while the cursor stands there. The recipients and the content, already located, are
  // parsed afterwards with cursors of their own.
  if (m.authenticated) {
    auto attrs = der_optional(c, tag::kContext1Constructed);
    if (attrs.kind == DerStep::Malformed) return failure(Err::Malformed);
    // The header is kept because auth_attrs_aad authenticates the whole element, not just its
    // content.
    if (attrs.ok()) m.auth_attrs = attrs.element.encoding;
    auto mac = der_expect(c, tag::kOctetString);
    if (!mac) return failure(Err::Malformed);
    m.mac.assign(mac->content.begin(), mac->content.end());
  }

  DerCursor rc(ris->content);
  while (true) {
    auto ri = der_next(rc);
    if (ri.kind == DerStep::End) break;
    if (!ri.ok()) return failure(Err::Malformed);
    // Other kinds of recipient are noted, not refused: a message that also has a key-transport
    // entry for the user can still be opened.
    switch (ri.element.tag) {
      case tag::kSequence: {
        auto ktri = read_key_trans(ri.element.content);
        if (!ktri) return std::unexpected(ktri.error());
        m.key_trans_recipients.push_back(*ktri);
        break;
      }
      case 0xA1: m.unsupported_kinds.emplace_back("ECDH (KeyAgreeRecipientInfo)"); break;
      case 0xA2: m.unsupported_kinds.emplace_back("KEKRecipientInfo"); break;
      case 0xA3: m.unsupported_kinds.emplace_back("PasswordRecipientInfo"); break;
      default: m.unsupported_kinds.emplace_back("OtherRecipientInfo"); break;
    }
  }

  DerCursor ec(eci->content);
  if (!der_expect(ec, tag::kOid)) return failure(Err::Malformed);
  auto alg = der_expect(ec, tag::kSequence);
  if (!alg) return failure(Err::Malformed);
  {
    DerCursor ac(alg->content);
    auto alg_oid = der_expect(ac, tag::kOid);
    if (!alg_oid) return failure(Err::Malformed);
    m.content_algorithm.oid = der_oid_text(alg_oid->content);
    // Absent parameters are accepted at this stage; the decryption step refuses them, since GCM
    // needs its nonce and CBC its IV.
    auto params = der_next(ac);
    if (params.kind == DerStep::Malformed) return failure(Err::Malformed);
    if (params.ok()) m.content_algorithm.parameters = params.element;
  }
  auto body = der_next(ec);
  if (!body.ok()) return failure(Err::Malformed);
  auto content = der_context0_octets(body.element);
  if (!content) return failure(Err::Malformed);
  m.encrypted_content = std::move(*content);

  // The cipher has to suit the wrapper. The AES-128-GCM OID in plain enveloped data finds no row
  // and is refused with the text "AES-GCM".
  const CipherInfo* cipher = cipher_for(m.content_algorithm.oid, m.authenticated);
  if (cipher == nullptr) {
    const bool aes_cbc_in_auth = m.authenticated && cipher_for(m.content_algorithm.oid, false) != nullptr;
    return failure(Err::Unsupported,
                   aes_cbc_in_auth ? m.content_algorithm.oid : content_cipher_name(m.content_algorithm.oid));
  }
  m.content_key_length = cipher->key_length;
  return m;
}

// Tries one recipient and identity pair only: if the matched key fails, no further entry is
// attempted. The flag in the result says whether the content was authenticated.
std::expected<DecryptedContent, SmimeDecryptError> decrypt_smime(ByteView message_der,
                                                                 const std::vector<SmimeIdentity>& identities) {
  if (identities.empty()) return failure(Err::NoIdentity);
  auto m = read_enveloped_message(message_der);
  if (!m) return std::unexpected(m.error());

  std::vector<UsableIdentity> usable;
  for (const auto& id : identities) {
    // An identity whose certificate does not parse is left out, and the others still get their
    // chance.
    if (auto cert = parse_certificate(id.cert)) usable.push_back({std::move(*cert), &id});
  }
  const auto match = match_recipient(*m, usable);
  if (!match) {
    // With key-transport entries present, or with no recipients at all, the message is simply not
    // for these identities. Only when every entry is of another kind is the first of those kinds
    // named as unsupported.
    if (!m->key_trans_recipients.empty() || m->unsupported_kinds.empty()) return failure(Err::NotARecipient);
    return failure(Err::Unsupported, m->unsupported_kinds.front());
  }
  auto key = unwrap_content_key(*match->identity, *match->recipient, m->content_key_length);
  if (!key) return std::unexpected(key.error());

  // This repeats the lookup made by read_enveloped_message with the same arguments, so it cannot
  // be null here.
  const CipherInfo* cipher = cipher_for(m->content_algorithm.oid, m->authenticated);
  if (m->authenticated) {
    auto plain = decrypt_gcm(*m, *cipher, key->key.view());
    if (!plain) return std::unexpected(plain.error());
    // The flag is tested after the decryption, so a key that did not unwrap goes through the same
    // content step as a real one and ends in the same error.
    if (key->substituted) return failure(Err::DecryptFailed);
    return DecryptedContent{std::move(*plain), true};
  }
  const auto& params = m->content_algorithm.parameters;
  // For CBC the parameter is the IV itself as an OCTET STRING; decrypt_cbc_content checks its
  // length against the block, 16 for AES and 8 for DES-EDE3.
  if (!params || params->tag != tag::kOctetString) return failure(Err::Malformed);
  auto plain = decrypt_cbc_content(m->content_algorithm.oid, key->key.view(), params->content, m->encrypted_content);
  // With a stand-in key the padding still comes out right one time in a few
  // hundred; that text is noise and must not be shown as the message.
  if (!plain || key->substituted) {
    if (plain) wipe_capacity(*plain);
    return failure(Err::DecryptFailed);
  }
  return DecryptedContent{std::move(*plain), false};
}

}  // namespace kelv::core::mail::security
