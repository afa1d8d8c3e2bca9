// The accumulated deterministic-signing check of accumulated.txt (C2SP
// CCTV): keys from a SHAKE128 stream, every public key and signature
// absorbed into a second SHAKE128, whose first 32 bytes are compared.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/crypto/keccak.h"
#include "core/crypto/mldsa.h"
#include "hex.h"
#include "support/temp_dir.h"

namespace kelv::test {

inline std::string mldsa65_accumulated(int iterations) {
  namespace crypto = kelv::core::crypto;
  crypto::Shake128 source, acc;
  std::vector<std::uint8_t> empty;
  for (int i = 0; i < iterations; ++i) {
    std::array<std::uint8_t, 32> seed{};
    source.squeeze(seed);
    auto kp = crypto::mldsa65::keygen_internal(seed);
    acc.absorb(kp.pk);
    auto sig = crypto::mldsa65::sign_deterministic(kp.sk, empty);
    acc.absorb(sig);
    EXPECT_EQ(crypto::mldsa65::verify(kp.pk, empty, sig), crypto::mldsa65::Verdict::Valid) << i;
  }
  std::array<std::uint8_t, 32> out{};
  acc.squeeze(out);
  return hex(out);
}

inline std::string mldsa65_expected_accumulated(int iterations) {
  std::ifstream f(test_data("crypto/pq/accumulated.txt"));
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::string name, hash;
    int n = 0;
    if (s >> name >> n >> hash && name == "mldsa65" && n == iterations) return hash;
  }
  ADD_FAILURE() << "no accumulated value for " << iterations;
  return {};
}

}  // namespace kelv::test
