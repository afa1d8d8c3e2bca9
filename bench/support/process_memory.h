// This process's resident memory, for the benchmarks' peak figures.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kelv::bench {

// A figure of /proc/self/status in KiB: "VmRSS:" (now) or "VmHWM:" (peak).
inline long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}

// The peak is measured from here on (Linux resets VmHWM on "5").
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace kelv::bench
