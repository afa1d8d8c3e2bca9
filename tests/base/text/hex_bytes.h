// Test failure output: bytes as lower-case hex pairs, each followed by a space.
#pragma once

#include <string>
#include <string_view>

namespace kelv::test {

inline std::string hex_bytes(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
    out.push_back(' ');
  }
  return out;
}

}  // namespace kelv::test
