// Live mode: the retry rhythm on the manual clock, IDLE on a scripted peer
// (one event per wake-up, DONE and LOGOUT on cancellation).
#include <gtest/gtest.h>
#include <system_error>

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/sync/live_session.h"
#include "core/state/watcher_registry.h"
#include "support/scripted_server.h"
#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::sync {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ScriptedServer;
using S = test::ScriptStep;

// Runs live_session as a background task and judges it by the LiveEnd it returns, the events it
// dispatches and the lines a scripted server receives. Inputs carry either a connection already
// signed in or a credentials callback that fails in a chosen way, which drives the retry path. A
// test that must stop the session copies the cancel handle, moves the inputs into the task, polls
// in real time for the state it needs, then fires and waits. Retry delays run on a manual clock,
// so they pass only when a test advances it.
struct RecordingSink : shim::EventSink {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  void dispatch(std::string_view name, shim::EventPayload payload) override {
    // Events arrive from the running task while the test thread polls count(), so both sides take
    // the lock. The tests read `events` directly only after the task has ended.
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(name), payload.dump());
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

// The inputs of a live session on `folder` of the account "acc", holding a
// session signed in to the scripted server and telling `sink`; none when
// the sign-in failed.
std::optional<LiveInputs> live_inputs(ScriptedServer& srv, std::shared_ptr<RecordingSink> sink,
                                      std::string folder = "INBOX") {
  auto session = shim::block_on([&]() -> asio::awaitable<std::optional<mail::imap::ImapClient>> {
    co_return std::optional<mail::imap::ImapClient>(co_await test::plain_imap_client(srv.port()));
  });
  // There are two layers to unwrap, the outcome of block_on and the optional inside it; the client
  // may be touched only once both hold a value.
  if (!session || !*session) return std::nullopt;
  LiveInputs in;
  // The session starts on this connection. Target and credentials stay unset, so these inputs suit
  // scripts that stay on one connection to the end, not those that reach a retry.
  in.held.emplace(std::move(**session));
  in.handle = shim::AppHandle::create(std::move(sink));
  in.account.id = "acc";
  in.folder = std::move(folder);
  return in;
}

auto spawn_live(LiveInputs in) {
  // The lambda is mutable because the inputs own a connection and must be moved on into the
  // session; a const capture could not be moved from.
  return shim::spawn([in = std::move(in)]() mutable -> asio::awaitable<LiveEnd> { return live_session(std::move(in)); });
}

TEST(LiveBackoff, DelaysDoubleToTheCapAndResetAfterALongSession) {
  using D = shim::Clock::Duration;
  struct Case {
    const char* name;
    // An empty value stands for an attempt that failed before any session existed, which lets the
    // delay keep growing.
    std::vector<std::optional<D>> lived;  // per failure: how long the session had lived
    std::vector<D> waits;
  } cases[] = {
      {"never connected", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {5s, 10s, 20s, 40s, 60s, 60s}},
      {"short sessions", {30s, 30s, 30s}, {5s, 10s, 20s}},
      {"a session of ten minutes resets", {std::nullopt, std::nullopt, std::nullopt, 10min, 59s}, {5s, 10s, 20s, 5s, 10s}},
      {"exactly a minute resets", {std::nullopt, 60s}, {5s, 5s}},
  };
  for (const auto& k : cases) {
    LiveBackoff b(5s, 60s);
    std::vector<D> waits;
    for (const auto& l : k.lived) {
      // after_failure gives the delay due now and waited() doubles the one to follow, so the calls
      // must alternate. In the third case the delays reach 20s, ten minutes of life bring back 5s,
      // and 59s, just short of the one-minute limit, goes on to 10s.
      waits.push_back(b.after_failure(l));
      b.waited();
    }
    EXPECT_EQ(waits, k.waits) << k.name;
  }
  // Twice this starting delay is just past the largest duration, so a plain doubling in waited()
  // would overflow instead of stopping at the cap.
  LiveBackoff huge(D::max() / 2 + D(1), D::max());
  huge.waited();
  EXPECT_EQ(huge.after_failure(std::nullopt), D::max()) << "doubling saturates";
}

TEST(LiveSession, RetriesOnTheClockUntilCancelledOrRefused) {
  shim::ScopedManualClock clock;
  auto sink = std::make_shared<RecordingSink>();
  auto handle = shim::AppHandle::create(sink);
  // Atomic because the callback counts on the task's side while the test thread reads. The
  // callback holds it by reference, so it has to outlive the task.
  std::atomic<int> attempts{0};
  LiveInputs in;
  in.handle = handle;
  in.account.id = "acc";
  in.account.email = "me@example.org";
  in.folder = "INBOX";
  in.target = mail::imap::ImapTarget{"127.0.0.1", 1, "ssl", std::nullopt, "me"};
  in.credentials = [&](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    ++attempts;
    co_return fail(CoreError::imap("server busy"));
  };
  // Taken before the inputs are moved away; firing this copy reaches the session, since both share
  // one cancellation.
  auto cancel = in.cancel;
  auto task = shim::spawn([in = std::move(in)]() mutable -> asio::awaitable<LiveEnd> {
    return live_session(std::move(in));
  });
  std::vector<shim::Clock::Duration> waits;
  for (int i = 1; i <= 6; ++i) {
    // Both conditions are needed: the callback counts before the session has put its wait on the
    // clock, and reading next_due_in() in between would find no delay to record.
    for (int t = 0; t < 2000 && !(attempts == i && clock->pending() > 0); ++t) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(attempts, i);
    waits.push_back(clock->next_due_in());
    // Advancing by exactly the delay due ends that wait and no more. The six rounds add up to 195
    // seconds of manual time, and the last one sets off a seventh attempt, which the cancellation
    // below then stops.
    clock->advance(clock->next_due_in());
  }
  EXPECT_EQ(waits, (std::vector<shim::Clock::Duration>{5s, 10s, 20s, 40s, 60s, 60s}));
  cancel.fire();
  auto r = task.wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, LiveEnd::Stopped);
  EXPECT_EQ(sink->count(), 0u) << "no session, no event";

  // Refused credentials end the session at once, without a wait.
  LiveInputs refused;
  refused.handle = handle;
  refused.folder = "INBOX";
  refused.target = mail::imap::ImapTarget{"127.0.0.1", 1, "ssl", std::nullopt, "me"};
  refused.credentials = [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    co_return fail(net::mail_error(net::MailErrorKind::SignInRefused, "IMAP: AUTHENTICATIONFAILED"));
  };
  // Nobody advances the clock or cancels here, so a session that chose to wait would hang;
  // block_on returning at all shows that none was started.
  auto ended = shim::block_on([in = std::move(refused)]() mutable -> asio::awaitable<LiveEnd> {
    return live_session(std::move(in));
  });
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, LiveEnd::CredentialsRefused);
}

TEST(LiveSession, OneEventPerWakeUpAndACleanStop) {
  // The first IDLE gets a keep-alive, then three notifications in a single send, which must lead
  // to one DONE and a second IDLE. That second IDLE is the one cancellation ends, with its own
  // DONE and then LOGOUT on the same connection.
  ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("SELECT \"INBOX\""), S::send("* 2 EXISTS\r\n{tag} OK\r\n"),
                      S::expect("IDLE"), S::send("+ idling\r\n"),
                      S::send("* OK still here\r\n"), S::sleep(100ms),
                      S::send("* 3 EXISTS\r\n* 1 RECENT\r\n* 4 EXISTS\r\n"), S::expect_raw("DONE"),
                      S::send("{tag} OK IDLE done\r\n"), S::expect("IDLE"), S::send("+ idling\r\n"),
                      S::expect_raw("DONE"), S::send("{tag} OK IDLE done\r\n"), S::expect("LOGOUT"),
                      S::send("* BYE\r\n{tag} OK\r\n")});
  auto sink = std::make_shared<RecordingSink>();
  auto in = live_inputs(srv, sink);
  ASSERT_TRUE(in);
  auto cancel = in->cancel;
  auto task = spawn_live(std::move(*in));
  for (int t = 0; t < 2000 && sink->count() == 0; ++t) std::this_thread::sleep_for(1ms);
  for (int t = 0; t < 2000 && srv.received().size() < 5; ++t) std::this_thread::sleep_for(1ms);
  // Leaves time for a surplus event to show up, and for the second IDLE to settle before it is
  // cancelled.
  std::this_thread::sleep_for(50ms);
  cancel.fire();
  auto r = task.wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, LiveEnd::Stopped);
  EXPECT_EQ(srv.failure(), "");
  ASSERT_EQ(sink->count(), 1u) << "three notifications, one wake-up";
  EXPECT_EQ(sink->events[0].first, "mail:folder_changed");
  // The payload names only the account and folder, nothing of what the server announced. It is
  // compared as dumped text, so key order and spacing count too.
  EXPECT_EQ(sink->events[0].second, R"({"accountId":"acc","folder":"INBOX"})");
}

// While idling, a keep-alive OK only starts the wait again; every other
// untagged answer, whatever it tells, ends the wait with one event, DONE and
// a new IDLE.
TEST(LiveSession, EveryUntaggedAnswerButAnOkWakesTheList) {
  const char* answers[] = {
      "* 3 EXISTS",    "* 2 EXPUNGE",  "* 1 FETCH (FLAGS (\\Seen))", "* VANISHED 4:5",
      "* 1 RECENT",    "* FLAGS (\\Answered \\Seen $Junk)",       "* CAPABILITY IMAP4rev1 IDLE",
      "* NO [ALERT] mailbox almost full", "* BAD line too long",
  };
  for (const std::string answer : answers) {
    // The RECENT sent ahead of the continuation line must not count as a wake-up, nor the OK after
    // it: one event is expected in all, and it belongs to the answer under test.
    ScriptedServer srv({S::send("* OK ready\r\n"), S::expect("SELECT \"INBOX\""), S::send("{tag} OK\r\n"),
                        S::expect("IDLE"), S::send("* 1 RECENT\r\n+ idling\r\n"), S::send("* OK still here\r\n"),
                        S::quiet(150ms), S::send(answer + "\r\n"), S::expect_raw("DONE"),
                        S::send("{tag} OK IDLE done\r\n"), S::expect("IDLE"), S::send("+ idling\r\n"),
                        S::expect_raw("DONE"), S::send("{tag} OK IDLE done\r\n"), S::expect("LOGOUT"),
                        S::send("* BYE\r\n{tag} OK\r\n")});
    auto sink = std::make_shared<RecordingSink>();
    auto in = live_inputs(srv, sink);
    ASSERT_TRUE(in) << answer;
    auto cancel = in->cancel;
    auto task = spawn_live(std::move(*in));
    // Counts commands by their ending, since a tag comes first; DONE does not match.
    auto idles = [&] {
      auto lines = srv.received();
      return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" IDLE"); });
    };
    // Waits for the second IDLE rather than the event, which may come sooner. A cancellation in
    // between could send LOGOUT where the script still expects IDLE.
    for (int t = 0; t < 3000 && idles() < 2; ++t) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    cancel.fire();
    auto r = task.wait();
    ASSERT_TRUE(r) << answer;
    EXPECT_EQ(*r, LiveEnd::Stopped) << answer;
    EXPECT_EQ(srv.failure(), "") << answer;
    ASSERT_EQ(sink->count(), 1u) << answer;
    EXPECT_EQ(sink->events[0].first, "mail:folder_changed") << answer;
  }
}

// A folder the server refuses to open and no longer lists ends the session
// for good; one it refuses but still lists is retried.
TEST(LiveSession, AFolderNoLongerListedEndsIt) {
  struct Case {
    const char* name;
    std::string list_answer;
    LiveEnd end;
  };
  // Only an exact, selectable match keeps the folder: mailbox names other than INBOX are
  // case-sensitive, so SECOND is not Second, and an entry marked \NonExistent counts as absent.
  const std::vector<Case> cases = {
      {"gone", "{tag} OK done\r\n", LiveEnd::FolderGone},
      {"listed under another case", "* LIST () \"/\" \"SECOND\"\r\n{tag} OK done\r\n", LiveEnd::FolderGone},
      {"marked nonexistent", "* LIST (\\NonExistent) \"/\" \"Second\"\r\n{tag} OK done\r\n", LiveEnd::FolderGone},
      {"still listed", "* LIST () \"/\" \"Second\"\r\n{tag} OK done\r\n", LiveEnd::Stopped},
  };
  for (const auto& k : cases) {
    shim::ScopedManualClock clock;
    std::vector<S> steps = {S::send("* OK ready\r\n"), S::expect("SELECT \"Second\""),
                            S::send("{tag} NO [NONEXISTENT] Mailbox doesn't exist: Second\r\n"),
                            S::expect("LIST \"\" \"Second\""), S::send(k.list_answer)};
    // A session that ends for good says goodbye on its connection, so only those cases script a
    // LOGOUT. The steps must be complete before the server is built from them.
    if (k.end == LiveEnd::FolderGone) steps.insert(steps.end(), {S::expect("LOGOUT"), S::send("* BYE\r\n{tag} OK\r\n")});
    ScriptedServer srv(steps);
    auto session = shim::block_on([&]() -> asio::awaitable<std::optional<mail::imap::ImapClient>> {
      co_return std::optional<mail::imap::ImapClient>(co_await test::plain_imap_client(srv.port()));
    });
    ASSERT_TRUE(session && *session) << k.name;
    auto sink = std::make_shared<RecordingSink>();
    LiveInputs in;
    in.held.emplace(std::move(**session));
    in.handle = shim::AppHandle::create(sink);
    in.account.id = "acc";
    in.folder = "Second";
    in.target = mail::imap::ImapTarget{"127.0.0.1", 1, "ssl", std::nullopt, "me"};
    // Needed by the case that is retried: once the held connection is given up, a new sign-in asks
    // here and meets a passing failure, which keeps the session retrying instead of ending it.
    in.credentials = [](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
      co_return fail(CoreError::imap("server busy"));
    };
    auto cancel = in.cancel;
    auto task = shim::spawn([in = std::move(in)]() mutable -> asio::awaitable<LiveEnd> {
      return live_session(std::move(in));
    });
    if (k.end == LiveEnd::Stopped) {
      // A retry is waiting on the clock: the folder is still followed.
      for (int t = 0; t < 2000 && clock->pending() == 0; ++t) std::this_thread::sleep_for(1ms);
      EXPECT_GT(clock->pending(), 0u) << k.name;
      cancel.fire();
    }
    // The FolderGone cases reach this without a cancellation, so the wait returns only if the
    // session ended by itself.
    auto r = task.wait();
    ASSERT_TRUE(r) << k.name;
    EXPECT_EQ(*r, k.end) << k.name;
    EXPECT_EQ(srv.failure(), "") << k.name;
  }
}

// Which failures let the user's return cut a retry wait short: an unreachable
// server and a lost connection do, refused credentials and a server's refusal
// do not.
TEST(LiveSession, NudgeableFailures) {
  auto certificate = CoreError::tls("certificate verify failed");
  // The classification alone tells this error from the plain handshake failure below, which has
  // the same TLS kind but is retryable.
  certificate.classification = net::kCertificateRefused;
  const CoreError refused_login = CoreError::imap("NO [AUTHENTICATIONFAILED] Authentication failed.");
  struct Case {
    const char* name;
    CoreError error;
    // When set, only refused credentials rule out cutting the wait short. The same certificate
    // error is therefore not retryable with false and retryable with true, while a refused login
    // is not retryable either way.
    bool credentials_only;
    bool retryable;
  };
  const std::vector<Case> cases = {
      {"connection refused, never connected", CoreError::io(std::make_error_code(std::errc::connection_refused)), false, true},
      {"connect time-out", net::mail_error(net::MailErrorKind::Timeout, "IMAP: timeout"), false, true},
      {"TLS failure other than the certificate", CoreError::tls("handshake failed"), false, true},
      {"refused certificate", certificate, false, false},
      {"parse failure", CoreError::parse("bad answer"), false, false},
      {"refused credentials", refused_login, false, false},
      {"lost connection", CoreError::io(std::make_error_code(std::errc::connection_reset)), true, true},
      {"refused certificate after a connection", certificate, true, true},
      {"refused credentials after a connection", refused_login, true, false},
  };
  for (const auto& k : cases) EXPECT_EQ(live_error_retryable(k.error, k.credentials_only), k.retryable) << k.name;
}

// The live session's own retry wait after an unreachable server is cut short
// by the nudge the main window sends when it gets the focus again.
TEST(LiveSession, TheFocusNudgeCutsTheWaitForAnUnreachableServer) {
  shim::ScopedManualClock clock;
  auto sink = std::make_shared<RecordingSink>();
  std::atomic<int> attempts{0};
  LiveInputs in;
  in.handle = shim::AppHandle::create(sink);
  in.account.id = "acc";
  in.folder = "Second";
  in.target = mail::imap::ImapTarget{"127.0.0.1", 1, "ssl", std::nullopt, "me"};
  in.credentials = [&](const records::Account&) -> asio::awaitable<Result<mail::imap::SessionCredential>> {
    ++attempts;
    // A refused connection is among the errors live_error_retryable accepts, so the wait that
    // follows is one the nudge may end.
    co_return fail(CoreError::io(std::make_error_code(std::errc::connection_refused)));
  };
  auto cancel = in.cancel;
  auto task = shim::spawn([in = std::move(in)]() mutable -> asio::awaitable<LiveEnd> {
    return live_session(std::move(in));
  });
  // The nudge must not be sent before the session is waiting, or there may be nothing to wake; a
  // pending entry on the clock shows the wait has begun.
  for (int t = 0; t < 2000 && !(attempts == 1 && clock->pending() > 0); ++t) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(attempts, 1);
  EXPECT_EQ(clock->next_due_in(), 5s);
  EXPECT_GE(state::wake_watchers(), 1u);
  // The clock still stands at the start of the 5s delay, so a second attempt can only come from
  // the nudge.
  for (int t = 0; t < 2000 && attempts < 2; ++t) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(attempts, 2) << "the wait ended without the clock moving";
  cancel.fire();
  auto r = task.wait();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, LiveEnd::Stopped);
}

}  // namespace
}  // namespace kelv::core::sync
