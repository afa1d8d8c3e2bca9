/*
 * Generates keys, signs and verifies with ML-DSA-65 as set out in FIPS 204. Polynomial products
 * are formed by ntt(), pointwise_acc() and inv_ntt(), in that order. Key generation expands one
 * seed into the matrix and the secret vectors. Signing draws a mask, hashes the high bits of the
 * resulting commitment into a challenge and retries until the response is within its bounds.
 * Verification rebuilds those high bits from the public key and the hint, then compares challenge
 * hashes. Keys and signatures have fixed offsets, so writing and reading loops must keep the same
 * order.
 */
#include "core/crypto/mldsa.h"

#include <cstring>

#include "core/crypto/keccak.h"

namespace kelv::core::crypto::mldsa65 {
namespace {

constexpr std::int32_t kQ = 8380417;
constexpr int kD = 13;
constexpr int kTau = 49;
constexpr std::size_t kCTildeBytes = 48;
constexpr std::int32_t kGamma1 = 1 << 19;
// This is 261888; 2·gamma2 goes into q - 1 exactly 16 times, which makes high parts 4-bit values.
constexpr std::int32_t kGamma2 = (kQ - 1) / 32;
constexpr int kK = 6;
constexpr int kL = 5;
constexpr std::int32_t kEta = 4;
// Bounds the coefficients of c·s1 and c·s2: 49 terms of size at most 4 add up to 196.
constexpr std::int32_t kBeta = kTau * kEta;
constexpr int kOmega = 55;

// Coefficients are kept in [0, q).
using Poly = std::array<std::int32_t, 256>;
template <int N>
using PolyVec = std::array<Poly, N>;

constexpr std::uint8_t bitrev8(unsigned i) {
  unsigned r = 0;
  for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
  return static_cast<std::uint8_t>(r);
}

// Twiddle factors in Montgomery form (times R = 2^32, mod q).
constexpr std::int64_t kRModQ = (std::int64_t{1} << 32) % kQ;
struct Zetas {
  std::int32_t z[256];
};
// Entry k is 1753^bitrev8(k)·R mod q, the order in which the butterflies use them. Entry 0 is not
// read: ntt() counts up from 1 and inv_ntt() down from 255 to 1.
constexpr Zetas make_zetas() {
  Zetas t{};
  for (unsigned k = 0; k < 256; ++k) {
    std::int64_t r = 1;
    for (unsigned e = 0; e < bitrev8(k); ++e) r = r * 1753 % kQ;
    t.z[k] = static_cast<std::int32_t>(r * kRModQ % kQ);
  }
  return t;
}
constexpr Zetas kZetas = make_zetas();
// R^2 / 256 mod q: one Montgomery product by it scales by R / 256.
constexpr std::int32_t kInvNttScale = static_cast<std::int32_t>(kRModQ * kRModQ % kQ * 8347681 % kQ);
constexpr std::int32_t kQInv = 58728449;  // q^-1 mod 2^32

// Operands are in [0, q). Additions fold back with a mask rather than a
// branch; products are reduced by a division by the constant q, which the
// compiler turns into a multiplication.
inline std::int32_t fold(std::int32_t r) { return r + ((r >> 31) & kQ); }
inline std::int32_t add(std::int32_t a, std::int32_t b) { return fold(a + b - kQ); }
inline std::int32_t sub(std::int32_t a, std::int32_t b) { return fold(a - b); }
// Montgomery product a·b·R^-1 mod q, in [0, q).
inline std::int32_t mont_mul(std::int32_t a, std::int32_t b) {
  std::int64_t p = std::int64_t{a} * b;
  // t·q has the same low 32 bits as p, so p - t·q divides exactly by 2^32 and the shift loses
  // nothing. The multiplication is unsigned because signed overflow would be undefined.
  std::int32_t t = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) * static_cast<std::uint32_t>(kQInv));
  std::int32_t r = static_cast<std::int32_t>((p - std::int64_t{t} * kQ) >> 32);
  return fold(r);
}

// a·b·R^-1, in (-q, q), for |a·b| < 2^31·q.
inline std::int32_t mont_reduce(std::int64_t p) {
  std::int32_t t = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) * static_cast<std::uint32_t>(kQInv));
  return static_cast<std::int32_t>((p - std::int64_t{t} * kQ) >> 32);
}

// Both transforms reduce lazily: between layers coefficients are left
// unreduced and only brought back to [0, q) at the end. From inputs in
// [0, q), the forward transform stays below 9q and the inverse below 256q,
// both within 32 bits.
void ntt(Poly& w) {
  unsigned m = 0;
  for (unsigned len = 128; len >= 1; len /= 2) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      std::int64_t z = kZetas.z[++m];
      for (unsigned j = start; j < start + len; ++j) {
        // The twiddle's factor R cancels the R^-1 of the reduction, so t is the plain product. It
        // stays within (-q, q), so each of the eight layers adds less than q.
        std::int32_t t = mont_reduce(z * w[j + len]);
        w[j + len] = w[j] - t;
        w[j] = w[j] + t;
      }
    }
  }
  for (auto& c : w) c = fold(static_cast<std::int32_t>(c % kQ));
}

void inv_ntt(Poly& w) {
  unsigned m = 256;
  for (unsigned len = 1; len < 256; len *= 2) {
    for (unsigned start = 0; start < 256; start += 2 * len) {
      std::int64_t z = -std::int64_t{kZetas.z[--m]};
      for (unsigned j = start; j < start + len; ++j) {
        std::int32_t t = w[j];
        // The bound may double at each of the eight layers; 256q is 2145386752, just under 2^31.
        w[j] = t + w[j + len];
        w[j + len] = mont_reduce(z * (t - w[j + len]));
      }
    }
  }
  // Products below are Montgomery products (a·b/R): scaling by R/256 here
  // undoes both that factor and the transform's 256.
  for (auto& c : w) c = fold(mont_reduce(std::int64_t{kInvNttScale} * c));
}

// acc += a·b/R; inv_ntt puts the R back.
void pointwise_acc(Poly& acc, const Poly& a, const Poly& b) {
  for (unsigned i = 0; i < 256; ++i) acc[i] = add(acc[i], mont_mul(a[i], b[i]));
}

// ExpandA entry: RejNTTPoly(rho || s || r).
void rej_ntt_poly(Poly& a, const std::uint8_t* rho, std::uint8_t s, std::uint8_t r) {
  Shake128 xof;
  xof.absorb({rho, 32});
  std::uint8_t sr[2] = {s, r};
  xof.absorb(sr);
  unsigned n = 0;
  std::uint8_t buf[168];
  // One squeeze is one SHAKE128 block: 56 candidates of three bytes with none left over.
  while (n < 256) {
    xof.squeeze(buf);
    for (unsigned p = 0; p + 3 <= sizeof(buf) && n < 256; p += 3) {
      // Dropping the top bit leaves 23 bits. The 8191 values from q up are refused, since reducing
      // them would favour small results.
      std::int32_t z = buf[p] | (buf[p + 1] << 8) | ((buf[p + 2] & 0x7f) << 16);
      if (z < kQ) a[n++] = z;
    }
  }
}

using Matrix = std::array<PolyVec<kL>, kK>;

// The samples count as already transformed, so the matrix does not go through ntt().
void expand_a(Matrix& a, const std::uint8_t* rho) {
  for (int r = 0; r < kK; ++r)
    for (int s = 0; s < kL; ++s)
      rej_ntt_poly(a[r][s], rho, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(r));
}

// RejBoundedPoly(rho' || IntegerToBytes(nonce, 2)) for eta = 4. The secret
// seed only feeds SHAKE; the rejection itself reveals nothing about the
// accepted values beyond their count, as in FIPS 204.
void rej_bounded_poly(Poly& a, const std::uint8_t* rho_prime, std::uint16_t nonce) {
  Shake256 xof;
  xof.absorb({rho_prime, 64});
  std::uint8_t nb[2] = {static_cast<std::uint8_t>(nonce), static_cast<std::uint8_t>(nonce >> 8)};
  xof.absorb(nb);
  unsigned n = 0;
  std::uint8_t buf[136];
  while (n < 256) {
    xof.squeeze(buf);
    for (unsigned p = 0; p < sizeof(buf) && n < 256; ++p) {
      // Each byte gives two candidates, low half first. Values 0 to 8 map to 4 down to -4, so 6
      // becomes -2, stored as q - 2; 9 to 15 are refused.
      std::int32_t z0 = buf[p] & 0x0f, z1 = buf[p] >> 4;
      if (z0 < 9) a[n++] = (kEta - z0 + kQ) % kQ;
      if (z1 < 9 && n < 256) a[n++] = (kEta - z1 + kQ) % kQ;
    }
  }
  secure_wipe(buf, sizeof(buf));
}

// The helpers below see secret values while signing: they are written
// without branches (arithmetic shifts give the masks).

// Centered representative in (-q/2, q/2].
inline std::int32_t centered(std::int32_t x) { return x - ((((kQ - 1) / 2 - x) >> 31) & kQ); }

// r = r1·2^13 + r0 with r0 in (-2^12, 2^12].
inline void power2round(std::int32_t r, std::int32_t& r1, std::int32_t& r0) {
  // r = 4096 gives r1 = 0 and r0 = 4096, while r = 4097 gives 1 and -4095.
  r1 = (r + (1 << (kD - 1)) - 1) >> kD;
  r0 = r - (r1 << kD);
}

// r = r1·2·gamma2 + r0 with r0 centered, and r1 = 0 in place of 16 (the
// q - 1 corner of FIPS 204); gamma2 = (q - 1)/32 lets r1 be computed with
// multiplications and shifts.
inline void decompose(std::int32_t r, std::int32_t& r1, std::int32_t& r0) {
  std::int32_t a1 = (r + 127) >> 7;
  a1 = ((a1 * 1025 + (1 << 21)) >> 22) & 15;
  std::int32_t a0 = r - a1 * 2 * kGamma2;
  a0 -= (((kQ - 1) / 2 - a0) >> 31) & kQ;
  r1 = a1;
  r0 = a0;
}

inline std::int32_t high_bits(std::int32_t r) {
  std::int32_t r1, r0;
  decompose(r, r1, r0);
  return r1;
}

inline std::int32_t use_hint(bool h, std::int32_t r) {
  std::int32_t r1, r0;
  decompose(r, r1, r0);
  if (!h) return r1;
  // The hint moves r1 one step towards the side r0 lies on, around a ring of 16. Adding 15 steps
  // down without a negative remainder: 0 becomes 15.
  return r0 > 0 ? (r1 + 1) % 16 : (r1 + 15) % 16;
}

// Values must be in [0, 2^bits), or their extra bits spill into the next one. The output takes
// 32·bits bytes with nothing left in acc; at 4 bits, 3 then 10 make the byte 0xA3.
void simple_pack(std::uint8_t* out, const Poly& w, int bits) {
  std::uint64_t acc = 0;
  int n = 0;
  std::size_t o = 0;
  for (unsigned i = 0; i < 256; ++i) {
    acc |= std::uint64_t(static_cast<std::uint32_t>(w[i])) << n;
    n += bits;
    while (n >= 8) {
      out[o++] = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      n -= 8;
    }
  }
}

void simple_unpack(Poly& w, const std::uint8_t* in, int bits) {
  std::uint64_t acc = 0;
  int n = 0;
  std::size_t p = 0;
  for (unsigned i = 0; i < 256; ++i) {
    while (n < bits) {
      acc |= std::uint64_t{in[p++]} << n;
      n += 8;
    }
    w[i] = static_cast<std::int32_t>(acc & ((1u << bits) - 1));
    acc >>= bits;
    n -= bits;
  }
}

// Packs coefficients b - w (each in [0, 2^bits)) little-endian bit first.
void pack(std::uint8_t* out, const Poly& w, std::int32_t b, int bits, bool centered_in) {
  Poly d;
  // Subtracting from b makes signed values non-negative: with b = 4, a stored q - 2 is centered to
  // -2 and packed as 6.
  for (unsigned i = 0; i < 256; ++i) d[i] = b - (centered_in ? centered(w[i]) : w[i]);
  simple_pack(out, d, bits);
  secure_wipe(d.data(), sizeof(d));  // the secret key's coefficients pass through here
}

// Unpacks values x and stores (b - x) mod q.
void unpack(Poly& w, const std::uint8_t* in, std::int32_t b, int bits) {
  simple_unpack(w, in, bits);
  for (unsigned i = 0; i < 256; ++i) {
    std::int32_t v = b - w[i];
    w[i] = v < 0 ? v + kQ : v;
  }
}

void sample_in_ball(Poly& c, const std::uint8_t* c_tilde) {
  c.fill(0);
  Shake256 h;
  h.absorb({c_tilde, kCTildeBytes});
  std::uint8_t s[8];
  h.squeeze(s);
  std::uint64_t signs = 0;
  for (int i = 7; i >= 0; --i) signs = (signs << 8) | s[i];
  // Runs from 207 to 255 and adds one entry each time, so c ends with exactly 49 values of 1 or
  // -1.
  for (int i = 256 - kTau; i < 256; ++i) {
    std::uint8_t j;
    do {
      h.squeeze({&j, 1});
    } while (j > i);
    // Slot i is still zero, so the old c[j] can move there and no earlier entry is lost.
    c[static_cast<unsigned>(i)] = c[j];
    c[j] = (signs & 1) ? kQ - 1 : 1;
    signs >>= 1;
  }
}

constexpr std::size_t kT1Bytes = 320;
constexpr std::size_t kEtaBytes = 128;
constexpr std::size_t kT0Bytes = 416;
constexpr std::size_t kZBytes = 640;
constexpr std::size_t kW1Bytes = 128;

// Zero-fills on creation, which the sums built by pointwise_acc() rely on, and wipes on every
// exit, including the continue statements in signing. T must hold its data inline, as sizeof(v)
// would not reach a heap buffer.
template <class T>
struct Wiped {
  T v{};
  ~Wiped() { secure_wipe(&v, sizeof(v)); }
};

void h256(std::span<std::uint8_t> out, std::initializer_list<std::span<const std::uint8_t>> parts) {
  Shake256 h;
  for (auto p : parts) h.absorb(p);
  h.squeeze(out);
}

// y holds 55 position slots, then one running end count per polynomial: counts 2, 2, 5 give slots
// 0-1 to the first, none to the second and 2-4 to the third. The checks on counts, order and
// unused slots leave one accepted encoding per hint.
bool hint_unpack(PolyVec<kK>& h, const std::uint8_t* y) {
  for (auto& p : h) p.fill(0);
  unsigned index = 0;
  for (int i = 0; i < kK; ++i) {
    unsigned end = y[kOmega + i];
    if (end < index || end > static_cast<unsigned>(kOmega)) return false;
    unsigned first = index;
    while (index < end) {
      if (index > first && y[index - 1] >= y[index]) return false;
      h[i][y[index]] = 1;
      ++index;
    }
  }
  for (unsigned i = index; i < static_cast<unsigned>(kOmega); ++i)
    if (y[i] != 0) return false;
  return true;
}

}  // namespace

SecretKey::~SecretKey() { secure_wipe(bytes.data(), bytes.size()); }

KeyPair keygen_internal(std::span<const std::uint8_t, 32> xi) {
  KeyPair kp;
  Wiped<std::array<std::uint8_t, 128>> seeds;
  {
    std::uint8_t kl[2] = {kK, kL};
    h256(seeds.v, {xi, kl});
  }
  const std::uint8_t* rho = seeds.v.data();
  const std::uint8_t* rho_prime = rho + 32;
  const std::uint8_t* key = rho + 96;

  Matrix a;
  expand_a(a, rho);
  Wiped<PolyVec<kL>> s1, s1_hat;
  Wiped<PolyVec<kK>> s2, t0;
  for (int r = 0; r < kL; ++r) rej_bounded_poly(s1.v[r], rho_prime, static_cast<std::uint16_t>(r));
  // Nonces go on from kL, 0-4 for s1 and 5-10 for s2, so no two polynomials share a SHAKE input.
  for (int r = 0; r < kK; ++r) rej_bounded_poly(s2.v[r], rho_prime, static_cast<std::uint16_t>(r + kL));
  s1_hat.v = s1.v;
  for (auto& p : s1_hat.v) ntt(p);

  PolyVec<kK> t1;
  for (int i = 0; i < kK; ++i) {
    Wiped<Poly> t;
    for (int j = 0; j < kL; ++j) pointwise_acc(t.v, a[i][j], s1_hat.v[j]);
    inv_ntt(t.v);
    for (unsigned c = 0; c < 256; ++c) {
      std::int32_t v = add(t.v[c], s2.v[i][c]);
      std::int32_t hi, lo;
      power2round(v, hi, lo);
      t1[i][c] = hi;
      t0.v[i][c] = lo < 0 ? lo + kQ : lo;
    }
  }

  std::uint8_t* pk = kp.pk.data();
  std::memcpy(pk, rho, 32);
  for (int i = 0; i < kK; ++i) simple_pack(pk + 32 + kT1Bytes * i, t1[i], 10);

  std::uint8_t tr[64];
  // Needs the finished public key: tr is its hash, and signing mixes it into mu.
  h256(tr, {kp.pk});
  std::uint8_t* sk = kp.sk.bytes.data();
  std::memcpy(sk, rho, 32);
  std::memcpy(sk + 32, key, 32);
  std::memcpy(sk + 64, tr, 64);
  // After the 128-byte head come 11·128 bytes for s1 and s2 and 6·416 for t0, 4032 in all;
  // sign_internal() reads them back in this order.
  std::uint8_t* p = sk + 128;
  for (int i = 0; i < kL; ++i, p += kEtaBytes) pack(p, s1.v[i], kEta, 4, true);
  for (int i = 0; i < kK; ++i, p += kEtaBytes) pack(p, s2.v[i], kEta, 4, true);
  for (int i = 0; i < kK; ++i, p += kT0Bytes) pack(p, t0.v[i], 1 << (kD - 1), 13, true);
  return kp;
}

Signature sign_internal(const SecretKey& sk_in, std::span<const std::uint8_t> m_prime,
                        std::span<const std::uint8_t, 32> rnd) {
  const std::uint8_t* sk = sk_in.bytes.data();
  const std::uint8_t* rho = sk;
  const std::uint8_t* key = sk + 32;
  const std::uint8_t* tr = sk + 64;
  Wiped<PolyVec<kL>> s1;
  Wiped<PolyVec<kK>> s2, t0;
  const std::uint8_t* p = sk + 128;
  for (int i = 0; i < kL; ++i, p += kEtaBytes) unpack(s1.v[i], p, kEta, 4);
  for (int i = 0; i < kK; ++i, p += kEtaBytes) unpack(s2.v[i], p, kEta, 4);
  for (int i = 0; i < kK; ++i, p += kT0Bytes) unpack(t0.v[i], p, 1 << (kD - 1), 13);
  // Transformed once, outside the loop, because later attempts use them again.
  for (auto& x : s1.v) ntt(x);
  for (auto& x : s2.v) ntt(x);
  for (auto& x : t0.v) ntt(x);
  Matrix a;
  expand_a(a, rho);

  std::uint8_t mu[64];
  h256(mu, {{tr, 64}, m_prime});
  Wiped<std::array<std::uint8_t, 64>> rho2;
  h256(rho2.v, {{key, 32}, rnd, mu});

  // Zero-filled, so hint slots left unwritten stay zero, as hint_unpack() demands.
  Signature sig{};
  // Each attempt takes five new nonces, 0-4 and then 5-9; one mask used under two challenges would
  // give away s1.
  for (std::uint32_t kappa = 0;; kappa += kL) {
    Wiped<PolyVec<kL>> y, y_hat;
    for (int r = 0; r < kL; ++r) {
      std::uint8_t buf[kZBytes];
      std::uint16_t nonce = static_cast<std::uint16_t>(kappa + static_cast<std::uint32_t>(r));
      std::uint8_t nb[2] = {static_cast<std::uint8_t>(nonce), static_cast<std::uint8_t>(nonce >> 8)};
      h256(buf, {rho2.v, nb});
      unpack(y.v[r], buf, kGamma1, 20);
      secure_wipe(buf, sizeof(buf));
    }
    y_hat.v = y.v;
    for (auto& x : y_hat.v) ntt(x);
    Wiped<PolyVec<kK>> w;
    std::array<std::uint8_t, kW1Bytes * kK> w1_enc{};
    for (int i = 0; i < kK; ++i) {
      for (int j = 0; j < kL; ++j) pointwise_acc(w.v[i], a[i][j], y_hat.v[j]);
      inv_ntt(w.v[i]);
      Poly w1;
      for (unsigned c = 0; c < 256; ++c) w1[c] = high_bits(w.v[i][c]);
      simple_pack(w1_enc.data() + kW1Bytes * i, w1, 4);
    }
    std::uint8_t c_tilde[kCTildeBytes];
    h256(c_tilde, {mu, w1_enc});
    Poly c_hat;
    sample_in_ball(c_hat, c_tilde);
    ntt(c_hat);

    bool reject = false;
    Wiped<PolyVec<kL>> z;
    for (int i = 0; i < kL && !reject; ++i) {
      Poly cs1{};
      pointwise_acc(cs1, c_hat, s1.v[i]);
      inv_ntt(cs1);
      for (unsigned c = 0; c < 256; ++c) {
        z.v[i][c] = add(y.v[i][c], cs1[c]);
        std::int32_t zc = centered(z.v[i][c]);
        // The limit is 524288 - 196 = 524092. A z outside it would carry information about s1, so
        // the attempt is dropped and a new mask drawn.
        if (zc >= kGamma1 - kBeta || zc <= -(kGamma1 - kBeta)) reject = true;
      }
      secure_wipe(cs1.data(), sizeof(cs1));
    }
    if (reject) continue;

    PolyVec<kK> hint{};
    int hint_count = 0;
    for (int i = 0; i < kK && !reject; ++i) {
      Poly cs2{}, ct0{};
      pointwise_acc(cs2, c_hat, s2.v[i]);
      inv_ntt(cs2);
      pointwise_acc(ct0, c_hat, t0.v[i]);
      inv_ntt(ct0);
      for (unsigned c = 0; c < 256; ++c) {
        std::int32_t r = sub(w.v[i][c], cs2[c]);
        std::int32_t r1, r0;
        decompose(r, r1, r0);
        // Keeps the low part more than 196 inside the edge, so c·s2 cannot have changed the high
        // bits and the verifier reaches the same w1.
        if (r0 >= kGamma2 - kBeta || r0 <= -(kGamma2 - kBeta)) reject = true;
        std::int32_t ct0c = centered(ct0[c]);
        if (ct0c >= kGamma2 || ct0c <= -kGamma2) reject = true;
        // MakeHint(-ct0, w - cs2 + ct0): does adding -ct0 change the high bits?
        std::int32_t r_plus = add(r, ct0[c]);
        // The public key lacks t0, so the verifier works from r_plus; the hint marks where its
        // high bits differ from those of r.
        bool h = high_bits(r_plus) != high_bits(r);
        hint[i][c] = h;
        hint_count += h;
      }
      secure_wipe(cs2.data(), sizeof(cs2));
      secure_wipe(ct0.data(), sizeof(ct0));
    }
    if (reject || hint_count > kOmega) continue;

    std::uint8_t* out = sig.data();
    std::memcpy(out, c_tilde, kCTildeBytes);
    out += kCTildeBytes;
    for (int i = 0; i < kL; ++i, out += kZBytes) pack(out, z.v[i], kGamma1, 20, true);
    unsigned index = 0;
    for (int i = 0; i < kK; ++i) {
      for (unsigned c = 0; c < 256; ++c)
        if (hint[i][c]) out[index++] = static_cast<std::uint8_t>(c);
      // A running total, not this polynomial's own count; hint_unpack() takes it as the end of the
      // slots.
      out[kOmega + i] = static_cast<std::uint8_t>(index);
    }
    break;
  }
  return sig;
}

namespace {
// Puts a zero byte and a one-byte context length in front, so ctx must be at most 255 bytes; the
// length marks where the message begins.
std::vector<std::uint8_t> format_message(std::span<const std::uint8_t> message,
                                         std::span<const std::uint8_t> ctx) {
  std::vector<std::uint8_t> m;
  m.reserve(2 + ctx.size() + message.size());
  m.push_back(0);
  m.push_back(static_cast<std::uint8_t>(ctx.size()));
  m.insert(m.end(), ctx.begin(), ctx.end());
  m.insert(m.end(), message.begin(), message.end());
  return m;
}
}  // namespace

// rnd is the same on every call, so a given key and message produce the same signature each time.
// The context is empty, so verify() must get an empty one too.
Signature sign_deterministic(const SecretKey& sk, std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, 32> rnd{};
  return sign_internal(sk, format_message(message, {}), rnd);
}

Verdict verify_internal(std::span<const std::uint8_t> pk, std::span<const std::uint8_t> m_prime,
                        std::span<const std::uint8_t> sig) {
  // Guards the fixed offsets read below; a wrong length is Unreadable, not Invalid.
  if (pk.size() != kPublicKeySize || sig.size() != kSignatureSize) return Verdict::Unreadable;
  const std::uint8_t* c_tilde = sig.data();
  PolyVec<kL> z;
  const std::uint8_t* p = sig.data() + kCTildeBytes;
  for (int i = 0; i < kL; ++i, p += kZBytes) {
    unpack(z[i], p, kGamma1, 20);
    for (auto c : z[i]) {
      std::int32_t zc = centered(c);
      // The signer's own bound, tested here because the hash comparison says nothing about the
      // size of z.
      if (zc >= kGamma1 - kBeta || zc <= -(kGamma1 - kBeta)) return Verdict::Unreadable;
    }
  }
  PolyVec<kK> h;
  if (!hint_unpack(h, p)) return Verdict::Unreadable;

  const std::uint8_t* rho = pk.data();
  PolyVec<kK> t1;
  for (int i = 0; i < kK; ++i) simple_unpack(t1[i], pk.data() + 32 + kT1Bytes * i, 10);
  Matrix a;
  expand_a(a, rho);
  std::uint8_t tr[64];
  h256(tr, {pk});
  std::uint8_t mu[64];
  h256(mu, {tr, m_prime});
  Poly c_hat;
  sample_in_ball(c_hat, c_tilde);
  ntt(c_hat);
  for (auto& x : z) ntt(x);

  std::array<std::uint8_t, kW1Bytes * kK> w1_enc{};
  for (int i = 0; i < kK; ++i) {
    Poly w{};
    for (int j = 0; j < kL; ++j) pointwise_acc(w, a[i][j], z[j]);
    Poly t = t1[i];
    for (auto& c : t) c <<= kD;  // t1 < 2^10, so t1·2^13 < q
    ntt(t);
    // This is A·z - c·t1·2^13, equal to w - c·s2 + c·t0 for a genuine signature. Both products
    // carry the same R^-1, so they can be subtracted before inv_ntt() removes it.
    for (unsigned c = 0; c < 256; ++c) w[c] = sub(w[c], mont_mul(c_hat[c], t[c]));
    inv_ntt(w);
    Poly w1;
    for (unsigned c = 0; c < 256; ++c) w1[c] = use_hint(h[i][c] != 0, w[c]);
    simple_pack(w1_enc.data() + kW1Bytes * i, w1, 4);
  }
  std::uint8_t c_again[kCTildeBytes];
  h256(c_again, {mu, w1_enc});
  return std::memcmp(c_again, c_tilde, kCTildeBytes) == 0 ? Verdict::Valid : Verdict::Invalid;
}

Verdict verify(std::span<const std::uint8_t> pk, std::span<const std::uint8_t> message,
               std::span<const std::uint8_t> sig, std::span<const std::uint8_t> ctx) {
  // format_message() casts the size to one byte, so a longer context has to be stopped before it.
  if (ctx.size() > kMaxContextSize) return Verdict::Invalid;
  return verify_internal(pk, format_message(message, ctx), sig);
}

}  // namespace kelv::core::crypto::mldsa65
