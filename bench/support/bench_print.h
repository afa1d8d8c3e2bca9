// Benchmark output: one figure per line as "name value unit".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelv::bench {

inline void print(std::string_view name, double value, std::string_view unit) {
  std::printf("%.*s %.3f %.*s\n", static_cast<int>(name.size()), name.data(), value,
              static_cast<int>(unit.size()), unit.data());
  std::fflush(stdout);
}

// Runs f `iterations` times and returns the mean time of one run in ns.
template <class F>
double mean_ns(long iterations, F&& f) {
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < iterations; ++i) f();
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(iterations);
}

// Runs f `runs` times and returns the median time of one run in ms. When f
// answers a bool, a false answer stops and gives -1 (the step failed).
template <class F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, bool>) {
      if (!f()) return -1;
    } else {
      f();
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Keeps the optimiser from dropping a computed value.
template <class T>
inline void keep(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace kelv::bench
