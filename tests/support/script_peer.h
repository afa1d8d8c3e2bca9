// A test peer run as a child process (a Python script): it prints its port
// on its first output line and serves until its standard input closes. Also
// a throw-away certificate authority with one server certificate for
// "localhost" and 127.0.0.1, made with the openssl program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelv::test {

class ScriptPeer {
 public:
  explicit ScriptPeer(const std::vector<std::string>& argv);
  ~ScriptPeer();
  ScriptPeer(const ScriptPeer&) = delete;
  ScriptPeer& operator=(const ScriptPeer&) = delete;
  // 0 when the peer did not start.
  std::uint16_t port() const { return port_; }
  // Closes the peer's input and waits for it to end.
  void stop();
  // Writes one line to the peer's input.
  void send_line(const std::string& line);

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  std::uint16_t port_ = 0;
};

struct TestPki {
  std::filesystem::path ca_cert, server_cert, server_key, self_signed_cert, self_signed_key;
  std::string self_signed_sha256;  // "AB:CD:..." of the self-signed certificate
};

// Writes the files under `dir`; empty paths when openssl failed.
TestPki make_test_pki(const std::filesystem::path& dir);

// Runs a shell command and returns its standard output.
std::string run_capture(const std::string& command);

}  // namespace kelv::test
