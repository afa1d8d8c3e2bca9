// Hex helpers for the crypto tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::test {

// Turns typed-in hex text into bytes and bytes back into text. unhex holds the high digit until
// its low digit arrives, so skipped characters may even stand between the two. A last digit
// without a partner is dropped: "abc" gives the single byte 0xab.
inline std::vector<std::uint8_t> unhex(std::string_view h) {
  std::vector<std::uint8_t> out;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = -1;
  for (char c : h) {
    int v = val(c);
    if (v < 0) continue;  // tolerate spaces and line breaks in typed-in vectors
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// Works for arrays and vectors of bytes alike. The digits come out in lower case, high half first,
// so expected strings must be lower case too.
template <class C>
std::string hex(const C& bytes) {
  static constexpr char k[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    s += k[b >> 4];
    s += k[b & 15];
  }
  return s;
}

}  // namespace kelv::test
