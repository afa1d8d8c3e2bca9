// Setup helpers of the benchmarks over the cache: a failed step ends the run
// with its error on stderr, and elapsed times in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/error.h"

namespace kelv::bench {

// The key the benchmark caches are created and opened with.
inline const std::string kCacheKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

[[noreturn]] inline void die(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
  std::exit(1);
}
[[noreturn]] inline void die(const std::string& what, const core::CoreError& e) { die(what, e.text()); }

template <class T>
T check(core::Result<T> r, const char* what) {
  if (!r) die(what, r.error());
  return std::move(*r);
}
inline void check(core::Result<void> r, const char* what) {
  if (!r) die(what, r.error());
}

inline double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The fastest of `runs` calls of `f`, in milliseconds.
template <class F>
double best_of(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, ms_since(t0));
  }
  return best;
}

}  // namespace kelv::bench
