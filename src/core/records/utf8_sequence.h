// The UTF-8 well-formedness check the JSON reader and writer share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelv::core::records {

// Length of the well-formed UTF-8 sequence whose lead byte (0x80 or above)
// is p[0], with n bytes available; 0 when ill-formed, and then `bad` is the
// length of its maximal ill-formed prefix (at least 1).
inline std::size_t utf8_multibyte_seq(const std::uint8_t* p, std::size_t n, std::size_t& bad) {
  const std::uint8_t c = p[0];
  std::size_t len;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint8_t lo_k = k == 1 ? lo : 0x80, hi_k = k == 1 ? hi : 0xBF;
    if (k >= n || p[k] < lo_k || p[k] > hi_k) {
      bad = k;
      return 0;
    }
  }
  return len;
}

}  // namespace kelv::core::records
