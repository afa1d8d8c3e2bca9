/*
 * Assembles whole CMS messages for the decryption tests, from the innermost field outwards. build
 * draws a random content key and IV, has wrap encrypt that key for each recipient, encrypts the
 * content, then nests the DER pieces into a ContentInfo. key_length_of and cipher_name both read
 * the same cipher OID and have to agree, since the key buffer is sized by one and consumed by the
 * cipher the other names. Many options make the written form differ from what was really
 * encrypted, so the described and the performed cryptography are set separately.
 */
#include "env_builder.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "core/mail/security/certificate.h"
#include "core/mail/security/der.h"

namespace kelv::test::env {

using namespace kelv::core::mail::security;

// The MGF1 identifier carries the hash identifier as its own parameter, hence the extra nesting
// under [1]. This only describes the padding: wrap takes its digests from oaep_md and mgf1_md, so
// a caller wanting a readable message sets those to match.
Bytes oaep_params(const std::string& hash_oid, const std::string& mgf_hash_oid) {
  return der_sequence({der_encode(0xA0, der_sequence({der_oid(hash_oid)})),
                       der_encode(0xA1, der_sequence({der_oid("1.2.840.113549.1.1.8"),
                                                      der_sequence({der_oid(mgf_hash_oid)})}))});
}

// Length in bytes. An unlisted OID gives 32, which fits the AES-256-CBC fallback in cipher_name,
// so a message can name an unknown cipher and still be built.
static std::size_t key_length_of(const std::string& oid) {
  if (oid == "2.16.840.1.101.3.4.1.2" || oid == "2.16.840.1.101.3.4.1.6") return 16;
  if (oid == "2.16.840.1.101.3.4.1.22" || oid == "2.16.840.1.101.3.4.1.26" || oid == "1.2.840.113549.3.7") return 24;
  return 32;
}

static const char* cipher_name(const std::string& oid) {
  if (oid == "2.16.840.1.101.3.4.1.2") return "AES-128-CBC";
  if (oid == "2.16.840.1.101.3.4.1.22") return "AES-192-CBC";
  if (oid == "2.16.840.1.101.3.4.1.42") return "AES-256-CBC";
  if (oid == "1.2.840.113549.3.7") return "DES-EDE3-CBC";
  if (oid == "2.16.840.1.101.3.4.1.6") return "AES-128-GCM";
  if (oid == "2.16.840.1.101.3.4.1.26") return "AES-192-GCM";
  if (oid == "2.16.840.1.101.3.4.1.46") return "AES-256-GCM";
  return "AES-256-CBC";
}

// Encrypts the key with the recipient's RSA public key and returns the encryptedKey octets.
static Bytes wrap(const Recipient& r, ByteView key) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(r.who->key.get(), nullptr);
  EVP_PKEY_encrypt_init(ctx);
  if (r.wrap == Recipient::Oaep) {
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
    EVP_PKEY_CTX_set_rsa_oaep_md_name(ctx, r.oaep_md, nullptr);
    EVP_PKEY_CTX_set_rsa_mgf1_md_name(ctx, r.mgf1_md, nullptr);
  } else {
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  }
  std::size_t len = 0;
  // With a null output this call only reports the largest size; the second call writes the data
  // and sets len to what was used.
  EVP_PKEY_encrypt(ctx, nullptr, &len, key.data(), key.size());
  Bytes out(len);
  if (EVP_PKEY_encrypt(ctx, out.data(), &len, key.data(), key.size()) != 1) throw std::runtime_error("wrap");
  out.resize(len);
  EVP_PKEY_CTX_free(ctx);
  return out;
}

// Every recipient needs a non-null who, and by_key_id also needs a certificate with a subject key
// identifier, as that optional is dereferenced.
Bytes build(ByteView content, const std::vector<Recipient>& recipients, const Options& opts) {
  Bytes key(key_length_of(opts.cipher_oid));
  RAND_bytes(key.data(), static_cast<int>(key.size()));
  // nonce_length counts only in the authenticated form; otherwise the IV is one cipher block, 8
  // bytes for triple DES and 16 for AES.
  const std::size_t iv_len = opts.authenticated ? opts.nonce_length : (opts.cipher_oid == "1.2.840.113549.3.7" ? 8 : 16);
  // Room for a whole block even when a short nonce is asked for, so that a
  // CBC cipher in the authenticated form still reads inside the buffer.
  Bytes iv_buffer(std::max<std::size_t>(iv_len, 16));
  RAND_bytes(iv_buffer.data(), static_cast<int>(iv_buffer.size()));
  const ByteView iv(iv_buffer.data(), iv_len);

  Bytes infos;
  for (const auto& r : recipients) {
    auto cert = parse_certificate(r.who->cert);
    Bytes wrapped_key = key;
    if (r.key_length) {
      // Only the wrapped copy changes: a length of 5 keeps the first five bytes, a longer one
      // appends zeros. The content is still encrypted under the full key.
      wrapped_key.resize(*r.key_length);
    }
    const Bytes rid = r.by_key_id ? der_encode(0x80, *cert->subject_key_id) : issuer_and_serial(*cert);
    Bytes alg;
    if (r.wrap == Recipient::Oaep) {
      // Absent parameters mean the SHA-1 defaults, which match the default digests in Recipient.
      std::vector<Bytes> parts{der_oid("1.2.840.113549.1.1.7")};
      if (r.oaep_params) parts.push_back(*r.oaep_params);
      alg = der_sequence(parts);
    } else {
      alg = der_sequence({der_oid("1.2.840.113549.1.1.1"), der_encode(tag::kNull, {})});
    }
    const Bytes info = der_sequence({der_encode(tag::kInteger, Bytes{static_cast<std::uint8_t>(r.by_key_id ? 2 : 0)}),
                                     rid, alg, der_encode(tag::kOctetString, wrap(r, wrapped_key))});
    infos.insert(infos.end(), info.begin(), info.end());
  }
  for (const auto& other : opts.other_recipient_infos) infos.insert(infos.end(), other.begin(), other.end());

  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipher_name(opts.cipher_oid), nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // CBC padding adds 1 to 16 bytes, so 32 spare bytes are enough: 100 bytes of content become 112.
  Bytes ciphertext(content.size() + 32);
  Bytes mac;
  int n1 = 0, n2 = 0;
  if (opts.authenticated) {
    EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr);
    // The nonce length has to be set before the nonce is handed over, so the cipher is chosen
    // first and key and nonce follow in a separate call.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
    if (opts.auth_attrs) {
      Bytes aad = *opts.auth_attrs;
      // The tag is computed over the attributes with the SET OF tag, while the message carries
      // them under [1]. Only this copy is changed.
      aad[0] = 0x31;
      int n = 0;
      // A null output marks the input as additional data, which has to go in before any content.
      EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    }
    EVP_EncryptUpdate(ctx, ciphertext.data(), &n1, content.data(), static_cast<int>(content.size()));
    EVP_EncryptFinal_ex(ctx, ciphertext.data() + n1, &n2);
    mac.resize(opts.tag_length);
    // The tag exists only after the final call.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(mac.size()), mac.data());
  } else {
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data());
    EVP_EncryptUpdate(ctx, ciphertext.data(), &n1, content.data(), static_cast<int>(content.size()));
    EVP_EncryptFinal_ex(ctx, ciphertext.data() + n1, &n2);
  }
  ciphertext.resize(static_cast<std::size_t>(n1 + n2));
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);

  Bytes params = opts.authenticated
                     ? der_sequence({der_encode(tag::kOctetString, iv),
                                     der_encode(tag::kInteger, Bytes{static_cast<std::uint8_t>(opts.tag_length)})})
                     : der_encode(tag::kOctetString, iv);
  Bytes body;
  if (opts.content_in_pieces) {
    // The last piece takes the remainder: 112 bytes split into 37, 37 and 38.
    const std::size_t third = ciphertext.size() / 3;
    body = der_encode(0xA0, concat({der_encode(0x04, ByteView(ciphertext).subspan(0, third)),
                                    der_encode(0x04, ByteView(ciphertext).subspan(third, third)),
                                    der_encode(0x04, ByteView(ciphertext).subspan(2 * third))}));
  } else {
    body = der_encode(0x80, ciphertext);
  }
  const Bytes eci = der_sequence({der_oid("1.2.840.113549.1.7.1"), der_sequence({der_oid(opts.cipher_oid), params}), body});
  std::vector<Bytes> env{der_encode(tag::kInteger, Bytes{static_cast<std::uint8_t>(opts.authenticated ? 0 : 2)})};
  if (opts.originator_info) env.push_back(der_encode(0xA0, der_encode(0xA0, {})));
  env.push_back(der_encode(tag::kSet, infos));
  env.push_back(eci);
  if (opts.authenticated) {
    if (opts.auth_attrs) {
      Bytes attrs = *opts.auth_attrs;
      // Flipping a bit in the last byte, after the tag was made, leaves the DER lengths intact but
      // the tag no longer matches.
      if (opts.tamper_auth_attrs) attrs.back() ^= 0x01;
      env.push_back(attrs);
    }
    if (!opts.omit_mac) env.push_back(der_encode(tag::kOctetString, mac));
  } else {
    env.push_back(der_encode(0xA1, der_attribute("1.2.3.4", der_encode(tag::kNull, {}))));  // unprotectedAttrs
  }
  const char* type = opts.authenticated ? "1.2.840.113549.1.9.16.1.23" : "1.2.840.113549.1.7.3";
  return der_sequence({der_oid(type), der_encode(0xA0, der_sequence(env))});
}

}  // namespace kelv::test::env
