// Worker threads: the wait at shutdown covers a thread's own thread-local
// clean-up, which is where the toolkit frees a thread's font engines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shim/stack_thread.h"

namespace kelv::shim {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> cleaned{false};

struct SlowCleanup {
  ~SlowCleanup() {
    std::this_thread::sleep_for(300ms);
    cleaned = true;
  }
};

TEST(WorkerThreads, TheWaitCoversAThreadsOwnCleanUpAndStacksAreReclaimed) {
  cleaned = false;
  std::atomic<bool> release{false};
  ASSERT_TRUE(spawn_worker_thread("slow-end", 1 << 20, [&] {
    thread_local SlowCleanup held;
    (void)&held;
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  EXPECT_EQ(worker_threads_running(), 1u);
  EXPECT_FALSE(join_worker_threads(50ms)) << "a body still running is reported";
  release = true;
  EXPECT_TRUE(join_worker_threads(5s));
  EXPECT_TRUE(cleaned) << "the wait returned before the thread's thread-local state was freed";
  EXPECT_EQ(worker_threads_running(), 0u);

  // Many short threads, one after another: each start reclaims those gone.
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(spawn_worker_thread("short", 256 << 10, [&] { ran.fetch_add(1); }));
  EXPECT_TRUE(join_worker_threads(5s));
  EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace kelv::shim
