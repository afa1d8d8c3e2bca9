#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::shim {
namespace {

using namespace std::chrono_literals;

// Waits (in real time) until `n` timers are registered on the manual clock.
void await_pending(const ManualClock& c, std::size_t n) {
  for (int i = 0; i < 2000 && c.pending() < n; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(c.pending(), n);
}

TEST(ManualClock, SleepsEndOnlyWhenTimeIsMovedAndInDeadlineOrder) {
  ScopedManualClock clk;
  std::mutex m;
  std::vector<int> order;
  std::vector<JoinHandle<void>> tasks;
  // Set out of order; the two 30 s sleeps keep the order they were set in.
  for (auto [id, secs] : {std::pair{1, 30}, {2, 10}, {3, 30}, {4, 20}}) {
    tasks.push_back(spawn([&, id, secs]() -> asio::awaitable<void> {
      co_await clock().sleep_for(std::chrono::seconds(secs));
      std::lock_guard l(m);
      order.push_back(id);
    }));
    await_pending(*clk, tasks.size());
  }
  EXPECT_EQ(clk->next_due_in(), 10s);
  clk->advance(9s);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(order.empty());
  clk->advance(11s);  // t = 20 s
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard l(m);
      if (order.size() == 2) break;
    }
    std::this_thread::sleep_for(1ms);
  }
  {
    std::lock_guard l(m);
    EXPECT_EQ(order, (std::vector<int>{2, 4}));
  }
  clk->advance(10s);
  for (auto& t : tasks) EXPECT_TRUE(t.wait());
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(clk->pending(), 0u);
}

TEST(ManualClock, AbortEndsASleepAndRemovesItsTimer) {
  ScopedManualClock clk;
  auto h = spawn([]() -> asio::awaitable<int> {
    co_await clock().sleep_for(1h);
    co_return 1;
  });
  await_pending(*clk, 1);
  h.abort();
  EXPECT_FALSE(h.wait());
  EXPECT_EQ(clk->pending(), 0u);
  clk->advance(2h);  // nothing left to run
}

TEST(ManualClock, CallAfterCancelAndZeroDelay) {
  ScopedManualClock clk;
  auto ex = runtime_handle().task_executor();
  std::atomic<int> ran{0};
  auto kept = clk->call_after(ex, 5s, [&] { ran += 1; });
  auto dropped = clk->call_after(ex, 5s, [&] { ran += 10; });
  clk->call_after(ex, 0s, [&] { ran += 100; });  // due at once, no advance needed
  dropped.cancel();
  for (int i = 0; i < 2000 && ran.load() != 100; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ran.load(), 100);
  clk->advance(5s);
  for (int i = 0; i < 2000 && ran.load() != 101; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ran.load(), 101);
  const auto wall = clk->wall_now();
  clk->advance(1500ms);
  EXPECT_EQ(clk->wall_now() - wall, 1500ms);
}

// A cancel that comes after the deadline, but before the queued work ran on
// the same executor, still stops the work: the owner may free what it uses.
TEST(ManualClock, CancelStopsWorkAlreadyDue) {
  ScopedManualClock clk;
  std::atomic<int> ran{0};
  auto r = block_on([&]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    auto t = clk->call_after(ex, 1s, [&] { ++ran; });
    clk->advance(2s);  // the work is now queued behind this task
    t.cancel();
    co_return;
  });
  ASSERT_TRUE(r);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran.load(), 0);
}

// A task still running when a test's clock goes cancels its timer later:
// the handle must not reach into the clock that is gone (the sanitizer run
// sees the freed memory; the normal run crashed now and then).
TEST(ManualClock, ATimerCancelledAfterItsClockIsGoneIsHarmless) {
  auto ex = runtime_handle().task_executor();
  std::atomic<int> ran{0};
  TimerHandle outlives;
  {
    ManualClock c;
    outlives = c.call_after(ex, 5s, [&] { ++ran; });
    EXPECT_EQ(c.pending(), 1u);
  }
  outlives.cancel();
  EXPECT_EQ(ran.load(), 0);
}

// Tasks go on reading the process clock while test clocks come and go, as
// a core task still running when its test ends does: a call begun on a clock
// that was just replaced still finds that clock alive.
TEST(ProcessClock, AReplacedClockOutlivesTheCallsMadeOnIt) {
  auto ex = runtime_handle().task_executor();
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        Clock& c = clock();
        (void)c.now();
        c.call_after(ex, 1h, [] {}).cancel();
        ++calls;
      }
    });
  }
  while (calls.load() < 10) std::this_thread::yield();
  for (int i = 0; i < 2000; ++i) {
    ScopedManualClock scoped;
    std::this_thread::yield();
  }
  stop.store(true);
  for (auto& r : readers) r.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_NE(dynamic_cast<SystemClock*>(&clock()), nullptr);
}

TEST(SystemClock, IsTheDefaultAndReallySleeps) {
  EXPECT_NE(dynamic_cast<SystemClock*>(&clock()), nullptr);
  const auto start = clock().now();
  EXPECT_TRUE(block_on([]() -> asio::awaitable<void> { co_await clock().sleep_for(20ms); }));
  EXPECT_GE(clock().now() - start, 20ms);
  std::atomic<bool> fired{false};
  auto t = clock().call_after(runtime_handle().task_executor(), 30s, [&] { fired = true; });
  t.cancel();
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fired.load());
}

}  // namespace
}  // namespace kelv::shim
