/*
 * Checks that there is at most one registered mail watcher per account and that it is replaced and
 * stopped in order. Restarting starts the new supervisor and leaves the old one to a detached
 * task, while stopping waits for the registered one. The fake supervisors count their starts and
 * ends, and these counters are what the tests compare. Each test uses its own account ids, because
 * the registry is shared between states.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/state/app_state.h"

namespace kelv::core::state {
namespace {

using namespace std::chrono_literals;
namespace asio = shim::asio;

// A stand-in supervisor: runs until its token fires, counting starts and ends.
struct Supervisors {
  std::atomic<int> started{0};
  std::atomic<int> ended{0};

  // The task keeps a pointer to this object, so a test must see its supervisors end before the
  // object goes away.
  SupervisorStart starter() {
    return [this]() {
      WatcherHandle h;
      ++started;
      // The token is captured as a copy of the handle's; firing the one the registry holds must
      // wake this wait.
      h.task = shim::spawn([this, token = h.cancel]() -> asio::awaitable<void> {
        co_await token.wait();
        // Without this delay, a stop that returned too early could go unnoticed: the count might
        // already be right by chance.
        std::this_thread::sleep_for(5ms);  // some clean-up before it ends
        ++ended;
      });
      return h;
    };
  }
};

// Takes a function that makes the awaitable, blocks until it has run, and unwraps the result;
// value() turns a failure into an exception that fails the test.
template <class F>
auto run(F f) {
  return shim::block_on(std::move(f)).value();
}

// Polls for about one second (500 times 2 ms), with a last look after the final sleep.
bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 500; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return cond();
}

TEST(WatcherRegistry, RestartReplacesTheSupervisorAndStopWaitsForIt) {
  AppState s("/tmp/x");
  Supervisors sup;
  const std::string id = "compte-restart";

  run([&]() { return restart_account_watcher(s, id, sup.starter()); });
  run([&]() { return restart_account_watcher(s, id, sup.starter()); });
  EXPECT_EQ(sup.started.load(), 2);
  // The first supervisor is stopped by a detached task.
  EXPECT_TRUE(eventually([&] { return sup.ended.load() == 1; }));
  EXPECT_TRUE(run([&]() { return has_account_watcher(s, id); }));

  run([&]() { return stop_account_watcher(s, id); });
  EXPECT_EQ(sup.ended.load(), 2) << "stop returns only once the supervisor has ended";
  EXPECT_FALSE(run([&]() { return has_account_watcher(s, id); }));
}

TEST(WatcherRegistry, StopRightAfterRestartEndsBoth) {
  AppState s("/tmp/x");
  Supervisors sup;
  const std::string id = "compte-stop";
  run([&]() { return restart_account_watcher(s, id, sup.starter()); });
  run([&]() { return restart_account_watcher(s, id, sup.starter()); });
  run([&]() { return stop_account_watcher(s, id); });
  // Stop waits for the second supervisor, but the first belongs to the detached task and may end
  // later, hence the polling. It also keeps sup alive until both are done with it.
  EXPECT_TRUE(eventually([&] { return sup.ended.load() == 2; }));
}

TEST(WatcherRegistry, RestartAndStopClearTheRefusedCredentialsMark) {
  AppState s("/tmp/x");
  Supervisors sup;
  const std::string id = "compte-refus";
  s.mark_credentials_refused(id);
  run([&]() { return restart_account_watcher(s, id, sup.starter()); });
  EXPECT_FALSE(s.credentials_refused(id));
  // Marked again because the restart has just cleared it; otherwise the stop would have nothing to
  // clear.
  s.mark_credentials_refused(id);
  run([&]() { return stop_account_watcher(s, id); });
  EXPECT_FALSE(s.credentials_refused(id));
}

TEST(WatcherRegistry, StoppingAnUnknownAccountChangesNothing) {
  AppState s("/tmp/x");
  Supervisors sup;
  run([&]() { return restart_account_watcher(s, "compte-a", sup.starter()); });
  run([&]() { return stop_account_watcher(s, "compte-inconnu"); });
  EXPECT_TRUE(run([&]() { return has_account_watcher(s, "compte-a"); }));
  EXPECT_EQ(sup.ended.load(), 0);
  // Ends the supervisor while sup, which its task points to, still exists.
  run([&]() { return stop_account_watcher(s, "compte-a"); });
}

TEST(WatcherRegistry, SupervisorThatEndedByItselfIsStoppedWithoutWaiting) {
  AppState s("/tmp/x");
  const std::string id = "compte-fini";
  run([&]() {
    return restart_account_watcher(s, id, [] {
      WatcherHandle h;
      // This task ignores its token and ends with an exception, which must not come out of the
      // later stop.
      h.task = shim::spawn([]() -> asio::awaitable<void> { throw std::runtime_error("panne"); });
      return h;
    });
  });
  std::this_thread::sleep_for(10ms);
  run([&]() { return stop_account_watcher(s, id); });
  EXPECT_FALSE(run([&]() { return has_account_watcher(s, id); }));
}

// The id hash depends on the process key: the same ids land in other buckets
// under another key, and one key always gives one hash per id.
TEST(WatcherRegistry, IdHashIsKeyed) {
  SeededIdHash a;
  SeededIdHash b = a;
  EXPECT_EQ(a("compte-a"), b("compte-a"));
  // One flipped bit in half of the key must change the hash of all five ids, the empty one and one
  // longer than sixteen bytes included.
  b.k0 ^= 1;
  int differing = 0;
  for (const char* id : {"", "a", "compte-a", "compte-huit", "un-identifiant-plus-long-que-seize"})
    differing += a(id) != b(id);
  EXPECT_EQ(differing, 5);
  EXPECT_NE(a("compte-a"), a("compte-b"));
}

}  // namespace
}  // namespace kelv::core::state
