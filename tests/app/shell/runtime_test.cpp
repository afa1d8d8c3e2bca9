// The hand-off to the user-interface thread and the borrowed records.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/runtime/ui_cell.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/window_cell.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::runtime {
namespace {

struct FakeWindow {
  int handled = 0;
};

// Counts live results, so a test sees whether a result was released.
struct Counted {
  // Atomic, since results are made on one thread and released on another. Each constructor adds
  // one, moves included, so a moved-from object counts until it is destroyed and zero means that
  // no instance is left.
  static inline std::atomic<int> live{0};
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  Counted(Counted&&) noexcept { ++live; }
  ~Counted() { --live; }
};

// Closures queued for this thread get their turn while this loop runs, so each test calls it
// before it looks at their effects.
void process_events_for(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class UiPostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelv::test::ui::ensure_application();
    install_ui_pump();
    // Runs whatever an earlier test left queued before the counter is reset; a late release would
    // otherwise push the count below zero.
    QCoreApplication::processEvents();
    Counted::live = 0;
  }
};

TEST_F(UiPostTest, ResultPostedBeforeTheWindowExistsIsReleased) {
  WindowCell<FakeWindow> cell;
  bool called = false;
  cell.post_result_to_ui(Counted{}, [&](FakeWindow&, Counted) { called = true; });
  // Checked before the event loop has run: with no window in the cell, the result is released
  // within the call itself.
  EXPECT_EQ(Counted::live, 0);
  process_events_for(20);
  EXPECT_FALSE(called);
}

TEST_F(UiPostTest, ResultPostedAfterTheWindowDiedIsReleasedUnhandled) {
  WindowCell<FakeWindow> cell;
  auto window = std::make_shared<FakeWindow>();
  ASSERT_TRUE(cell.set(window));
  bool called = false;
  cell.post_result_to_ui(Counted{}, [&](FakeWindow&, Counted) { called = true; });
  EXPECT_EQ(Counted::live, 1);  // queued
  // This was the last owner, as the cell does not keep the window alive. The queued closure finds
  // it gone when its turn comes.
  window.reset();
  process_events_for(20);
  EXPECT_FALSE(called);
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(UiPostTest, ResultReachesALiveWindowOnItsThread) {
  WindowCell<FakeWindow> cell;
  auto window = std::make_shared<FakeWindow>();
  ASSERT_TRUE(cell.set(window));
  // The thread is joined before events are processed, so the handler runs here, on the window's
  // thread, and the plain int needs no lock.
  std::thread([&] { cell.post_result_to_ui(Counted{}, [](FakeWindow& w, Counted) { ++w.handled; }); }).join();
  process_events_for(20);
  EXPECT_EQ(window->handled, 1);
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(UiPostTest, ASecondWindowDoesNotReplaceTheFirst) {
  WindowCell<FakeWindow> cell;
  auto first = std::make_shared<FakeWindow>();
  auto second = std::make_shared<FakeWindow>();
  EXPECT_TRUE(cell.set(first));
  EXPECT_FALSE(cell.set(second));
  // The refused call must leave the cell as it was, still naming the first window.
  EXPECT_EQ(cell.upgrade(), first);
}

// A window built again once the first is gone takes the cell, and what is
// posted then reaches it.
TEST_F(UiPostTest, AWindowBuiltAfterTheFirstWentTakesItsPlace) {
  WindowCell<FakeWindow> cell;
  auto first = std::make_shared<FakeWindow>();
  ASSERT_TRUE(cell.set(first));
  // Dropping the only owner empties the cell in effect, which lets the next set succeed.
  first.reset();
  auto second = std::make_shared<FakeWindow>();
  EXPECT_TRUE(cell.set(second));
  EXPECT_EQ(cell.upgrade(), second);
  EXPECT_FALSE(cell.set(std::make_shared<FakeWindow>())) << "the second lives: it keeps the cell";
  cell.post_result_to_ui(Counted{}, [](FakeWindow& w, Counted) { ++w.handled; });
  process_events_for(20);
  EXPECT_EQ(second->handled, 1);
}

TEST_F(UiPostTest, UpgradeFailsOffTheWindowThread) {
  WindowCell<FakeWindow> cell;
  auto window = std::make_shared<FakeWindow>();
  cell.set(window);
  // Starts as a live window, so the null seen afterwards must come from the failed upgrade.
  std::shared_ptr<FakeWindow> seen = window;
  std::thread([&] { seen = cell.upgrade(); }).join();
  EXPECT_EQ(seen, nullptr);
}

// Eight threads post 20000 closures each, 160000 in all. Order is checked within each thread only;
// how the threads interleave is left open.
TEST_F(UiPostTest, PostsFromManyThreadsArriveInOrderPerThread) {
  constexpr int kThreads = 8;
  constexpr int kPosts = 20'000;
  // Sized up front and changed only by closures running on this thread, so no lock is needed.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        post_to_ui([&seen, t, i] { seen[t].push_back(i); });
      }
      ++done;
    });
  }
  QElapsedTimer timer;
  timer.start();
  std::size_t total = 0;
  // The time limit turns a lost post into a failed size check instead of an endless wait.
  while (timer.elapsed() < 60'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    total = 0;
    for (const auto& s : seen) total += s.size();
    if (done == kThreads && total == std::size_t(kThreads) * kPosts) break;
  }
  // The threads use local variables of this test by reference, so they must end before it returns.
  for (auto& th : threads) th.join();
  QCoreApplication::processEvents();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t(kPosts)) << "thread " << t;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(UiPostTest, APostFromTheUiThreadRunsAfterTheCurrentTurn) {
  std::vector<int> order;
  post_to_ui([&] {
    // Posted before the 1 is recorded, yet expected after it: a post made inside a closure waits
    // until that closure has returned.
    post_to_ui([&] { order.push_back(2); });
    order.push_back(1);
  });
  EXPECT_TRUE(order.empty());  // never run inline
  process_events_for(20);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(UiPostTest, WithoutAnEventLoopTheClosureIsReleased) {
  remove_ui_pump();
  // With no pump the post is refused with false and the closure is destroyed at once, along with
  // what it captured.
  EXPECT_FALSE(post_to_ui([c = Counted{}] {}));
  EXPECT_EQ(Counted::live, 0);
  // The pump is shared by the process, so it is put back for the code that runs next.
  install_ui_pump();
}

TEST_F(UiPostTest, QueuedClosuresAreReleasedWhenThePumpGoes) {
  bool ran = false;
  post_to_ui([c = Counted{}, &ran] { ran = true; });
  EXPECT_EQ(Counted::live, 1);
  // Removing the pump destroys the waiting closures without running them; the count drops before
  // any event is processed.
  remove_ui_pump();
  EXPECT_EQ(Counted::live, 0);
  process_events_for(10);
  EXPECT_FALSE(ran);
  install_ui_pump();
}

struct Record {
  int value = 0;
};

// Two readers may hold the record together. The inner scope ends both borrows before the write,
// which would otherwise be refused.
TEST(UiCellTest, ReadersShareAndAWriterIsAlone) {
  UiCell<Record> cell;
  {
    auto a = cell.borrow();
    auto b = cell.borrow();
    EXPECT_EQ(a->value, b->value);
  }
  cell.with_mut([](Record& r) { r.value = 4; });
  EXPECT_EQ(cell.with([](const Record& r) { return r.value; }), 4);
}

using UiCellDeathTest = ::testing::Test;

TEST_F(UiCellDeathTest, NestedBorrowsStopTheProcess) {
  // This style starts the test binary afresh for the dying statement, which a plain fork does not
  // handle well once other threads have run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UiCell<Record> cell;
  // Three forms of the same conflict: a read inside a write, a write inside a read, and a write
  // inside a write. Each must end the process with the message on stderr.
  EXPECT_DEATH(
      {
        auto w = cell.borrow_mut();
        auto r = cell.borrow();
      },
      "emprunt refusé");
  EXPECT_DEATH(
      {
        auto r = cell.borrow();
        auto w = cell.borrow_mut();
      },
      "emprunt refusé");
  EXPECT_DEATH(cell.with_mut([&](Record&) { cell.with_mut([](Record&) {}); }), "emprunt refusé");
}

TEST(ThreadRecordTest, EachThreadHasItsOwnRecord) {
  thread_record<Record>().with_mut([](Record& r) { r.value = 7; });
  // Starts at -1, so the 0 read later shows that the other thread saw a new record and not the 7
  // written here.
  int other = -1;
  std::thread([&] { other = thread_record<Record>().with([](const Record& r) { return r.value; }); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(thread_record<Record>().with([](const Record& r) { return r.value; }), 7);
}

}  // namespace
}  // namespace kelv::app::runtime
