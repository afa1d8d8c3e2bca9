// The POP3 client against a scripted peer: what a real server will not do.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/mail/imap/auth_failure.h"
#include "support/closed_port.h"
#include "core/mail/imap/dovecot_fixture.h"
#include "core/mail/session/sasl.h"
#include "support/scripted_server.h"
#include "core/mail/pop3/connect.h"
#include "core/mail/pop3/session.h"
#include "core/net/mail_error.h"
#include "core/lang/ui_lang.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::mail::pop3 {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using net::MailErrorKind;
using test::ScriptedServer;
using S = test::ScriptStep;

// Connects without reading the greeting, so a caller whose script sends one must read it first. A
// failed connection is thrown, because the return type has no room for an error.
asio::awaitable<Pop3Session> plain_session(std::uint16_t port) {
  auto s = co_await net::tcp_connect("127.0.0.1", port, 2s);
  if (!s) throw std::runtime_error(s.error().text());
  co_return Pop3Session(net::MailStream(std::move(*s)));
}

session::SessionCredential password(std::string p) { return {session::SessionCredential::Password{std::move(p)}}; }
session::SessionCredential token(std::string t) { return {session::SessionCredential::AccessToken{std::move(t)}}; }

// Greeting and sign-in on a plain connection; the error, if any.
std::optional<CoreError> sign_in(ScriptedServer& srv, const session::SessionCredential& cred,
                                 const std::string& user = "me@example.test") {
  // Two layers come back: the outer one tells whether the task finished, the inner one whether
  // sign-in succeeded. The lambda captures by reference, which holds because block_on waits for it
  // to end.
  auto r = shim::block_on([&]() -> asio::awaitable<Result<void>> {
    auto s = co_await plain_session(srv.port());
    if (auto g = co_await pop3_read_greeting(s); !g) co_return g;
    co_return co_await pop3_sign_in(s, user, cred);
  });
  EXPECT_TRUE(r.has_value());
  // An empty optional normally means success. A task that did not finish also ends here, but the
  // expectation above has then already failed the test.
  if (!r || *r) return std::nullopt;
  return r->error();
}

// The expected error texts are in French, so the interface language is set before each test and
// doesn't depend on what ran earlier.
class Pop3FakeServer : public ::testing::Test {
 protected:
  void SetUp() override { lang::set_ui_lang(0); }
};

TEST_F(Pop3FakeServer, RefusedGreeting) {
  ScriptedServer srv({S::send("-ERR busy\r\n")});
  auto err = sign_in(srv, password("pw"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text(), "POP3: accueil refusé : busy");
  EXPECT_EQ(net::mail_error_kind(*err), MailErrorKind::Refused);
}

// The code in brackets decides the kind. A bare -ERR or [AUTH] counts as refused credentials,
// while [IN-USE] and [SYS/TEMP] are passing conditions that must not be mistaken for a wrong
// password. The text keeps the server's wording, code included.
TEST_F(Pop3FakeServer, PassRefusals) {
  struct Case {
    std::string reply;
    MailErrorKind kind;
    std::string text;
    bool credentials;  // counts as refused credentials
  };
  const std::vector<Case> cases = {
      {"-ERR", MailErrorKind::SignInRefused, "POP3: authentification refusé : ", true},
      {"-ERR [AUTH] Authentication failed.", MailErrorKind::SignInRefused,
       "POP3: authentification refusé : [AUTH] Authentication failed.", true},
      {"-ERR [IN-USE] Mailbox locked by another session", MailErrorKind::Refused,
       "POP3: authentification refusé : [IN-USE] Mailbox locked by another session", false},
      {"-ERR [SYS/TEMP] try later", MailErrorKind::Refused, "POP3: authentification refusé : [SYS/TEMP] try later",
       false},
  };
  for (const auto& c : cases) {
    ScriptedServer srv({S::send("+OK POP3 ready\r\n"), S::expect_raw("USER me@example.test"), S::send("+OK\r\n"),
                        S::expect_raw("PASS s3cret"), S::send(c.reply + "\r\n")});
    auto err = sign_in(srv, password("s3cret"));
    ASSERT_TRUE(err) << c.reply;
    EXPECT_EQ(net::mail_error_kind(*err), c.kind) << c.reply;
    EXPECT_EQ(err->text(), c.text);
    EXPECT_EQ(imap::is_auth_failure(*err), c.credentials) << c.reply;
    // Error texts may be shown or logged, so the password must not appear in them.
    EXPECT_EQ(err->text().find("s3cret"), std::string::npos);
    EXPECT_EQ(srv.failure(), "");
  }
}

// A refusal at USER is an ordinary command refusal, unlike the same bare answer at PASS. The
// script ends here, so no PASS is expected either.
TEST_F(Pop3FakeServer, RefusedUserIsACommandRefusal) {
  ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("USER me@example.test"), S::send("-ERR no such user\r\n")});
  auto err = sign_in(srv, password("pw"));
  ASSERT_TRUE(err);
  EXPECT_EQ(net::mail_error_kind(*err), MailErrorKind::Refused);
  EXPECT_EQ(err->text(), "POP3: USER refusé : no such user");
}

TEST_F(Pop3FakeServer, LineBreaksInSignInTextsAreRefusedBeforeSending) {
  const std::vector<std::pair<std::string, session::SessionCredential>> cases = {
      {"me@example.test\r\nDELE 1", password("pw")},
      {"me@example.test", password("pw\r\nDELE 1")},
      {"me@example.test", password(std::string("pw\0x", 4))},
      {"me@example.test", token("tok\nDELE 1")},
  };
  for (const auto& [user, cred] : cases) {
    ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("")});
    auto err = sign_in(srv, cred, user);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind, ErrorKind::Invalid);
    // The connection ended without a single command line.
    srv.join();
    EXPECT_TRUE(srv.received().empty());
    // The script waits for a line that is never sent, so here, unlike in PassRefusals, a reported
    // script failure is the wanted outcome.
    EXPECT_NE(srv.failure(), "");
  }
}

// The reported detail comes from the challenge, not from the final "[AUTH] denied". A challenge
// that decodes as base64 is shown decoded, any other is shown as received, and an empty one leaves
// the detail empty.
TEST_F(Pop3FakeServer, Xoauth2ChallengeCarriesTheProvidersError) {
  const std::string json = R"({"status":"401","schemes":"bearer","scope":"https://mail.example/"})";
  struct Case {
    std::string challenge;
    std::string detail;
  };
  const std::vector<Case> cases = {{"+ " + session::base64_encode(json), json},
                                   {"+ not base64 at all", "not base64 at all"},
                                   {"+", ""}};
  for (const auto& c : cases) {
    // After the challenge the client has to send one more line before the server gives its final
    // answer, hence the second expectation.
    ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("AUTH XOAUTH2 " + session::xoauth2_payload("me@example.test", "tok")),
                        S::send(c.challenge + "\r\n"), S::expect_raw(""), S::send("-ERR [AUTH] denied\r\n")});
    auto err = sign_in(srv, token("tok"));
    ASSERT_TRUE(err);
    EXPECT_EQ(net::mail_error_kind(*err), MailErrorKind::SignInRefused);
    EXPECT_EQ(err->text(), "POP3: XOAUTH2 refusé : " + c.detail);
  }
}

// The final -ERR is bare, which at PASS would count as refused credentials. The [IN-USE] code
// inside the decoded challenge must win, so the failure isn't treated as a bad token.
TEST_F(Pop3FakeServer, Xoauth2InUseStaysAPassingProblem) {
  const std::string in_use = "[IN-USE] mailbox busy";
  ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("AUTH XOAUTH2 "),
                      S::send("+ " + session::base64_encode(in_use) + "\r\n"), S::expect_raw(""),
                      S::send("-ERR\r\n")});
  auto err = sign_in(srv, token("tok"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ErrorKind::Pop3);
  EXPECT_EQ(err->text(), "POP3: XOAUTH2 refusé : " + in_use);
  EXPECT_FALSE(imap::is_auth_failure(*err));
}

TEST_F(Pop3FakeServer, Xoauth2Accepted) {
  ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("AUTH XOAUTH2 "), S::send("+OK welcome\r\n")});
  EXPECT_FALSE(sign_in(srv, token("tok")));
}

// pop3_connect's outcome without the session (tasks return values that
// can be default-made).
shim::TaskResult<Result<void>> connect_error(const Pop3Target& t) {
  // As in sign_in, the outer layer is the task and the inner one the outcome of the connection.
  return shim::block_on([&]() -> asio::awaitable<Result<void>> {
    auto s = co_await pop3_connect(t, password("pw"));
    if (!s) co_return fail(s.error());
    co_return Result<void>{};
  });
}

TEST_F(Pop3FakeServer, StlsAnswerWithEarlyTlsBytesIsRefusedBeforeTheHandshake) {
  // The extra bytes travel in the same send as the STLS answer, still in plain text. If they
  // stayed in the buffer, they could later be read as if they had come through the encrypted
  // connection. The length is given explicitly because the data contains a zero byte.
  ScriptedServer srv({S::send("+OK ready\r\n"), S::expect_raw("STLS"),
                      S::send(std::string("+OK Begin TLS\r\n\x16\x03\x01\x00\x05hello", 24))});
  Pop3Target t{"127.0.0.1", srv.port(), records::Security::Starttls, std::nullopt, "me@example.test"};
  auto r = connect_error(t);
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "POP3: données inattendues avant TLS");
}

// The two halves fix the order of the checks: a server that answers gets the refusal of plain
// text, but a closed port gives a connection error, so connecting comes before the security check.
TEST_F(Pop3FakeServer, UnencryptedIsRefusedAfterTheConnection) {
  ScriptedServer srv({S::send("+OK\r\n")});
  Pop3Target t{"127.0.0.1", srv.port(), records::Security::None, std::nullopt, "me@example.test"};
  auto r = connect_error(t);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "invalid: POP3 non chiffré désactivé pour des raisons de sécurité");
  // With nobody listening, the connection failure comes first.
  Pop3Target down{"127.0.0.1", test::closed_loopback_port(), records::Security::None, std::nullopt, "me"};
  auto d = connect_error(down);
  ASSERT_FALSE(*d);
  EXPECT_EQ(d->error().kind, ErrorKind::Pop3);
  EXPECT_TRUE(d->error().text().starts_with("POP3: connexion 127.0.0.1:")) << d->error().text();
}

// One reply line read after the greeting-free start of a session.
Result<std::string> first_line(ScriptedServer& srv) {
  auto r = shim::block_on([&]() -> asio::awaitable<Result<std::string>> {
    auto s = co_await plain_session(srv.port());
    co_return co_await s.pop3_read_line();
  });
  return r.value();
}

// The cap counts the line ending. "+OK " is 4 bytes and CRLF is 2, so kMaxReplyLine - 6 letters
// reach the cap exactly, and the returned line is 2 shorter because CRLF is stripped. One letter
// more exceeds it.
TEST_F(Pop3FakeServer, ReplyLineLengthCap) {
  const std::string exact = "+OK " + std::string(kMaxReplyLine - 6, 'a') + "\r\n";
  ScriptedServer ok_srv({S::send(exact)});
  auto ok = first_line(ok_srv);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->size(), kMaxReplyLine - 2);

  ScriptedServer long_srv({S::send("+OK " + std::string(kMaxReplyLine - 5, 'a') + "\r\n")});
  auto too_long = first_line(long_srv);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), "POP3: ligne de réponse trop longue");
}

// Reads the highest resident memory the process has had so far, in KiB, from Linux's procfs.
// Returns 0 if the entry isn't found.
long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> value;
      return value;
    }
    // Skips the rest of the line, so that the next word read is again the name of an entry and not
    // a value.
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

TEST_F(Pop3FakeServer, AnEndlessLineFailsAtTheCapWithFlatMemory) {
  // 256 MiB without a line feed: the client must give up after 64 KiB.
  ScriptedServer srv({S::send("+OK "), S::send_repeated(std::string(64 * 1024, 'z'), 4096)});
  // The peak can only rise, so the difference is the growth during this read. A client that stored
  // the whole stream would grow by about 256 MiB, far over the 16 MiB allowed below.
  const long before = peak_rss_kib();
  auto r = first_line(srv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "POP3: ligne de réponse trop longue");
  srv.join();
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine: the figure would count it.
  EXPECT_LT(peak_rss_kib() - before, 16 * 1024);
#else
  (void)before;
#endif
}

// "+OK par" has no line ending, so it must not be passed on as a reply, even though it begins like
// a success.
TEST_F(Pop3FakeServer, ConnectionClosedBeforeAReplyLine) {
  ScriptedServer srv({S::send("+OK par"), S::close()});
  auto r = first_line(srv);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "POP3: connexion fermée par le serveur");
}

// No greeting is read, so scripts used with it begin at RETR. The limit applies to the data block,
// after the status line has been accepted.
Result<std::string> retr_block(ScriptedServer& srv, std::size_t limit) {
  auto r = shim::block_on([&]() -> asio::awaitable<Result<std::string>> {
    auto s = co_await plain_session(srv.port());
    auto st = co_await pop3_command(s, "RETR 1", "RETR");
    if (!st) co_return fail(st.error());
    co_return co_await s.pop3_read_multiline(limit);
  });
  // Moves the text out, as it can be 64 MiB.
  return std::move(r.value());
}

TEST_F(Pop3FakeServer, MessageSizeLimit) {
  // 65,536 lines of 1,024 bytes make exactly 64 MiB; one byte more fails.
  const std::string line = std::string(1022, 'm') + "\r\n";
  ScriptedServer exact({S::expect_raw("RETR 1"), S::send("+OK 67108864 octets\r\n"), S::send_repeated(line, 65536),
                        S::send(".\r\n")});
  auto ok = retr_block(exact, kMaxMessage);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->size(), kMaxMessage);
  // Frees the first 64 MiB before the second transfer builds up as much again.
  ok->clear();
  ok->shrink_to_fit();

  // 65,535 lines of 1,024 bytes and one of 1,025 make 67,108,865 bytes, one over the limit. Line
  // endings count towards the size, the closing dot line does not.
  ScriptedServer over({S::expect_raw("RETR 1"), S::send("+OK\r\n"), S::send_repeated(line, 65535),
                       S::send(std::string(1023, 'm') + "\r\n"), S::send(".\r\n")});
  auto too_big = retr_block(over, kMaxMessage);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().text(), "POP3: message trop volumineux");
}

// A block cut off before its closing dot is an error and the part received is not returned,
// otherwise a truncated message could pass for a whole one. The text differs from that of a close
// before a reply line.
TEST_F(Pop3FakeServer, ConnectionClosedInsideABlock) {
  ScriptedServer srv({S::expect_raw("RETR 1"), S::send("+OK\r\nSubject: x\r\n\r\nbody"), S::close()});
  auto r = retr_block(srv, 1000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "POP3: connexion fermée au milieu d'une réponse");
}

// A refused RETR leaves the session usable, so QUIT can still follow. POP3 servers carry out
// deletions at QUIT, so its refusal must reach the caller and not be dropped as a mere goodbye.
TEST_F(Pop3FakeServer, RefusedRetrAndQuit) {
  ScriptedServer srv({S::expect_raw("RETR 7"), S::send("-ERR no such message\r\n"), S::expect_raw("QUIT"),
                      S::send("-ERR storage failure\r\n")});
  auto r = shim::block_on([&]() -> asio::awaitable<std::pair<Result<std::string>, Result<void>>> {
    auto s = co_await plain_session(srv.port());
    auto retr = co_await pop3_command(s, "RETR 7", "RETR");
    // The session is moved into the call and can't be used after it.
    auto quit = co_await pop3_quit(std::move(s));
    co_return std::pair{std::move(retr), std::move(quit)};
  });
  ASSERT_FALSE(r->first);
  EXPECT_EQ(r->first.error().text(), "POP3: RETR refusé : no such message");
  ASSERT_FALSE(r->second);
  EXPECT_EQ(r->second.error().text(), "POP3: QUIT refusé : storage failure");
  EXPECT_EQ(net::mail_error_kind(r->second.error()), MailErrorKind::Refused);
}

// Waits (real time) until `pred` holds, at most 5 s.
template <class P>
bool eventually(P pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last check, so a condition that came true during the final sleep still counts.
  return pred();
}

TEST_F(Pop3FakeServer, AStalledServerTimesOutAfterSixtySecondsOfTheCoreClock) {
  // Timeouts follow this clock and move only when the test advances it, while the network and the
  // sleeps below run in real time.
  shim::ScopedManualClock clock;
  ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("USER me")});
  // Atomic because the spawned task sets it while the test's own thread polls it.
  std::atomic<bool> done{false};
  auto task = shim::spawn([&]() -> asio::awaitable<Result<std::string>> {
    auto s = co_await plain_session(srv.port());
    if (auto g = co_await pop3_read_greeting(s); !g) co_return fail(g.error());
    auto r = co_await pop3_command(s, "USER me", "USER");
    done = true;
    co_return r;
  });
  ASSERT_TRUE(eventually([&] { return srv.received().size() == 1 && clock->pending() == 1; }));
  // The timer counted pending may still be the greeting's, with the
  // command's armed a moment later: the clock moves a second at a time until
  // the command ends, which takes sixty at least.
  int seconds = 0;
  // The short real sleep after each step lets the task react before the next second is counted.
  // The bound of 180 stops the loop if the timeout never fires.
  while (!done && seconds < 180) {
    clock->advance(1s);
    ++seconds;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(done);
  // Only a lower bound is checked, since a late reaction of the task may add seconds. A timeout
  // that fires too early would fail here.
  EXPECT_GE(seconds, 60);
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "POP3: délai dépassé");
  EXPECT_EQ(net::mail_error_kind(r->error()), MailErrorKind::Timeout);
}

// The challenge has already told why sign-in failed. When the final answer is missing, that reason
// must be reported as SignInRefused and not be replaced by a timeout.
TEST_F(Pop3FakeServer, TheLineAfterAnXoauth2ChallengeMayNeverCome) {
  shim::ScopedManualClock clock;
  ScriptedServer srv({S::send("+OK\r\n"), S::expect_raw("AUTH XOAUTH2 "), S::send("+ " + session::base64_encode("nope") + "\r\n"),
                      S::expect_raw("")});
  auto task = shim::spawn([&]() -> asio::awaitable<Result<void>> {
    auto s = co_await plain_session(srv.port());
    if (auto g = co_await pop3_read_greeting(s); !g) co_return g;
    co_return co_await pop3_sign_in(s, "me", token("tok"));
  });
  // Two lines received means AUTH and the answer to the challenge have both arrived, so the one
  // pending timer guards the wait for the final reply, and a single step of 60 s ends it.
  ASSERT_TRUE(eventually([&] { return srv.received().size() == 2 && clock->pending() == 1; }));
  clock->advance(60s);
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "POP3: XOAUTH2 refusé : nope");
  EXPECT_EQ(net::mail_error_kind(r->error()), MailErrorKind::SignInRefused);
}

}  // namespace
}  // namespace kelv::core::mail::pop3

namespace kelv::core::mail::pop3 {
namespace {

// On the manual clock the first line arrives at 0 s and the second at 40 s, which moves the
// deadline to 100 s. The checks at 80 s and 99 s find the read still waiting, and at 100 s it
// fails. One deadline for the whole block would have ended it at 60 s.
TEST_F(Pop3FakeServer, EachDataLineOfABlockHasItsOwnSixtySeconds) {
  shim::ScopedManualClock clock;
  // The real pause of 400 ms leaves time to move the clock before the second line is sent. No
  // closing dot follows, so the client is left waiting for a third line.
  ScriptedServer srv({S::expect_raw("RETR 1"), S::send("+OK\r\nfirst line\r\n"), S::sleep(400ms),
                      S::send("second line\r\n")});
  std::atomic<bool> done{false};
  auto task = shim::spawn([&]() -> asio::awaitable<Result<std::string>> {
    auto s = co_await plain_session(srv.port());
    auto st = co_await pop3_command(s, "RETR 1", "RETR");
    if (!st) co_return fail(st.error());
    auto r = co_await s.pop3_read_multiline(1000);
    done = true;
    co_return r;
  });
  // Gives the task real time to react to the clock, without which finding done still false would
  // prove little.
  auto settle = [] { std::this_thread::sleep_for(100ms); };
  ASSERT_TRUE(eventually([&] { return srv.received().size() == 1 && clock->pending() == 1; }));
  clock->advance(40s);  // the first data line arrived at once, the second comes 40 s later
  // Longer than the server's pause of 400 ms, so the second line is read while the clock stands at
  // 40 s and its successor's time starts from there.
  std::this_thread::sleep_for(800ms);
  clock->advance(40s);  // 80 s into the block, 40 s into the third line
  settle();
  EXPECT_FALSE(done);
  // Brings the wait for the third line to 59 s, one short of the limit, and the next step
  // completes it.
  clock->advance(19s);
  settle();
  EXPECT_FALSE(done);
  clock->advance(1s);
  auto r = task.wait();
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error().text(), "POP3: délai dépassé");
}

}  // namespace
}  // namespace kelv::core::mail::pop3
