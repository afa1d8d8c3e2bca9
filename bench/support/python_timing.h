// Runs a Python script that prints one figure (milliseconds) on its first
// line, for comparisons with Python's own protocol libraries. Arguments
// are quoted for the shell; -1 when python3 or the script fails, or when
// it is still running after `limit_s` seconds (it is then stopped).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelv::bench {

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

inline double python_timing_ms(const std::string& script, const std::vector<std::string>& args,
                               int limit_s = 300) {
  const auto py = std::filesystem::temp_directory_path() / ("kelv-bench-" + std::to_string(::getpid()) + ".py");
  std::ofstream(py) << script;
  std::string cmd = "timeout -k 5 " + std::to_string(limit_s) + " python3 " + shell_quote(py.string());
  for (const auto& a : args) cmd += " " + shell_quote(a);
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {0};
  double took = -1;
  if (p && std::fgets(buf, sizeof buf, p)) took = std::atof(buf);
  if (p) pclose(p);
  std::filesystem::remove(py);
  return took;
}

}  // namespace kelv::bench
