// The crash transport against a TLS server on 127.0.0.1 whose certificate
// is self-signed: refused with the built-in anchors, accepted when that
// certificate is the anchor (so the anchors, not something else, decide).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/diagnostics/crash_reporter.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelv::core::diagnostics {
namespace {

// A file that does not exist reads as an empty string, which TlsServer relies on while it waits
// for the port file.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A one-request-at-a-time HTTPS server answering 200 to every POST.
class TlsServer {
 public:
  explicit TlsServer(const std::filesystem::path& dir) {
    const auto cert = dir / "cert.pem", key = dir / "key.pem", port = dir / "port", pid = dir / "pid";
    const std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" +
                            cert.string() + "' >/dev/null 2>&1";
    if (std::system(gen.c_str()) != 0) return;
    const auto script = dir / "server.py";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // python3 opens it. Port 0 lets the system pick a free port, and the script writes that port
    // only once its socket is listening and wrapped in TLS.
    std::ofstream(script) << R"(import http.server, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.send_response(200); self.send_header('Content-Length', '2'); self.end_headers(); self.wfile.write(b'{}')
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s.socket = ctx.wrap_socket(s.socket, server_side=True)
open(sys.argv[3], 'w').write(str(s.server_address[1]))
s.serve_forever()
)";
    // The shell puts the server in the background and returns at once, so its exit status says
    // nothing about python3. A server that fails to start shows only as a port file that stays
    // empty.
    const std::string run = "python3 '" + script.string() + "' '" + cert.string() + "' '" + key.string() + "' '" +
                            port.string() + "' >/dev/null 2>&1 & echo $! > '" + pid.string() + "'";
    if (std::system(run.c_str()) != 0) return;
    // The wait is at most 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && read_all(port).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port_ = read_all(port);
    pid_ = std::atoi(read_all(pid).c_str());
    cert_pem_ = read_all(cert);
  }
  ~TlsServer() {
    // The guard matters: kill with pid 0 would signal the test's whole process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  std::string port_;
  int pid_ = 0;
  std::string cert_pem_;
};

TEST(CrashTransport, NoEndpointGivesTheNoOpReporter) {
  EXPECT_EQ(create_crash_report_transport(std::nullopt), nullptr);
}

TEST(CrashTransport, BuiltInAnchorsArePublicWebRoots) {
  const std::string_view pem = crash_trust_anchors();
  std::size_t count = 0;
  for (std::size_t p = pem.find("BEGIN CERTIFICATE"); p != std::string_view::npos;
       p = pem.find("BEGIN CERTIFICATE", p + 1)) {
    ++count;
  }
  // Searching again from p + 1 finds each header once, so the count is the number of certificates
  // in the bundle.
  EXPECT_GT(count, 100u);
}

TEST(CrashTransport, SelfSignedLoopbackServerFailsTheHandshake) {
  test::TempDir dir;
  TlsServer server(dir.path());
  ASSERT_FALSE(server.port_.empty()) << "TLS stand-in did not start";
  auto endpoint = parse_endpoint("https://0123456789abcdef0123456789abcdef@127.0.0.1:" + server.port_ + "/1");
  ASSERT_TRUE(endpoint);
  const nlohmann::json event = make_event("error", "Test", "value", true);
  EXPECT_FALSE(http_transport(*endpoint)->send(event));
  // Endpoint, event and server are the same as in the refused send, so the anchor passed in is the
  // only difference.
  EXPECT_TRUE(http_transport_with_anchors(*endpoint, server.cert_pem_)->send(event));
  // A root that the system's store trusts is still not one of the built-in
  // anchors.
  test::EnvGuard env;
  // OpenSSL and curl tools take their default trust store from these variables. The server's
  // certificate is now in that store, and the send must still fail.
  env.set("SSL_CERT_FILE", (dir.path() / "cert.pem").string());
  env.set("CURL_CA_BUNDLE", (dir.path() / "cert.pem").string());
  env.set("SSL_CERT_DIR", dir.path().string());
  EXPECT_FALSE(http_transport(*endpoint)->send(event));
}

}  // namespace
}  // namespace kelv::core::diagnostics
