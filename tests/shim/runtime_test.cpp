#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "shim/async_mutex.h"
#include "shim/runtime.h"
#include "shim/serial_thread.h"
#include "shim/thread_name.h"

namespace kelv::shim {
namespace {

using namespace std::chrono_literals;

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// Each test runs in its own process (CTest runs discovered tests one by one),
// so this one sees the very first build of the runtime.
// The runtime's threads can still be in a TLS exchange, or start their first
// HTTP request, while the process runs its exit handlers. OpenSSL must still
// answer then: the exit handler below is registered before OpenSSL is first
// used, so it runs after any clean-up OpenSSL would have registered.
TEST(RuntimeDeathTest, OpenSslStillAnswersWhileTheProcessExits) {
  const auto digest_works = [] {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    return EVP_Digest("kelvaran", 8, digest, &length, EVP_sha256(), nullptr) == 1 && length == 32;
  };
  EXPECT_EXIT(
      {
        static bool (*late_check)() = +digest_works;
        std::atexit([] { std::_Exit(late_check() ? 0 : 3); });
        if (!digest_works()) std::_Exit(4);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A process ends by stopping the runtime before its statics go: tasks and
// blocking jobs that were still looping stop touching them, and a wait
// started afterwards returns instead of blocking for ever.
TEST(RuntimeDeathTest, AStoppedRuntimeRunsNothingMoreAndItsWaitsReturn) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> looping{true};
        static std::atomic<long> touched{0};
        static std::atomic<long> task_steps{0};
        for (int i = 0; i < 4; ++i) {
          spawn_detached([]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor);
            for (;;) {
              ++task_steps;
              timer.expires_after(std::chrono::milliseconds(1));
              co_await timer.async_wait(asio::use_awaitable);
            }
          });
          (void)spawn_blocking([] {
            while (looping) {
              ++touched;
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          });
        }
        while (touched < 100 || task_steps < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The blocking jobs never return by themselves: they are let go once
        // stop has seen them running, so that stop must wait for them.
        std::thread release([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          looping = false;
        });
        if (!stop_runtime(std::chrono::seconds(5))) std::_Exit(3);
        release.join();
        const long after_stop = task_steps.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (task_steps.load() != after_stop) std::_Exit(4);
        auto late = spawn([]() -> asio::awaitable<int> { co_return 1; });
        if (late.wait().has_value()) std::_Exit(5);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Runtime, RacingFirstCallsBuildOneRuntime) {
  std::atomic<bool> go{false};
  std::vector<Runtime*> seen(32);
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&, i] {
      while (!go) {}
      seen[i] = &runtime_handle();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (auto* r : seen) EXPECT_EQ(r, seen[0]);
  EXPECT_EQ(Runtime::builds(), 1u);
}

TEST(Runtime, TaskResultsAndIdentifiers) {
  auto a = spawn([]() -> asio::awaitable<int> { co_return 41 + 1; });
  auto b = spawn([]() -> asio::awaitable<std::string> { co_return "deux"; });
  EXPECT_NE(a.id(), 0u);
  EXPECT_NE(a.id(), b.id());
  EXPECT_EQ(a.wait().value(), 42);
  EXPECT_EQ(b.wait().value(), "deux");
}

TEST(Runtime, DroppedHandleStillRunsToCompletion) {
  std::promise<void> done;
  auto fut = done.get_future();
  spawn_detached([&done]() -> asio::awaitable<void> {
    co_await sleep_for(20ms);
    done.set_value();
  });
  EXPECT_EQ(fut.wait_for(5s), std::future_status::ready);
}

TEST(Runtime, ExceptionsEndTheTaskAsInterruption) {
  struct Case {
    std::function<JoinHandle<int>()> start;
    std::string text;
  };
  const Case cases[] = {
      {[] { return spawn_blocking([]() -> int { throw std::runtime_error("disque plein"); }); },
       "tâche interrompue : disque plein"},
      {[] { return spawn_blocking([]() -> int { throw 7; }); }, "tâche interrompue : panique"},
      {[] {
         return spawn([]() -> asio::awaitable<int> {
           co_await sleep_for(1ms);
           throw std::logic_error("index hors bornes");
         });
       },
       "tâche interrompue : index hors bornes"},
  };
  for (auto& c : cases) {
    auto r = c.start().wait();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HandleError::Kind::TaskInterrupted);
    EXPECT_EQ(r.error().text(), c.text);
  }
  // The runtime keeps working afterwards.
  EXPECT_EQ(spawn_blocking([] { return 5; }).wait().value(), 5);
}

TEST(Runtime, BlockingJobsRunOffTheWorkerThreads) {
  auto name = spawn_blocking([] { return current_thread_name(); }).wait().value();
  EXPECT_EQ(name.rfind("kelv-bloquant-", 0), 0u) << name;
}

TEST(Runtime, JoinFromAnotherTask) {
  auto r = block_on([]() -> asio::awaitable<int> {
    auto inner = spawn_blocking([] { return 20; });
    auto v = co_await inner.join();
    co_return v.value() + 1;
  });
  EXPECT_EQ(r.value(), 21);
}

TEST(Runtime, AbortInterruptsASleepingTask) {
  auto h = spawn([]() -> asio::awaitable<int> {
    co_await sleep_for(60s);
    co_return 1;
  });
  std::this_thread::sleep_for(10ms);
  h.abort();
  auto r = h.wait();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "tâche interrompue : tâche annulée");
}

TEST(CancelToken, WakesWaitersAndStaysFired) {
  CancelToken token;
  auto waiter = spawn([token]() -> asio::awaitable<int> {
    co_await token.wait();
    co_return 3;
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(waiter.is_finished());
  token.fire();
  EXPECT_EQ(waiter.wait().value(), 3);
  EXPECT_TRUE(token.fired());
  // A wait after firing completes at once.
  EXPECT_TRUE(block_on([token]() -> asio::awaitable<void> { co_await token.wait(); }));
}

TEST(CancelToken, AbortingTheWaiterRemovesIt) {
  CancelToken token;
  auto waiter = spawn([token]() -> asio::awaitable<void> { co_await token.wait(); });
  std::this_thread::sleep_for(10ms);
  waiter.abort();
  EXPECT_FALSE(waiter.wait());
  token.fire();  // nothing left to wake
}

TEST(WakeSignal, NotifyReleasesEveryCurrentWaiter) {
  WakeSignal signal;
  std::atomic<int> woken{0};
  std::vector<JoinHandle<void>> waiters;
  for (int i = 0; i < 8; ++i) {
    waiters.push_back(spawn([signal, &woken]() -> asio::awaitable<void> {
      co_await signal.wait();
      ++woken;
    }));
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(woken.load(), 0);
  // A notification reaches the tasks already waiting; on a loaded machine
  // some may only get there later, so notify until all have woken.
  for (int i = 0; i < 1000 && woken.load() < 8; ++i) {
    signal.notify_all();
    std::this_thread::sleep_for(5ms);
  }
  for (auto& w : waiters) EXPECT_TRUE(w.wait());
  EXPECT_EQ(woken.load(), 8);
}

TEST(AsyncMutex, OneHolderAtATimeAcrossManyTasks) {
  AsyncMutex mutex;
  int inside = 0;
  int max_inside = 0;
  long total = 0;
  std::vector<JoinHandle<void>> tasks;
  for (int i = 0; i < 64; ++i) {
    tasks.push_back(spawn([&]() -> asio::awaitable<void> {
      for (int k = 0; k < 50; ++k) {
        auto guard = co_await mutex.lock();
        max_inside = std::max(max_inside, ++inside);
        if (k % 10 == 0) co_await sleep_for(0ms);
        ++total;
        --inside;
      }
    }));
  }
  for (auto& t : tasks) ASSERT_TRUE(t.wait());
  EXPECT_EQ(max_inside, 1);
  EXPECT_EQ(total, 64 * 50);
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(ThreadName, OsNameKeepsFifteenBytesOnACharacterBoundary) {
  const std::pair<std::string, std::string> cases[] = {
      {"kelv-ouverture-base", "kelv-ouverture-"},
      {"court", "court"},
      {"exactement-15oc", "exactement-15oc"},
      // "é" is two bytes and would straddle byte 15: it is left out whole.
      {"abcdefghijklmné", "abcdefghijklmn"},
  };
  for (auto& [full, os] : cases) EXPECT_EQ(os_thread_name(full), os) << full;
}

TEST(ThreadName, FullNameKeptForTheLog) {
  std::thread([] {
    set_current_thread_name("kelv-ouverture-base");
    EXPECT_EQ(current_thread_name(), "kelv-ouverture-base");
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    EXPECT_STREQ(buf, "kelv-ouverture-");
  }).join();
}

// Jobs run one after another in the order they were given,
// all on the one named thread; a throwing job fails alone; what is still
// queued when the thread is dropped runs before it ends.
TEST(SerialThread, RunsItsJobsInOrderOnItsOwnThreadAndFinishesThemWhenDropped) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<int> late{0};
  std::vector<JoinHandle<int>> handles;
  {
    SerialThread serial("kelv-serie");
    for (int i = 0; i < 50; ++i)
      handles.push_back(serial.run([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        EXPECT_EQ(current_thread_name(), "kelv-serie");
        if (i == 7) throw std::runtime_error("disque plein");
        return i * 2;
      }));
    (void)serial.run([&] {
      std::this_thread::sleep_for(20ms);
      late = 1;
    });
  }
  EXPECT_EQ(late.load(), 1);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto& t : threads) EXPECT_EQ(t, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  for (int i = 0; i < 50; ++i) {
    auto r = handles[static_cast<std::size_t>(i)].wait();
    if (i == 7) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), "tâche interrompue : disque plein");
    } else {
      EXPECT_EQ(r.value(), i * 2);
    }
  }
  // Awaited from a task, as the download's writer awaits its writes.
  SerialThread serial("kelv-serie");
  auto got = block_on([&]() -> asio::awaitable<TaskResult<int>> { co_return co_await serial.run([] { return 9; }).join(); });
  EXPECT_EQ(got.value().value(), 9);
}

// The threads alive in this process whose name starts with `prefix`.
std::size_t threads_named(std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with(prefix)) ++n;
  }
  return n;
}

// On a machine with many cores the runtime still starts a few workers, and
// a blocking pool sized from them, not from the cores.
TEST(Runtime, ThreadCountIsBoundedWhateverTheCores) {
  auto& rt = runtime_handle();
  EXPECT_GE(rt.worker_count(), 2u);
  EXPECT_LE(rt.worker_count(), 8u);
  spawn([]() -> asio::awaitable<void> { co_return; }).wait();
  // Each worker names itself once it runs: give the last ones their time.
  for (int i = 0; i < 200 && threads_named("kelv-tache-") < rt.worker_count(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads_named("kelv-tache-"), rt.worker_count());
  EXPECT_LE(threads_named("kelv-bloquant-"), std::max<std::size_t>(16, 4 * rt.worker_count()));
}

// The blocking pool grows to run a burst side by side, then gives its
// threads back once the burst is over: an idle program keeps a couple.
TEST(Runtime, BlockingPoolGrowsForABurstAndShrinksWhenIdle) {
  auto& rt = runtime_handle();
  constexpr int kBurst = 12;
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  std::vector<JoinHandle<bool>> jobs;
  for (int i = 0; i < kBurst; ++i)
    jobs.push_back(spawn_blocking([&] {
      std::unique_lock lock(m);
      ++running;
      cv.notify_all();
      // Every job of the burst waits until all of them run at once.
      return cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == kBurst; });
    }));
  for (auto& j : jobs) EXPECT_TRUE(j.wait().value());
  EXPECT_GE(rt.blocking_thread_count(), static_cast<std::size_t>(kBurst));
  EXPECT_GE(threads_named("kelv-bloquant-"), static_cast<std::size_t>(kBurst));

  const auto until = std::chrono::steady_clock::now() + Runtime::kBlockingIdle + std::chrono::seconds(5);
  while (rt.blocking_thread_count() > Runtime::kBlockingKept && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(rt.blocking_thread_count(), Runtime::kBlockingKept);
  for (int i = 0; i < 100 && threads_named("kelv-bloquant-") > Runtime::kBlockingKept; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(threads_named("kelv-bloquant-"), Runtime::kBlockingKept);
  // What is left still runs the next job.
  EXPECT_EQ(spawn_blocking([] { return 7; }).wait().value(), 7);
}

}  // namespace
}  // namespace kelv::shim
