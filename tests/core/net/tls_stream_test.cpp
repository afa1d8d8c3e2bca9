// The TLS stream against `openssl s_server`: the host name is checked, a
// pin replaces the name and chain checks for its certificate only, and a
// change of the trusted certificates counts from the next connection.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/net/tls_stream.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program. It hands the peer the test's own environment.
extern char** environ;

namespace kelv::core::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Binding to port 0 lets the system choose an unused port. The acceptor closes on return so that
// the peer can bind the same number; nothing reserves it from then on, so start the peer right
// away.
std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// The overload with an error code turns a refused connection into false instead of an exception. A
// successful probe is a real TCP connection, closed again without any TLS.
bool port_open(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

// One `openssl s_server` for the test, stopped by its process id.
class TlsPeer {
 public:
  TlsPeer(const std::string& cert, const std::string& key, std::uint16_t port) {
    std::string accept = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-accept", accept, "-cert", cert, "-key", key};
    // argv holds pointers into the strings of args, so args must be complete before this point and
    // must outlive the spawn call. The null pointer at the end marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp returns its error number rather than setting errno. On failure the id goes back
    // to -1, which skips the wait below and the signal in the destructor.
    if (posix_spawnp(&pid_, "openssl", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // Polls until the server accepts, at most 100 times 50 ms, about 5 seconds of sleep. Without
    // this wait the first handshake could meet a port that is not listening yet.
    for (int i = 0; i < 100 && pid_ > 0 && !port_open(port); ++i) std::this_thread::sleep_for(50ms);
  }
  ~TlsPeer() {
    // The guard matters: kill with -1 would signal every process this user may signal. waitpid
    // then reaps the child, so no zombie is left and the port is released before the test goes on.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Tells whether the spawn succeeded; it does not ask whether the child has exited since.
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Runs the command through the shell, which is why callers put paths in single quotes. Error
// output and exit status are dropped: a failed command shows only as missing output.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

Result<void> handshake(const std::string& host, std::uint16_t port, TlsOptions opts) {
  auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
    auto sock = co_await tcp_connect("127.0.0.1", port, 5s);
    if (!sock) co_return fail(sock.error());
    MailStream s(std::move(*sock));
    co_return co_await s.tls_connect(host, port, opts);
  });
  EXPECT_TRUE(r.has_value());
  return r.value_or(fail(CoreError::message("task failed")));
}

TEST(TlsStream, HostNameIsCheckedAndAPinReplacesIt) {
  test::TempDir dir;
  const std::string cert = (dir / "c.pem").string(), key = (dir / "k.pem").string();
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=other.example"
      " -addext subjectAltName=DNS:other.example -keyout '" + key + "' -out '" + cert + "'");
  std::string fp = run("openssl x509 -in '" + cert + "' -noout -fingerprint -sha256");
  // The output has the form "label=AA:BB:...", so the text after the equals sign is the
  // fingerprint; the loop below removes the newline, which would spoil the comparisons.
  fp = fp.substr(fp.find('=') + 1);
  while (!fp.empty() && std::isspace(static_cast<unsigned char>(fp.back()))) fp.pop_back();
  test::EnvGuard env;
  env.set("SSL_CERT_FILE", cert);  // the certificate itself is trusted
  env.set("SSL_CERT_DIR", dir.path().string());
  const std::uint16_t port = free_port();
  TlsPeer peer(cert, key, port);
  ASSERT_TRUE(peer.running());

  // A DNS name and an IP address are both tried, as neither is in the certificate, which names
  // other.example alone. The chain is trusted, so the name is the one thing left to refuse.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto r = handshake(host, port, {});
    ASSERT_FALSE(r) << host;
    EXPECT_EQ(r.error().kind, ErrorKind::Tls);
    EXPECT_NE(r.error().detail().find("certificate verify failed"), std::string::npos) << r.error().text();
    EXPECT_NE(r.error().detail().find("mismatch"), std::string::npos) << r.error().text();
  }
  TlsOptions pinned;
  pinned.pinned_sha256 = fp;
  auto ok = handshake("localhost", port, pinned);
  EXPECT_TRUE(ok) << ok.error().text();

  // What a refusal carries for the window that offers to trust the
  // certificate: its fingerprint, and whether a pin refused it, from the
  // handshake itself.
  TlsOptions other_pin;
  other_pin.pinned_sha256 = fp;
  // Swaps the first hex digit for another valid one, so the pin keeps its form and differs only in
  // value.
  other_pin.pinned_sha256->front() = fp.front() == 'A' ? 'B' : 'A';
  const struct {
    const char* name;
    TlsOptions options;
    bool pin_mismatch;
  } refusals[] = {{"unverified", {}, false}, {"another pin", other_pin, true}};
  for (const auto& c : refusals) {
    auto r = handshake("localhost", port, c.options);
    ASSERT_FALSE(r) << c.name;
    const auto refused = refused_certificate(r.error());
    ASSERT_TRUE(refused) << c.name << ": " << r.error().text();
    EXPECT_EQ(refused->fingerprint, fp) << c.name;
    EXPECT_EQ(refused->pin_mismatch, c.pin_mismatch) << c.name;
  }

  auto bad_name = handshake("bad host", port, {});
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().text(), "TLS: nom de serveur invalide bad host — not a valid DNS name");
}

TEST(TlsStream, AChangedTrustStoreHoldsForTheNextConnection) {
  // The store is read once for many connections: a certificate added to the
  // trust file, or another file named, must count from the next handshake.
  test::TempDir dir;
  const std::string cert = (dir / "c.pem").string(), key = (dir / "k.pem").string();
  const std::string trust = (dir / "trust.pem").string(), other = (dir / "other.pem").string();
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost -keyout '" + key + "' -out '" + cert + "'");
  std::ofstream(trust) << "";
  std::ofstream(other) << "";
  test::EnvGuard env;
  env.set("SSL_CERT_FILE", trust);
  // A directory that does not exist leaves the trust file as the only source of trusted
  // certificates.
  env.set("SSL_CERT_DIR", (dir / "no-such-dir").string());
  const std::uint16_t port = free_port();
  TlsPeer peer(cert, key, port);
  ASSERT_TRUE(peer.running());

  // The certificate names localhost, so this refusal comes from the missing trust and not from the
  // name.
  auto untrusted = handshake("localhost", port, {});
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().detail().find("certificate verify failed"), std::string::npos) << untrusted.error().text();
  {
    std::ifstream in(cert);
    // The temporary stream closes at the end of the statement, so the appended certificate is on
    // disk before the next handshake reads the file.
    std::ofstream(trust, std::ios::app) << in.rdbuf();
  }
  auto added = handshake("localhost", port, {});
  EXPECT_TRUE(added) << added.error().text();
  env.set("SSL_CERT_FILE", other);
  auto elsewhere = handshake("localhost", port, {});
  EXPECT_FALSE(elsewhere);
  env.set("SSL_CERT_FILE", trust);
  auto back = handshake("localhost", port, {});
  EXPECT_TRUE(back) << back.error().text();

  // Rewritten in place to the same length at once (its times may not move
  // within the clock's tick): the certificate is no longer trusted.
  const auto length = std::filesystem::file_size(trust);
  std::ofstream(trust, std::ios::trunc) << std::string(length, '#');
  // Confirms the premise: a check that compared sizes alone would see no change here.
  ASSERT_EQ(std::filesystem::file_size(trust), length);
  auto rewritten = handshake("localhost", port, {});
  EXPECT_FALSE(rewritten);
}

TEST(TlsStream, SilentPeerTimesOutTheHandshake) {
  asio::io_context io;
  // Listens but never accepts. The system still completes the TCP connection from the backlog, so
  // the connect succeeds and only the handshake is left waiting.
  asio::ip::tcp::acceptor quiet(io, {asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t port = quiet.local_endpoint().port();
  TlsOptions opts;
  opts.handshake_timeout = 300ms;
  auto r = handshake("localhost", port, opts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "TLS: handshake localhost:" + std::to_string(port) + " — délai dépassé");
}

}  // namespace
}  // namespace kelv::core::net
