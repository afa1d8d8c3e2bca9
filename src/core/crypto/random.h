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

// The same draw for a caller that can end its own operation instead: false
// when the source fails (the bytes are then zeroed).
bool try_fill_random(std::span<std::uint8_t> out);
// Replaces the source behind try_fill_random; nullptr gives the system's
// back. Tests use it to make the source fail.
using RandomSource = bool (*)(std::span<std::uint8_t> out);
void set_try_random_source(RandomSource source);

template <std::size_t N>
std::array<std::uint8_t, N> random_array() {
  std::array<std::uint8_t, N> a{};
  fill_random(a);
  return a;
}

}  // namespace kelv::core::crypto
