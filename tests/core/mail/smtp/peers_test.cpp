// The SMTP client against real peers on loopback: the aiosmtpd sink (TLS
// from the first byte or STARTTLS, on a CA the test makes) and a faulty
// peer that stalls at one step or forges data before the TLS handshake.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/mail/smtp/dsn.h"
#include "core/mail/smtp/transport.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/env_guard.h"
#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::smtp {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using records::Security;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test gets a new fixture, and with it a new directory, certificates and environment. sink()
// starts a server and points out_ at that server's folder, so stored() and raw_log() read from the
// sink started last. dir_ is declared first and so destroyed last, after the members that refer to
// paths in it.
class SmtpPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    pki_ = test::make_test_pki(dir_.path());
    ASSERT_FALSE(pki_.server_cert.empty()) << "openssl could not make the test certificates";
    // The test CA becomes the trusted root. This has to come before the first connection, or the
    // sink's certificate would be refused.
    env_.set("SSL_CERT_FILE", pki_.ca_cert.string());
    // The table of servers that offer DSN outlives a single test, and the tests share the account
    // "acc-1". Without clearing it, an answer learned by one test would be used in the next.
    dsn_support_clear();
  }

  // A sink with sign-in required; `tls` "implicit" or "starttls".
  std::unique_ptr<test::ScriptPeer> sink(const std::string& tls, std::vector<std::string> extra = {},
                                         bool self_signed = false) {
    // The folder is numbered per sink, so a test that starts several does not find the messages of
    // an earlier one.
    out_ = dir_ / ("out" + std::to_string(++sinks_));
    fs::create_directories(out_);
    std::vector<std::string> argv = {"/usr/bin/python3", KELV_SMTP_SINK, out_.string(), "--user", kUser,
                                     "--password", kPassword, "--token", kToken};
    // An empty `tls` leaves the arguments out and gives a sink in clear text.
    if (!tls.empty()) {
      argv.insert(argv.end(), {"--tls", tls, "--cert",
                               (self_signed ? pki_.self_signed_cert : pki_.server_cert).string(), "--key",
                               (self_signed ? pki_.self_signed_key : pki_.server_key).string()});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto p = std::make_unique<test::ScriptPeer>(argv);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_NE(p->port(), 0);
    return p;
  }

  SmtpServer server(std::uint16_t port, Security sec, std::string host = "localhost") {
    SmtpServer s;
    s.account_id = "acc-1";
    s.user = kUser;
    s.host = std::move(host);
    s.port = port;
    s.security = sec;
    return s;
  }

  // Sets a generous 20 seconds for each step except QUIT, which keeps its default. The time limit
  // tests rely on that.
  static SessionOptions options() {
    SessionOptions o;
    o.timeouts.connect = o.timeouts.greeting = o.timeouts.command = o.timeouts.auth = o.timeouts.mail = 20s;
    o.timeouts.data_start = o.timeouts.data_block = o.timeouts.data_end = 20s;
    return o;
  }

  // Runs the send to its end on the calling thread's behalf. Two results are nested: the outer one
  // says whether the task ran at all, the inner one whether the message went out.
  Result<void> send_dsn(const SmtpServer& s, const mime::Envelope& env, const std::string& body,
                        const std::string& id, LoginSecret secret = {false, kPassword},
                        SessionOptions o = options()) {
    auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
      co_return co_await smtp_send_with_dsn(s, secret, env, body, id, o);
    });
    EXPECT_TRUE(r.has_value());
    // A task that gave no result is turned into a plain failure, so callers have a single result
    // to look at.
    return r.value_or(fail(CoreError::message("task failed")));
  }

  // The sink numbers its messages from 1 and writes each as n.json and n.eml. Tests stop the peer
  // before reading, so that the files are complete.
  nlohmann::json stored(int n) { return nlohmann::json::parse(read_file(out_ / (std::to_string(n) + ".json"))); }
  std::string raw_log() { return read_file(out_ / "raw.log"); }

  static constexpr const char* kUser = "me@kelvaran.test";
  static constexpr const char* kPassword = "s3cret";
  static constexpr const char* kToken = "ya29.token";

  test::TempDir dir_;
  test::TestPki pki_;
  test::EnvGuard env_;
  fs::path out_;
  int sinks_ = 0;
};

const mime::Envelope kEnvelope{"me@kelvaran.test", {"to@example.com", "cc@example.net"}};
const std::string kAsciiBody = "From: me@kelvaran.test\r\nSubject: hi\r\n\r\nhello\r\n";

TEST_F(SmtpPeers, DsnDialogueAsksForStatusOnlyFromServersThatOfferIt) {
  struct Case {
    std::string tls;
    std::vector<std::string> sink_args;
    bool dsn;
  };
  // The keyword must match as a whole and in any case: "dsn" counts, "DSNX" does not.
  const std::vector<Case> cases = {
      {"starttls", {"--dsn", "dsn"}, true},  // announced in lower case
      {"implicit", {"--dsn", "DSN"}, true},
      {"implicit", {"--dsn", "DSNX"}, false},
      {"starttls", {}, false},
  };
  for (const auto& c : cases) {
    auto peer = sink(c.tls, c.sink_args);
    auto s = server(peer->port(), c.tls == "starttls" ? Security::Starttls : Security::Ssl);
    // The body holds UTF-8 bytes above 127, which is what makes the client ask for BODY=8BITMIME
    // below.
    const std::string body = "Subject: caf\xc3\xa9\r\n\r\n\xc3\xa9t\xc3\xa9\r\n";
    auto r = send_dsn(s, kEnvelope, body, "<abc.123@kelvaran.test>");
    ASSERT_TRUE(r) << r.error().text();
    peer->stop();
    auto j = stored(1);
    EXPECT_EQ(j["from"], "me@kelvaran.test");
    EXPECT_EQ(j["to"], nlohmann::json({"to@example.com", "cc@example.net"}));
    EXPECT_EQ(j["mail_options"], nlohmann::json({"BODY=8BITMIME"}));
    if (c.dsn) {
      // The angle brackets of the Message-ID are not part of the envelope id.
      EXPECT_EQ(j["dsn_mail"], nlohmann::json({{"RET", "HDRS"}, {"ENVID", "abc.123@kelvaran.test"}}));
      EXPECT_EQ(j["rcpt_params"], nlohmann::json::parse(R"([{"NOTIFY":"SUCCESS,FAILURE"},{"NOTIFY":"SUCCESS,FAILURE"}])"));
    } else {
      EXPECT_EQ(j["dsn_mail"], nlohmann::json::object());
      EXPECT_EQ(j["rcpt_params"], nlohmann::json::parse("[{},{}]"));
    }
    // A "no" is remembered as well as a "yes", so the lookup gives false here and not an empty
    // answer.
    EXPECT_EQ(dsn_support_lookup("acc-1"), std::optional<bool>(c.dsn)) << c.tls;
    // EHLO went out again after STARTTLS, and once more before AUTH.
    auto log = raw_log();
    std::size_t ehlos = 0;
    for (auto p = log.find("C: EHLO [127.0.0.1]"); p != std::string::npos; p = log.find("C: EHLO [127.0.0.1]", p + 1))
      ++ehlos;
    EXPECT_EQ(ehlos, c.tls == "starttls" ? 3u : 2u);
    EXPECT_NE(log.find("C: QUIT"), std::string::npos);
  }
}

TEST_F(SmtpPeers, EnvelopeIdOver100BytesIsLeftOut) {
  auto peer = sink("implicit", {"--dsn", "DSN"});
  // 87 characters and the 14 of "@kelvaran.test" make 101, one over the limit. The request for a
  // status stays, and only ENVID is dropped.
  const std::string id = std::string(87, 'x') + "@kelvaran.test";
  ASSERT_EQ(id.size(), 101u);
  auto r = send_dsn(server(peer->port(), Security::Ssl), kEnvelope, kAsciiBody, "<" + id + ">");
  ASSERT_TRUE(r) << r.error().text();
  peer->stop();
  EXPECT_EQ(stored(1)["dsn_mail"], nlohmann::json({{"RET", "HDRS"}}));
  EXPECT_EQ(stored(1)["mail_options"], nlohmann::json::array());  // ASCII: no BODY
}

// Once the server has accepted the data the message is its responsibility. Reporting a failed QUIT
// as a failed send would invite a second copy.
TEST_F(SmtpPeers, QuitFailingAfterAcceptanceStillCountsAsSent) {
  auto peer = sink("implicit", {"--drop-after-data"});
  auto r = send_dsn(server(peer->port(), Security::Ssl), kEnvelope, kAsciiBody, "<a@b>");
  EXPECT_TRUE(r) << r.error().text();
  peer->stop();
  EXPECT_TRUE(fs::exists(out_ / "1.eml"));
  EXPECT_EQ(raw_log().find("S: 221"), std::string::npos);  // QUIT got no answer
}

TEST_F(SmtpPeers, TransportRefusesAHostItCannotUse) {
  auto t = smtp_transport_build(server(25, Security::Ssl, "bad host"), {false, kPassword}, options());
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, ErrorKind::Smtp);
  // Building a transport already refuses unencrypted SMTP, before any connection is tried.
  EXPECT_FALSE(smtp_transport_build(server(25, Security::None), {false, kPassword}, options()));
}

TEST_F(SmtpPeers, RefusedRecipientStopsBeforeDataAndKeepsTheReply) {
  auto peer = sink("implicit", {"--reject-rcpt", "2"});
  auto r = send_dsn(server(peer->port(), Security::Ssl), kEnvelope, kAsciiBody, "<a@b>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Smtp);
  EXPECT_NE(r.error().text().find("permanent error (550): 5.1.1 mailbox unavailable here"), std::string::npos) << r.error().text();
  // The sink logs the QUIT once it has read it, which may be after the
  // client is done: wait for the line before stopping the sink.
  for (int i = 0; i < 500 && raw_log().find("C: QUIT") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  peer->stop();
  auto log = raw_log();
  // The transaction ends at the refusal: no DATA, no stored message, but still an orderly QUIT.
  EXPECT_EQ(log.find("C: DATA"), std::string::npos);
  EXPECT_NE(log.find("C: QUIT"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_ / "1.eml"));
}

TEST_F(SmtpPeers, NonAsciiAddressNeedsSmtputf8) {
  mime::Envelope env{"me@kelvaran.test", {"andr\xc3\xa9@example.com"}};
  {
    // The inner scope ends this sink before the one that offers SMTPUTF8 is started.
    auto peer = sink("implicit");
    auto r = send_dsn(server(peer->port(), Security::Ssl), env, kAsciiBody, "<a@b>");
    ASSERT_FALSE(r);
    // text(1) asks for the English wording whatever the interface language is at the moment.
    EXPECT_EQ(r.error().text(1),
              "SMTP: the outgoing server does not accept internationalized addresses (SMTPUTF8): andr\xc3\xa9@example.com");
    // The plain transport path reports the same text.
    auto s = server(peer->port(), Security::Ssl);
    const LoginSecret secret{false, kPassword};
    const SessionOptions o = options();
    const std::string id = "<a@b>";
    auto t = shim::block_on([&]() -> asio::awaitable<Result<SentMessage>> {
      co_return co_await send_smtputf8_aware(s, secret, env, id, kAsciiBody, false, o);
    });
    ASSERT_TRUE(t.has_value());
    ASSERT_FALSE(*t);
    EXPECT_EQ(t->error().text(), r.error().text());
  }
  auto peer = sink("implicit", {"--smtputf8"});
  auto r = send_dsn(server(peer->port(), Security::Ssl), env, kAsciiBody, "<a@b>");
  ASSERT_TRUE(r) << r.error().text();
  peer->stop();
  // The address needs SMTPUTF8; the body is plain ASCII, so BODY=8BITMIME is not added.
  EXPECT_EQ(stored(1)["mail_options"], nlohmann::json({"SMTPUTF8"}));
}

TEST_F(SmtpPeers, AddressesCannotInjectCommands) {
  auto peer = sink("implicit");
  // The first recipient carries a line end that would start a second RCPT command; the second
  // envelope closes the angle bracket early to add a parameter. Both must be refused before they
  // are written, which the log confirms.
  for (const mime::Envelope& env : {mime::Envelope{"me@kelvaran.test", {"a@example.com>\r\nRCPT TO:<evil@example.com"}},
                                     mime::Envelope{"me@kelvaran.test> NOTIFY=NEVER", {"a@example.com"}}}) {
    auto r = send_dsn(server(peer->port(), Security::Ssl), env, kAsciiBody, "<a@b>");
    EXPECT_FALSE(r);
  }
  peer->stop();
  auto log = raw_log();
  EXPECT_EQ(log.find("evil"), std::string::npos);
  EXPECT_EQ(log.find("NEVER"), std::string::npos);
}

TEST_F(SmtpPeers, UnencryptedSecurityOpensNoSocket) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  // Non-blocking, so that the accept at the end returns at once. would_block then proves that no
  // connection is waiting, after a send, a probe and a transport build.
  acceptor.non_blocking(true);
  auto s = server(acceptor.local_endpoint().port(), Security::None, "127.0.0.1");
  auto r = send_dsn(s, kEnvelope, kAsciiBody, "<a@b>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "invalid: unencrypted SMTP is disabled for security reasons");
  // Named: g++ 12 may destroy temporaries of a co_await expression twice.
  const LoginSecret secret{false, kPassword};
  const SessionOptions o = options();
  auto probe = shim::block_on([&]() -> asio::awaitable<Result<bool>> { co_return co_await smtp_probe_dsn(s, secret, o); });
  ASSERT_TRUE(probe.has_value());
  EXPECT_FALSE(*probe);
  EXPECT_FALSE(smtp_transport_build(s, {}, options()));
  boost::system::error_code ec;
  asio::ip::tcp::socket peer(io);
  acceptor.accept(peer, ec);
  EXPECT_EQ(ec, asio::error::would_block);
}

TEST_F(SmtpPeers, SelfSignedServerIsRefusedUnlessPinned) {
  auto peer = sink("implicit", {}, true);
  auto s = server(peer->port(), Security::Ssl, "127.0.0.1");
  auto refused = send_dsn(s, kEnvelope, kAsciiBody, "<a@b>");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("certificate verify failed"), std::string::npos) << refused.error().text();
  // Only the pin changes between the two sends, so it alone makes the self-signed certificate
  // acceptable.
  s.pinned_cert_sha256 = pki_.self_signed_sha256;
  auto pinned = send_dsn(s, kEnvelope, kAsciiBody, "<a@b>");
  EXPECT_TRUE(pinned) << pinned.error().text();
  // A pin of another certificate refuses even a valid chain.
  auto good = sink("implicit");
  auto g = server(good->port(), Security::Ssl);
  g.pinned_cert_sha256 = pki_.self_signed_sha256;
  EXPECT_FALSE(send_dsn(g, kEnvelope, kAsciiBody, "<a@b>"));
}

// Bytes that arrive in clear before the handshake could otherwise be read later as if they had
// come through TLS. The client must fail instead of keeping them in its buffer.
TEST_F(SmtpPeers, DataPushedBeforeTheStarttlsHandshakeIsRefused) {
  test::ScriptPeer peer({"/usr/bin/python3", KELV_SMTP_FAULT_PROXY, "--inject"});
  ASSERT_NE(peer.port(), 0);
  auto r = send_dsn(server(peer.port(), Security::Starttls), kEnvelope, kAsciiBody, "<a@b>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "SMTP: response error: STARTTLS — data received before the TLS handshake");
}

// A server without STARTTLS ends the attempt; the client does not go on in clear text.
TEST_F(SmtpPeers, StarttlsMissingIsRefused) {
  auto peer = sink("");  // clear text only
  auto r = send_dsn(server(peer->port(), Security::Starttls), kEnvelope, kAsciiBody, "<a@b>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "SMTP: the SMTP server does not offer STARTTLS");
}

TEST_F(SmtpPeers, BodyArrivesCrLfNormalisedAndIntact) {
  auto peer = sink("implicit");
  // Mixes the awkward cases: bare LF, lone CR, a line of one dot, a line that starts with two
  // dots, and a last line without an end. An unescaped single dot would end the message early. The
  // stored copy shows the dots unchanged and each line end as CR LF, the lone CR included.
  const std::string body = "Subject: t\r\n\r\nbare\nlone\rdot:\r\n.\r\n..two\n.\nlast";
  auto r = send_dsn(server(peer->port(), Security::Ssl), kEnvelope, body, "<a@b>");
  ASSERT_TRUE(r) << r.error().text();
  peer->stop();
  EXPECT_EQ(read_file(out_ / "1.eml"), "Subject: t\r\n\r\nbare\r\nlone\r\ndot:\r\n.\r\n..two\r\n.\r\nlast\r\n");
}

TEST_F(SmtpPeers, SignInMechanisms) {
  struct Case {
    std::vector<std::string> sink_args;
    LoginSecret secret;
    bool ok;
    std::string error_part;
  };
  // The first field of the secret tells a token (true) from a password (false). With PLAIN
  // excluded the password still works through LOGIN; with XOAUTH2 excluded a token has no other
  // way, and the client reports that itself without a reply code.
  const std::vector<Case> cases = {
      {{}, {false, kPassword}, true, ""},
      {{"--exclude-auth", "PLAIN"}, {false, kPassword}, true, ""},  // LOGIN
      {{}, {false, "wrong"}, false, "535"},
      {{}, {true, kToken}, true, ""},
      {{}, {true, "expired"}, false, "535"},
      {{"--exclude-auth", "XOAUTH2"}, {true, kToken}, false, "No compatible authentication mechanism was found"},
  };
  for (const auto& c : cases) {
    auto peer = sink("starttls", c.sink_args);
    auto r = send_dsn(server(peer->port(), Security::Starttls), kEnvelope, kAsciiBody, "<a@b>", c.secret);
    EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().text());
    if (!r) {
      EXPECT_NE(r.error().text().find(c.error_part), std::string::npos) << r.error().text() << " / " << c.secret.text;
      // The secret must not leak into an error text, which may be shown or logged.
      EXPECT_EQ(r.error().text().find(c.secret.text), std::string::npos);
    }
  }
}

TEST_F(SmtpPeers, ProbeRemembersTheAnswerPerAccount) {
  auto peer = sink("implicit", {"--dsn", "DSN"});
  auto s = server(peer->port(), Security::Ssl);
  const LoginSecret secret{false, kPassword};
  const SessionOptions o = options();
  auto probe = [&] {
    return shim::block_on([&]() -> asio::awaitable<Result<bool>> { co_return co_await smtp_probe_dsn(s, secret, o); });
  };
  auto first = probe();
  ASSERT_TRUE(first.has_value() && *first);
  EXPECT_TRUE(**first);
  peer->stop();
  auto second = probe();  // no server any more: the table answers
  ASSERT_TRUE(second.has_value() && *second);
  EXPECT_TRUE(**second);
  // A probe learns what the server offers without starting a mail transaction.
  EXPECT_EQ(raw_log().find("C: MAIL"), std::string::npos);
}

TEST_F(SmtpPeers, PooledTransportReusesItsConnectionAndReconnectsOnce) {
  // Kept open; closed after each message; or closed with a 421 to RSET.
  for (std::string mode : {"", "--drop-after-data", "--rset-421"}) {
    // Each of the two modes makes the server end the connection between messages; in the empty
    // mode it stays open.
    const bool drop = !mode.empty();
    auto peer = sink("implicit", drop ? std::vector<std::string>{mode} : std::vector<std::string>{});
    auto t = smtp_transport_build(server(peer->port(), Security::Ssl), {false, kPassword}, options());
    ASSERT_TRUE(t);
    auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
      for (int i = 0; i < 3; ++i) {
        if (drop) co_await shim::clock().sleep_for(300ms);  // let the server close
        auto s = co_await t->send(kEnvelope, kAsciiBody);
        if (!s) co_return fail(s.error().core);
      }
      co_await t->close();
      co_return Result<void>{};
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r) << r->error().text();
    // Three messages share one connection when it stays open. Otherwise each send finds it gone
    // and opens a new one without reporting an error.
    EXPECT_EQ(t->connections_opened(), drop ? 3u : 1u);
    peer->stop();
    EXPECT_TRUE(fs::exists(out_ / "3.eml"));
    if (!drop) {
      auto log = raw_log();
      std::size_t rsets = 0;
      for (auto p = log.find("C: RSET"); p != std::string::npos; p = log.find("C: RSET", p + 1)) ++rsets;
      // RSET goes out before a connection is used again, so three messages need two.
      EXPECT_EQ(rsets, 2u);
    }
  }
}

// Each step in turn stalls behind the faulty peer; the send fails with that
// step's time-out, measured on a manual clock moved by the test.
TEST_F(SmtpPeers, EveryStepHasItsOwnTimeLimit) {
  struct Case {
    std::string stall;
    std::string text;
    std::chrono::seconds limit;
  };
  // Each limit set below is different, so the elapsed time tells which one ended the wait. EHLO
  // falls under the command limit and RCPT under the mail limit. The DATA case expects 110 s, the
  // limit for the answer after the body, not the 90 s for the start.
  const std::vector<Case> cases = {
      {"greeting", "SMTP: network error: greeting — timed out", 50s}, {"ehlo", "SMTP: network error: EHLO — timed out", 60s},
      {"auth", "SMTP: network error: AUTH — timed out", 70s},         {"rcpt", "SMTP: network error: RCPT — timed out", 80s},
      {"data", "SMTP: network error: DATA — timed out", 110s},
  };
  for (const auto& c : cases) {
    // The sink speaks clear text because the faulty peer in front of it takes the TLS side, with
    // the server certificate.
    auto upstream = sink("");
    const auto marker = dir_ / ("stalled-" + c.stall);
    test::ScriptPeer proxy({"/usr/bin/python3", KELV_SMTP_FAULT_PROXY, "--stall", c.stall, "--upstream",
                            std::to_string(upstream->port()), "--cert", pki_.server_cert.string(), "--key",
                            pki_.server_key.string(), "--stall-file", marker.string()});
    ASSERT_NE(proxy.port(), 0);
    SessionOptions o = options();
    o.timeouts.connect = 40s;
    o.timeouts.greeting = 50s;
    o.timeouts.command = 60s;
    o.timeouts.auth = 70s;
    o.timeouts.mail = 80s;
    o.timeouts.data_start = 90s;
    o.timeouts.data_block = 100s;
    o.timeouts.data_end = 110s;
    // Replaces the clock before the send starts, so that the session's time-outs follow the test
    // and not real time.
    shim::ScopedManualClock clock;
    const auto start = clock->now();
    std::atomic<bool> done = false;
    // Time moves only once the peer holds the step, so that a slow machine
    // cannot make an earlier step pass its limit.
    std::thread mover([&] {
      // Waits at most 10 seconds of real time for the marker, so a peer that fails to stall cannot
      // hang the test.
      for (int i = 0; i < 2000 && !done && !fs::exists(marker); ++i) std::this_thread::sleep_for(5ms);
      // Each step of 5 ms moves the clock by a second, so a limit of 50 s passes in about a
      // quarter of a second.
      for (int i = 0; i < 20000 && !done; ++i) {
        clock->advance(1s);
        std::this_thread::sleep_for(5ms);
      }
    });
    auto r = send_dsn(server(proxy.port(), Security::Ssl), kEnvelope, kAsciiBody, "<a@b>", {false, kPassword}, o);
    // Read before the thread is stopped. The clock may still move a little after the send returns,
    // which the 30 s of slack below allows for.
    const auto elapsed = clock->now() - start;
    done = true;
    // Joined before the assertions: a fatal one leaves the function, and destroying a thread that
    // is still joinable ends the program.
    mover.join();
    ASSERT_FALSE(r) << c.stall;
    EXPECT_EQ(r.error().text(1), c.text);
    EXPECT_GE(elapsed, c.limit) << c.stall;
    EXPECT_LT(elapsed, c.limit + 30s) << c.stall;
  }
}

// A server that takes the message and never answers its QUIT: the send is a
// success once QUIT's own short limit has passed, on both dialogues, however
// long the other commands may wait. Time moves on a manual clock, only once
// the peer holds QUIT.
TEST_F(SmtpPeers, QuitNeverAnsweredEndsASuccessfulSendAtItsShortLimit) {
  for (const bool dsn : {false, true}) {
    SCOPED_TRACE(dsn ? "with a delivery request" : "plain");
    auto upstream = sink("");
    // Each round needs its own marker, since one left from the first would let time run before the
    // second reaches QUIT.
    const auto marker = dir_ / (dsn ? "quit-held-dsn" : "quit-held");
    test::ScriptPeer proxy({"/usr/bin/python3", KELV_SMTP_FAULT_PROXY, "--stall", "quit", "--upstream",
                            std::to_string(upstream->port()), "--cert", pki_.server_cert.string(), "--key",
                            pki_.server_key.string(), "--stall-file", marker.string()});
    ASSERT_NE(proxy.port(), 0);
    SessionOptions o = options();
    // Far longer than the other limits, so a QUIT that waited under the command limit would take
    // 300 s and show in the elapsed time.
    o.timeouts.command = 300s;
    shim::ScopedManualClock clock;
    const auto start = clock->now();
    std::atomic<bool> done = false;
    std::thread mover([&] {
      for (int i = 0; i < 2000 && !done && !fs::exists(marker); ++i) std::this_thread::sleep_for(5ms);
      for (int i = 0; i < 20000 && !done; ++i) {
        clock->advance(1s);
        std::this_thread::sleep_for(5ms);
      }
    });
    const auto s = server(proxy.port(), Security::Ssl);
    const LoginSecret secret{false, kPassword};
    auto r = shim::block_on([&]() -> asio::awaitable<Result<SentMessage>> {
      co_return co_await send_smtputf8_aware(s, secret, kEnvelope, "<a@b>", kAsciiBody, dsn, o);
    });
    const auto elapsed = clock->now() - start;
    done = true;
    mover.join();
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r) << r->error().text();
    // The marker proves that QUIT was really held, and that the send did not succeed by skipping
    // it.
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(out_ / "1.eml"));
    EXPECT_GE(elapsed, o.timeouts.quit);
    EXPECT_LT(elapsed, o.timeouts.quit + 30s);
  }
}

// A listener whose backlog is full drops further connection attempts: the
// connect step waits until its own limit.
TEST_F(SmtpPeers, ConnectHasItsOwnTimeLimit) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  acceptor.open(asio::ip::tcp::v4());
  acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
  // Asks for the smallest queue, so that a few waiting connections fill it.
  acceptor.listen(0);
  const auto port = acceptor.local_endpoint().port();
  // Non-blocking connection attempts fill the queue; nothing accepts them.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(fd);
  }
  // Real time, given to the kernel to complete the attempts that still fit before the client makes
  // its own.
  std::this_thread::sleep_for(100ms);
  SessionOptions o = options();
  o.timeouts.connect = 40s;
  shim::ScopedManualClock clock;
  const auto start = clock->now();
  std::atomic<bool> done = false;
  // No marker is needed here: connecting is the first step, so no earlier limit could run out.
  std::thread mover([&] {
    for (int i = 0; i < 2000 && !done; ++i) {
      clock->advance(1s);
      std::this_thread::sleep_for(5ms);
    }
  });
  auto r = send_dsn(server(port, Security::Ssl, "127.0.0.1"), kEnvelope, kAsciiBody, "<a@b>", {false, kPassword}, o);
  const auto elapsed = clock->now() - start;
  done = true;
  mover.join();
  // The sockets must stay open until the send has returned, as they are what keeps the queue full.
  for (int fd : fillers) ::close(fd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "SMTP: network error: connect 127.0.0.1:" + std::to_string(port) + " — timed out")
      << std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  // The other steps are set to 20 s, so reaching 40 s shows that the connect limit applied.
  EXPECT_GE(elapsed, 40s);
}

}  // namespace
}  // namespace kelv::core::mail::smtp
