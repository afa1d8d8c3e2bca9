// Random bytes from the operating system (getrandom). An interrupted call is
// retried; any other failure stops the process with "getrandom": no caller
// ever continues with fewer random bytes than it asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelv::core::crypto {

void fill_random(std::span<std::uint8_t> out);

template <std::size_t N>
std::array<std::uint8_t, N> random_array() {
  std::array<std::uint8_t, N> a{};
  fill_random(a);
  return a;
}

}  // namespace kelv::core::crypto
