/*
 * Implements the Keccak permutation and a sponge around it, then fixes the rate and domain byte to
 * get the SHA-3 hashes and SHAKE functions. Input is XORed into the first rate_ bytes of the
 * 200-byte state, with a permutation after each full block. The first squeeze() pads and switches
 * to output, which is read from those same bytes. In both phases pos_ is the offset within the
 * current block.
 */
#include "core/crypto/keccak.h"

#include <cstring>

#include <openssl/crypto.h>

namespace kelv::core::crypto {
namespace {

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

constexpr unsigned kRho[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                               25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

// kRho[0] is 0, and a shift by 64 would be undefined, so that case returns x as it is.
inline std::uint64_t rotl(std::uint64_t x, unsigned n) {
  return n == 0 ? x : (x << n) | (x >> (64 - n));
}

}  // namespace

void keccak_f1600(std::array<std::uint64_t, 25>& a) {
  for (int round = 0; round < 24; ++round) {
    std::uint64_t c[5];
    // Theta: the column parities are taken in full before a lane changes.
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      std::uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    // Lanes change places in this step, so writing them in a itself would overwrite some still to
    // be read. The row step after it needs the untouched b for the same reason.
    std::uint64_t b[25];
    for (int x = 0; x < 5; ++x) {
      for (int y = 0; y < 5; ++y) {
        // pi: B[y, 2x+3y] = rot(A[x, y])
        b[y + 5 * ((2 * x + 3 * y) % 5)] = rotl(a[x + 5 * y], kRho[x + 5 * y]);
      }
    }
    for (int y = 0; y < 25; y += 5) {
      for (int x = 0; x < 5; ++x) a[y + x] = b[y + x] ^ (~b[y + (x + 1) % 5] & b[y + (x + 2) % 5]);
    }
    a[0] ^= kRoundConstants[round];
  }
}

Sponge::Sponge(std::size_t rate_bytes, std::uint8_t domain) : rate_(rate_bytes), domain_(domain) {}

Sponge::~Sponge() { secure_wipe(s_.data(), sizeof(s_)); }

void Sponge::reset() {
  s_.fill(0);
  pos_ = 0;
  squeezing_ = false;
}

// The state is addressed as little-endian bytes, as FIPS 202 lays it out.
static inline void xor_byte(std::array<std::uint64_t, 25>& s, std::size_t i, std::uint8_t v) {
  // Byte 10, for example, is bits 16 to 23 of lane 1.
  s[i / 8] ^= static_cast<std::uint64_t>(v) << (8 * (i % 8));
}
static inline std::uint8_t get_byte(const std::array<std::uint64_t, 25>& s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i / 8] >> (8 * (i % 8)));
}

void Sponge::absorb(std::span<const std::uint8_t> data) {
  std::size_t i = 0;
  // Whole aligned lanes go in eight bytes at a time.
  while (i < data.size()) {
    if (pos_ % 8 == 0 && data.size() - i >= 8 && pos_ + 8 <= rate_) {
      std::uint64_t lane = 0;
      for (int k = 7; k >= 0; --k) lane = (lane << 8) | data[i + static_cast<std::size_t>(k)];
      s_[pos_ / 8] ^= lane;
      pos_ += 8;
      i += 8;
    } else {
      xor_byte(s_, pos_++, data[i++]);
    }
    // Permuting as soon as the block is full leaves pos_ below rate_ on return, so finish_absorb()
    // has room for the domain byte.
    if (pos_ == rate_) {
      keccak_f1600(s_);
      pos_ = 0;
    }
  }
}

void Sponge::finish_absorb() {
  xor_byte(s_, pos_, domain_);
  // With one free byte left both XORs land on it: 0x06 and 0x80 give 0x86.
  xor_byte(s_, rate_ - 1, 0x80);
  keccak_f1600(s_);
  pos_ = 0;
  squeezing_ = true;
}

void Sponge::squeeze(std::span<std::uint8_t> out) {
  if (!squeezing_) finish_absorb();
  for (auto& o : out) {
    // The next block is made only when a byte of it is wanted, so several short calls give the
    // same stream as one long call.
    if (pos_ == rate_) {
      keccak_f1600(s_);
      pos_ = 0;
    }
    o = get_byte(s_, pos_++);
  }
}

std::array<std::uint8_t, 32> sha3_256(std::span<const std::uint8_t> data) {
  // The rate is 200 - 2·32 = 136 bytes; sha3_512() has 200 - 2·64 = 72.
  Sponge s(136, 0x06);
  s.absorb(data);
  std::array<std::uint8_t, 32> out{};
  s.squeeze(out);
  return out;
}

std::array<std::uint8_t, 64> sha3_512(std::span<const std::uint8_t> data) {
  Sponge s(72, 0x06);
  s.absorb(data);
  std::array<std::uint8_t, 64> out{};
  s.squeeze(out);
  return out;
}

void shake128(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
  Shake128 s;
  s.absorb(data);
  s.squeeze(out);
}

void shake256(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
  Shake256 s;
  s.absorb(data);
  s.squeeze(out);
}

void secure_wipe(void* p, std::size_t n) { OPENSSL_cleanse(p, n); }

}  // namespace kelv::core::crypto
