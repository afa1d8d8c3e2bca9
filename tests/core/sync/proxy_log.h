// The fault proxy's log of client commands (tests/support/imap_fault_proxy.py
// writes one line a command: "<tag>@<connection> <command>", and
// "*@<connection> FAULT drop|garble" for each fault it makes), read by the
// sync fixtures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kelv::test {

// The logged client commands without their tags.
inline std::vector<std::string> read_proxy_log(const std::filesystem::path& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) out.push_back(line.substr(line.find(' ') + 1));
  return out;
}

// The same commands, each with the number of the connection it came on.
inline std::vector<std::pair<int, std::string>> read_proxy_log_by_connection(const std::filesystem::path& path) {
  std::vector<std::pair<int, std::string>> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    const auto space = line.find(' '), at = line.rfind('@', space);
    const int connection = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 1);
    out.emplace_back(connection, line.substr(space + 1));
  }
  return out;
}

}  // namespace kelv::test
