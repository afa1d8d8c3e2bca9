// What a benchmark prints of runs made in alternating pairs (program, peer,
// program, peer...): the median of a figure over the runs with its range,
// the machine's load, and one goal line per goal.
#pragma once

#include <algorithm>
#include <cmath>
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

// The value at place n * p / 100 of the `n` values in order (the largest
// for p = 100); 0 for none.
inline double percentile_at(std::vector<double> v, int p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(p) / 100)];
}

// The nearest rank: the smallest of the values with at least the share
// `p` (0 to 1) of them at or below it; 0 for none.
inline double nearest_rank(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::min(rank == 0 ? 0 : rank - 1, v.size() - 1)];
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
