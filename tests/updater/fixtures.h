// Signed artefacts for the updater's tests, made with the minisign program
// in a private folder: a key pair, the base64 texts the update server
// sends, and a second key that signs nothing the client trusts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <span>
#include <vector>

#include "support/temp_dir.h"

namespace kelv::test {

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);
std::string base64_of(std::string_view bytes);
// Runs a shell command line made of test-controlled words; fails the test
// when it does not exit 0. Returns its standard output.
std::string run_ok(const std::string& command);

class Signer {
 public:
  explicit Signer(const std::filesystem::path& dir);
  // Base64 of the public-key file, as the program is configured with it.
  const std::string& public_key() const { return public_key_; }
  // Base64 of a signature file of `file`, prehashed unless `legacy`.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1") const;

 private:
  std::filesystem::path dir_;
  std::string public_key_;
};

}  // namespace kelv::test

namespace kelv::test {
inline std::span<const std::uint8_t> bytes_of_text(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace kelv::test
