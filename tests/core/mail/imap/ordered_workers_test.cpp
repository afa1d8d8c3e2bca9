// Work on worker threads handed back in order: order kept whatever finishes
// first, work really running side by side but never on more threads than
// allowed, instances one after another sharing the same pool threads, the
// line bounded in items and bytes, items gathered before a runner is woken
// all coming back, a failing sink stopping everything, a throwing item
// skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/mail/imap/ordered_workers.h"

namespace kelv::core::mail::imap {
namespace {

using Workers = OrderedWorkers<int>;

TEST(OrderedWorkers, ResultsKeepTheOrderOfTheWork) {
  std::vector<int> got;
  {
    Workers w({.threads = 4, .max_items = 8}, [&](int&& v) -> Result<void> {
      got.push_back(v);
      return {};
    });
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(w.push(1, [i] {
        // Early items take longest, so later ones finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((40 - i) * 50));
        return i;
      }));
    ASSERT_TRUE(w.finish());
  }
  std::vector<int> want(40);
  for (int i = 0; i < 40; ++i) want[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(got, want);
}

TEST(OrderedWorkers, RunsSideBySideOnAtMostItsThreads) {
  // Each item waits until three run at once (or gives up after a while):
  // with three threads they meet; no fourth ever runs beside them.
  std::mutex m;
  std::condition_variable cv;
  int running = 0, peak = 0, met = 0;
  Workers w({.threads = 3, .max_items = 6}, [](int&&) -> Result<void> { return {}; });
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(w.push(1, [&] {
      std::unique_lock lock(m);
      peak = std::max(peak, ++running);
      cv.notify_all();
      if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return running >= 3; })) ++met;
      // Leave only once all three have seen each other.
      cv.wait_for(lock, std::chrono::milliseconds(20));
      --running;
      return 0;
    }));
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(peak, 3);
  EXPECT_GT(met, 0);
}

std::size_t process_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(OrderedWorkers, InstancesShareThePoolThreads) {
  // A download makes one instance per batch of bodies: hundreds of them
  // must not start hundreds of sets of threads, nor leave any behind.
  auto batch = [] {
    std::atomic<int> sum = 0;
    Workers w({.threads = bulk_worker_count(), .max_items = 16}, [&](int&& v) -> Result<void> {
      sum += v;
      return {};
    });
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(w.push(1, [i] { return i; }));
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(sum, 190);
  };
  batch();
  const std::size_t before = process_threads();
  for (int i = 0; i < 200; ++i) batch();
  EXPECT_LE(process_threads(), before);
}

TEST(OrderedWorkers, DestroyedWhileWorkRunsWaitsForIt) {
  // Work already started finishes before the instance goes (its pool thread
  // touches the instance until then); what waited in the queue is dropped.
  std::atomic<bool> started = false;
  std::atomic<int> finished = 0;
  {
    Workers w({.threads = 1, .max_items = 8}, [](int&&) -> Result<void> { return {}; });
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(w.push(1, [&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return ++finished;
      }));
    while (!started) std::this_thread::yield();
  }
  EXPECT_EQ(finished, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(finished, 1);
}

TEST(OrderedWorkers, LineIsBoundedInItemsAndBytes) {
  struct Case {
    const char* name;
    std::size_t max_items, max_bytes, item_bytes, most_waiting;
  };
  const Case cases[] = {
      {"items", 3, 1u << 20, 10, 3},
      {"bytes", 100, 100, 30, 3},
      {"one item larger than the byte limit", 100, 100, 500, 1},
  };
  for (const auto& c : cases) {
    std::atomic<int> delivered = 0;
    int pushed = 0;
    std::size_t worst = 0;
    Workers w({.threads = 2, .max_items = c.max_items, .max_bytes = c.max_bytes}, [&](int&&) -> Result<void> {
      ++delivered;
      return {};
    });
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(w.push(c.item_bytes, [] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return 0;
      }));
      ++pushed;
      worst = std::max(worst, static_cast<std::size_t>(pushed - delivered));
    }
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(delivered, 30) << c.name;
    EXPECT_LE(worst, c.most_waiting) << c.name;
  }
}

TEST(OrderedWorkers, GatheredItemsAllComeBackInOrder) {
  // Items wait for company before a runner is woken; whatever is left
  // gathering when the caller waits (too few items, a full line, the
  // end) must still run, or the caller waits for ever.
  struct Case {
    const char* name;
    std::size_t threads, max_items, gather;
    int items;
  };
  const Case cases[] = {
      {"fewer items than gathered", 4, 16, 8, 3},
      {"one item", 2, 8, 4, 1},
      {"line full before the gathering", 2, 3, 8, 20},
      {"many gatherings", 4, 16, 4, 101},
      {"one runner", 1, 6, 3, 17},
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    std::atomic<int> peak = 0, running = 0;
    {
      Workers w({.threads = c.threads, .max_items = c.max_items, .gather = c.gather}, [&](int&& v) -> Result<void> {
        got.push_back(v);
        return {};
      });
      for (int i = 0; i < c.items; ++i)
        ASSERT_TRUE(w.push(1, [&, i] {
          peak = std::max(peak.load(), ++running);
          std::this_thread::sleep_for(std::chrono::microseconds((i % 5) * 100));
          --running;
          return i;
        })) << c.name;
      ASSERT_TRUE(w.finish()) << c.name;
    }
    std::vector<int> want(static_cast<std::size_t>(c.items));
    for (int i = 0; i < c.items; ++i) want[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(got, want) << c.name;
    EXPECT_LE(static_cast<std::size_t>(peak.load()), c.threads) << c.name;
  }
}

TEST(OrderedWorkers, FailingSinkStopsTheLine) {
  std::vector<int> got;
  std::atomic<int> started = 0;
  Workers w({.threads = 2, .max_items = 4}, [&](int&& v) -> Result<void> {
    if (v == 3) return fail(CoreError::message("disque plein"));
    got.push_back(v);
    return {};
  });
  Result<void> r;
  for (int i = 0; i < 50 && r; ++i)
    r = w.push(1, [&, i] {
      ++started;
      return i;
    });
  if (r) r = w.finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "disque plein");
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(w.push(1, [] { return 9; }));
  EXPECT_FALSE(w.finish());
  EXPECT_LT(started, 50);
}

TEST(OrderedWorkers, ThrowingItemGivesNoResult) {
  std::vector<int> got;
  Workers w({.threads = 2, .max_items = 4}, [&](int&& v) -> Result<void> {
    got.push_back(v);
    return {};
  });
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(w.push(1, [i]() -> int {
      if (i == 2) throw std::runtime_error("bad");
      return i;
    }));
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(got, (std::vector<int>{0, 1, 3, 4}));
}

}  // namespace
}  // namespace kelv::core::mail::imap
