/*
 * Writes S/MIME messages: detached SHA-256 signatures wrapped as multipart/signed, and AES-256-CBC
 * content encrypted for RSA recipients. sign_mime_part normalises the line ends, has
 * build_signed_data produce the CMS structure over those exact bytes, and puts the same bytes into
 * the message. build_enveloped_data stands apart: it encrypts the content once under a fresh key
 * and wraps that key for each recipient. All failures come back as a SmimeWriteError, with no
 * partial output.
 */
#include "core/mail/security/smime_write.h"

#include <chrono>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "core/mail/security/certificate.h"
#include "core/mail/security/smime_verify.h"

namespace kelv::core::mail::security {
namespace {

Bytes sha256_algorithm() { return der_sequence({der_oid(oid::kSha256)}); }

// Fit for values below 0x80 only, because a set top bit would make the DER INTEGER negative. The
// callers pass 0 and 1, as CMS version numbers.
Bytes integer_one_byte(std::uint8_t v) {
  const std::uint8_t c[1] = {v};
  return der_encode(tag::kInteger, c);
}

std::optional<Bytes> sign_with(EVP_PKEY* key, ByteView message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return std::nullopt;
  std::optional<Bytes> out;
  std::size_t len = 0;
  // The first EVP_DigestSign call only asks for the maximum length, the second signs. ECDSA
  // signatures vary in length, for P-256 up to 72 octets, so the buffer is cut to the length
  // actually written.
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &len, message.data(), message.size()) == 1) {
    Bytes sig(len);
    if (EVP_DigestSign(ctx, sig.data(), &len, message.data(), message.size()) == 1) {
      sig.resize(len);
      out = std::move(sig);
    }
  }
  EVP_MD_CTX_free(ctx);
  ERR_clear_error();
  return out;
}

}  // namespace

std::string_view smime_write_error_text(SmimeWriteError e) {
  switch (e) {
    case SmimeWriteError::RecipientUnusable: return "certificat de destinataire inutilisable";
    case SmimeWriteError::NoRecipient: return "aucun destinataire";
    case SmimeWriteError::SigningKeyUnusable: return "clé de signature inutilisable";
    case SmimeWriteError::RandomUnavailable: return "aléa indisponible";
  }
  // Reached only by a value outside the enum.
  return "";
}

std::expected<SecretBytes, SmimeWriteError> random_bytes(std::size_t n) {
  auto r = secure_random(n);
  if (!r) return std::unexpected(SmimeWriteError::RandomUnavailable);
  return std::move(*r);
}

Bytes encode_signing_time(std::int64_t unix_seconds) {
  using namespace std::chrono;
  // Years 1 to 9999 fit both the calendar and the four digits of the text.
  constexpr std::int64_t kMin = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr std::int64_t kMax = 253402300799;  // 9999-12-31T23:59:59Z
  // A time outside the range is replaced by 1970-01-01 rather than reported as an error.
  if (unix_seconds < kMin || unix_seconds > kMax) unix_seconds = 0;
  std::int64_t days = unix_seconds / 86400;
  std::int64_t rest = unix_seconds % 86400;
  // Division rounds towards zero, so times before 1970 need a correction. For -1, days is 0 and
  // rest is -1; they become -1 and 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(ymd.year());
  char buf[32];
  const int hh = static_cast<int>(rest / 3600), mm = static_cast<int>(rest / 60 % 60), ss = static_cast<int>(rest % 60);
  const unsigned mo = static_cast<unsigned>(ymd.month()), dd = static_cast<unsigned>(ymd.day());
  // CMS requires UTCTime for the years 1950 to 2049 and GeneralizedTime for others. The two-digit
  // form drops the century: 2049 is written 49 and 1950 is written 50.
  if (year >= 1950 && year <= 2049) {
    std::snprintf(buf, sizeof buf, "%02d%02u%02u%02d%02d%02dZ", year % 100, mo, dd, hh, mm, ss);
    return der_encode(tag::kUtcTime, as_bytes(buf));
  }
  std::snprintf(buf, sizeof buf, "%04d%02u%02u%02d%02d%02dZ", year, mo, dd, hh, mm, ss);
  return der_encode(tag::kGeneralizedTime, as_bytes(buf));
}

// Hashes the content exactly as given, so a caller signing text must pass the canonical CRLF form
// and send those same bytes. An identity that cannot sign gives SigningKeyUnusable.
std::expected<Bytes, SmimeWriteError> build_signed_data(ByteView content, const SmimeIdentity& identity,
                                                        std::int64_t signing_time) {
  auto cert = parse_certificate(identity.cert);
  if (!cert) return std::unexpected(SmimeWriteError::SigningKeyUnusable);
  const Bytes digest = digest_bytes(DigestKind::Sha256, content);

  Bytes signature_algorithm;
  auto key = load_private_key(identity.key_pkcs8.view());
  if (!key) return std::unexpected(SmimeWriteError::SigningKeyUnusable);
  if (cert->key_algorithm == oid::kRsaEncryption) {
    // The key itself is measured, not the certificate. The limits match those of
    // verify_smime_signature, so messages signed here pass its size checks.
    const int bits = pkey_bits(key.get());
    if (!pkey_is(key.get(), "RSA") || bits < 2048 || bits > 8192) {
      return std::unexpected(SmimeWriteError::SigningKeyUnusable);
    }
    // This identifier names no digest; readers take SHA-256 from the signer's digest algorithm
    // field.
    signature_algorithm = der_sequence({der_oid(oid::kRsaEncryption), der_encode(tag::kNull, {})});
  } else if (cert->key_algorithm == oid::kEcPublicKey && cert->key_parameters == oid::kP256) {
    char group[64] = {};
    std::size_t glen = 0;
    // The certificate's curve is already known to be P-256; this makes sure that the private key
    // is on it too. OpenSSL calls that curve prime256v1.
    if (!pkey_is(key.get(), "EC") ||
        EVP_PKEY_get_utf8_string_param(key.get(), "group", group, sizeof group, &glen) != 1 ||
        std::string_view(group) != "prime256v1") {
      return std::unexpected(SmimeWriteError::SigningKeyUnusable);
    }
    signature_algorithm = der_sequence({der_oid(oid::kEcdsaSha256)});
  } else {
    return std::unexpected(SmimeWriteError::SigningKeyUnusable);
  }
  // A key that does not belong to the certificate would give signatures that
  // every reader rejects; refuse it here instead of sending them.
  auto cert_key = load_public_key(cert->spki_der);
  if (!cert_key || EVP_PKEY_eq(cert_key.get(), key.get()) != 1) {
    ERR_clear_error();
    return std::unexpected(SmimeWriteError::SigningKeyUnusable);
  }

  // Tells the recipients' mail programs which ciphers the signer can read, in order of preference.
  const Bytes smime_caps = der_sequence({der_sequence({der_oid("2.16.840.1.101.3.4.1.42")}),
                                         der_sequence({der_oid(oid::kAes128Cbc)})});
  Bytes attrs = der_set({
      der_attribute("1.2.840.113549.1.9.3", der_oid(oid::kData)),
      der_attribute("1.2.840.113549.1.9.5", encode_signing_time(signing_time)),
      der_attribute("1.2.840.113549.1.9.4", der_encode(tag::kOctetString, digest)),
      der_attribute("1.2.840.113549.1.9.15", smime_caps),
  });
  // The signature must be made while the attributes still carry the SET tag, since that is the
  // form readers rebuild before checking. Only then is the first octet changed to the [0] tag used
  // inside SignerInfo; the length stays the same.
  auto signature = sign_with(key.get(), attrs);
  if (!signature) return std::unexpected(SmimeWriteError::SigningKeyUnusable);
  attrs[0] = tag::kContext0Constructed;

  const Bytes signer_info = der_sequence({integer_one_byte(1), issuer_and_serial(*cert), sha256_algorithm(), attrs,
                                          signature_algorithm, der_encode(tag::kOctetString, *signature)});
  // The inner content info holds just the data type and no content, which makes the signature
  // detached. Only the signer's own certificate is included, not its issuers.
  const Bytes signed_data = der_sequence({
      integer_one_byte(1),
      der_set({sha256_algorithm()}),
      der_sequence({der_oid(oid::kData)}),
      der_encode(tag::kContext0Constructed, cert->der),
      der_set({signer_info}),
  });
  return der_sequence({der_oid(oid::kSignedData), der_encode(tag::kContext0Constructed, signed_data)});
}

std::expected<std::string, SmimeWriteError> sign_mime_part(ByteView entity, const SmimeIdentity& identity,
                                                           std::int64_t signing_time) {
  // Sent and signed bytes must be identical, so this copy is used for both.
  const Bytes canonical = canonicalize_crlf(entity);
  auto der = build_signed_data(canonical, identity, signing_time);
  if (!der) return std::unexpected(der.error());
  auto uuid = random_bytes(16);
  if (!uuid) return std::unexpected(uuid.error());
  // Sets the version and variant bits of a random UUID: an octet 6 of 0xE7 becomes 0x47, and an
  // octet 8 of 0xFF becomes 0xBF.
  uuid->data()[6] = static_cast<std::uint8_t>((uuid->data()[6] & 0x0F) | 0x40);
  uuid->data()[8] = static_cast<std::uint8_t>((uuid->data()[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  // The 19 characters of the prefix and 32 hex digits give 51, within MIME's limit of 70 for a
  // boundary.
  std::string boundary = "----kelvaran-signe-";
  for (auto b : uuid->bytes()) {
    boundary += hex[b >> 4];
    boundary += hex[b & 0x0F];
  }
  std::string out;
  out.reserve(canonical.size() + der->size() * 4 / 3 + 512);
  out += "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256;\r\n";
  out += " boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n";
  out += as_text(canonical);
  // The CRLF before the boundary belongs to the delimiter, not to the signed part. Readers leave
  // it out when hashing, so it must not be included in the signed bytes.
  out += "\r\n--" + boundary + "\r\n";
  out += "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n";
  out += "Content-Transfer-Encoding: base64\r\n";
  out += "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n";
  // The closing boundary follows directly, so this text has to end with its own line break.
  out += base64_crlf_lines(*der);
  out += "--" + boundary + "--\r\n";
  return out;
}

// Only holders of the listed certificates can open the result; a sender who wants to read the
// message later must be among them. One unusable recipient fails the whole call instead of being
// left out.
std::expected<Bytes, SmimeWriteError> build_enveloped_data(ByteView content, const std::vector<Bytes>& recipients) {
  if (recipients.empty()) return std::unexpected(SmimeWriteError::NoRecipient);
  // Key and IV are drawn anew for each message: 32 octets for AES-256 and 16 for one CBC block.
  auto key = random_bytes(32);
  if (!key) return std::unexpected(key.error());
  auto iv = random_bytes(16);
  if (!iv) return std::unexpected(iv.error());

  std::vector<Bytes> infos;
  for (const auto& der : recipients) {
    auto cert = parse_certificate(der);
    if (!cert || cert->key_algorithm != oid::kRsaEncryption) return std::unexpected(SmimeWriteError::RecipientUnusable);
    auto pub = load_rsa_public_key(cert->spki_der);
    if (!pub) return std::unexpected(SmimeWriteError::RecipientUnusable);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pub.get(), nullptr);
    Bytes wrapped;
    std::size_t len = 0;
    // As with signing, the first encrypt call yields the needed length and the second fills the
    // buffer. Short-circuiting keeps a null context from being used.
    bool ok = ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_encrypt(ctx, nullptr, &len, key->data(), key->size()) == 1;
    if (ok) {
      wrapped.resize(len);
      ok = EVP_PKEY_encrypt(ctx, wrapped.data(), &len, key->data(), key->size()) == 1;
      wrapped.resize(len);
    }
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    if (!ok) return std::unexpected(SmimeWriteError::RecipientUnusable);
    // Version 0 goes with naming the recipient by issuer and serial number.
    infos.push_back(der_sequence({integer_one_byte(0), issuer_and_serial(*cert),
                                  der_sequence({der_oid(oid::kRsaEncryption), der_encode(tag::kNull, {})}),
                                  der_encode(tag::kOctetString, wrapped)}));
  }

  // PKCS#7 padding: 1 to 16 octets, each holding the padding length.
  const std::size_t pad = 16 - content.size() % 16;
  // The pad value only sizes the buffer; OpenSSL writes the padding itself in the final step. 20
  // octets give a pad of 12 and 32 in all, while 32 octets get a full extra block and become 48.
  Bytes ciphertext(content.size() + pad);
  EVP_CIPHER_CTX* cctx = EVP_CIPHER_CTX_new();
  int n1 = 0, n2 = 0;
  // Update writes whole blocks only and Final adds the padded last one: for 20 octets n1 is 16 and
  // n2 is 16. Their sum must equal the buffer size.
  bool ok = cctx != nullptr && EVP_EncryptInit_ex(cctx, EVP_aes_256_cbc(), nullptr, key->data(), iv->data()) == 1 &&
            EVP_EncryptUpdate(cctx, ciphertext.data(), &n1, content.data(), static_cast<int>(content.size())) == 1 &&
            EVP_EncryptFinal_ex(cctx, ciphertext.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(cctx);
  // The cipher only fails when the crypto library itself is unusable.
  if (!ok || static_cast<std::size_t>(n1 + n2) != ciphertext.size()) {
    return std::unexpected(SmimeWriteError::RandomUnavailable);
  }
  // The IV travels in the clear as the cipher's parameter, as CBC decryption needs it. The
  // ciphertext's implicit [0] tag replaces the OCTET STRING tag.
  const Bytes eci = der_sequence({der_oid(oid::kData),
                                  der_sequence({der_oid(oid::kAes256Cbc), der_encode(tag::kOctetString, iv->view())}),
                                  der_encode(tag::kContext0, ciphertext)});
  const Bytes env = der_sequence({integer_one_byte(0), der_set(std::move(infos)), eci});
  return der_sequence({der_oid(oid::kEnvelopedData), der_encode(tag::kContext0Constructed, env)});
}

}  // namespace kelv::core::mail::security
