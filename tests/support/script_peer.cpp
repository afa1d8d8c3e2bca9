/*
 * Runs a child process with pipes on its input and output, learns its port from the first line and
 * ends it by closing its input. The second half runs shell commands and builds test certificates
 * from a chain of openssl calls, each needing files the earlier ones wrote.
 */
#include "support/script_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace kelv::test {

ScriptPeer::ScriptPeer(const std::vector<std::string>& argv) {
  int in[2], out[2];
  // On an early return the descriptor and pid stay -1, so `send_line` and `stop` do nothing and
  // the port reads 0.
  if (::pipe(in) != 0) return;
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  // posix_spawnp wants mutable, null-terminated pointers. They point into this copy, which must
  // last until the call is done.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // If the child kept the write end of its own input, it would not see the end of file that `stop`
  // relies on.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  if (posix_spawnp(&pid_, cargs[0], &fa, nullptr, cargs.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  // Marked close-on-exec below, so that programs started later do not hold this pipe open and keep
  // the peer waiting.
  in_fd_ = in[1];
  ::fcntl(in_fd_, F_SETFD, FD_CLOEXEC);
  if (pid_ > 0) {
    FILE* f = ::fdopen(out[0], "r");
    char buf[32] = {};
    // Blocks until the peer prints a line or closes its output. Text that is no number gives port
    // 0.
    if (f && std::fgets(buf, sizeof buf, f)) port_ = static_cast<std::uint16_t>(std::atoi(buf));
    if (f) std::fclose(f);
  } else {
    ::close(out[0]);
  }
}

void ScriptPeer::send_line(const std::string& line) {
  const std::string text = line + "\n";
  if (in_fd_ >= 0) (void)!::write(in_fd_, text.data(), text.size());
}

void ScriptPeer::stop() {
  if (in_fd_ >= 0) {
    ::close(in_fd_);
    in_fd_ = -1;
  }
  if (pid_ <= 0) return;
  // 100 tries 50 ms apart give the peer about five seconds to end by itself before it is killed.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child is reaped and its number may be reused, so a second `stop`, as from the
      // destructor, must not wait on it.
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ScriptPeer::~ScriptPeer() { stop(); }

// Error output is dropped and the exit status is not reported, so callers judge by the output or
// the files made.
std::string run_capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) ::pclose(p);
  return out;
}

TestPki make_test_pki(const std::filesystem::path& dir) {
  TestPki k;
  auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
  auto ca_key = dir / "ca.key", csr = dir / "server.csr", ext = dir / "server.ext";
  k.ca_cert = dir / "ca.pem";
  k.server_cert = dir / "server.pem";
  k.server_key = dir / "server.key";
  k.self_signed_cert = dir / "self.pem";
  k.self_signed_key = dir / "self.key";
  // -nodes leaves the keys unencrypted, so openssl asks for no passphrase.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  run_capture("openssl req -x509" + ec + " -days 2 -subj '/CN=Kelvaran Test CA' -keyout " + q(ca_key) + " -out " +
              q(k.ca_cert));
  run_capture("openssl req" + ec + " -subj /CN=localhost -keyout " + q(k.server_key) + " -out " + q(csr));
  {
    // The alternative names go through a file because the signing step below reads them from
    // -extfile.
    FILE* f = std::fopen(ext.c_str(), "w");
    if (f) {
      std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\n", f);
      std::fclose(f);
    }
  }
  run_capture("openssl x509 -req -days 2 -in " + q(csr) + " -CA " + q(k.ca_cert) + " -CAkey " + q(ca_key) +
              " -CAcreateserial -extfile " + q(ext) + " -out " + q(k.server_cert));
  run_capture("openssl req -x509" + ec +
              " -days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout " + q(k.self_signed_key) +
              " -out " + q(k.self_signed_cert));
  std::string fp = run_capture("openssl x509 -in " + q(k.self_signed_cert) + " -noout -fingerprint -sha256");
  // openssl prints a label, '=' and then the fingerprint; the part after '=' is kept and the line
  // end trimmed.
  if (auto eq = fp.find('='); eq != std::string::npos) fp = fp.substr(eq + 1);
  while (!fp.empty() && (fp.back() == '\n' || fp.back() == '\r' || fp.back() == ' ')) fp.pop_back();
  k.self_signed_sha256 = fp;
  // A failed openssl step shows up here as a missing certificate.
  if (!std::filesystem::exists(k.server_cert) || !std::filesystem::exists(k.self_signed_cert)) return {};
  return k;
}

}  // namespace kelv::test
