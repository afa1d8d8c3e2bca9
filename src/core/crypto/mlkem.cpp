/*
 * Builds a lattice key encapsulation in layers: arithmetic mod 3329 with a number-theoretic
 * transform, then samplers and bit packing, then pke_encrypt and pke_decrypt, and last the
 * key-level operations. Polynomials move between two domains: noise is sampled as ordinary
 * coefficients, products are taken on transformed ones, and both keys store their polynomials
 * transformed. Decapsulation decrypts, derives the randomness again and re-encrypts to compare, so
 * pke_encrypt must stay deterministic and both sides must hash the same inputs. Wrapper types wipe
 * intermediate seeds and noise on scope exit.
 */
#include "core/crypto/mlkem.h"

#include <cstring>

#include "core/crypto/keccak.h"

namespace kelv::core::crypto::mlkem768 {
namespace {

constexpr int kK = 3;
constexpr std::uint32_t kQ = 3329;
// Bits kept per coefficient in the ciphertext: kDu for the three u polynomials and kDv for v,
// which gives 3 * 320 + 128 = 1088 bytes.
constexpr int kDu = 10;
constexpr int kDv = 4;
constexpr std::size_t kPolyBytes = 384;

using Poly = std::array<std::uint16_t, 256>;
using PolyVec = std::array<Poly, kK>;

// Reverses the low seven bits: 1 becomes 64, and 6 (0000110) becomes 48 (0110000).
constexpr std::uint8_t bitrev7(unsigned i) {
  unsigned r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
  return static_cast<std::uint8_t>(r);
}

constexpr std::uint32_t powmod(std::uint32_t b, unsigned e) {
  std::uint32_t r = 1;
  while (e--) r = r * b % kQ;
  return r;
}

// zetas drive the butterflies of ntt and inv_ntt, gammas the pairwise products of mul_acc. Both
// are indexed by loop counters alone, so no lookup depends on a coefficient.
struct Tables {
  std::uint16_t zetas[128];
  std::uint16_t gammas[128];
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned i = 0; i < 128; ++i) {
    t.zetas[i] = static_cast<std::uint16_t>(powmod(17, bitrev7(i)));
    t.gammas[i] = static_cast<std::uint16_t>(powmod(17, 2u * bitrev7(i) + 1));
  }
  return t;
}
constexpr Tables kTables = make_tables();

// Barrett-free reduction: the divisor is a constant, so the compiler emits a
// multiplication, not a data-dependent division.
inline std::uint16_t red(std::uint32_t x) { return static_cast<std::uint16_t>(x % kQ); }
// Adds q when r is negative, with the sign bit as a mask instead of a branch. r must lie in [-q,
// q), so add and sub need inputs already below q: sub(5, 10) turns -5 into 3324.
inline std::uint16_t fold(std::int32_t r) { return static_cast<std::uint16_t>(r + ((r >> 31) & kQ)); }
inline std::uint16_t add(std::uint16_t a, std::uint16_t b) { return fold(std::int32_t{a} + b - kQ); }
inline std::uint16_t sub(std::uint16_t a, std::uint16_t b) { return fold(std::int32_t{a} - b); }
inline std::uint16_t mul(std::uint16_t a, std::uint16_t b) { return red(std::uint32_t{a} * b); }

// Works in place and uses zetas 1 to 127 in order. It stops at blocks of length 2 because 3329 has
// no 512th root of unity, which leaves 128 pairs for mul_acc to multiply as degree-one
// polynomials.
void ntt(Poly& f) {
  unsigned i = 1;
  for (unsigned len = 128; len >= 2; len /= 2) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      std::uint16_t zeta = kTables.zetas[i++];
      for (unsigned j = start; j < start + len; ++j) {
        std::uint16_t t = mul(zeta, f[j + len]);
        f[j + len] = sub(f[j], t);
        f[j] = add(f[j], t);
      }
    }
  }
}

void inv_ntt(Poly& f) {
  unsigned i = 127;
  for (unsigned len = 2; len <= 128; len *= 2) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      std::uint16_t zeta = kTables.zetas[i--];
      for (unsigned j = start; j < start + len; ++j) {
        std::uint16_t t = f[j];
        f[j] = add(t, f[j + len]);
        // The inverse of 17^k is -17^(128-k), since 17^128 is -1 mod q. Walking the zetas
        // backwards gives the power, and subtracting in this order gives the minus sign.
        f[j + len] = mul(zeta, sub(f[j + len], t));
      }
    }
  }
  // Undoes the doubling of the seven layers: 3303 is the inverse of 128, as 128 * 3303 = 422784 =
  // 127 * 3329 + 1.
  for (auto& c : f) c = mul(c, 3303);
}

// acc += f * g in the NTT domain.
void mul_acc(Poly& acc, const Poly& f, const Poly& g) {
  for (unsigned i = 0; i < 128; ++i) {
    std::uint32_t a0 = f[2 * i], a1 = f[2 * i + 1], b0 = g[2 * i], b1 = g[2 * i + 1];
    // Each pair multiplies modulo X^2 - gamma, so a1 * b1 wraps into the constant term. Reducing
    // it first keeps the whole sum below 2 * 3329^2, about 22 million, which fits 32 bits.
    std::uint32_t c0 = (a0 * b0 + red(a1 * b1) * std::uint32_t{kTables.gammas[i]}) % kQ;
    std::uint32_t c1 = (a0 * b1 + a1 * b0) % kQ;
    acc[2 * i] = add(acc[2 * i], static_cast<std::uint16_t>(c0));
    acc[2 * i + 1] = add(acc[2 * i + 1], static_cast<std::uint16_t>(c1));
  }
}

// SampleNTT over SHAKE128(rho || j || i).
void sample_ntt(Poly& a, const std::uint8_t* rho, std::uint8_t j, std::uint8_t i) {
  Shake128 xof;
  xof.absorb({rho, 32});
  std::uint8_t ji[2] = {j, i};
  xof.absorb(ji);
  unsigned n = 0;
  // One SHAKE128 block, and a multiple of three, so no three-byte group straddles two squeezes.
  std::uint8_t buf[168];
  while (n < 256) {
    xof.squeeze(buf);
    for (unsigned p = 0; p + 3 <= sizeof(buf) && n < 256; p += 3) {
      std::uint16_t d1 = static_cast<std::uint16_t>(buf[p] | ((buf[p + 1] & 0x0f) << 8));
      std::uint16_t d2 = static_cast<std::uint16_t>((buf[p + 1] >> 4) | (buf[p + 2] << 4));
      if (d1 < kQ) a[n++] = d1;
      // Values of q or more are dropped rather than reduced, which keeps the result uniform. The
      // second test of n stops a write past the end when d1 filled the last slot.
      if (d2 < kQ && n < 256) a[n++] = d2;
    }
  }
}

using Matrix = std::array<PolyVec, kK>;

// a[i][j] = SampleNTT(rho || j || i).
void expand_matrix(Matrix& a, const std::uint8_t* rho) {
  for (int i = 0; i < kK; ++i)
    for (int j = 0; j < kK; ++j)
      sample_ntt(a[i][j], rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i));
}

// SamplePolyCBD_2(PRF_2(s, n)).
void sample_cbd2(Poly& f, const std::uint8_t* s, std::uint8_t n) {
  std::uint8_t in[33];
  std::memcpy(in, s, 32);
  in[32] = n;
  std::uint8_t b[128];
  shake256(in, b);
  for (unsigned i = 0; i < 256; ++i) {
    unsigned byte = b[i / 2] >> (4 * (i % 2));
    unsigned x = (byte & 1) + ((byte >> 1) & 1);
    unsigned y = ((byte >> 2) & 1) + ((byte >> 3) & 1);
    // q is added first so the unsigned difference cannot wrap: the nibble 1100 gives x = 0 and y =
    // 2, stored as 3327, which is -2 mod q.
    f[i] = static_cast<std::uint16_t>((x + kQ - y) % kQ);
  }
  secure_wipe(b, sizeof(b));
  secure_wipe(in, sizeof(in));
}

// Packs two 12-bit values into three bytes, low bits first: 0x123 and 0x456 become 23 61 45.
void encode12(std::uint8_t* out, const Poly& f) {
  for (unsigned i = 0; i < 128; ++i) {
    std::uint16_t a = f[2 * i], b = f[2 * i + 1];
    out[3 * i] = static_cast<std::uint8_t>(a);
    out[3 * i + 1] = static_cast<std::uint8_t>((a >> 8) | (b << 4));
    out[3 * i + 2] = static_cast<std::uint8_t>(b >> 4);
  }
}

// ByteDecode_12 without the final reduction; the caller decides what an
// out-of-range value means (refusal for keys, reduction for secret keys).
void decode12_raw(Poly& f, const std::uint8_t* in) {
  for (unsigned i = 0; i < 128; ++i) {
    f[2 * i] = static_cast<std::uint16_t>(in[3 * i] | ((in[3 * i + 1] & 0x0f) << 8));
    f[2 * i + 1] = static_cast<std::uint16_t>((in[3 * i + 1] >> 4) | (in[3 * i + 2] << 4));
  }
}

void decode12(Poly& f, const std::uint8_t* in) {
  decode12_raw(f, in);
  for (auto& c : f) c = red(c);
}

// Compress_d then ByteEncode_d, for d = 1, 4, 10.
void compress_encode(std::uint8_t* out, const Poly& f, int d) {
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t o = 0;
  for (unsigned i = 0; i < 256; ++i) {
    // Rounds f * 2^d / q to the nearest integer. The mask handles values that round up to 2^d:
    // with d = 10, 3328 gives 1024 and wraps to 0.
    std::uint32_t c = ((std::uint32_t{f[i]} << d) + kQ / 2) / kQ & ((1u << d) - 1);
    acc |= c << bits;
    bits += d;
    while (bits >= 8) {
      out[o++] = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

// ByteDecode_d then Decompress_d.
void decode_decompress(Poly& f, const std::uint8_t* in, int d) {
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t p = 0;
  for (unsigned i = 0; i < 256; ++i) {
    while (bits < d) {
      acc |= std::uint32_t{in[p++]} << bits;
      bits += 8;
    }
    std::uint32_t y = acc & ((1u << d) - 1);
    acc >>= d;
    bits -= d;
    // Adding half of 2^d rounds to nearest: with d = 4, y = 8 gives (26632 + 8) >> 4 = 1665.
    f[i] = static_cast<std::uint16_t>((y * kQ + (1u << (d - 1))) >> d);
  }
}

struct Seeds {
  std::uint8_t b[64];
  ~Seeds() { secure_wipe(b, sizeof(b)); }
};

// The value starts zeroed, which mul_acc relies on when it accumulates into it. T must hold its
// data inline, because the wipe covers just sizeof(v) bytes.
template <class T>
struct Wiped {
  T v{};
  ~Wiped() { secure_wipe(&v, sizeof(v)); }
};

// K-PKE.Encrypt(ek, m, r) into ct.
void pke_encrypt(std::uint8_t* ct, const std::uint8_t* ek, const std::uint8_t* m, const std::uint8_t* r) {
  PolyVec t;
  // The key already holds t in the NTT domain, so it is not transformed here.
  for (int i = 0; i < kK; ++i) decode12(t[i], ek + kPolyBytes * i);
  const std::uint8_t* rho = ek + kPolyBytes * kK;
  Matrix a;
  expand_matrix(a, rho);
  Wiped<PolyVec> y, e1;
  Wiped<Poly> e2, mu, v;
  // Each noise polynomial needs its own counter under the same r: 0 to 2 for y, 3 to 5 for e1, 6
  // for e2.
  std::uint8_t n = 0;
  for (int i = 0; i < kK; ++i) sample_cbd2(y.v[i], r, n++);
  for (int i = 0; i < kK; ++i) sample_cbd2(e1.v[i], r, n++);
  sample_cbd2(e2.v, r, n);
  for (auto& p : y.v) ntt(p);
  for (int i = 0; i < kK; ++i) {
    Wiped<Poly> u;
    // The indices are swapped compared with keygen_internal: encryption uses the transposed
    // matrix.
    for (int j = 0; j < kK; ++j) mul_acc(u.v, a[j][i], y.v[j]);
    inv_ntt(u.v);
    for (unsigned c = 0; c < 256; ++c) u.v[c] = add(u.v[c], e1.v[i][c]);
    compress_encode(ct + 32 * kDu * i, u.v, kDu);
  }
  for (int j = 0; j < kK; ++j) mul_acc(v.v, t[j], y.v[j]);
  inv_ntt(v.v);
  for (unsigned c = 0; c < 256; ++c) {
    // Decompress_1 of message bit c, without a branch on it.
    std::uint16_t bit = (m[c / 8] >> (c % 8)) & 1;
    mu.v[c] = static_cast<std::uint16_t>((0u - bit) & ((kQ + 1) / 2));
    v.v[c] = add(add(v.v[c], e2.v[c]), mu.v[c]);
  }
  compress_encode(ct + 32 * kDu * kK, v.v, kDv);
}

// Computes v - s * u, which leaves the message term plus small noise. s was stored in the NTT
// domain, so only u is transformed before the products.
void pke_decrypt(std::uint8_t* m, const std::uint8_t* dk_pke, const std::uint8_t* ct) {
  Wiped<PolyVec> s;
  Wiped<Poly> w;
  for (int i = 0; i < kK; ++i) decode12(s.v[i], dk_pke + kPolyBytes * i);
  for (int i = 0; i < kK; ++i) {
    Wiped<Poly> u;
    decode_decompress(u.v, ct + 32 * kDu * i, kDu);
    ntt(u.v);
    mul_acc(w.v, s.v[i], u.v);
  }
  inv_ntt(w.v);
  Wiped<Poly> v;
  decode_decompress(v.v, ct + 32 * kDu * kK, kDv);
  for (unsigned c = 0; c < 256; ++c) w.v[c] = sub(v.v[c], w.v[c]);
  // One-bit compression removes the noise: coefficients 833 to 2496, around q / 2, become 1 and
  // the rest 0.
  compress_encode(m, w.v, 1);
}

}  // namespace

DecapsKey::~DecapsKey() { secure_wipe(bytes.data(), bytes.size()); }

KeyPair keygen_internal(std::span<const std::uint8_t, 32> d, std::span<const std::uint8_t, 32> z) {
  KeyPair kp;
  Seeds g;
  {
    std::uint8_t in[33];
    std::memcpy(in, d.data(), 32);
    // The module rank is hashed with d, which ties the derived seeds to this parameter set.
    in[32] = kK;
    auto h = sha3_512(in);
    std::memcpy(g.b, h.data(), 64);
    secure_wipe(h.data(), h.size());
    secure_wipe(in, sizeof(in));
  }
  const std::uint8_t* rho = g.b;
  const std::uint8_t* sigma = g.b + 32;
  Matrix a;
  expand_matrix(a, rho);
  Wiped<PolyVec> s, e;
  std::uint8_t n = 0;
  for (int i = 0; i < kK; ++i) sample_cbd2(s.v[i], sigma, n++);
  for (int i = 0; i < kK; ++i) sample_cbd2(e.v[i], sigma, n++);
  for (auto& p : s.v) ntt(p);
  for (auto& p : e.v) ntt(p);
  for (int i = 0; i < kK; ++i) {
    Poly t{};
    for (int j = 0; j < kK; ++j) mul_acc(t, a[i][j], s.v[j]);
    for (unsigned c = 0; c < 256; ++c) t[c] = add(t[c], e.v[i][c]);
    encode12(kp.ek.data() + kPolyBytes * i, t);
  }
  std::memcpy(kp.ek.data() + kPolyBytes * kK, rho, 32);

  // Layout of the decapsulation key: s (1152 bytes), the encapsulation key (1184), its hash (32),
  // then z (32), 2400 in all. decaps_internal depends on these offsets.
  std::uint8_t* dk = kp.dk.bytes.data();
  for (int i = 0; i < kK; ++i) encode12(dk + kPolyBytes * i, s.v[i]);
  std::memcpy(dk + kPolyBytes * kK, kp.ek.data(), kEncapsKeySize);
  auto h = sha3_256(kp.ek);
  std::memcpy(dk + kPolyBytes * kK + kEncapsKeySize, h.data(), 32);
  std::memcpy(dk + kPolyBytes * kK + kEncapsKeySize + 32, z.data(), 32);
  return kp;
}

bool check_encaps_key(std::span<const std::uint8_t> ek) {
  if (ek.size() != kEncapsKeySize) return false;
  for (int i = 0; i < kK; ++i) {
    Poly f;
    decode12_raw(f, ek.data() + kPolyBytes * i);
    for (auto c : f)
      if (c >= kQ) return false;
  }
  return true;
}

Encapsulation encaps_internal(const EncapsKey& ek, std::span<const std::uint8_t, 32> m) {
  Encapsulation out;
  Seeds kr;
  {
    std::uint8_t in[64];
    std::memcpy(in, m.data(), 32);
    // Hashing the key in with m binds the shared secret and the encryption randomness to this
    // recipient. decaps_internal uses the stored copy of this hash.
    auto h = sha3_256(ek);
    std::memcpy(in + 32, h.data(), 32);
    auto g = sha3_512(in);
    std::memcpy(kr.b, g.data(), 64);
    secure_wipe(g.data(), g.size());
    secure_wipe(in, sizeof(in));
  }
  std::memcpy(out.key.data(), kr.b, 32);
  pke_encrypt(out.ct.data(), ek.data(), m.data(), kr.b + 32);
  return out;
}

SharedSecret decaps_internal(const DecapsKey& dkey, const Ciphertext& ct) {
  const std::uint8_t* dk = dkey.bytes.data();
  const std::uint8_t* dk_pke = dk;
  const std::uint8_t* ek_pke = dk + kPolyBytes * kK;
  const std::uint8_t* h = ek_pke + kEncapsKeySize;
  const std::uint8_t* z = h + 32;

  Seeds mh;  // m' || h
  pke_decrypt(mh.b, dk_pke, ct.data());
  std::memcpy(mh.b + 32, h, 32);
  Seeds kr;
  {
    auto g = sha3_512(mh.b);
    std::memcpy(kr.b, g.data(), 64);
    secure_wipe(g.data(), g.size());
  }
  // The rejection secret is computed for every ciphertext, not just for mismatches, so the work
  // done does not show which result is returned.
  SharedSecret kbar{};
  {
    Shake256 j;
    j.absorb({z, 32});
    j.absorb(ct);
    j.squeeze(kbar);
  }
  Ciphertext again{};
  pke_encrypt(again.data(), ek_pke, mh.b, kr.b + 32);

  // Constant-time comparison and selection.
  std::uint8_t diff = 0;
  // Differences are gathered over the full length with no early exit. A diff of 1 gives 256 >> 8 =
  // 1 and so mask 0xff; a diff of 0 gives 255 >> 8 = 0 and mask 0.
  for (std::size_t i = 0; i < kCiphertextSize; ++i) diff |= static_cast<std::uint8_t>(ct[i] ^ again[i]);
  // mask = 0xff when the ciphertexts differ, 0x00 when they are equal.
  std::uint8_t mask = static_cast<std::uint8_t>(0u - ((std::uint32_t{diff} + 0xff) >> 8));
  SharedSecret out{};
  for (std::size_t i = 0; i < 32; ++i)
    out[i] = static_cast<std::uint8_t>((kr.b[i] & ~mask) | (kbar[i] & mask));
  secure_wipe(kbar.data(), kbar.size());
  return out;
}

}  // namespace kelv::core::crypto::mlkem768
