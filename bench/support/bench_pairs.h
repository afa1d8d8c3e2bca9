// What a benchmark prints of runs made in alternating pairs (program, peer,
// program, peer...): the median of a figure over the runs with its range,
// the machine's load, and one goal line per goal.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/bench_print.h"

namespace kelv::bench {

inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The load average over the last minute.
inline double load_average() {
  double one = 0;
  std::ifstream("/proc/loadavg") >> one;
  return one;
}

// Median, smallest and largest of a figure over the runs.
inline void print_spread(const std::string& name, const std::vector<double>& v, std::string_view unit) {
  if (v.empty()) return;
  print(name, median_of(v), unit);
  print(name + "_min", *std::min_element(v.begin(), v.end()), unit);
  print(name + "_max", *std::max_element(v.begin(), v.end()), unit);
}

inline void print_goal(const std::string& name, double program, double peer, double ratio, bool holds) {
  std::printf("goal %s program=%.3f peer=%.3f ratio=%.3f holds=%s\n", name.c_str(), program, peer, ratio,
              holds ? "yes" : "no");
  std::fflush(stdout);
}

}  // namespace kelv::bench
