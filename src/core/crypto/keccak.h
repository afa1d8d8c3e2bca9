// Keccak-f[1600] and the FIPS 202 functions built on it: SHA3-256, SHA3-512,
// SHAKE128 and SHAKE256. The SHAKE objects can be squeezed in as many calls
// as the caller likes (ML-KEM and ML-DSA sample their matrices that way),
// which OpenSSL 3.0 does not offer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelv::core::crypto {

void keccak_f1600(std::array<std::uint64_t, 25>& state);

// A sponge with a fixed rate and domain-separation byte. absorb() may be
// called any number of times before the first squeeze(); after that the
// sponge only squeezes.
class Sponge {
 public:
  Sponge(std::size_t rate_bytes, std::uint8_t domain);
  ~Sponge();
  Sponge(const Sponge&) = default;
  Sponge& operator=(const Sponge&) = default;

  void absorb(std::span<const std::uint8_t> data);
  void squeeze(std::span<std::uint8_t> out);
  void reset();

 private:
  void finish_absorb();

  std::array<std::uint64_t, 25> s_{};
  std::size_t rate_;
  std::size_t pos_ = 0;
  std::uint8_t domain_;
  bool squeezing_ = false;
};

class Shake128 : public Sponge {
 public:
  Shake128() : Sponge(168, 0x1f) {}
};
class Shake256 : public Sponge {
 public:
  Shake256() : Sponge(136, 0x1f) {}
};

std::array<std::uint8_t, 32> sha3_256(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 64> sha3_512(std::span<const std::uint8_t> data);
void shake128(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);
void shake256(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

// Overwrites memory so that the compiler cannot drop the writes.
void secure_wipe(void* p, std::size_t n);

}  // namespace kelv::core::crypto
