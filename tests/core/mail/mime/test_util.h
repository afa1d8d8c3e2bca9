// Helpers shared by the MIME tests: running a helper program, SHA-256,
// reading the lines of a message.
#pragma once

#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/account.h"

namespace kelv::test::mime {

// The id is the fixed text "a1", so accounts made here differ only in address and display name.
// Leaving the name out keeps displayName unset, which is not the same as an empty name.
inline kelv::core::records::Account make_account(std::string email, std::optional<std::string> name = {}) {
  kelv::core::records::Account a;
  a.id = "a1";
  a.email = std::move(email);
  a.displayName = std::move(name);
  return a;
}

// Runs cmd through the shell, so the caller must quote it. A failed start and a silent program
// both give an empty string, and the exit status is dropped.
inline std::string run_capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Binary mode keeps CR and LF bytes as given. An existing file is replaced.
inline void write_file(const std::filesystem::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string sha256_hex(std::string_view data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Lines of a CR LF message (without their CR LF).
inline std::vector<std::string> crlf_lines(std::string_view m) {
  std::vector<std::string> out;
  std::size_t s = 0;
  // The test is <= so that text ending in CR LF yields a last empty line: "a\r\n" gives "a" and
  // "", and empty text gives one empty line.
  while (s <= m.size()) {
    auto e = m.find("\r\n", s);
    if (e == std::string_view::npos) {
      out.emplace_back(m.substr(s));
      break;
    }
    out.emplace_back(m.substr(s, e - s));
    s = e + 2;
  }
  return out;
}

}  // namespace kelv::test::mime
