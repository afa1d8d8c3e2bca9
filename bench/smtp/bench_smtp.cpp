// SMTP sending to the loopback sink over TLS: 20 KiB messages through the
// pooled transport (goal: at least 300 a second), whole DSN dialogues each
// on a new TLS connection (goal: at least 40 a second), and swaks sending
// the same messages, one process and connection each, for comparison.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/mail/smtp/dsn.h"
#include "core/mail/smtp/transport.h"
#include "shim/runtime.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace asio = boost::asio;
using namespace kelv::core::mail::smtp;
using kelv::core::Result;
using Clock = std::chrono::steady_clock;

namespace {

// The number goes into the subject and the Message-ID, so every message differs. Lines are added
// until 20,480 bytes are reached, which may overshoot by less than one line.
std::string message_20k(int n) {
  std::string m = "From: bench@kelvaran.test\r\nTo: sink@example.com\r\nSubject: bench " + std::to_string(n) +
                  "\r\nMessage-ID: <bench." + std::to_string(n) + "@kelvaran.test>\r\n\r\n";
  while (m.size() < 20 * 1024) m += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.\r\n";
  return m;
}

// The duration becomes seconds as a floating-point number before the division, so 600 messages in
// 1.5 s give 400.
double per_second(int n, Clock::duration d) { return n / std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  kelv::test::TempDir dir;
  auto pki = kelv::test::make_test_pki(dir.path());
  if (pki.server_cert.empty()) {
    std::fprintf(stderr, "openssl could not make the test certificates\n");
    return 1;
  }
  ::setenv("SSL_CERT_FILE", pki.ca_cert.c_str(), 1);
  std::filesystem::create_directories(dir / "out");
  // The user and password must match server and secret below. The server certificate comes from
  // the test authority that SSL_CERT_FILE names, so it is checked as a normal chain, without a
  // pin.
  kelv::test::ScriptPeer sink({"/usr/bin/python3", KELV_SMTP_SINK, (dir / "out").string(), "--tls", "implicit",
                               "--cert", pki.server_cert.string(), "--key", pki.server_key.string(), "--user",
                               "bench@kelvaran.test", "--password", "pw", "--dsn", "DSN"});
  if (sink.port() == 0) {
    std::fprintf(stderr, "the SMTP sink did not start\n");
    return 1;
  }
  SmtpServer server{"bench", "bench@kelvaran.test", "localhost", sink.port(), kelv::core::records::Security::Ssl, {}};
  const LoginSecret secret{false, "pw"};
  SessionOptions options;
  const kelv::core::mail::mime::Envelope envelope{"bench@kelvaran.test", {"sink@example.com"}};

  // Also the upper limit for kDialogues, which takes its messages from the same vector.
  constexpr int kPooled = 600;
  std::vector<std::string> messages;
  // All messages are built before the clock starts, so only sending is timed.
  for (int i = 0; i < kPooled; ++i) messages.push_back(message_20k(i));

  // The time covers setting up the transport, all sends and the close. The first failed send ends
  // the task, since the rate assumes that all 600 went through.
  auto t0 = Clock::now();
  auto pooled = kelv::shim::block_on([&]() -> asio::awaitable<Result<void>> {
    auto t = smtp_transport_build(server, secret, options);
    if (!t) co_return kelv::core::fail(t.error());
    for (const auto& m : messages) {
      auto s = co_await t->send(envelope, m);
      if (!s) co_return kelv::core::fail(s.error().core);
    }
    co_await t->close();
    co_return Result<void>{};
  });
  auto pooled_time = Clock::now() - t0;
  // The outer check is for the task itself, the inner one for the sending result; only the latter
  // has an error text to print.
  if (!pooled || !*pooled) {
    std::fprintf(stderr, "pooled sending failed: %s\n", pooled && !*pooled ? pooled->error().text().c_str() : "task");
    return 1;
  }
  std::printf("smtp_pooled_20k_messages_per_s %.0f msg/s\n", per_second(kPooled, pooled_time));

  constexpr int kDialogues = 120;
  t0 = Clock::now();
  auto dsn = kelv::shim::block_on([&]() -> asio::awaitable<Result<void>> {
    for (int i = 0; i < kDialogues; ++i) {
      const std::string id = "<bench." + std::to_string(i) + "@kelvaran.test>";
      auto r = co_await smtp_send_with_dsn(server, secret, envelope, messages[i], id, options);
      if (!r) co_return r;
    }
    co_return Result<void>{};
  });
  auto dsn_time = Clock::now() - t0;
  if (!dsn || !*dsn) {
    std::fprintf(stderr, "DSN dialogues failed: %s\n", dsn && !*dsn ? dsn->error().text().c_str() : "task");
    return 1;
  }
  std::printf("smtp_tls_dsn_dialogues_per_s %.0f dialogues/s\n", per_second(kDialogues, dsn_time));

  // swaks: one process and one TLS connection per message.
  constexpr int kSwaks = 60;
  {
    // The unnamed stream closes at the end of the statement, so the file is complete before swaks
    // reads it.
    std::ofstream(dir / "m.eml", std::ios::binary) << messages[0];
  }
  // --tls-on-connect matches the sink's implicit TLS, and the @ makes swaks read the message from
  // the file.
  const std::string cmd = "swaks --silent 2 --server 127.0.0.1:" + std::to_string(sink.port()) +
                          " --tls-on-connect --auth PLAIN --auth-user bench@kelvaran.test --auth-password pw"
                          " --from bench@kelvaran.test --to sink@example.com --data @" + (dir / "m.eml").string() +
                          " >/dev/null 2>&1";
  t0 = Clock::now();
  int failures = 0;
  // Each failed process adds 1. The calls block, so the messages go one after another.
  for (int i = 0; i < kSwaks; ++i) failures += std::system(cmd.c_str()) != 0;
  auto swaks_time = Clock::now() - t0;
  // The comparison is optional: if every run fails, the figure is left out and the exit status
  // stays 0. With 3 failures, 57 messages are divided by the time of all 60 runs.
  if (failures == kSwaks) {
    std::fprintf(stderr, "swaks could not send (is it installed, with Net::SSLeay?)\n");
  } else {
    std::printf("swaks_20k_messages_per_s %.0f msg/s\n", per_second(kSwaks - failures, swaks_time));
  }
  sink.stop();
  return 0;
}
