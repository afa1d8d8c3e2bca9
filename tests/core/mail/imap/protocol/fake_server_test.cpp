// The client against a scripted peer: what a real server will not do.
#include <gtest/gtest.h>

#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/session/sasl.h"
#include "support/scripted_server.h"
#include "core/net/mail_error.h"
#include "shim/clock.h"
#include "shim/runtime.h"

#include <thread>

namespace kelv::core::mail::imap {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ScriptedServer;
using test::ScriptStep;
using S = ScriptStep;

asio::awaitable<ImapClient> plain_client(std::uint16_t port, ClientLimits limits = {}) {
  return test::plain_imap_client(port, limits);
}

template <class F>
auto run(F f) {
  auto r = shim::block_on(std::move(f));
  EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error().text());
  return std::move(r.value());
}

TEST(FakeServer, Xoauth2ChallengeThenNoGivesTheChallengeText) {
  const std::string challenge = R"({"status":"401","schemes":"bearer"})";
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("AUTHENTICATE XOAUTH2 "),
                      S::send("+ " + session::base64_encode(challenge) + "\r\n"), S::expect_raw(""),
                      S::send("{tag} NO [AUTHENTICATIONFAILED] Invalid credentials\r\n")});
  auto err = run([&]() -> asio::awaitable<CoreError> {
    auto c = co_await plain_client(srv.port());
    RefusalSlot slot;
    auto r = co_await c.authenticate(
        "XOAUTH2 " + session::xoauth2_payload("me@x.org", "tok"),
        [&](std::string_view ch) { return xoauth2_record_challenge(slot, ch); }, 2s);
    EXPECT_FALSE(r);
    auto refusal = xoauth2_refusal(slot);
    co_return refusal.value_or(CoreError::message("no refusal"));
  });
  EXPECT_EQ(err.text(), "IMAP: XOAUTH2 refusé par le serveur : " + challenge);
  EXPECT_EQ(srv.failure(), "");
}

TEST(FakeServer, GarbledAndUnsolicitedFetchResponsesKeepTheFraming) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH 1:3 (UID FLAGS)"),
                      S::send("* 1 FETCH (UID 1 FLAGS (\\Seen))\r\n"
                              "* 2 FETCH (UID 2 ENVELOPE (\"only\" \"three\" NIL))\r\n"
                              "* 9 FETCH (FLAGS (\\Deleted))\r\n"
                              "* 4 EXISTS\r\n"
                              "* 3 FETCH (UID 3 FLAGS () BODY[] {4}\r\n)))) X-UNKNOWN (a (b)))\r\n"
                              "{tag} OK done\r\n"),
                      S::expect("NOOP"), S::send("{tag} OK still here\r\n")});
  run([&]() -> asio::awaitable<int> {
    auto c = co_await plain_client(srv.port());
    auto items = co_await c.fetch("1:3", "(UID FLAGS)", true, 2s);
    EXPECT_TRUE(items);
    if (!items) co_return 0;
    // The flag change of message 9 (no UID) is not an answer to this fetch.
    EXPECT_EQ(items->size(), 3u);
    EXPECT_TRUE((*items)[0] && (*items)[0]->uid == 1u);
    EXPECT_FALSE((*items)[1]);
    EXPECT_TRUE((*items)[2] && (*items)[2]->uid == 3u && *(*items)[2]->whole_message() == "))))");
    EXPECT_EQ(c.unsolicited().size(), 1u);
    auto t = co_await c.execute("NOOP", 2s);
    EXPECT_TRUE(t && t->status.text == "still here");
    co_return 0;
  });
  EXPECT_EQ(srv.failure(), "");
}

// What each failure of the client becomes for the rest of the program: the
// server's NO or BAD a refusal, a command out of time a time-out, every
// other failure (an answer that cannot be framed included) an IMAP error
// with the client's own words, all shown after "IMAP: ".
TEST(FakeServer, ClientFailuresBecomeCoreErrors) {
  using K = ImapError::Kind;
  using M = net::MailErrorKind;
  struct Case {
    K kind;
    const char* detail;
    ErrorKind core;
    std::optional<M> mail;
    const char* shown;
    bool unreadable;
  } cases[] = {
      {K::No, "[AUTHENTICATIONFAILED] nope", ErrorKind::Classified, M::Refused,
       "IMAP: no response: [AUTHENTICATIONFAILED] nope", false},
      {K::Bad, "what?", ErrorKind::Classified, M::Refused, "IMAP: bad response: what?", false},
      {K::Timeout, "login", ErrorKind::Classified, M::Timeout, "IMAP: login — délai dépassé", false},
      {K::Io, "broken pipe", ErrorKind::Imap, std::nullopt, "IMAP: io: broken pipe", false},
      {K::ConnectionLost, "", ErrorKind::Imap, std::nullopt, "IMAP: connection lost", false},
      {K::Parse, "unexpected token", ErrorKind::Imap, std::nullopt, "IMAP: parse: unexpected token", false},
      {K::Unframed, "response nested too deeply", ErrorKind::Imap, std::nullopt,
       "IMAP: parse: response nested too deeply", true},
      {K::Validate, "line break in a quoted string", ErrorKind::Imap, std::nullopt,
       "IMAP: validate: line break in a quoted string", false},
      {K::Append, "", ErrorKind::Imap, std::nullopt, "IMAP: could not append mail to mailbox", false},
  };
  for (const auto& c : cases) {
    const auto core = imap_error_text(ImapError{c.kind, c.detail});
    EXPECT_EQ(core.kind, c.core) << c.shown;
    EXPECT_EQ(net::mail_error_kind(core), c.mail) << c.shown;
    EXPECT_EQ(core.text(), c.shown);
    EXPECT_EQ(net::is_unreadable(core), c.unreadable) << c.shown;
  }
}

TEST(FakeServer, CapsAreEnforcedWhileReading) {
  struct Case {
    const char* name;
    std::string reply;
    const char* error;
  } cases[] = {
      // No data follows the announcement: the client must not wait for it.
      {"4,000,000,000-byte literal", "* 1 FETCH (UID 1 BODY[] {4000000000}\r\n", "parse: literal too large"},
      {"over-long line", "* OK " + std::string(9 * 1024 * 1024, 'x'), "parse: response line too long"},
      {"deep nesting", "* 1 FETCH (BODYSTRUCTURE " + std::string(200, '('), "parse: response nested too deeply"},
  };
  // The server then falls silent: a client that waited for the rest would
  // end at the command's time limit, with that error, not the cap's.
  for (const auto& k : cases) {
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH"), S::send(k.reply), S::sleep(3s)});
    auto text = run([&]() -> asio::awaitable<std::string> {
      auto c = co_await plain_client(srv.port());
      auto r = co_await c.fetch("1", "(BODY.PEEK[])", true, 10s);
      EXPECT_TRUE(c.broken());
      if (r) co_return std::string("ok");
      // The program sees an IMAP error with the client's words, still
      // known as an answer that could not be read.
      const auto core = imap_error_text(r.error());
      EXPECT_EQ(core.kind, ErrorKind::Imap) << k.name;
      EXPECT_TRUE(net::is_unreadable(core)) << k.name;
      EXPECT_EQ(core.text(), "IMAP: " + r.error().text()) << k.name;
      co_return r.error().text();
    });
    EXPECT_EQ(text, k.error) << k.name;
  }
}

// A step's own limit cuts a silent server: not a moment before it, and not
// some longer limit. On the manual clock, so that a loaded machine cannot
// stretch either side.
TEST(FakeServer, SilentPeerTimesOutPerStep) {
  shim::ScopedManualClock clock;
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("LOGIN"), S::sleep(3s)});
  auto task = shim::spawn([&]() -> asio::awaitable<ImapError> {
    auto c = co_await plain_client(srv.port());
    auto r = co_await c.login("me", "pw", 300ms);
    EXPECT_TRUE(c.broken());
    co_return r ? ImapError{} : r.error();
  });
  while (srv.received().size() < 1) std::this_thread::sleep_for(5ms);
  for (int i = 0; i < 2000 && clock->pending() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(clock->pending(), 0u);
  clock->advance(299ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(task.is_finished()) << "cut before its limit";
  clock->advance(1ms);
  for (int i = 0; i < 2000 && !task.is_finished(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(task.is_finished()) << "not cut at its limit";
  clock->advance(1000s);  // whatever happened above, the task ends before the test does
  auto err = task.wait();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, ImapError::Kind::Timeout);
  auto core = imap_error_text(*err);
  EXPECT_EQ(core.text(), "IMAP: login — délai dépassé");
  EXPECT_EQ(net::mail_error_kind(core), net::MailErrorKind::Timeout);
}

// A time limit counts the silence since the last byte: an answer that
// stops part way is cut its limit after its last byte, not at the end of
// a second window. On the manual clock: bytes come 90 s into a 120 s
// limit, so the cut falls at 210 s.
TEST(FakeServer, ASilenceIsCutItsLimitAfterTheLastByte) {
  shim::ScopedManualClock clock;
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("UID FETCH"), S::sleep(300ms),
                      S::send("* 1 FETCH (UID 7 BODY[] {10}\r\nabc"), S::sleep(5s)});
  auto task = shim::spawn([&]() -> asio::awaitable<std::string> {
    auto c = co_await plain_client(srv.port());
    const std::uint32_t uids[] = {7};
    auto r = co_await c.uid_fetch(uids, "(UID BODY.PEEK[])", 120s);
    co_return r ? std::string("read") : imap_error_text(r.error()).text();
  });
  while (srv.received().size() < 1) std::this_thread::sleep_for(5ms);
  for (int i = 0; i < 2000 && clock->pending() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(clock->pending(), 0u);
  clock->advance(90s);
  // The partial answer arrives now, at 90 s.
  std::this_thread::sleep_for(800ms);
  struct Step {
    shim::Clock::Duration advance;
    bool ended;
    const char* at;
  };
  const std::vector<Step> steps = {
      {30s, false, "120 s: the first window is over, but bytes came 30 s ago"},
      {89s, false, "209 s"},
      {1s, true, "210 s: 120 s of silence"},
  };
  for (const auto& [step, ended, at] : steps) {
    clock->advance(step);
    for (int i = 0; i < 200 && ended && !task.is_finished(); ++i) std::this_thread::sleep_for(10ms);
    if (!ended) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(task.is_finished(), ended) << at;
  }
  // Whatever happened above, the task ends before the test does.
  clock->advance(1000s);
  auto r = task.wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "IMAP: fetch — délai dépassé");
}

TEST(FakeServer, SilentGreetingTimesOutTheConnectSteps) {
  // "starttls" waits for the greeting within the handshake step.
  ScriptedServer srv({S::sleep(3s)});
  ConnectOptions o;
  o.timeouts.handshake = 300ms;
  ImapTarget t{"127.0.0.1", srv.port(), "starttls", std::nullopt, "me"};
  // Kept out of the co_await expression: g++ 12 destroys braced temporaries
  // there twice.
  const SessionCredential cred{SessionCredential::Password{"pw"}};
  auto err = run([&]() -> asio::awaitable<CoreError> {
    auto r = co_await connect_imap(t, cred, o);
    co_return r ? CoreError::message("connected") : r.error();
  });
  EXPECT_EQ(net::mail_error_kind(err), net::MailErrorKind::Timeout) << err.text();
}

TEST(FakeServer, BytesAfterStarttlsOkAreRefused) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("STARTTLS"),
                      S::send("{tag} OK Begin TLS\r\n* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] injected\r\n"),
                      S::sleep(1s)});
  ImapTarget t{"127.0.0.1", srv.port(), "starttls", std::nullopt, "me"};
  const SessionCredential cred{SessionCredential::Password{"pw"}};
  auto err = run([&]() -> asio::awaitable<CoreError> {
    auto r = co_await connect_imap(t, cred);
    co_return r ? CoreError::message("connected") : r.error();
  });
  EXPECT_EQ(err.text(), "TLS: données reçues avant la négociation TLS");
  for (const auto& line : srv.received()) EXPECT_EQ(line.find("LOGIN"), std::string::npos);
}

TEST(FakeServer, AppendWaitsForTheContinuation) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("APPEND \"Sent\" (\\Seen) {5}"), S::send("+ go ahead\r\n"),
                      S::expect_raw("hello"), S::send("{tag} OK [APPENDUID 7 12] done\r\n"),
                      S::expect("APPEND \"Full\" () {5}"), S::send("{tag} NO [OVERQUOTA] full\r\n"),
                      S::expect("NOOP"), S::send("{tag} OK\r\n")});
  run([&]() -> asio::awaitable<int> {
    auto c = co_await plain_client(srv.port());
    auto ok = co_await c.append("Sent", "(\\Seen)", std::nullopt, "hello", 2s);
    EXPECT_TRUE(ok && ok->code == "APPENDUID 7 12");
    auto refused = co_await c.append("Full", "()", std::nullopt, "hello", 2s);
    EXPECT_FALSE(refused);
    if (!refused) {
      EXPECT_EQ(refused.error().text(), "no response: [OVERQUOTA] full");
    }
    auto n = co_await c.execute("NOOP", 2s);  // the literal was never sent
    EXPECT_TRUE(n);
    co_return 0;
  });
  EXPECT_EQ(srv.failure(), "");
}

TEST(FakeServer, IdleWakesOnServerDataAndEndsWithDone) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("IDLE"), S::send("+ idling\r\n"), S::sleep(400ms),
                      S::send("* 5 EXISTS\r\n"), S::expect_raw("DONE"), S::send("{tag} OK IDLE terminated\r\n")});
  run([&]() -> asio::awaitable<int> {
    auto c = co_await plain_client(srv.port());
    EXPECT_TRUE(co_await c.idle_start(2s));
    auto quiet = co_await c.idle_wait(100ms);
    EXPECT_TRUE(quiet && !*quiet);
    auto woke = co_await c.idle_wait(3s);
    EXPECT_TRUE(woke && *woke);
    EXPECT_EQ(c.unsolicited().size(), 1u);
    EXPECT_TRUE(co_await c.idle_done(2s));
    co_return 0;
  });
  EXPECT_EQ(srv.failure(), "");
}

TEST(FakeServer, RefusedArgumentsSendNothing) {
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("NOOP"), S::send("{tag} OK\r\n")});
  run([&]() -> asio::awaitable<int> {
    auto c = co_await plain_client(srv.port());
    auto r = co_await c.login("me", "pw\r\nK9 DELETE INBOX", 2s);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().kind, ImapError::Kind::Validate);
      EXPECT_EQ(imap_error_text(r.error()).text(), "IMAP: validate: line break in a quoted string");
    }
    EXPECT_FALSE(co_await c.select("a\nb", 2s));
    EXPECT_TRUE(co_await c.execute("NOOP", 2s));
    co_return 0;
  });
  EXPECT_EQ(srv.received(), std::vector<std::string>{"K1 NOOP"});
}

TEST(FakeServer, LostConnectionAndBoundedSink) {
  std::string flood;
  for (int i = 1; i <= 10; ++i) flood += "* " + std::to_string(i) + " EXISTS\r\n";
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("NOOP"), S::send(flood + "{tag} OK\r\n"),
                      S::expect("SELECT"), S::close()});
  run([&]() -> asio::awaitable<int> {
    ClientLimits lim;
    lim.max_unsolicited = 4;
    auto c = co_await plain_client(srv.port(), lim);
    EXPECT_TRUE(co_await c.execute("NOOP", 2s));
    EXPECT_EQ(c.unsolicited().size(), 4u);
    EXPECT_EQ(c.dropped_unsolicited(), 6u);
    auto r = co_await c.select("INBOX", 2s);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().text(), "connection lost");
    }
    co_return 0;
  });
}

}  // namespace
}  // namespace kelv::core::mail::imap
