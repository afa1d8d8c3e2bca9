/*
 * Wraps OpenSSL's EVP and BIGNUM calls in functions over byte spans. Each call builds its own
 * contexts, owned by the unique_ptr aliases below, so calls share nothing but OpenSSL's per-thread
 * error queue. Failures go one of two ways: broken(), which does not return, where only the
 * library can be at fault; or no value, false or a reason where a peer's key, a signature, sealed
 * data or scrypt costs may be. scrypt32 takes its reason from the error queue, which is why
 * several refusals clear it before returning.
 */
#include "core/crypto/classic.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>
#include <memory>

#include "shim/fatal.h"

namespace kelv::core::crypto {
namespace {

// These deleters release OpenSSL handles on each return path, early refusals included. unique_ptr
// skips them for a null pointer, so a failed allocation needs nothing beyond the null test.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct BnCtxFree {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// OpenSSL failing on well-formed, fixed-size input means the library itself
// is broken (out of memory, missing provider): nothing sensible can follow.
[[noreturn]] void broken(const char* what) { shim::fatal(std::string("OpenSSL: ") + what); }

// N has to be the output size of md: EVP_DigestFinal_ex writes that many bytes into out before len
// can be compared with N.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, std::initializer_list<std::span<const std::uint8_t>> parts) {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) broken("digest");
  // The parts run together with no separator or length between them: {"ab", "c"} and {"a", "bc"}
  // give the same digest. A caller that needs them told apart has to put the framing into the
  // parts.
  for (auto p : parts)
    if (EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) broken("digest");
  std::array<std::uint8_t, N> out{};
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != N) broken("digest");
  return out;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  return digest<32>(EVP_sha256(), {data});
}
std::array<std::uint8_t, 32> sha256_parts(std::initializer_list<std::span<const std::uint8_t>> parts) {
  return digest<32>(EVP_sha256(), parts);
}

// Runs extract and expand in one derivation and fills the whole of out. HKDF can give at most 255
// blocks of 32 bytes, so an out longer than 8160 bytes makes the derivation fail and ends in
// broken().
void hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) != 1)
    broken("HKDF");
  // Leaving the salt unset is how the empty case gets its zero bytes: HMAC pads a missing key with
  // zeros.
  if (!salt.empty() && EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt.data(), static_cast<int>(salt.size())) != 1)
    broken("HKDF");
  if (EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), ikm.data(), static_cast<int>(ikm.size())) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), info.data(), static_cast<int>(info.size())) != 1)
    broken("HKDF");
  // len goes in as the room in out and comes back as the bytes written; a short result counts as a
  // failure.
  std::size_t len = out.size();
  if (EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != out.size()) broken("HKDF");
}

// Any 32 bytes serve as an X25519 secret, since clamping is part of the scalar multiplication. A
// failure here is therefore the library's, not the caller's.
Key32 x25519_public(std::span<const std::uint8_t, 32> secret) {
  Pkey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), 32));
  Key32 pub{};
  std::size_t len = 32;
  if (!k || EVP_PKEY_get_raw_public_key(k.get(), pub.data(), &len) != 1 || len != 32) broken("X25519");
  return pub;
}

std::optional<Key32> x25519_shared(std::span<const std::uint8_t, 32> secret,
                                   std::span<const std::uint8_t, 32> peer) {
  Pkey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), 32));
  Pkey other(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), 32));
  // Importing raw X25519 keys of the right length does not judge their value, so a null here is a
  // library failure. A bad peer key shows up later, in the derivation.
  if (!own || !other) broken("X25519");
  PkeyCtx ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), other.get()) != 1)
    broken("X25519");
  Key32 out{};
  std::size_t len = 32;
  // OpenSSL refuses an all-zero result itself; the check below keeps that
  // promise whatever the library version does.
  if (EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != 32) {
    // ERR_get_error returns the oldest entry, so one left here could later be reported by scrypt32
    // as its own reason.
    ERR_clear_error();
    return std::nullopt;
  }
  // ORs the 32 bytes together without stopping early, so the time taken does not tell where the
  // first non-zero byte of the secret lies.
  std::uint8_t acc = 0;
  for (auto b : out) acc |= b;
  if (acc == 0) return std::nullopt;
  return out;
}

Key32 ed25519_public(std::span<const std::uint8_t, 32> seed) {
  Pkey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32));
  Key32 pub{};
  std::size_t len = 32;
  if (!k || EVP_PKEY_get_raw_public_key(k.get(), pub.data(), &len) != 1 || len != 32) broken("Ed25519");
  return pub;
}

// Ed25519 hashes the message itself, hence the null digest and the one-shot EVP_DigestSign in
// place of update calls. The signature is deterministic: the same seed and message give the same
// 64 bytes.
std::array<std::uint8_t, 64> ed25519_sign(std::span<const std::uint8_t, 32> seed,
                                          std::span<const std::uint8_t> message) {
  Pkey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32));
  MdCtx ctx(EVP_MD_CTX_new());
  std::array<std::uint8_t, 64> sig{};
  std::size_t len = 64;
  if (!k || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != 64)
    broken("Ed25519");
  return sig;
}

// Answers whether some x exists for the encoded y, without returning the point. dual_verify calls
// it before ed25519_verify, whose plain false cannot tell a bad key from a bad signature.
bool ed25519_point_decodes(std::span<const std::uint8_t, 32> pub) {
  // y is the little-endian value of the 255 low bits; x^2 = (y^2 - 1) / (d y^2 + 1).
  std::uint8_t be[32];
  // The key is little-endian and BN_bin2bn reads big-endian, so the bytes are reversed. pub[31]
  // lands in be[0], whose top bit is the sign of x; it must be saved and cleared before y is
  // built, or y would be 2^255 too large.
  for (int i = 0; i < 32; ++i) be[i] = pub[31 - static_cast<std::size_t>(i)];
  bool sign = be[0] & 0x80;
  be[0] &= 0x7f;
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  Bn p(BN_new()), y(BN_bin2bn(be, 32, nullptr)), d(BN_new()), one(BN_new()), y2(BN_new()), u(BN_new()),
      v(BN_new()), x2(BN_new()), x(BN_new()), tmp(BN_new());
  if (!ctx || !p || !y || !d || !one || !y2 || !u || !v || !x2 || !x || !tmp) broken("BIGNUM");
  // p = 2^255 - 19
  BN_one(one.get());
  BN_lshift(p.get(), one.get(), 255);
  BN_sub_word(p.get(), 19);
  // The 19 values from p to 2^255 - 1 would be second spellings of 0 to 18, so they are refused
  // rather than reduced.
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  // d = -121665 / 121666 mod p
  Bn num(BN_new()), den(BN_new());
  BN_set_word(num.get(), 121665);
  // p - 121665 stands for -121665 as a non-negative residue.
  BN_sub(num.get(), p.get(), num.get());
  BN_set_word(den.get(), 121666);
  if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) broken("BIGNUM");
  BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());
  BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get());
  BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get());
  BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
  // d y^2 + 1 is never 0 mod p, because -1 is a square there and d is not, so the inverse exists
  // for each y.
  if (!BN_mod_inverse(tmp.get(), v.get(), p.get(), ctx.get())) return false;
  BN_mod_mul(x2.get(), u.get(), tmp.get(), p.get(), ctx.get());
  // x = 0 has no negative, so a set sign bit is refused. With y = 1, u is 0 and x2 is 0: the key
  // decodes with the sign bit clear and fails with it set.
  if (BN_is_zero(x2.get())) return !sign;
  // A null root means x2 is not a square, an ordinary outcome for about half of the y values, so
  // the error it queues is dropped.
  if (!BN_mod_sqrt(x.get(), x2.get(), p.get(), ctx.get())) {
    ERR_clear_error();
    return false;
  }
  // Squaring the root back confirms it. The sign needs no check here: a non-zero x and p - x have
  // opposite parity, so either sign bit has its root.
  BN_mod_sqr(tmp.get(), x.get(), p.get(), ctx.get());
  return BN_cmp(tmp.get(), x2.get()) == 0;
}

// A key that cannot be imported and a signature that does not match both give false, and both
// paths empty the error queue.
bool ed25519_verify(std::span<const std::uint8_t, 32> pub, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, 64> sig) {
  Pkey k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub.data(), 32));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!k || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) {
    ERR_clear_error();
    return false;
  }
  bool ok = EVP_DigestVerify(ctx.get(), sig.data(), 64, message.data(), message.size()) == 1;
  ERR_clear_error();
  return ok;
}

// The result is the ciphertext, as long as the plaintext, followed by the 16-byte tag. The nonce
// comes from the caller and must not repeat under the same key, or GCM loses both secrecy and
// authenticity.
std::optional<Bytes> aes256gcm_seal(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> plaintext,
                                    std::span<const std::uint8_t> aad) {
  // GCM caps one message at 2^39 - 256 bits.
  constexpr std::uint64_t kMaxPlain = (std::uint64_t{1} << 36) - 32;
  // 2^39 - 256 bits are 2^36 - 32 bytes.
  if (plaintext.size() > kMaxPlain) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return std::nullopt;
  // A null output pointer marks the bytes as associated data, which GCM takes before any
  // plaintext. They go in as one int-sized call, hence the 2^30 cap.
  if (!aad.empty()) {
    int aad_len = 0;
    if (aad.size() > (1u << 30) ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &aad_len, aad.data(), static_cast<int>(aad.size())) != 1)
      return std::nullopt;
  }
  Bytes out(plaintext.size() + 16);
  std::size_t done = 0;
  // EVP takes int lengths: feed large inputs in pieces.
  while (done < plaintext.size()) {
    // 2^30 fits in an int. An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB, with done as the
    // offset in both buffers.
    int chunk = static_cast<int>(std::min<std::size_t>(plaintext.size() - done, 1 << 30));
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + done, &len, plaintext.data() + done, chunk) != 1) return std::nullopt;
    done += static_cast<std::size_t>(len);
  }
  int len = 0;
  // Adds no bytes in GCM but completes the tag, so it has to come before the tag is read.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + done, &len) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size()) != 1)
    return std::nullopt;
  return out;
}

std::optional<Bytes> aes256gcm_open(std::span<const std::uint8_t, 32> key,
                                    std::span<const std::uint8_t, 12> nonce,
                                    std::span<const std::uint8_t> sealed,
                                    std::span<const std::uint8_t> aad) {
  // Exactly 16 bytes is a sealed empty message: n is 0, the loop is skipped and the tag is still
  // checked.
  if (sealed.size() < 16) return std::nullopt;
  std::size_t n = sealed.size() - 16;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return std::nullopt;
  if (!aad.empty()) {
    int aad_len = 0;
    if (aad.size() > (1u << 30) ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &aad_len, aad.data(), static_cast<int>(aad.size())) != 1)
      return std::nullopt;
  }
  Bytes out(n);
  std::size_t done = 0;
  while (done < n) {
    int chunk = static_cast<int>(std::min<std::size_t>(n - done, 1 << 30));
    int len = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data() + done, &len, sealed.data() + done, chunk) != 1) return std::nullopt;
    done += static_cast<std::size_t>(len);
  }
  std::uint8_t tag[16];
  std::memcpy(tag, sealed.data() + n, 16);
  int len = 0;
  // The expected tag must be set before the final call, which does the comparison. Until that
  // succeeds, out holds unauthenticated plaintext.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + done, &len) != 1) {
    // On a mismatch the deciphered bytes are wiped before the buffer is freed, so none of them
    // reach the caller or stay in the heap.
    OPENSSL_cleanse(out.data(), out.size());
    ERR_clear_error();
    return std::nullopt;
  }
  return out;
}

std::expected<Key32, std::string> scrypt32(std::span<const std::uint8_t> password,
                                           std::span<const std::uint8_t> salt, std::uint8_t log_n,
                                           std::uint32_t r, std::uint32_t p, std::uint64_t max_mem) {
  // Shifting a 64-bit value by 64 or more is undefined, so this comes before the shift; a log_n of
  // 15 gives n = 32768. The remaining cost limits are left to OpenSSL, whose refusal comes back as
  // text.
  if (log_n >= 64) return std::unexpected("N is too large");
  Key32 out{};
  std::uint64_t n = std::uint64_t{1} << log_n;
  // An empty span may hold a null pointer; this byte gives OpenSSL a real address while the length
  // stays 0.
  static const std::uint8_t kEmpty = 0;
  if (EVP_PBE_scrypt(password.empty() ? reinterpret_cast<const char*>(&kEmpty)
                                      : reinterpret_cast<const char*>(password.data()),
                     password.size(), salt.empty() ? &kEmpty : salt.data(), salt.size(), n, r, p, max_mem,
                     out.data(), out.size()) != 1) {
    // The reason must be read before the queue is cleared. If OpenSSL has no reason string, the
    // formatted code in buf is used; if nothing was queued, a fixed text.
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    char buf[256];
    ERR_error_string_n(e, buf, sizeof(buf));
    return std::unexpected(e ? std::string(ERR_reason_error_string(e) ? ERR_reason_error_string(e) : buf)
                             : std::string("derivation failed"));
  }
  return out;
}

}  // namespace kelv::core::crypto
