// The host's side of a web session against the relay stand-in, on the
// manual clock: the handshake and its checks, calls before and after
// acceptance, the long check code of sessions found through a short code,
// the idle and verification limits, resuming after a connection loss, the
// cap on concurrent calls, and the relay's own endings.
#include "bridge/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/event_recorder.h"
#include "support/relay_stand_in.h"
#include "bridge/test_browser.h"

namespace kelv::bridge {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::TestBrowser;

// Polls the predicate about once a millisecond on the real steady clock, so it makes progress
// while the code under test waits on the manual clock. The predicate may run many times, so it
// should only look at state and not change it.
template <class P>
bool eventually(P pred, std::chrono::milliseconds limit = 5s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

class Host : public ::testing::Test {
 public:
  void SetUp() override {
    app_ = shim::AppHandle::create(sink_);
    config_.api_base_url = relay_.base_url();
    config_.session_token = "session-token";
  }

  void TearDown() override {
    // The host must be gone before the manual clock is.
    if (started_) {
      // A test that finishes without ended() leaves a host whose callbacks capture this fixture.
      // It is told to end and waited for here, before the members those callbacks use are
      // destroyed.
      commands_->send(HostCommand::end("test_over"));
      EXPECT_TRUE(eventually([&] { return status_->snapshot().state == "ended"; }));
    }
    commands_.reset();
  }

  // Joins the channel and starts the host on it.
  void start(std::optional<std::string> expected_fingerprint) {
    // The result has two layers: the outer one says whether the task completed, the inner one
    // whether the join succeeded. The failure message below tells them apart.
    auto joined = shim::block_on([&]() { return join_bridge_channel(config_, channel_, kResumeWindow); });
    ASSERT_TRUE(joined && *joined) << (joined && !*joined ? (*joined).error() : "task");
    // The receiver moves into the host task while the fixture keeps the sender, which plays the
    // user's part in the tests and in TearDown().
    auto [sender, receiver] = make_host_command_channel();
    commands_.emplace(sender);
    // A new cell for each start: with the previous one, a second session in the same test would be
    // seen as "ended" before it had begun.
    status_ = records::BridgeStatusCell::create();
    HostServices services;
    // Takes the place of the real executor. It echoes the method, the parameters and the read-only
    // flag, so a test can read from the answer what the host passed on. "slow" blocks on the gate
    // and "fail" returns an error.
    services.run_call = [this](std::string method, Json params, bool read_only) -> asio::awaitable<BridgeCallResult> {
      ++calls_;
      const int now = ++running_;
      int seen = max_running_.load();
      // Raises the recorded peak without a lock. With a peak of 3 and now at 5, a failed exchange
      // reloads seen: if another call has just stored 6, then 5 > 6 is false and the higher peak
      // stays.
      while (now > seen && !max_running_.compare_exchange_weak(seen, now)) {
      }
      // The call is already counted in running_ here, so calls held at the gate count as running.
      // Once the gate has fired, later "slow" calls pass straight through.
      if (method == "slow" && !gate_.fired()) co_await gate_.wait();
      --running_;
      if (method == "fail") co_return std::unexpected(BridgeError{"failed", "boom"});
      co_return Json{{"m", method}, {"p", params}, {"readOnly", read_only}};
    };
    services.excluded_accounts = [] { return Json::array({Json{{"email", "g@example.org"}, {"reason", "google_oauth"}}}); };
    // Counts the waits the host reports before its resume attempts. Tests wait for this count
    // before moving the clock, so that they know the host has noticed the lost connection.
    services.on_step = [this](std::string_view s) {
      if (s == "resume_wait") ++resume_waits_;
    };
    HostTaskArgs args{app_,    status_,  std::move(receiver), (*joined)->socket, config_, channel_,
                      (*joined)->resume_secret, std::move(expected_fingerprint), std::move(services)};
    run_bridge_host_task(std::move(args));
    started_ = true;
  }

  // The browser's hello, the host's reply, the keys.
  void handshake() {
    // The order is fixed: the browser can seal and open messages only after finish() has read the
    // host's reply, so a test calls this before it uses call(), seal() or next_message().
    relay_.web_send(channel_, browser_.hello_frame());
    auto reply = relay_.web_receive(channel_);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(browser_.finish(*reply));
    ASSERT_TRUE(eventually([&] { return status_->snapshot().state == "verifying"; }));
  }

  // Gives nothing when no frame comes within the wait. The default is an upper bound for an
  // expected message; tests that expect silence pass a short wait instead, since they have to sit
  // through all of it.
  std::optional<Json> next_message(std::chrono::milliseconds wait = 5s) {
    auto f = relay_.web_receive(channel_, wait);
    if (!f) return std::nullopt;
    return browser_.open(*f);
  }

  // Takes the acceptance message off the channel, so that the next message a test reads is the
  // answer to its own call. The message's readOnly value is not checked here, because the host can
  // grant less than the user chose.
  void accept(bool read_only) {
    commands_->send(HostCommand::accept(read_only));
    auto m = next_message();
    ASSERT_TRUE(m);
    ASSERT_EQ((*m)["t"], "accept");
    ASSERT_TRUE(eventually([&] { return status_->snapshot().state == "active"; }));
  }

  // Clears started_ so that TearDown() does not send an end to a finished host. A session that
  // ended without a reason gives an empty text.
  std::string ended() {
    EXPECT_TRUE(eventually([&] { return status_->snapshot().state == "ended"; }));
    started_ = false;
    return status_->snapshot().endReason.value_or("");
  }

  // Declared first, so the manual clock is in place before the other members are built and is
  // destroyed after them.
  shim::ScopedManualClock clock_;
  std::shared_ptr<test::EventRecorder> sink_ = std::make_shared<test::EventRecorder>();
  shim::AppHandle app_;
  test::RelayStandIn relay_;
  api::DirectoryConfig config_;
  std::string channel_ = "AAAAAAAAAAAAAAAAAAAAAA";
  TestBrowser browser_;
  std::optional<HostCommandSender> commands_;
  std::shared_ptr<records::BridgeStatusCell> status_;
  bool started_ = false;
  // Atomic because the host's callbacks change them while the test thread polls them. start() does
  // not reset them, so they add up over the sessions of one test.
  std::atomic<int> calls_{0}, running_{0}, max_running_{0}, resume_waits_{0};
  // A one-way gate for the "slow" calls: fire() releases those waiting and fired() lets later ones
  // through.
  shim::CancelToken gate_;
};

TEST_F(Host, TheAnnouncedFingerprintIsCheckedBeforeAnyReply) {
  // A well-formed fingerprint that is not the one of browser_, so the session must fail on the
  // comparison and not on the shape of the text.
  start(std::string("0123456789abcdefghijkl"));
  relay_.web_send(channel_, browser_.hello_frame());
  EXPECT_EQ(ended(), "fingerprint_mismatch");
  // The host's reply would show up here if it were sent before the comparison.
  EXPECT_FALSE(relay_.web_receive(channel_, 100ms));
  EXPECT_TRUE(eventually([&] { return relay_.host_closed_cleanly(channel_); }));
}

TEST_F(Host, AnAnnouncedBrowserGetsTheRightsTheUserChose) {
  start(browser_.fingerprint());
  handshake();
  EXPECT_FALSE(status_->snapshot().checkCode);  // nothing more to compare
  // Calls before acceptance are answered and not run.
  relay_.web_send(channel_, browser_.call(5, "prefs"));
  // A call without an id. It is still answered, with a null id, as the second expected message
  // shows.
  relay_.web_send(channel_, browser_.seal({{"m", "prefs"}, {"t", "call"}}));
  EXPECT_EQ(next_message(), (Json{{"e", {{"code", "not_accepted"}, {"message", "not_accepted"}}}, {"id", 5}, {"t", "error"}}));
  EXPECT_EQ(next_message(), (Json{{"e", {{"code", "not_accepted"}, {"message", "not_accepted"}}}, {"id", nullptr}, {"t", "error"}}));
  EXPECT_EQ(calls_, 0);

  // Sent directly and not through accept(), which would consume the message whose full content is
  // compared below.
  commands_->send(HostCommand::accept(false));
  auto accepted = next_message();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(*accepted, (Json{{"excluded", {{{"email", "g@example.org"}, {"reason", "google_oauth"}}}},
                             {"host", {{"name", "Kelvaran sur Linux"}, {"platform", "linux"}}},
                             {"readOnly", false},
                             {"t", "accept"}}));
  ASSERT_TRUE(eventually([&] { return status_->snapshot().state == "active"; }));
  EXPECT_FALSE(status_->snapshot().readOnly);
  // It asks for read-only on a writable session. Had it counted, a second acceptance message would
  // arrive before the next result, or that result would say readOnly true.
  commands_->send(HostCommand::accept(true));  // a second acceptance changes nothing

  relay_.web_send(channel_, browser_.call("a", "prefs", {{"x", 1}}));
  EXPECT_EQ(next_message(), (Json{{"id", "a"}, {"r", {{"m", "prefs"}, {"p", {{"x", 1}}}, {"readOnly", false}}}, {"t", "result"}}));
  // The host replaces the number by an empty method name and still runs the call; the echo returns
  // that empty name.
  relay_.web_send(channel_, browser_.call(7, 12));  // a method that is not a text
  EXPECT_EQ((*next_message())["r"]["m"], "");
  relay_.web_send(channel_, browser_.call(8, "fail"));
  EXPECT_EQ(next_message(), (Json{{"e", {{"code", "failed"}, {"message", "boom"}}}, {"id", 8}, {"t", "error"}}));
  relay_.web_send(channel_, browser_.seal({{"t", "ping"}}));  // other kinds are ignored
  EXPECT_FALSE(next_message(100ms));

  commands_->send(HostCommand::end("revoked"));
  EXPECT_EQ(next_message(), (Json{{"reason", "revoked"}, {"t", "bye"}}));
  EXPECT_EQ(ended(), "revoked");
}

// A session found through a short code has no announced fingerprint: a relay
// that answers the browser with its own keys can grind the six digits until
// they match. Writing waits for the long code, which it cannot grind.
TEST_F(Host, ASessionFoundThroughACodeWaitsForTheLongCodeBeforeWriting) {
  start(std::nullopt);
  handshake();
  const auto verifying = status_->snapshot();
  ASSERT_TRUE(verifying.checkCode);
  EXPECT_EQ(*verifying.checkCode, browser_.check_code());
  EXPECT_EQ(verifying.checkCode->size(), 29u);

  // If this early confirmation were remembered, the acceptance that follows would open a writable
  // session and the first message would say readOnly false.
  commands_->send(HostCommand::confirm_check());  // before acceptance: nothing
  commands_->send(HostCommand::accept(false));
  auto first = next_message();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["readOnly"], true);
  ASSERT_TRUE(eventually([&] { return status_->snapshot().state == "active"; }));
  EXPECT_TRUE(status_->snapshot().readOnly);
  EXPECT_EQ(status_->snapshot().checkCode, browser_.check_code()) << "still to compare, so still shown";
  relay_.web_send(channel_, browser_.call(1, "setPrefs"));
  EXPECT_EQ((*next_message())["r"]["readOnly"], true);

  // Now the confirmation counts: the host applies the choice made at acceptance, which was to
  // allow writing, and tells the browser with a second acceptance message.
  commands_->send(HostCommand::confirm_check());
  auto second = next_message();
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["t"], "accept");
  EXPECT_EQ((*second)["readOnly"], false);
  ASSERT_TRUE(eventually([&] { return !status_->snapshot().readOnly; }));
  EXPECT_FALSE(status_->snapshot().checkCode);
  relay_.web_send(channel_, browser_.call(2, "setPrefs"));
  EXPECT_EQ((*next_message())["r"]["readOnly"], false);
}

// The relay answers the real browser with its own keys and sends the host a
// hello of its own. Even with the six digits ground to match, the long code
// the user reads in the application is the relay's, not the one the browser
// shows, so the user does not confirm it and nothing is ever written.
TEST_F(Host, AKeySwappingRelayGetsNoWritableSession) {
  TestBrowser real;
  // Two separate handshakes take part in this test: real with relay_side here, and browser_ with
  // the host below. Each has its own keys, and the long code depends on them, which is why the two
  // codes compared further down differ.
  auto relay_side = bridge_handshake(real.hello());  // the relay posing as the host
  ASSERT_TRUE(relay_side);
  ASSERT_TRUE(real.finish(TestBrowser::reply_frame(relay_side->reply)));

  start(std::nullopt);
  handshake();  // browser_ is the relay's own browser side towards the host
  const auto host_code = status_->snapshot().checkCode;
  ASSERT_TRUE(host_code);
  EXPECT_NE(*host_code, real.check_code());

  accept(false);
  EXPECT_TRUE(status_->snapshot().readOnly);
  // The user allowed writing but confirmed no code, so the host must hand each call to the
  // executor as read-only. The method's name doubles as the call's id.
  for (const char* m : {"send", "setPrefs", "delete"}) {
    relay_.web_send(channel_, browser_.call(m, m));
    EXPECT_EQ((*next_message())["r"]["readOnly"], true) << m;
  }
}

TEST_F(Host, AReadOnlyChoiceStaysReadOnlyAfterTheLongCode) {
  start(std::nullopt);
  handshake();
  accept(true);
  EXPECT_FALSE(status_->snapshot().checkCode) << "nothing is held back, so there is no code to compare";
  // Confirming is answered with an acceptance message here too, but it brings back the user's own
  // choice, which was read-only.
  commands_->send(HostCommand::confirm_check());
  EXPECT_EQ((*next_message())["readOnly"], true);
  relay_.web_send(channel_, browser_.call(1, "send"));
  EXPECT_EQ((*next_message())["r"]["readOnly"], true);
}

TEST_F(Host, BrokenProtocolEndsTheSession) {
  struct Case {
    const char* name;
    // Receives the fixture, so a case can send raw frames or complete the handshake before it
    // breaks a rule.
    std::function<void(Host&)> act;
  };
  const std::vector<Case> cases = {
      {"short hello", [](Host& t) {
         auto f = t.browser_.hello_frame();
         f.pop_back();
         t.relay_.web_send(t.channel_, f);
       }},
      {"sealed frame before the hello", [](Host& t) { t.relay_.web_send(t.channel_, {0x10, 1, 2, 3}); }},
      {"empty frame", [](Host& t) { t.relay_.web_send(t.channel_, {}); }},
      {"second hello", [](Host& t) {
         t.handshake();
         t.relay_.web_send(t.channel_, t.browser_.hello_frame());
       }},
      {"altered sealed frame", [](Host& t) {
         // The keys must exist first. Without the handshake this frame would be refused for coming
         // before the hello, which another case already covers.
         t.handshake();
         auto f = t.browser_.call(1, "prefs");
         // One flipped bit in the last byte is enough for the sealed frame to fail to open.
         f.back() ^= 1;
         t.relay_.web_send(t.channel_, f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Twenty-one letters and the index of the case make a 22-character channel of its own, ending
    // in 0 for the first case and in 4 for the last. The sessions of the loop thus share no
    // frames.
    channel_ = std::string(21, 'B') + std::to_string(&c - cases.data());
    browser_ = TestBrowser();
    start(std::nullopt);
    c.act(*this);
    EXPECT_EQ(ended(), "protocol");
  }
}

TEST_F(Host, EndingsBeforeAcceptance) {
  start(std::nullopt);
  commands_->send(HostCommand::accept(false));  // before the hello: ignored
  // No keys exist before the hello, so there is nothing to seal a "refuse" message with and the
  // browser is told nothing. After the handshake, in the next part, the same command does send
  // one.
  commands_->send(HostCommand::refuse());
  EXPECT_EQ(ended(), "refused");
  EXPECT_FALSE(relay_.web_receive(channel_, 100ms));  // nothing was sent

  channel_ = "CCCCCCCCCCCCCCCCCCCCCC";
  browser_ = TestBrowser();
  start(std::nullopt);
  handshake();
  commands_->send(HostCommand::refuse());
  EXPECT_EQ(next_message(), (Json{{"t", "refuse"}}));
  EXPECT_EQ(ended(), "refused");

  channel_ = "DDDDDDDDDDDDDDDDDDDDDD";
  browser_ = TestBrowser();
  start(std::nullopt);
  handshake();
  commands_->send(HostCommand::end("replaced"));  // not accepted: no "bye"
  EXPECT_EQ(ended(), "replaced");
  EXPECT_FALSE(relay_.web_receive(channel_, 100ms));
}

TEST_F(Host, TheRelaysEndingPassesThrough) {
  // The first turn gives a reason, which must come out unchanged; the second gives none, and the
  // host then reports "ended".
  for (auto reason : {std::optional<std::string>("web_left"), std::optional<std::string>()}) {
    channel_ = reason ? "EEEEEEEEEEEEEEEEEEEEEE" : "FFFFFFFFFFFFFFFFFFFFFF";
    start(std::nullopt);
    relay_.end_channel(channel_, reason);
    EXPECT_EQ(ended(), reason.value_or("ended"));
  }
}

TEST_F(Host, FifteenIdleMinutesEndAnAcceptedSession) {
  start(browser_.fingerprint());
  handshake();
  accept(false);
  clock_->advance(899s);
  relay_.web_send(channel_, browser_.call(1, "prefs"));
  // The answer shows that the host has handled the call. Moving the clock before that could let
  // the idle time run out from the earlier starting point.
  ASSERT_TRUE(next_message());
  // 1798 seconds have now passed since acceptance but only 899 since the call, so the session must
  // still be open. The one second added below completes the 900.
  clock_->advance(899s);  // the call restarted the 900 seconds
  EXPECT_FALSE(next_message(100ms));
  clock_->advance(1s);
  EXPECT_EQ(next_message(), (Json{{"reason", "idle"}, {"t", "bye"}}));
  EXPECT_EQ(ended(), "idle");
}

TEST_F(Host, VerifyingEndsWhenTheUserNeverAnswers) {
  start(std::nullopt);
  handshake();
  // One second short of the limit the session still waits for the user; the next second ends it as
  // "expired", not as "idle".
  clock_->advance(kVerifyLimit - 1s);
  EXPECT_EQ(status_->snapshot().state, "verifying");
  clock_->advance(1s);
  EXPECT_EQ(ended(), "expired");
}

TEST_F(Host, ResumeAttemptsBackOffUntilTheWindowCloses) {
  start(std::nullopt);
  relay_.refuse_resumes("busy");
  // Read before the connection is dropped. The manual clock stands still until the loop advances
  // it, so the attempt times are measured from the loss itself.
  const auto lost_at = clock_->now();
  relay_.drop_host(channel_);
  for (int attempt = 1;; ++attempt) {
    if (!eventually([&] { return resume_waits_ >= attempt || status_->snapshot().state == "ended"; })) break;
    if (status_->snapshot().state == "ended") break;
    // The timer must be armed before its due time is read. The clock then jumps exactly to that
    // time, and the loop waits for the relay to see the attempt before it turns again.
    ASSERT_TRUE(eventually([&] { return clock_->pending() == 1; }));
    clock_->advance(clock_->next_due_in());
    ASSERT_TRUE(eventually([&] { return relay_.resume_times().size() == static_cast<std::size_t>(attempt); }));
  }
  EXPECT_EQ(ended(), "lost");
  std::vector<double> at;
  for (auto t : relay_.resume_times()) at.push_back(std::chrono::duration<double>(t - lost_at).count());
  // The waits double from 0.5 to 8 seconds and then stay at 8: 0.5, 1, 2, 4, 8, 8 and so on, which
  // add up to these times. An eleventh attempt would fall at 63.5 seconds, and the session is lost
  // without it. Multiples of one half are exact in a double, so comparing with == works.
  EXPECT_EQ(at, (std::vector<double>{0.5, 1.5, 3.5, 7.5, 15.5, 23.5, 31.5, 39.5, 47.5, 55.5}));
}

TEST_F(Host, AResumeRefusedAsNotFoundEndsAtOnce) {
  start(std::nullopt);
  relay_.refuse_resumes("not_found");
  relay_.drop_host(channel_);
  ASSERT_TRUE(eventually([&] { return resume_waits_ == 1; }));
  clock_->advance(500ms);
  EXPECT_EQ(ended(), "lost");
  // "busy" is worth another attempt, but "not_found" is final: one attempt is made and no further
  // wait follows.
  EXPECT_EQ(relay_.resume_times().size(), 1u);
}

TEST_F(Host, AnEndIsServedWhileResuming) {
  start(std::nullopt);
  relay_.refuse_resumes("busy");
  relay_.drop_host(channel_);
  ASSERT_TRUE(eventually([&] { return resume_waits_ == 1; }));
  // The clock is not advanced, so the wait before the resume cannot run out. The host can end here
  // only because it listens for commands during that wait.
  commands_->send(HostCommand::end("revoked"));
  EXPECT_EQ(ended(), "revoked");
}

TEST_F(Host, AResumedSessionGoesOnAndALostFrameEndsIt) {
  start(browser_.fingerprint());
  handshake();
  accept(false);
  relay_.drop_host(channel_);
  ASSERT_TRUE(eventually([&] { return resume_waits_ == 1; }));
  clock_->advance(500ms);
  // The relay can still hold the lost connection until its read fails: the
  // host is back once the relay has taken its resume.
  ASSERT_TRUE(eventually([&] { return relay_.resume_times().size() == 1 && relay_.host_connected(channel_); }));
  // No second handshake takes place: the browser goes on with the keys it had before the loss, and
  // the host still opens its frames.
  relay_.web_send(channel_, browser_.call(1, "prefs"));
  auto answer = next_message();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["id"], 1);
  EXPECT_EQ(status_->snapshot().state, "active");

  // Call 2 is dropped on the way, so the host receives call 3 where it expects call 2. The gap
  // ends the session instead of being skipped.
  relay_.lose_next_to_host();
  relay_.web_send(channel_, browser_.call(2, "prefs"));
  relay_.web_send(channel_, browser_.call(3, "prefs"));
  EXPECT_EQ(ended(), "protocol");
}

TEST_F(Host, AtMostEightCallsRunAtOnce) {
  start(browser_.fingerprint());
  handshake();
  accept(false);
  for (int i = 0; i < 12; ++i) relay_.web_send(channel_, browser_.call(i, "slow"));
  ASSERT_TRUE(eventually([&] { return running_ == 8; }));
  // Leaves time for a ninth call to start, which would show in running_ and in the peak.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(running_, 8);
  gate_.fire();
  // Answers may come in a different order from the calls. Twelve messages with twelve distinct ids
  // show that no call was answered twice or left out.
  std::set<int> answered;
  for (int i = 0; i < 12; ++i) {
    auto m = next_message();
    ASSERT_TRUE(m);
    answered.insert((*m)["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), 12u);
  EXPECT_EQ(max_running_, 8);
}

// A sealed attachment chunk is some 90 KiB: the relay connection takes
// frames up to 4 MiB and refuses a larger one instead of buffering it.
TEST_F(Host, CallsBeyondTheWaitingRoomAreRefused) {
  start(browser_.fingerprint());
  handshake();
  accept(false);
  // With eight running and 64 waiting this makes 74 calls, ids 0 to 73. Frames arrive in the order
  // sent, so ids 72 and 73 are the ones that find no room.
  const int total = static_cast<int>(kMaxRunningCalls + kMaxWaitingCalls) + 2;
  for (int i = 0; i < total; ++i) relay_.web_send(channel_, browser_.call(i, "slow"));
  // The two calls that find eight running and 64 waiting are answered at once.
  std::set<int> refused;
  for (int i = 0; i < 2; ++i) {
    auto m = next_message();
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)["t"], "error");
    EXPECT_EQ((*m)["e"]["code"], "failed");
    EXPECT_EQ((*m)["e"]["message"], "trop d'appels en attente");
    refused.insert((*m)["id"].get<int>());
  }
  EXPECT_EQ(refused, (std::set<int>{total - 2, total - 1}));
  gate_.fire();
  int answered = 0;
  while (answered < total - 2 && next_message()) ++answered;
  EXPECT_EQ(answered, total - 2) << "every waiting call runs in turn";
}

TEST(RelayConnection, FramesAreTakenUpToFourMiB) {
  test::RelayStandIn relay;
  api::DirectoryConfig config;
  config.api_base_url = relay.base_url();
  config.session_token = "t";
  auto joined = shim::block_on([&]() { return join_bridge_channel(config, "c", kResumeWindow); });
  ASSERT_TRUE(joined && *joined) << (joined ? joined->error() : "");
  // The test reads the socket itself, with no host task on it, so the plain bytes sent below need
  // not be valid sealed frames.
  const auto socket = (*joined)->socket;
  // The limit is inclusive: a frame of 4194304 bytes is read whole and one of 4194305 is refused.
  // The second read still completes as a task; it is its inner result that holds the error.
  constexpr std::size_t kLimit = 4 * 1024 * 1024;
  relay.web_send("c", std::vector<std::uint8_t>(kLimit, 7));
  auto fits = shim::block_on([&]() { return socket->read(); });
  ASSERT_TRUE(fits && *fits);
  EXPECT_EQ((*fits)->bytes.size(), kLimit);
  relay.web_send("c", std::vector<std::uint8_t>(kLimit + 1, 7));
  auto over = shim::block_on([&]() { return socket->read(); });
  ASSERT_TRUE(over);
  EXPECT_FALSE(*over) << "a frame one byte over the limit is refused";
}

TEST(RelayConnection, JoinFailures) {
  shim::ScopedManualClock clock;
  test::RelayStandIn relay;
  api::DirectoryConfig config;
  config.api_base_url = relay.base_url();
  // A line break cannot stand in a header value, so the join fails before this token goes out. The
  // last check of the test confirms it: the first authorization the relay saw is the one with "t".
  config.session_token = "bad\ntoken";
  auto r = shim::block_on([&]() { return join_bridge_channel(config, "c", kResumeWindow); });
  EXPECT_EQ(r->error(), "jeton invalide");

  config.session_token = "t";
  config.api_base_url = "http://127.0.0.1:1";
  r = shim::block_on([&]() { return join_bridge_channel(config, "c", kResumeWindow); });
  // Only the start of the text is compared, since the rest describes the connection error and can
  // differ between systems.
  EXPECT_TRUE(r->error().starts_with("relais injoignable : ")) << r->error();

  // A relay that never answers the join is given up at the window's end.
  config.api_base_url = relay.base_url();
  relay.hold_joins(true);
  // Spawned rather than blocked on, because this thread has to advance the clock while the join is
  // waiting. It first waits until the relay has seen the join, so that the request is really under
  // way.
  auto pending = shim::spawn([&]() { return join_bridge_channel(config, "c", kResumeWindow); });
  ASSERT_TRUE(eventually([&] { return relay.joins() == 1; }));
  clock->advance(kResumeWindow);
  auto late = pending.wait();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->error(), kRelayTimeout);
  EXPECT_EQ(relay.authorizations().front(), "Bearer t");
}

}  // namespace
}  // namespace kelv::bridge
