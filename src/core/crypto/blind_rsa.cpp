/*
 * Blinds a message for an RSA signer that must not see it, then turns the signer's answer into an
 * ordinary PSS signature. Both ways of loading a key end in from_pkey, which sets the limits the
 * later arithmetic relies on. Blinding yields a message to send and an inverse to keep; finalize
 * needs that same inverse, with the same key and message, and hands its result to verify. The
 * token functions at the end build the bytes to be signed and the text that carries the finished
 * signature.
 */
#include "core/crypto/blind_rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>

#include "core/crypto/base64.h"
#include "core/crypto/keccak.h"
#include "core/crypto/labels.h"
#include "core/crypto/random.h"

namespace kelv::core::crypto::blind_rsa {

// Owns its three OpenSSL objects. The free functions accept null, so an Impl that was only partly
// filled can be destroyed too. Copies of a PublicKey share one Impl.
struct PublicKey::Impl {
  EVP_PKEY* pkey = nullptr;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  std::size_t mod_bytes = 0;
  int mod_bits = 0;
  ~Impl() {
    EVP_PKEY_free(pkey);
    BN_free(n);
    BN_free(e);
  }
};

namespace {

constexpr std::size_t kHashLen = 48;

// Clears the number before freeing it, since blinding factors and their inverses are held in this
// type.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

Bn bn_from(std::span<const std::uint8_t> b) {
  return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr));
}

// Pads with leading zeros to exactly len bytes, so a small value still has the full width. An
// empty result means that the number did not fit.
Bytes to_fixed(const BIGNUM* x, std::size_t len) {
  Bytes out(len);
  if (BN_bn2binpad(x, out.data(), static_cast<int>(len)) < 0) out.clear();
  return out;
}

// Hashes the parts as if they were joined. Once a step fails the rest are skipped, and the result
// is empty.
Bytes sha384(std::initializer_list<std::span<const std::uint8_t>> parts) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Bytes out(kHashLen);
  unsigned len = 0;
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha384(), nullptr) == 1;
  for (auto p : parts) ok = ok && EVP_DigestUpdate(ctx, p.data(), p.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &len) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok || len != kHashLen) out.clear();
  return out;
}

// EMSA-PSS-ENCODE (RFC 8017 section 9.1.1) with SHA-384 and MGF1-SHA-384.
std::expected<Bytes, std::string> emsa_pss_encode(std::span<const std::uint8_t> msg,
                                                  std::span<const std::uint8_t> salt, int em_bits) {
  // For a 2048-bit modulus em_bits is 2047 and em_len 256. For 2049 bits em_len is still 256, one
  // byte less than the modulus.
  std::size_t em_len = static_cast<std::size_t>((em_bits + 7) / 8);
  // The 2 stands for the 0x01 separator and the closing 0xbc byte.
  if (em_len < kHashLen + salt.size() + 2) return std::unexpected("RSA modulus too small for the encoding");
  Bytes m_hash = sha384({msg});
  const std::uint8_t zeros[8] = {};
  Bytes h = sha384({zeros, m_hash, salt});
  if (m_hash.empty() || h.empty()) return std::unexpected("SHA-384 failed");
  std::size_t db_len = em_len - kHashLen - 1;
  Bytes em(em_len, 0);
  // With em_len 256 and a 48-byte salt, db_len is 207: the separator lands at index 158, the salt
  // at 159 to 206, the hash at 207 to 254 and 0xbc at 255.
  em[db_len - salt.size() - 1] = 0x01;
  std::memcpy(em.data() + db_len - salt.size(), salt.data(), salt.size());
  // MGF1 mask over DB.
  std::size_t done = 0;
  // Each counter value gives 48 mask bytes, so 207 bytes take five rounds and the last uses only
  // 15.
  for (std::uint32_t counter = 0; done < db_len; ++counter) {
    std::uint8_t c[4] = {static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
                         static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
    Bytes block = sha384({h, c});
    for (std::size_t i = 0; i < kHashLen && done < db_len; ++i) em[done++] ^= block[i];
  }
  // Clears the bits above em_bits, one bit for a 2048-bit modulus (mask 0x7f). The encoded number
  // then stays below the modulus.
  int top_bits = static_cast<int>(8 * em_len) - em_bits;
  em[0] &= static_cast<std::uint8_t>(0xff >> top_bits);
  std::memcpy(em.data() + db_len, h.data(), kHashLen);
  em[em_len - 1] = 0xbc;
  return em;
}

std::expected<PublicKey, std::string> from_pkey(EVP_PKEY* pkey) {
  auto impl = std::make_shared<PublicKey::Impl>();
  // Ownership passes here, before any check, so every early return frees the key through Impl.
  impl->pkey = pkey;
  if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) return std::unexpected("not an RSA key");
  if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &impl->n) != 1 ||
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &impl->e) != 1)
    return std::unexpected("unreadable RSA key");
  impl->mod_bits = BN_num_bits(impl->n);
  impl->mod_bytes = static_cast<std::size_t>(BN_num_bytes(impl->n));
  // Below 2048 bits an RSA key gives no safety; above 8192 it only costs.
  if (impl->mod_bits < 2048 || impl->mod_bits > 8192) return std::unexpected("unsupported RSA modulus size");
  // With an exponent of one, raising to it changes nothing, and a signature would be the encoded
  // message itself.
  if (!BN_is_odd(impl->n) || !BN_is_odd(impl->e) || BN_is_one(impl->e)) return std::unexpected("invalid RSA key");
  return PublicKey(std::move(impl));
}

// Minimal DER reader for the SubjectPublicKeyInfo shape.
struct Der {
  std::span<const std::uint8_t> in;
  // Takes one element off the front of the input. The content is a view into the caller's buffer,
  // not a copy, and a failed read changes neither the input nor the content.
  bool read(std::uint8_t tag, std::span<const std::uint8_t>& content) {
    if (in.size() < 2 || in[0] != tag) return false;
    std::size_t len = in[1];
    std::size_t hdr = 2;
    // Only the shortest length form is accepted: 0x81 0x7f is refused because 0x7f fits in one
    // byte, while 0x82 0x01 0x26 reads as 294. Longer forms and the indefinite 0x80 are refused
    // below.
    if (len == 0x81) {
      if (in.size() < 3 || in[2] < 0x80) return false;
      len = in[2];
      hdr = 3;
    } else if (len == 0x82) {
      if (in.size() < 4 || in[2] == 0) return false;
      len = (std::size_t{in[2]} << 8) | in[3];
      if (len < 0x100) return false;
      hdr = 4;
    } else if (len > 0x7f) {
      return false;
    }
    // Each branch has made sure that the header is present, so this subtraction cannot wrap.
    if (in.size() - hdr < len) return false;
    content = in.subspan(hdr, len);
    in = in.subspan(hdr + len);
    return true;
  }
};

// Writes the same length forms that Der reads, 300 becoming 0x82 0x01 0x2c. Two length bytes reach
// 65535, far above what the 800-byte input limit allows.
void put_len(Bytes& out, std::size_t len) {
  if (len < 0x80) {
    out.push_back(static_cast<std::uint8_t>(len));
  } else if (len < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(len));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(len));
  }
}

}  // namespace

Blinding::~Blinding() { secure_wipe(inv.data(), inv.size()); }

std::size_t PublicKey::modulus_size() const { return impl_->mod_bytes; }

std::expected<PublicKey, std::string> public_key_from_spki(std::span<const std::uint8_t> der) {
  if (der.size() < 73 || der.size() > 800) return std::unexpected("public key of an unexpected size");
  static const std::uint8_t kPssOid[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
  Der top{der};
  std::span<const std::uint8_t> spki, alg, oid, bits;
  if (!top.read(0x30, spki) || !top.in.empty()) return std::unexpected("malformed public key");
  Der body{spki};
  if (!body.read(0x30, alg) || !body.read(0x03, bits) || !body.in.empty())
    return std::unexpected("malformed public key");
  Der a{alg};
  if (!a.read(0x06, oid) || oid.size() != sizeof(kPssOid) || std::memcmp(oid.data(), kPssOid, sizeof(kPssOid)) != 0)
    return std::unexpected("public key is not an RSASSA-PSS key");
  std::span<const std::uint8_t> params;
  // The parameters must be present and come last, but their contents are not read: hash, mask and
  // salt length are constants in this code.
  if (!a.read(0x30, params) || !a.in.empty()) return std::unexpected("malformed RSASSA-PSS parameters");
  // The first byte of a DER bit string counts its unused bits, and a key made of whole bytes has
  // none.
  if (bits.empty() || bits[0] != 0) return std::unexpected("malformed public key bits");

  static const std::uint8_t kRsaAlg[] = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                         0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};
  // Built from the inside out, because each length can be written only once the content it covers
  // is complete.
  Bytes bit_string = {0x03};
  put_len(bit_string, bits.size());
  bit_string.insert(bit_string.end(), bits.begin(), bits.end());
  Bytes inner(std::begin(kRsaAlg), std::end(kRsaAlg));
  inner.insert(inner.end(), bit_string.begin(), bit_string.end());
  Bytes wrapped = {0x30};
  put_len(wrapped, inner.size());
  wrapped.insert(wrapped.end(), inner.begin(), inner.end());
  const unsigned char* p = wrapped.data();
  EVP_PKEY* pkey = d2i_PUBKEY(nullptr, &p, static_cast<long>(wrapped.size()));
  // The decoder moves p past what it read, so comparing it with the end also catches bytes left
  // over.
  if (!pkey || p != wrapped.data() + wrapped.size()) {
    EVP_PKEY_free(pkey);
    ERR_clear_error();
    return std::unexpected("unreadable RSA public key");
  }
  return from_pkey(pkey);
}

std::expected<PublicKey, std::string> public_key_from_components(std::span<const std::uint8_t> n,
                                                                 std::span<const std::uint8_t> e) {
  Bn bn_n = bn_from(n), bn_e = bn_from(e);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* pkey = nullptr;
  // The chain stops at the first failure and leaves later pointers null, which the free calls
  // accept; pkey alone tells the outcome. The builder keeps references to the two numbers, so they
  // must live until the parameters are made.
  if (bld && bn_n && bn_e && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn_n.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, bn_e.get()) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1)
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  if (!pkey) {
    ERR_clear_error();
    return std::unexpected("unreadable RSA public key");
  }
  return from_pkey(pkey);
}

std::expected<Blinding, std::string> blind_with(const PublicKey& pk, std::span<const std::uint8_t> msg,
                                                std::span<const std::uint8_t> salt,
                                                std::span<const std::uint8_t> inv_bytes) {
  const auto& k = pk.impl();
  // One bit less than the modulus, which keeps the encoded message smaller than n.
  auto em = emsa_pss_encode(msg, salt, k.mod_bits - 1);
  if (!em) return std::unexpected(em.error());
  BnCtx ctx(BN_CTX_new());
  Bn m = bn_from(*em), inv = bn_from(inv_bytes), r(BN_new()), x(BN_new()), z(BN_new()), g(BN_new());
  if (!ctx || !m || !inv || !r || !x || !z || !g) return std::unexpected("out of memory");
  BN_set_flags(inv.get(), BN_FLG_CONSTTIME);
  if (BN_is_zero(inv.get()) || BN_cmp(inv.get(), k.n) >= 0) return std::unexpected("invalid blinding factor");
  // The encoded message must be a unit of Z/nZ, or blinding reveals it.
  if (!BN_gcd(g.get(), m.get(), k.n, ctx.get()) || !BN_is_one(g.get())) return std::unexpected("invalid input");
  // Fails when the factor shares a divisor with n and so has no inverse.
  if (!BN_mod_inverse(r.get(), inv.get(), k.n, ctx.get())) {
    ERR_clear_error();
    return std::unexpected("invalid blinding factor");
  }
  BN_set_flags(r.get(), BN_FLG_CONSTTIME);
  // Computes z = m * r^e mod n. Signing z gives m^d * r, and multiplying by the inverse of r
  // leaves m^d. With n = 33, e = 3, d = 7, m = 5 and r = 2, z is 7, its signature 28, and 28 * 17
  // mod 33 = 14, which is 5^7 mod 33.
  if (!BN_mod_exp(x.get(), r.get(), k.e, k.n, ctx.get()) || !BN_mod_mul(z.get(), m.get(), x.get(), k.n, ctx.get()))
    return std::unexpected("RSA arithmetic failed");
  Blinding out;
  out.blinded_msg = to_fixed(z.get(), k.mod_bytes);
  out.inv = to_fixed(inv.get(), k.mod_bytes);
  if (out.blinded_msg.empty() || out.inv.empty()) return std::unexpected("RSA arithmetic failed");
  return out;
}

std::expected<Blinding, std::string> blind(const PublicKey& pk, std::span<const std::uint8_t> msg) {
  const auto& k = pk.impl();
  std::uint8_t salt[kSaltSize];
  fill_random(salt);
  // A uniform inverse in [1, n) by rejection: its inverse r is then uniform
  // over the units, which is all blinding needs.
  Bytes inv(k.mod_bytes);
  // A 2049-bit modulus takes 257 bytes and leaves 7 spare bits, so the first byte is masked with
  // 0x01. As the top bit of n is set, at least about half of the masked draws fall below it.
  int spare_bits = static_cast<int>(8 * k.mod_bytes) - k.mod_bits;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fill_random(inv);
    inv[0] &= static_cast<std::uint8_t>(0xff >> spare_bits);
    Bn v = bn_from(inv);
    if (!v || BN_is_zero(v.get()) || BN_cmp(v.get(), k.n) >= 0) continue;
    auto r = blind_with(pk, msg, salt, inv);
    // The result holds its own copy of the inverse, so the working buffer can be wiped whether or
    // not blinding succeeded.
    secure_wipe(inv.data(), inv.size());
    // Matches the error text of blind_with, so the two strings must stay identical or a retry
    // turns into a failure. Other errors would not go away with a new factor and are returned at
    // once.
    if (!r && r.error() == "invalid blinding factor") continue;
    return r;
  }
  return std::unexpected("no blinding factor found");
}

std::expected<Bytes, std::string> finalize(const PublicKey& pk, std::span<const std::uint8_t> msg,
                                           std::span<const std::uint8_t> blind_sig,
                                           std::span<const std::uint8_t> inv_bytes) {
  const auto& k = pk.impl();
  if (blind_sig.size() != k.mod_bytes) return std::unexpected("blind signature of the wrong size");
  BnCtx ctx(BN_CTX_new());
  Bn z = bn_from(blind_sig), inv = bn_from(inv_bytes), s(BN_new());
  if (!ctx || !z || !inv || !s) return std::unexpected("out of memory");
  // A value of n or more would be a second way to write a smaller one, so it is refused rather
  // than reduced.
  if (BN_cmp(z.get(), k.n) >= 0) return std::unexpected("blind signature out of range");
  if (!BN_mod_mul(s.get(), z.get(), inv.get(), k.n, ctx.get())) return std::unexpected("RSA arithmetic failed");
  Bytes sig = to_fixed(s.get(), k.mod_bytes);
  // Also catches an inverse or message from a different blinding, as the product is then no valid
  // signature.
  if (auto v = verify(pk, msg, sig); !v) return std::unexpected(v.error());
  return sig;
}

std::expected<void, std::string> verify(const PublicKey& pk, std::span<const std::uint8_t> msg,
                                        std::span<const std::uint8_t> sig) {
  const auto& k = pk.impl();
  if (sig.size() != k.mod_bytes) return std::unexpected("signature of the wrong size");
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  // The context pctx belongs to md and is released with it, so it is not freed separately. The
  // padding, mask and salt settings have to come between the init and the verification.
  bool ok = md && EVP_DigestVerifyInit(md, &pctx, EVP_sha384(), nullptr, k.pkey) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha384()) == 1 &&
            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, static_cast<int>(kSaltSize)) == 1 &&
            EVP_DigestVerify(md, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
  EVP_MD_CTX_free(md);
  // A refused signature leaves entries in OpenSSL's error queue, which later calls on this thread
  // could mistake for their own.
  ERR_clear_error();
  if (!ok) return std::unexpected("invalid signature");
  return {};
}

namespace {
void put_be64(Bytes& out, std::uint64_t v) {
  // Highest byte first: 1 is written as seven zero bytes and then 0x01.
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

Bytes token_message(std::uint64_t week_start, std::span<const std::uint8_t, 32> nonce) {
  // The leading tag ties a signature to this kind of message. The parts after it have fixed sizes,
  // so no separators are needed.
  Bytes m(labels::kImageToken.begin(), labels::kImageToken.end());
  put_be64(m, week_start);
  m.insert(m.end(), nonce.begin(), nonce.end());
  return m;
}

std::string token_text(std::uint64_t week_start, std::span<const std::uint8_t, 32> nonce,
                       std::span<const std::uint8_t> signature) {
  // The tag is not part of the text, so whoever checks the token must put it back in front of week
  // start and nonce. With a 2048-bit key the parts are 8 + 32 + 256 = 296 bytes, which encode to
  // 395 characters.
  Bytes t;
  put_be64(t, week_start);
  t.insert(t.end(), nonce.begin(), nonce.end());
  t.insert(t.end(), signature.begin(), signature.end());
  return base64url_encode(t);
}

}  // namespace kelv::core::crypto::blind_rsa
