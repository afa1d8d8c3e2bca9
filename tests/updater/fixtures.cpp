/*
 * Reads and writes files byte for byte and drives the minisign program through a shell to make
 * real keys and signatures. A Signer creates its key pair on construction and keeps the public key
 * in base64; sign() then writes a signature file into the same folder and returns it in base64. A
 * failing command is recorded as a test failure without throwing, so the caller runs on.
 */
#include "updater/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/crypto/base64.h"

namespace kelv::test {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string base64_of(std::string_view bytes) {
  return core::crypto::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string run_ok(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "popen " << command;
    return out;
  }
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  // pclose gives a wait status, which is 0 only for a normal exit with code 0.
  EXPECT_EQ(status, 0) << command;
  return out;
}

Signer::Signer(const std::filesystem::path& dir) : dir_(dir) {
  std::filesystem::create_directories(dir_);
  // -W makes a key without a password, so later signing never waits for input.
  run_ok("minisign -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() +
         "' >/dev/null 2>&1");
  public_key_ = base64_of(read_file(dir_ / "key.pub"));
}

std::string Signer::sign(const std::filesystem::path& file, bool legacy, const std::string& trusted_comment) const {
  const auto sig = dir_ / (file.filename().string() + (legacy ? ".legacy" : "") + ".minisig");
  run_ok("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (dir_ / "key.sec").string() + "' -m '" +
         file.string() + "' -x '" + sig.string() + "' -t '" + trusted_comment + "' >/dev/null 2>&1");
  return base64_of(read_file(sig));
}

}  // namespace kelv::test
