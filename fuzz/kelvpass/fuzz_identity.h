// The fixed identity the package seeds were written for, so that mutated
// packages get past the recipient lookup into decryption and unpacking.
#pragma once

#include <array>

#include "core/crypto/identity_keys.h"

namespace kelv::fuzz::kelvpass {

inline const core::crypto::TransferIdentity& fuzz_identity() {
  static const auto id = [] {
    std::array<std::uint8_t, 32> x{}, e{}, d{};
    std::array<std::uint8_t, 64> m{};
    x.fill(0x11);
    m.fill(0x22);
    e.fill(0x33);
    d.fill(0x44);
    return core::crypto::identity_from_seeds("fuzz@example.org", "2026-01-01T00:00:00+00:00", x, m, e, d);
  }();
  return id;
}

}  // namespace kelv::fuzz::kelvpass
