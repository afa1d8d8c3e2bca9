/*
 * Reads a PKCS#12 file and gives back one RSA private key with the certificate that carries the
 * same modulus. The outer structure is unwrapped first, the MAC is checked when there is one, and
 * then the parts of the authenticated safe are walked, with keys and certificates gathered into
 * one Collected before any pairing. Whether a MAC proved the password is passed along, because it
 * decides if an unreadable decrypted part means a wrong password or a damaged file. Passwords,
 * derived keys and decrypted parts are held in SecretBytes.
 */
#include "core/mail/security/pkcs12.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "core/mail/security/certificate.h"
#include "core/mail/security/smime_decrypt.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::security {
namespace {

using Err = Pkcs12Error;

std::unexpected<Err> failure(Err::Kind k, std::string arg = {}) { return std::unexpected(Err{k, std::move(arg)}); }

// The hash's input block size in bytes, which pkcs12_kdf uses as the unit for stretching salt and
// password: 128 for SHA-384 and SHA-512, 64 for the rest.
std::size_t block_length(DigestKind k) { return (k == DigestKind::Sha384 || k == DigestKind::Sha512) ? 128 : 64; }

// The octets of an OCTET STRING, primitive or constructed (pieces joined).
std::optional<Bytes> read_octet_string_content(const DerElement& e) { return der_octets(e); }

// Decrypts with the older PKCS#12 schemes, whose key and IV both come from the password through
// pkcs12_kdf with SHA-1. A scheme that is neither of the two RC2 ones is taken as three-key triple
// DES, so the caller must have filtered the OID, as decrypt_pkcs12_content does.
std::expected<SecretBytes, Err> decrypt_pkcs12_pbe(std::string_view scheme, ByteView params_content,
                                                   ByteView ciphertext, std::string_view password) {
  DerCursor pc(params_content);
  auto salt = der_expect(pc, tag::kOctetString);
  if (!salt) return failure(Err::Unreadable);
  auto count_el = der_next(pc);
  if (!count_el.ok()) return failure(Err::Unreadable);
  auto count = read_iteration_count(count_el.element);
  if (!count) return std::unexpected(count.error());
  std::size_t key_len = 24;
  const char* cipher_name = "DES-EDE3-CBC";
  OSSL_LIB_CTX* libctx = nullptr;
  if (scheme == "1.2.840.113549.1.12.1.5") {
    key_len = 16;
    cipher_name = "RC2-CBC";
    // OpenSSL 3 keeps RC2 in its legacy provider, so the cipher is fetched through this context
    // and not through the default one that a null pointer stands for.
    libctx = legacy_library_context();
  } else if (scheme == "1.2.840.113549.1.12.1.6") {
    key_len = 5;
    cipher_name = "RC2-40-CBC";
    libctx = legacy_library_context();
  }
  const SecretBytes pw = bmp_password(password);
  // Purpose 1 gives the key and purpose 2 the IV; with the same salt and count, the purpose byte
  // is what makes them differ.
  const SecretBytes key = pkcs12_kdf(DigestKind::Sha1, pw.view(), salt->content, 1, *count, key_len);
  const SecretBytes iv = pkcs12_kdf(DigestKind::Sha1, pw.view(), salt->content, 2, *count, 8);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(libctx, cipher_name, nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The order matters: the cipher is set first, then the key length, and only then the key,
  // because RC2 takes keys of several sizes and reads as many bytes as the length in force.
  // Padding is turned off since it is checked by hand below.
  const bool keyed = cipher != nullptr && ctx != nullptr &&
                     EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
                     EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key_len)) == 1 &&
                     EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.view().data(), iv.view().data()) == 1 &&
                     EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  std::expected<SecretBytes, Err> result = failure(Err::Unreadable);
  if (keyed) {
    // These ciphers work on 8-byte blocks, so CBC output is a whole, non-zero number of them. This
    // test also keeps the read of the last byte below within the buffer.
    if (ciphertext.empty() || ciphertext.size() % 8 != 0) {
      result = failure(Err::WrongPassword);
    } else {
      SecretBytes out(ciphertext.size() + 8);
      int n1 = 0, n2 = 0;
      const bool ok =
          EVP_DecryptUpdate(ctx, out.data(), &n1, ciphertext.data(), static_cast<int>(ciphertext.size())) == 1 &&
          EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2) == 1;
      const std::size_t n = static_cast<std::size_t>(n1 + n2);
      // The padding is 1 to 8 bytes, each holding the padding's length. A 24-byte plaintext ending
      // in five bytes of 05 is cut to 19; one ending in 00 or 09 is refused as a wrong password.
      bool padded = ok && n == ciphertext.size();
      std::uint8_t pad = padded ? out.data()[n - 1] : 0;
      padded = padded && pad >= 1 && pad <= 8;
      for (std::size_t i = 0; padded && i < pad; ++i) padded = out.data()[n - 1 - i] == pad;
      if (padded) {
        out.bytes().resize(n - pad);
        result = std::move(out);
      } else {
        result = failure(Err::WrongPassword);
      }
    }
  }
  // Every path after the allocations comes through here, and both free calls accept null. The
  // error queue is emptied so that a failed decryption is not taken for the failure of a later
  // OpenSSL call.
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  ERR_clear_error();
  return result;
}

// Decrypts with PBES2, whose parameters name a key derivation and a cipher, each with parameters
// of its own. Both are read in full before the password is used, so an unsupported algorithm is
// reported by its OID whatever the password. The password goes into PBKDF2 as the bytes given, not
// in the two-byte form of bmp_password.
std::expected<SecretBytes, Err> decrypt_pbes2(ByteView params_content, ByteView ciphertext,
                                              std::string_view password) {
  DerCursor pc(params_content);
  auto kdf = der_expect(pc, tag::kSequence);
  auto enc = kdf ? der_expect(pc, tag::kSequence) : std::nullopt;
  if (!enc) return failure(Err::Unreadable);

  DerCursor kc(kdf->content);
  auto kdf_oid = der_expect(kc, tag::kOid);
  if (!kdf_oid) return failure(Err::Unreadable);
  const std::string kdf_text = der_oid_text(kdf_oid->content);
  if (kdf_text != "1.2.840.113549.1.5.12") return failure(Err::UnsupportedAlgorithm, kdf_text);
  auto kdf_params = der_expect(kc, tag::kSequence);
  if (!kdf_params) return failure(Err::Unreadable);
  DerCursor kp(kdf_params->content);
  auto salt = der_expect(kp, tag::kOctetString);
  if (!salt) return failure(Err::Unreadable);
  auto count_el = der_next(kp);
  if (!count_el.ok()) return failure(Err::Unreadable);
  auto count = read_iteration_count(count_el.element);
  if (!count) return std::unexpected(count.error());
  // PBKDF2 parameters may leave the pseudo-random function out, and the standard's default is then
  // HMAC with SHA-1.
  DigestKind prf = DigestKind::Sha1;
  while (true) {
    auto e = der_next(kp);
    if (e.kind == DerStep::End) break;
    if (!e.ok()) return failure(Err::Unreadable);
    // The optional key length is an INTEGER and is stepped over here; the length used comes from
    // the cipher's OID below.
    if (e.element.tag != tag::kSequence) continue;
    DerCursor ac(e.element.content);
    auto prf_oid = der_expect(ac, tag::kOid);
    if (!prf_oid) return failure(Err::Unreadable);
    const std::string t = der_oid_text(prf_oid->content);
    if (t == "1.2.840.113549.2.7") {
      prf = DigestKind::Sha1;
    } else if (t == "1.2.840.113549.2.9") {
      prf = DigestKind::Sha256;
    } else if (t == "1.2.840.113549.2.10") {
      prf = DigestKind::Sha384;
    } else if (t == "1.2.840.113549.2.11") {
      prf = DigestKind::Sha512;
    } else {
      return failure(Err::UnsupportedAlgorithm, t);
    }
  }

  DerCursor ec(enc->content);
  auto enc_oid = der_expect(ec, tag::kOid);
  if (!enc_oid) return failure(Err::Unreadable);
  const std::string enc_text = der_oid_text(enc_oid->content);
  std::size_t key_len = 0;
  // The AES-CBC variants for 128, 192 and 256 bits, then triple DES. The OID alone fixes how many
  // bytes PBKDF2 must give.
  if (enc_text == "2.16.840.1.101.3.4.1.2") {
    key_len = 16;
  } else if (enc_text == "2.16.840.1.101.3.4.1.22") {
    key_len = 24;
  } else if (enc_text == "2.16.840.1.101.3.4.1.42") {
    key_len = 32;
  } else if (enc_text == "1.2.840.113549.3.7") {
    key_len = 24;
  } else {
    return failure(Err::UnsupportedAlgorithm, enc_text);
  }
  auto iv = der_expect(ec, tag::kOctetString);
  if (!iv) return failure(Err::Unreadable);

  SecretBytes key(key_len);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt->content.data(),
                        static_cast<int>(salt->content.size()), static_cast<int>(*count), evp_md(prf),
                        static_cast<int>(key_len), key.data()) != 1) {
    ERR_clear_error();
    return failure(Err::WrongPassword);
  }
  auto plain = decrypt_cbc_content(enc_text, key.view(), iv->content, ciphertext);
  if (!plain) return failure(Err::WrongPassword);
  // The plaintext is taken into a SecretBytes before the buffer it came in is wiped; the other way
  // round the result would be lost.
  SecretBytes out(*plain);
  wipe_capacity(*plain);
  return out;
}

// The modulus of an RSA PrivateKeyInfo, leading zeros removed.
std::expected<Bytes, Err> private_key_modulus(ByteView pkcs8) {
  // Noise that is not even one DER element is put down to the password at once. A key from an
  // unencrypted bag does not fail here, since read_safe_contents has already read the same
  // encoding with der_read.
  auto outer = der_read(pkcs8);
  if (!outer) return failure(Err::WrongPassword);
  DerCursor c(outer->content);
  if (!der_expect(c, tag::kInteger)) return failure(Err::Unreadable);
  auto alg = der_expect(c, tag::kSequence);
  if (!alg) return failure(Err::Unreadable);
  DerCursor ac(alg->content);
  auto alg_oid = der_expect(ac, tag::kOid);
  if (!alg_oid) return failure(Err::Unreadable);
  const std::string t = der_oid_text(alg_oid->content);
  // Key types that are known but not handled get a readable name in the error; others are shown by
  // their OID.
  if (t == oid::kEd25519 || t == oid::kX25519) return failure(Err::UnsupportedKey, "Ed25519/X25519");
  if (t == oid::kEcPublicKey) return failure(Err::UnsupportedKey, "ECDSA/ECDH");
  if (t != oid::kRsaEncryption) return failure(Err::UnsupportedKey, t);
  auto key = der_expect(c, tag::kOctetString);
  if (!key) return failure(Err::Unreadable);
  auto rsa = der_read(key->content);
  if (!rsa) return failure(Err::Unreadable);
  DerCursor rc(rsa->content);
  if (!der_expect(rc, tag::kInteger)) return failure(Err::Unreadable);
  auto modulus = der_expect(rc, tag::kInteger);
  if (!modulus) return failure(Err::Unreadable);
  // DER puts a zero byte before a number whose top bit is set, as in 00 C3 for C3. Both modulus
  // readers strip it, so that find_certificate_for_modulus can compare plain bytes.
  ByteView m = modulus->content;
  while (!m.empty() && m[0] == 0) m = m.subspan(1);
  return Bytes(m.begin(), m.end());
}

// Walks a certificate down to the modulus of its RSA public key. Another key type and a structure
// that does not read both give none, so the search for a match passes over such a certificate
// instead of failing the import.
std::optional<Bytes> certificate_rsa_modulus(ByteView cert_der) {
  auto cert = der_read(cert_der);
  if (!cert) return std::nullopt;
  DerCursor c(cert->content);
  auto tbs = der_expect(c, tag::kSequence);
  if (!tbs) return std::nullopt;
  DerCursor t(tbs->content);
  // The version field is optional, and version 1 certificates leave it out; only a malformed
  // element stops the walk.
  if (der_optional(t, tag::kContext0Constructed).kind == DerStep::Malformed) return std::nullopt;
  // Serial number, signature algorithm, issuer, validity and subject stand between the version and
  // the public key.
  for (int i = 0; i < 5; ++i) {
    if (!der_next(t).ok()) return std::nullopt;
  }
  auto spki = der_expect(t, tag::kSequence);
  if (!spki) return std::nullopt;
  DerCursor s(spki->content);
  auto alg = der_expect(s, tag::kSequence);
  if (!alg) return std::nullopt;
  DerCursor ac(alg->content);
  auto alg_oid = der_expect(ac, tag::kOid);
  if (!alg_oid || der_oid_text(alg_oid->content) != oid::kRsaEncryption) return std::nullopt;
  auto bits = der_expect(s, tag::kBitString);
  if (!bits || bits->content.empty()) return std::nullopt;
  // The first content byte of a BIT STRING counts the unused bits at its end, so the RSA key
  // structure starts one byte later.
  auto rsa = der_read(bits->content.subspan(1));
  if (!rsa || rsa->tag != tag::kSequence) return std::nullopt;
  DerCursor rc(rsa->content);
  auto modulus = der_expect(rc, tag::kInteger);
  if (!modulus) return std::nullopt;
  ByteView m = modulus->content;
  while (!m.empty() && m[0] == 0) m = m.subspan(1);
  return Bytes(m.begin(), m.end());
}

// The first certificate, in file order, whose RSA public key has the modulus.
const Bytes* find_certificate_for_modulus(const std::vector<Bytes>& certs, const Bytes& modulus) {
  for (const auto& cert : certs) {
    auto cm = certificate_rsa_modulus(cert);
    // The pointer refers into certs and holds only while that vector is unchanged; choose_identity
    // copies the certificate before it returns.
    if (cm && *cm == modulus) return &cert;
  }
  return nullptr;
}

// What the walk over the safe has gathered so far. One object serves all the parts, because a key
// and its certificate often sit in different ones.
struct Collected {
  std::vector<SecretBytes> keys;
  // Must grow in step with keys, as choose_identity uses the same index for both.
  std::vector<bool> decrypted;  // per key: it came out of a shrouded bag
  std::vector<Bytes> certs;
  // Some protected part opened with the password and read whole: the
  // password is right whatever the MAC says.
  bool password_proven = false;
};

// A wrong password gives a valid padding about once in 256 tries, and the
// "plaintext" is then noise. With a MAC the password was checked and a
// structure that does not read is the file's fault; without one, it is the
// only sign of a wrong password and must be reported as such.
Err unchecked_password(Err e, bool mac_checked) {
  if (!mac_checked && e.kind == Err::Unreadable) return Err{Err::WrongPassword, {}};
  return e;
}

// Appends the keys and certificates of one list of bags to `out`, decrypting shrouded keys on the
// way. It stops at the first failure, and what was added before it stays in `out`. Bags of other
// types, such as CRLs, are passed over.
std::expected<void, Err> read_safe_contents(ByteView safe_contents, std::string_view password, Collected& out) {
  auto sc = der_read(safe_contents);
  // The SafeContents is the whole content, nothing after it: a wrong
  // password's noise that merely starts like a SEQUENCE must not read as an
  // (empty) list of bags.
  if (!sc || sc->encoding.size() != safe_contents.size()) return failure(Err::Unreadable);
  DerCursor bags(sc->content);
  while (true) {
    auto bag = der_next(bags);
    if (bag.kind == DerStep::End) break;
    if (!bag.ok()) return failure(Err::Unreadable);
    DerCursor bc(bag.element.content);
    auto type = der_expect(bc, tag::kOid);
    if (!type) return failure(Err::Unreadable);
    auto value = der_expect(bc, tag::kContext0Constructed);
    if (!value) return failure(Err::Unreadable);
    const std::string t = der_oid_text(type->content);
    if (t == "1.2.840.113549.1.12.10.1.1") {
      auto inner = der_read(value->content);
      if (!inner) return failure(Err::Unreadable);
      // The whole encoding is kept, tag and length included, since private_key_modulus reads the
      // key from its outer SEQUENCE on.
      out.keys.emplace_back(inner->encoding);
      out.decrypted.push_back(false);
    } else if (t == "1.2.840.113549.1.12.10.1.2") {
      DerCursor vc(value->content);
      auto epki = der_expect(vc, tag::kSequence);
      if (!epki) return failure(Err::Unreadable);
      DerCursor ec(epki->content);
      auto alg = der_expect(ec, tag::kSequence);
      if (!alg) return failure(Err::Unreadable);
      auto data = der_next(ec);
      if (!data.ok()) return failure(Err::Unreadable);
      auto ciphertext = read_octet_string_content(data.element);
      if (!ciphertext) return failure(Err::Unreadable);
      // The error goes back as it is. A wrong password thus surfaces here even when the list of
      // bags itself was not encrypted.
      auto plain = decrypt_pkcs12_content(alg->content, *ciphertext, password);
      if (!plain) return std::unexpected(plain.error());
      out.keys.push_back(std::move(*plain));
      out.decrypted.push_back(true);
    } else if (t == "1.2.840.113549.1.12.10.1.3") {
      DerCursor vc(value->content);
      auto cert_bag = der_expect(vc, tag::kSequence);
      if (!cert_bag) return failure(Err::Unreadable);
      DerCursor cc(cert_bag->content);
      auto cert_type = der_expect(cc, tag::kOid);
      if (!cert_type) return failure(Err::Unreadable);
      // Only X.509 certificates are of use for the pairing; a bag with another certificate type is
      // skipped, not treated as damage.
      if (der_oid_text(cert_type->content) != "1.2.840.113549.1.9.22.1") continue;
      auto holder = der_expect(cc, tag::kContext0Constructed);
      if (!holder) return failure(Err::Unreadable);
      auto os = der_read(holder->content);
      if (!os) return failure(Err::Unreadable);
      auto octets = read_octet_string_content(*os);
      if (!octets) return failure(Err::Unreadable);
      out.certs.push_back(std::move(*octets));
    }
  }
  return {};
}

// EncryptedContentInfo's encryptedContent: a primitive [0] holds the octets,
// a constructed [0] their OCTET STRING pieces.
std::expected<Bytes, Err> read_encrypted_content(const DerElement& body) {
  auto ciphertext = der_context0_octets(body);
  if (!ciphertext) return failure(Err::Unreadable);
  return std::move(*ciphertext);
}

// Steps through the EncryptedData structure to the algorithm and the ciphertext and decrypts it.
// The version and the inner content type must be present, but their values are not looked at.
std::expected<SecretBytes, Err> read_encrypted_data(const DerElement& explicit_content, std::string_view password) {
  DerCursor c(explicit_content.content);
  auto ed = der_expect(c, tag::kSequence);
  if (!ed) return failure(Err::Unreadable);
  DerCursor ec(ed->content);
  if (!der_expect(ec, tag::kInteger)) return failure(Err::Unreadable);
  auto eci = der_expect(ec, tag::kSequence);
  if (!eci) return failure(Err::Unreadable);
  DerCursor ic(eci->content);
  if (!der_expect(ic, tag::kOid)) return failure(Err::Unreadable);
  auto alg = der_expect(ic, tag::kSequence);
  if (!alg) return failure(Err::Unreadable);
  // Read without naming a tag, because a primitive and a constructed [0] have different tags and
  // both are accepted by read_encrypted_content.
  auto body = der_next(ic);
  if (!body.ok()) return failure(Err::Unreadable);
  auto ciphertext = read_encrypted_content(body.element);
  if (!ciphertext) return std::unexpected(ciphertext.error());
  return decrypt_pkcs12_content(alg->content, *ciphertext, password);
}

}  // namespace

base::texts::CodedText pkcs12_error_text(const Pkcs12Error& e) {
  using base::texts::CoreText;
  // Unreadable leaves the switch for the final return. The two Unsupported kinds are the ones that
  // put their argument into the text.
  switch (e.kind) {
    case Err::WrongPassword: return CoreText::Security_wrong_password_for_this_p12_file;
    case Err::UnsupportedAlgorithm: return base::texts::coded(CoreText::Security_this_p12_file_is_protected_with, e.argument);
    case Err::UnsupportedKey: return base::texts::coded(CoreText::Security_only_rsa_keys_are_supported_for, e.argument);
    case Err::NoKeyWithCertificate: return CoreText::Security_this_file_does_not_contain_a;
    case Err::Unreadable: break;
  }
  return CoreText::Security_unreadable_p12_file;
}

// Turns UTF-8 into the form pkcs12_kdf needs: big-endian UTF-16 followed by two zero bytes. The
// bytes C3 A9 give the code point E9 and so 00 E9 00 00, and an empty password gives 00 00.
SecretBytes bmp_password(std::string_view utf8) {
  SecretBytes out;
  // One input byte never gives more than two output bytes, so the buffer is not reallocated while
  // it holds part of the password.
  out.bytes().reserve(utf8.size() * 2 + 2);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<std::uint8_t>(utf8[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened to the bytes left, so the loop below
    // does not read past it.
    if (i + n > utf8.size()) n = utf8.size() - i;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    i += n;
    auto push = [&](std::uint32_t u) {
      out.bytes().push_back(static_cast<std::uint8_t>(u >> 8));
      out.bytes().push_back(static_cast<std::uint8_t>(u));
    };
    // Code points above FFFF take a surrogate pair: 1F600 less 10000 is F600, whose upper bits
    // give D83D and whose lower ten give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      push(0xD800 + (cp >> 10));
      push(0xDC00 + (cp & 0x3FF));
    } else {
      push(cp);
    }
  }
  out.bytes().push_back(0);
  out.bytes().push_back(0);
  return out;
}

// The PKCS#12 key derivation: each round hashes the purpose block with the stretched salt and
// password, rehashes the digest up to the iteration count, and yields one digest of output. A
// 24-byte key from SHA-1 takes two rounds, 40 bytes cut to 24. An unknown hash gives an empty
// result.
SecretBytes pkcs12_kdf(DigestKind hash, ByteView password, ByteView salt, std::uint8_t purpose,
                       std::uint64_t iterations, std::size_t length) {
  const std::size_t u = digest_length(hash), v = block_length(hash);
  const EVP_MD* md = evp_md(hash);
  SecretBytes out;
  if (md == nullptr || u == 0) return out;
  // Repeats the input up to a whole number of blocks: an 8-byte salt becomes 64 bytes with SHA-1,
  // eight copies of it. Empty input stays empty and adds no block.
  auto repeat = [v](ByteView src) {
    SecretBytes r;
    if (src.empty()) return r;
    const std::size_t len = v * ((src.size() + v - 1) / v);
    r.resize(len);
    for (std::size_t k = 0; k < len; ++k) r.data()[k] = src[k % src.size()];
    return r;
  };
  SecretBytes I = repeat(salt);
  {
    SecretBytes P = repeat(password);
    I.bytes().insert(I.bytes().end(), P.bytes().begin(), P.bytes().end());
  }
  SecretBytes D(v);
  std::fill(D.bytes().begin(), D.bytes().end(), purpose);
  SecretBytes A(u);
  SecretBytes B(v);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The last append starts below `length` and adds one digest, so this is enough room to avoid a
  // reallocation that would leave derived key bytes behind.
  out.bytes().reserve(length + u);
  while (out.size() < length && ctx != nullptr) {
    unsigned int len = 0;
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, D.data(), v);
    EVP_DigestUpdate(ctx, I.data(), I.size());
    EVP_DigestFinal_ex(ctx, A.data(), &len);
    // Counts from 1 because the digest just finished is the first iteration.
    for (std::uint64_t k = 1; k < iterations; ++k) EVP_Digest(A.data(), u, A.data(), &len, md, nullptr);
    out.bytes().insert(out.bytes().end(), A.bytes().begin(), A.bytes().end());
    if (out.size() >= length) break;
    for (std::size_t k = 0; k < v; ++k) B.data()[k] = A.data()[k % u];
    for (std::size_t j = 0; j < I.size(); j += v) {
      unsigned carry = 1;
      for (std::size_t k = v; k-- > 0;) {
        carry += static_cast<unsigned>(I.data()[j + k]) + B.data()[k];
        I.data()[j + k] = static_cast<std::uint8_t>(carry);
        carry >>= 8;
      }
    }
  }
  EVP_MD_CTX_free(ctx);
  out.bytes().resize(std::min(length, out.size()));
  return out;
}

// Reads a count of at most 8 content bytes, the most that fit the result: 08 00 gives 2048. The
// upper bound limits how much work a file can ask for. Zero, which an empty INTEGER also gives, is
// refused like a count over the bound, with the number in the error.
std::expected<std::uint64_t, Pkcs12Error> read_iteration_count(const DerElement& element) {
  if (element.tag != tag::kInteger || element.content.size() > 8) return failure(Err::Unreadable);
  std::uint64_t v = 0;
  for (auto b : element.content) v = (v << 8) | b;
  if (v == 0 || v > kMaxPkcs12Iterations) return failure(Err::UnsupportedAlgorithm, std::to_string(v) + " itérations");
  return v;
}

// Recomputes the HMAC over the octets of the authenticated safe and compares it with the stored
// one. WrongPassword here means only that no candidate matched; import_pkcs12 then has
// judge_failed_mac look for the cause.
std::expected<void, Pkcs12Error> verify_pkcs12_mac(ByteView mac_data_content, ByteView auth_safe,
                                                   std::string_view password) {
  DerCursor c(mac_data_content);
  auto digest_info = der_expect(c, tag::kSequence);
  if (!digest_info) return failure(Err::Unreadable);
  auto salt = der_expect(c, tag::kOctetString);
  if (!salt) return failure(Err::Unreadable);
  // The iteration count may be absent from the file, and its default in the format is 1.
  std::uint64_t count = 1;
  auto third = der_next(c);
  if (third.kind == DerStep::Malformed) return failure(Err::Unreadable);
  if (third.ok()) {
    auto n = read_iteration_count(third.element);
    if (!n) return std::unexpected(n.error());
    count = *n;
  }
  DerCursor dc(digest_info->content);
  auto alg = der_expect(dc, tag::kSequence);
  if (!alg) return failure(Err::Unreadable);
  DerCursor ac(alg->content);
  auto alg_oid = der_expect(ac, tag::kOid);
  if (!alg_oid) return failure(Err::Unreadable);
  auto expected = der_expect(dc, tag::kOctetString);
  if (!expected) return failure(Err::Unreadable);
  const std::string t = der_oid_text(alg_oid->content);
  const DigestKind hash = digest_kind_from_oid(t);
  // PBMAC1 is tested before the unknown digest so that the error names it instead of showing its
  // OID.
  if (t == "1.2.840.113549.1.5.14") return failure(Err::UnsupportedAlgorithm, "PBMAC1");
  if (hash == DigestKind::Unknown) return failure(Err::UnsupportedAlgorithm, t);

  std::vector<SecretBytes> candidates;
  // An empty password has two forms in use, two zero bytes or no bytes at all, and they give
  // different keys. Both are tried, since the file does not say which one its writer took.
  if (!password.empty()) {
    candidates.push_back(bmp_password(password));
  } else {
    candidates.push_back(bmp_password(""));
    candidates.emplace_back();
  }
  const std::size_t u = digest_length(hash);
  // A MAC value of another length than the digest's is damage that no
  // password explains.
  if (expected->content.size() != u) return failure(Err::Unreadable);
  for (const auto& candidate : candidates) {
    // Purpose 3 is the one for MAC keys, and the key is as long as the digest.
    SecretBytes key = pkcs12_kdf(hash, candidate.view(), salt->content, 3, count, u);
    auto mac = hmac(hash, key.view(), auth_safe);
    if (mac && expected->content.size() == u && CRYPTO_memcmp(mac->data(), expected->content.data(), u) == 0) {
      return {};
    }
  }
  return failure(Err::WrongPassword);
}

// Picks the decryption by the algorithm's OID, for encrypted parts and shrouded keys alike. The
// OID is judged before the parameters are read, so an unknown scheme is reported as such whatever
// its parameters look like.
std::expected<SecretBytes, Pkcs12Error> decrypt_pkcs12_content(ByteView algorithm_content, ByteView ciphertext,
                                                               std::string_view password) {
  DerCursor c(algorithm_content);
  auto alg_oid = der_next(c);
  if (!alg_oid.ok() || alg_oid.element.tag != tag::kOid) return failure(Err::Unreadable);
  const std::string t = der_oid_text(alg_oid.element.content);
  if (t == "1.2.840.113549.1.5.13" || t == "1.2.840.113549.1.12.1.3" || t == "1.2.840.113549.1.12.1.5" ||
      t == "1.2.840.113549.1.12.1.6") {
    auto params = der_expect(c, tag::kSequence);
    if (!params) return failure(Err::Unreadable);
    if (t == "1.2.840.113549.1.5.13") return decrypt_pbes2(params->content, ciphertext, password);
    return decrypt_pkcs12_pbe(t, params->content, ciphertext, password);
  }
  return failure(Err::UnsupportedAlgorithm, t);
}

namespace {

// The bags of the authenticated safe, each protected part decrypted with the
// password. `mac_checked` says whether the MAC already proved the password;
// without that proof a protected part that decrypts to noise is a wrong
// password rather than a damaged file.
// With `password_failure` given, a part the password does not open is noted
// there (the first one) and the walk goes on, so that damage further on is
// still seen.
std::expected<Collected, Err> read_authenticated_safe(ByteView auth_safe, std::string_view password, bool mac_checked,
                                                     std::optional<Err>* password_failure = nullptr) {
  Collected collected;
  // True means the failure was noted and the walk may go on. Errors other than a wrong password,
  // and calls without a place to note it, give false and end the walk.
  auto defer = [&](const Err& e) {
    if (!password_failure || e.kind != Err::WrongPassword) return false;
    if (!*password_failure) *password_failure = e;
    return true;
  };
  auto safe = der_read(auth_safe);
  if (!safe) return failure(Err::Unreadable);
  DerCursor sc(safe->content);
  while (true) {
    auto ci = der_next(sc);
    if (ci.kind == DerStep::End) break;
    if (!ci.ok() || ci.element.tag != tag::kSequence) return failure(Err::Unreadable);
    DerCursor cc(ci.element.content);
    auto type = der_expect(cc, tag::kOid);
    if (!type) return failure(Err::Unreadable);
    // Content types other than the two handled below are stepped over without an error.
    const std::string t = der_oid_text(type->content);
    if (t == oid::kData) {
      auto inner_holder = der_expect(cc, tag::kContext0Constructed);
      if (!inner_holder) return failure(Err::Unreadable);
      auto inner = der_read(inner_holder->content);
      if (!inner) return failure(Err::Unreadable);
      auto octets = read_octet_string_content(*inner);
      if (!octets) return failure(Err::Unreadable);
      // This part was not encrypted as a whole, so a structure that does not read is damage even
      // without a MAC, and the error is not passed through unchecked_password.
      auto r = read_safe_contents(*octets, password, collected);
      if (!r && !defer(r.error())) return std::unexpected(r.error());
    } else if (t == oid::kEncryptedData) {
      auto inner_holder = der_expect(cc, tag::kContext0Constructed);
      if (!inner_holder) return failure(Err::Unreadable);
      auto plain = read_encrypted_data(*inner_holder, password);
      if (!plain) {
        if (defer(plain.error())) continue;
        return std::unexpected(plain.error());
      }
      auto r = read_safe_contents(plain->view(), password, collected);
      if (!r) {
        const Err e = unchecked_password(r.error(), mac_checked);
        if (defer(e)) continue;
        return std::unexpected(e);
      }
      // Set only after the part was both decrypted and read to its end; a valid padding alone
      // proves too little.
      collected.password_proven = true;
    }
  }
  return collected;
}

// Takes the first key in file order whose modulus matches a certificate. A key that cannot be read
// does not end the search, and the first such error is reported only when no later key leads to a
// result. A matched key of unsuitable size does end it.
std::expected<Pkcs12Identity, Err> choose_identity(Collected& collected, bool mac_checked) {
  std::optional<Pkcs12Error> first_error;
  for (std::size_t i = 0; i < collected.keys.size(); ++i) {
    auto& key = collected.keys[i];
    auto modulus = private_key_modulus(key.view());
    if (!modulus) {
      // Only a key that was decrypted can be unreadable because of the password; one stored in the
      // clear keeps its own error.
      const Err e = collected.decrypted[i] ? unchecked_password(modulus.error(), mac_checked) : modulus.error();
      if (!first_error) first_error = e;
      continue;
    }
    // Noted even when no certificate matches, because judge_failed_mac relies on it.
    if (collected.decrypted[i]) collected.password_proven = true;
    const Bytes* cert = find_certificate_for_modulus(collected.certs, *modulus);
    if (cert == nullptr) continue;
    const std::size_t bits = bit_length(*modulus);
    // The limits apply only to a key that has a certificate: a 1024-bit one is refused as "RSA
    // 1024 bits", while the same key without a certificate is just passed over.
    if (bits < 2048 || bits > 8192 || !load_rsa_private_key(key.view())) {
      return failure(Err::UnsupportedKey, "RSA " + std::to_string(bits) + " bits");
    }
    // The key is moved out of `collected`, which must not be searched again after this.
    return Pkcs12Identity{std::move(key), *cert};
  }
  if (first_error) return std::unexpected(*first_error);
  return failure(Err::NoKeyWithCertificate);
}

// The MAC did not match. A wrong password and a file changed after it was
// written both end here; they are told apart where the file itself can say:
// a structure that does not read whatever the password, or protected parts
// that this password opens cleanly, mean a damaged file.
Err judge_failed_mac(ByteView auth_safe, std::string_view password) {
  // The walk runs with mac_checked false, as the password is still in doubt, so decrypted noise
  // counts against the password and not against the file.
  std::optional<Err> password_failure;
  auto collected = read_authenticated_safe(auth_safe, password, false, &password_failure);
  if (!collected) {
    return collected.error().kind == Err::Unreadable ? Err{Err::Unreadable, {}} : Err{Err::WrongPassword, {}};
  }
  // One part that did not open outweighs others that did, so this comes before the look at
  // password_proven.
  if (password_failure) return Err{Err::WrongPassword, {}};
  (void)choose_identity(*collected, false);
  // The identity chosen above is dropped; the call matters because a shrouded key that yields a
  // modulus sets password_proven. With nothing protected in the file, the flag stays false and the
  // answer is a wrong password.
  if (collected->password_proven) return Err{Err::Unreadable, {}};
  return Err{Err::WrongPassword, {}};
}

}  // namespace

// The outer structure is read completely before the password is used, so damage there is never
// reported as a wrong password. The version must be an INTEGER, but its value is not checked.
std::expected<Pkcs12Identity, Pkcs12Error> import_pkcs12(ByteView file, std::string_view password) {
  auto pfx = der_read(file);
  if (!pfx || pfx->tag != tag::kSequence) return failure(Err::Unreadable);
  DerCursor c(pfx->content);
  if (!der_expect(c, tag::kInteger)) return failure(Err::Unreadable);
  auto auth_safe_ci = der_expect(c, tag::kSequence);
  if (!auth_safe_ci) return failure(Err::Unreadable);
  std::optional<DerElement> mac_data;
  // The MAC is optional, and a file that ends after the authenticated safe goes on without one.
  if (!c.empty()) {
    auto m = der_next(c);
    if (m.kind == DerStep::Malformed) return failure(Err::Unreadable);
    if (m.ok()) mac_data = m.element;
  }
  DerCursor ac(auth_safe_ci->content);
  auto ci_oid = der_expect(ac, tag::kOid);
  if (!ci_oid) return failure(Err::Unreadable);
  if (der_oid_text(ci_oid->content) != oid::kData) return failure(Err::UnsupportedAlgorithm, "authSafe");
  auto holder = der_expect(ac, tag::kContext0Constructed);
  if (!holder) return failure(Err::Unreadable);
  auto os = der_read(holder->content);
  if (!os) return failure(Err::Unreadable);
  auto auth_safe = read_octet_string_content(*os);
  if (!auth_safe) return failure(Err::Unreadable);

  if (mac_data) {
    auto ok = verify_pkcs12_mac(mac_data->content, *auth_safe, password);
    // Only a mismatch needs judging; an unsupported digest or unreadable MAC data is returned as
    // it stands.
    if (!ok && ok.error().kind == Err::WrongPassword) return std::unexpected(judge_failed_mac(*auth_safe, password));
    if (!ok) return std::unexpected(ok.error());
  }

  // A failed MAC has already returned, so a MAC that is present at this point is one that matched.
  auto collected = read_authenticated_safe(*auth_safe, password, mac_data.has_value());
  if (!collected) return std::unexpected(collected.error());
  return choose_identity(*collected, mac_data.has_value());
}

}  // namespace kelv::core::mail::security
