// Figures of the sign-in paths, all on 127.0.0.1:
//   redirect_to_code_ms         redirect received to code handed over (goal <= 5 ms)
//   token_refresh_ms            one refresh round trip at a stand-in token endpoint (goal <= 20 ms)
//   connection_test_ms          IMAP sign-in and LOGOUT at Dovecot, then the SMTP test at the sink (goal <= 300 ms)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/commands/accounts/connection_test.h"
#include "core/keyring/keyring.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/oauth/listener.h"
#include "core/oauth/provider_config.h"
#include "core/oauth/sign_in.h"
#include "core/oauth/token_refresh.h"
#include "shim/runtime.h"
#include "support/bench_print.h"
#include "support/env_guard.h"
#include "support/http_stand_in.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace asio = boost::asio;
namespace oauth = kelv::core::oauth;
namespace accounts = kelv::core::commands::accounts;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy, so the sort leaves the caller's list alone. With an even count it returns
// the upper of the two middle values: of 200 times, the one at index 100 of the sorted list. An
// empty list gives 0, so a bench whose rounds all failed still prints a line.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each of the 200 rounds opens a fresh listener and plays the browser from a second thread,
// because this thread is held in block_on until the redirect has come in.
void bench_redirect() {
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    auto listener = kelv::shim::block_on([]() { return oauth::open_loopback_listener("127.0.0.1"); });
    // The outer result is that of the blocking run, the inner one that of opening the listener. If
    // either failed, the bench ends without printing its figure.
    if (!listener || !*listener) return;
    auto l = std::move(**listener);
    // Written by the client thread and read here only after join(), which orders the two accesses.
    Clock::time_point sent;
    std::thread client([&, port = l.port] {
      asio::io_context io;
      asio::ip::tcp::socket s(io);
      s.connect({asio::ip::make_address("127.0.0.1"), port});
      const std::string request = "GET /?state=S&code=the-code HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      // Taken once the connection stands and just before the request goes out, so neither starting
      // the thread nor connecting counts in the figure.
      sent = Clock::now();
      asio::write(s, asio::buffer(request));
      std::string answer;
      boost::system::error_code ec;
      // Reads until the other side closes. The end of the stream comes back as an error, which ec
      // takes up; the overload without it would throw, and an exception leaving the thread would
      // end the program.
      asio::read(s, asio::dynamic_buffer(answer), ec);
    });
    auto code = kelv::shim::block_on([&]() -> asio::awaitable<bool> {
      auto q = co_await oauth::wait_for_redirect(l, "S");
      co_return q && oauth::read_callback_code("google", *q, "S").has_value();
    });
    // Read before the join, so that the client's wait for the answer and the end of its thread
    // stay out of the figure.
    const auto done = Clock::now();
    client.join();
    // Rounds that gave no code are dropped, so the median covers successful ones only.
    if (code && *code) times.push_back(ms(done - sent));
  }
  kelv::bench::print("redirect_to_code_ms", median(times), "ms");
}

void bench_refresh() {
  kelv::test::HttpStandIn endpoint;
  endpoint.route("/token", kelv::test::reply(200, {{"Content-Type", "application/json"}},
                                             R"({"access_token":"fresh","expires_in":3600})"));
  oauth::set_provider_override("google", oauth::ProviderOverride{oauth::google_provider_config(), endpoint.url("/token")});
  kelv::core::keyring::set_keyring_backend(std::make_shared<kelv::core::keyring::MemorySecretBackend>());
  kelv::core::records::Account account;
  account.id = "bench";
  account.authMethod = kelv::core::records::AuthMethod::Oauth;
  account.provider = "google";
  std::vector<double> times;
  // Every round first saves the same old tokens again, outside the timed part, so that it does not
  // depend on what the refresh before it left in the keyring.
  for (int i = 0; i < 100; ++i) {
    (void)kelv::core::keyring::oauth_tokens_save("bench", {"google", "rt", "old", 0});
    const auto start = Clock::now();
    auto r = kelv::shim::block_on([account]() { return oauth::fresh_access_token(account); });
    if (r && *r) times.push_back(ms(Clock::now() - start));
  }
  kelv::bench::print("token_refresh_ms", median(times), "ms");
  // The override holds a URL of the local endpoint object, which is gone once this function
  // returns, so it must not outlive it.
  oauth::set_provider_override("google", std::nullopt);
}

// Needs a Dovecot that can be started here. Without one it prints the reason and returns, and the
// run still counts as a success.
void bench_connection_test() {
  std::string why;
  auto dovecot = kelv::test::DovecotServer::start(why);
  if (!dovecot) {
    std::fprintf(stderr, "connection test skipped: %s\n", why.c_str());
    return;
  }
  kelv::test::TempDir dir;
  const auto pki = kelv::test::make_test_pki(dir.path());
  kelv::test::EnvGuard env;
  // Names the test CA through the variable OpenSSL reads for its default certificate file. It is
  // set before the first connection is made.
  env.set("SSL_CERT_FILE", pki.ca_cert.string());
  std::filesystem::create_directories(dir.path() / "sink");
  kelv::test::ScriptPeer sink({"/usr/bin/python3", KELV_SMTP_SINK, (dir.path() / "sink").string(), "--user",
                               kelv::test::DovecotServer::user, "--password", kelv::test::DovecotServer::password,
                               "--tls", "implicit", "--cert", pki.server_cert.string(), "--key",
                               pki.server_key.string()});
  accounts::ServerSettings s;
  s.imapHost = "127.0.0.1";
  s.imapPort = dovecot->imaps_port();
  s.smtpHost = "localhost";
  s.smtpPort = sink.port();
  accounts::ConnectionTestOptions options;
  // The pin covers the incoming server only; no pin is set for the SMTP side.
  options.incoming_pinned_cert = dovecot->cert_sha256();
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    auto r = kelv::shim::block_on([&]() {
      return accounts::test_servers(s, kelv::test::DovecotServer::user, kelv::test::DovecotServer::password, options);
    });
    // A round counts only when both the incoming and the SMTP test passed. A failed test prints
    // its error and leaves the median to the others.
    if (r && r->incomingOk && r->smtpOk) times.push_back(ms(Clock::now() - start));
    else if (r) std::fprintf(stderr, "connection test failed: %s\n", r->error ? r->error->render(1).c_str() : "");
  }
  kelv::bench::print("connection_test_ms", median(times), "ms");
}

}  // namespace

int main() {
  bench_redirect();
  bench_refresh();
  bench_connection_test();
  return 0;
}
