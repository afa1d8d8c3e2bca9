// A long job that takes the cache's connection in many short turns (the
// full-text merge at the end of a download) lets a write asked for during
// one turn go before its next turn, not after the whole job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/storage/db/cache_db.h"
#include "store_fixture.h"

namespace kelv::test::store {
namespace {

using namespace std::chrono_literals;

class LockTurnsTest : public StoreTest {};

// The job takes 200 turns of 2 ms each, back to back; a write asked for
// while the first turns run waits for at most the turn under way and the
// one that may have begun as it asked. Without the handoff the job's thread
// takes the lock back at once after each turn and the write waits for
// nearly all of them.
TEST_F(LockTurnsTest, AWriteAskedDuringAJobOfTurnsWaitsForOneTurn) {
  constexpr int kTurns = 200;
  std::atomic<int> turns_done{0};
  std::promise<void> started;
  auto job = std::async(std::launch::async, [&] {
    for (int i = 0; i < kTurns; ++i) {
      db->let_waiters_in();
      auto g = db->lock();
      if (i == 0) started.set_value();
      std::this_thread::sleep_for(2ms);
      turns_done.fetch_add(1);
    }
  });
  started.get_future().wait();
  std::this_thread::sleep_for(5ms);
  const int asked = turns_done.load();
  int got = 0;
  {
    auto g = db->lock();
    got = turns_done.load();
    ASSERT_TRUE(g->exec("CREATE TABLE IF NOT EXISTS marks(v INTEGER); INSERT INTO marks(v) VALUES (1);"));
  }
  job.get();
  EXPECT_LT(asked, kTurns / 2) << "the write was asked while the job ran";
  EXPECT_LE(got - asked, 2) << "turns the job took while the write waited";
  EXPECT_EQ(scalar("SELECT count(*) FROM marks"), 1);
}

// A waiter that cannot get in (here the caller holds the lock itself) does
// not keep the job waiting past the time given.
TEST_F(LockTurnsTest, TheJobGoesOnAfterTheTimeGivenWhenTheWaiterNeverGetsIn) {
  auto held = db->lock();
  std::promise<void> asking;
  auto waiter = std::async(std::launch::async, [&] {
    asking.set_value();
    auto g = db->lock();
  });
  asking.get_future().wait();
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  db->let_waiters_in(50ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "the waiter was still waiting";
  { auto release = std::move(held); }
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace kelv::test::store
