// The supervisor on the manual clock with scripted sessions: the pauses it
// takes, the statuses it reports, nudges and cancellation.
#include <gtest/gtest.h>
#include <system_error>

#include <deque>
#include <mutex>
#include <thread>

#include "core/net/mail_error.h"
#include "core/net/tls_stream.h"
#include "core/state/app_state.h"
#include "core/sync/supervisor.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "support/event_recorder.h"

namespace kelv::core::sync {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using D = shim::Clock::Duration;

// One scripted session: connects (marks the watcher connected), stays
// `held` on the clock, then fails with `error`; or waits for the token.
struct Script {
  bool connect = false;
  D held{0};
  std::optional<CoreError> error;  // none: wait for cancellation
};

CoreError unreachable() { return net::mail_error(net::MailErrorKind::Timeout, "connect"); }
// A certificate the handshake refused, marked as only the TLS layer marks it.
CoreError refused_tls() {
  auto e = CoreError::tls("certificate verify failed");
  e.classification = net::kCertificateRefused;
  return e;
}
CoreError plain_down() { return CoreError::io(std::make_error_code(std::errc::connection_refused)); }
CoreError bad_login() { return CoreError::imap("NO [AUTHENTICATIONFAILED] Authentication failed."); }

struct Harness {
  shim::ScopedManualClock clock;
  std::shared_ptr<test::EventRecorder> sink = std::make_shared<test::EventRecorder>();
  shim::AppHandle handle = shim::AppHandle::create(sink);
  records::Account account = [] {
    records::Account a;
    a.id = "acc";
    a.email = "me@example.org";
    return a;
  }();
  std::mutex mutex;
  std::deque<Script> scripts;
  std::vector<D> session_starts;  // offset from t0
  shim::Clock::Instant t0 = clock->now();
  state::WatcherHandle watcher;

  Harness() {
    handle.manage(std::make_shared<state::AppState>(std::filesystem::temp_directory_path()));
  }

  WatchSession session() {
    return [this](WatchContext& ctx) -> asio::awaitable<Result<void>> {
      Script s;
      const auto started_at = shim::clock().now() - t0;
      {
        std::lock_guard lock(mutex);
        if (!scripts.empty()) {
          s = scripts.front();
          scripts.pop_front();
        }
      }
      if (s.connect) mark_watcher_connected(ctx);
      // Counted once connected, so that a test that stops the watcher as
      // soon as it sees the start does not cancel it before that.
      {
        std::lock_guard lock(mutex);
        session_starts.push_back(started_at);
      }
      if (!s.error) {
        co_await ctx.cancel.wait();
        co_return Result<void>{};
      }
      if (s.held > D{0}) co_await shim::clock().sleep_for(s.held);
      co_return fail(*s.error);
    };
  }

  void start() { watcher = watcher_supervisor_spawn(handle, account, session()); }

  std::size_t starts() {
    std::lock_guard lock(mutex);
    return session_starts.size();
  }
  // Waits in real time until `n` sessions have started.
  void until_starts(std::size_t n) {
    for (int i = 0; i < 3000 && starts() < n; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_GE(starts(), n);
  }
  // Waits until a timer is pending, then returns how far off it is.
  D next_pause() {
    for (int i = 0; i < 3000 && clock->pending() == 0; ++i) std::this_thread::sleep_for(1ms);
    return clock->next_due_in();
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(sink->mutex);
    std::vector<std::string> out;
    for (auto& [n, p] : sink->events) out.push_back(n);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(sink->mutex);
    return sink->events;
  }
  void stop() {
    watcher.cancel.fire();
    (void)watcher.task.wait();
  }
};

TEST(WatcherSupervisor, UnreachableServerWaitsOnTheLadderAndReportsOnce) {
  Harness h;
  for (int i = 0; i < 7; ++i) h.scripts.push_back({false, 0s, plain_down()});
  h.start();
  std::vector<D> pauses;
  for (std::size_t i = 1; i <= 7; ++i) {
    h.until_starts(i);
    D p = h.next_pause();
    pauses.push_back(p);
    h.clock->advance(p);
  }
  EXPECT_EQ(pauses, (std::vector<D>{5s, 10s, 20s, 40s, 80s, 120s, 120s}));
  h.until_starts(8);
  EXPECT_EQ(h.events(), (std::vector<std::pair<std::string, std::string>>{
                            {"mail:reachability", R"({"accountId":"acc","email":"me@example.org","reachable":false})"}}));
  h.stop();
}

TEST(WatcherSupervisor, TimeoutsShortSessionsAndReconnection) {
  Harness h;
  // Three time-outs then more: 5, 10, 20 ... up to 900.
  for (int i = 0; i < 9; ++i) h.scripts.push_back({false, 0s, unreachable()});
  // A connection that lasts 59 s: reachable again; then short sessions.
  h.scripts.push_back({true, 59s, plain_down()});
  h.scripts.push_back({true, 1s, plain_down()});
  h.scripts.push_back({true, 60s, plain_down()});
  h.start();
  std::vector<D> pauses;
  for (std::size_t i = 1; i <= 12; ++i) {
    h.until_starts(i);
    D p = h.next_pause();
    // A connected session sleeps on the clock first: pass its hold.
    if (i >= 10) {
      h.clock->advance(p);
      p = h.next_pause();
      for (int k = 0; k < 3000 && p == 0s; ++k) {
        std::this_thread::sleep_for(1ms);
        p = h.clock->next_due_in();
      }
    }
    pauses.push_back(p);
    h.clock->advance(p);
  }
  EXPECT_EQ(pauses, (std::vector<D>{5s, 10s, 20s, 40s, 80s, 160s, 320s, 640s, 900s, 5s, 10s, 5s}));
  auto names = h.event_names();
  EXPECT_EQ(names, (std::vector<std::string>{"mail:reachability", "mail:reachability"}));
  auto ev = h.events();
  EXPECT_NE(ev[1].second.find("\"reachable\":true"), std::string::npos);
  h.stop();
}

TEST(WatcherSupervisor, NudgeShortensUnreachablePausesNotRejectedOnes) {
  Harness h;
  for (int i = 0; i < 2; ++i) h.scripts.push_back({false, 0s, plain_down()});
  h.scripts.push_back({false, 0s, refused_tls()});
  h.start();
  h.until_starts(1);
  EXPECT_EQ(h.next_pause(), 5s);
  state::wake_watchers();
  h.until_starts(2) ;
  // The second pause (10 s) ends at once too, but not before 30 s after the
  // first early end.
  EXPECT_EQ(h.next_pause(), 10s);
  state::wake_watchers();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(h.starts(), 2u) << "10 s is before the 30 s spacing: the deadline stays";
  h.clock->advance(10s);
  h.until_starts(3);
  // Rejected: a nudge does nothing.
  EXPECT_EQ(h.next_pause(), 20s);
  state::wake_watchers();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(h.starts(), 3u);
  auto ev = h.events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].first, "mail:reachability");
  EXPECT_EQ(ev[2].first, "mail:server_refused");
  EXPECT_EQ(ev[2].second,
            R"({"accountId":"acc","email":"me@example.org","certificate":true,"message":"TLS: certificate verify failed"})");
  // Cancelling during the pause ends the watcher without a further report.
  h.stop();
  EXPECT_TRUE(h.watcher.task.is_finished());
  EXPECT_EQ(h.events().size(), 3u);
  EXPECT_EQ(h.starts(), 3u);
}

TEST(WatcherSupervisor, RefusedCredentialsStopTheWatcherAndMarkTheAccount) {
  Harness h;
  h.scripts.push_back({true, 0s, bad_login()});
  h.start();
  (void)h.watcher.task.wait();
  auto ev = h.events();
  ASSERT_EQ(ev.size(), 2u) << "the refusal is told by mail:auth_failed alone";
  EXPECT_EQ(ev[0].first, "mail:reachability") << "the first connection reports reachable";
  EXPECT_EQ(ev[1], (std::pair<std::string, std::string>{"mail:auth_failed", R"({"accountId":"acc","email":"me@example.org","side":"incoming"})"}));
  EXPECT_TRUE(h.handle.state<state::AppState>().credentials_refused("acc"));
  EXPECT_EQ(h.starts(), 1u);
}

TEST(WatcherSupervisor, CancelledSessionEndsWithoutReport) {
  Harness h;
  h.scripts.push_back({true, 0s, std::nullopt});
  h.start();
  h.until_starts(1);
  h.stop();
  EXPECT_EQ(h.event_names(), (std::vector<std::string>{"mail:reachability"}));
  EXPECT_EQ(h.starts(), 1u);
}

}  // namespace
}  // namespace kelv::core::sync
