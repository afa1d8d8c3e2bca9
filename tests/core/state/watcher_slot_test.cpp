#include <gtest/gtest.h>

#include <thread>

#include "core/state/offline_registry.h"
#include "core/state/watcher_registry.h"
#include "core/state/watcher_slot.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "support/log_capture.h"

namespace kelv::core::state {
namespace {

using namespace std::chrono_literals;
namespace asio = shim::asio;

// Waits (in real time) until the task has put `n` timers on the clock.
void until_pending(shim::ManualClock& clock, std::size_t n) {
  for (int i = 0; i < 2000 && clock.pending() < n; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_GE(clock.pending(), n);
}

// Waits (in real time) until the earliest timer falls due in `d`.
void until_due_in(shim::ManualClock& clock, shim::Clock::Duration d) {
  for (int i = 0; i < 2000 && !(clock.pending() > 0 && clock.next_due_in() == d); ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(clock.next_due_in(), d);
}

// Waits (in real time) until the waits of `slots`, woken by a nudge that
// moved their deadline, sleep again: each holds a fresh notifier and the
// clock holds `n` timers. Moving the clock before then could let a wait
// that read the time before the move set its timer after it, too late.
void until_asleep_again(shim::ManualClock& clock, std::initializer_list<std::shared_ptr<WatcherSlot>> slots,
                        std::size_t n) {
  auto asleep = [&] {
    for (const auto& s : slots) {
      std::lock_guard lock(s->mutex);
      if (s->notifier.fired()) return false;
    }
    return clock.pending() >= n;
  };
  for (int i = 0; i < 2000 && !asleep(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(asleep());
}

void until_done(const shim::JoinHandle<bool>& task) {
  for (int i = 0; i < 2000 && !task.is_finished(); ++i) std::this_thread::sleep_for(1ms);
}

shim::JoinHandle<bool> start_wait(std::shared_ptr<WatcherSlot> slot, shim::Clock::Duration d, bool nudgeable) {
  return shim::spawn([slot, d, nudgeable]() -> asio::awaitable<bool> { return wait_or_nudge(d, slot, nudgeable); });
}

TEST(WaitOrNudge, NudgeSpacingAndPlainWaits) {
  shim::ScopedManualClock clock;
  auto slot = register_watcher_slot();
  const auto t0 = clock->now();

  // A nudge during a 40-second wait ends it at once.
  auto first = start_wait(slot, 40s, true);
  until_pending(*clock, 1);
  clock->advance(5s);
  wake_watchers();
  auto r = first.wait();
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(slot->last_early_wake, t0 + 5s);
  EXPECT_FALSE(slot->deadline);

  // A nudge 10 s later brings the next wait only to 30 s after that wake.
  auto second = start_wait(slot, 60s, true);
  until_pending(*clock, 1);
  clock->advance(10s);
  wake_watchers();
  until_due_in(*clock, 20s);
  clock->advance(19s);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(second.is_finished());
  clock->advance(1s);
  r = second.wait();
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(slot->last_early_wake, t0 + 35s);

  // A nudge before the wait registers has no effect; without one the wait
  // lasts its delay and is not early.
  wake_watchers();
  auto third = start_wait(slot, 12s, true);
  until_due_in(*clock, 12s);
  clock->advance(12s);
  r = third.wait();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);

  // Not nudgeable: nudges pass it by.
  auto plain = start_wait(slot, 8s, false);
  until_pending(*clock, 1);
  wake_watchers();
  clock->advance(7s);
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(plain.is_finished());
  clock->advance(1s);
  r = plain.wait();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);

  // A delay already over ends at once.
  auto none = start_wait(slot, 0s, true);
  until_done(none);
  r = none.wait();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
}

TEST(WaitOrNudge, AbandonedWaitLeavesTheSlotFree) {
  shim::ScopedManualClock clock;
  auto slot = register_watcher_slot();
  auto task = start_wait(slot, 40s, true);
  until_pending(*clock, 1);
  {
    std::lock_guard lock(slot->mutex);
    EXPECT_TRUE(slot->deadline);
  }
  task.abort();
  auto r = task.wait();
  EXPECT_FALSE(r);
  std::lock_guard lock(slot->mutex);
  EXPECT_FALSE(slot->deadline);
  EXPECT_FALSE(slot->advanced);
}

TEST(WakeWatchers, CountsTheWaitsItShortensAndLogsOnlyThen) {
  shim::ScopedManualClock clock;
  test::LogCapture log("kelvaran_core::mail::nudge", spdlog::level::debug);
  const std::string line = "debug réveil des veilles : 2 nouvel(s) essai(s) avancé(s)";
  auto a = register_watcher_slot();
  auto b = register_watcher_slot();
  auto c = register_watcher_slot();

  EXPECT_EQ(wake_watchers(), 0u) << "no wait registered";
  EXPECT_TRUE(log.lines().empty());

  // Two nudgeable waits end early; a plain one is left alone.
  auto wa = start_wait(a, 40s, true);
  auto wb = start_wait(b, 40s, true);
  auto wc = start_wait(c, 10s, false);
  until_pending(*clock, 3);
  EXPECT_EQ(wake_watchers(), 2u);
  ASSERT_TRUE(wa.wait());
  ASSERT_TRUE(wb.wait());
  EXPECT_EQ(log.lines(), std::vector<std::string>{line});

  // Right after an early wake the next waits move to 30 s after it, once;
  // a second nudge finds nothing left to bring forward and logs nothing.
  auto wa2 = start_wait(a, 60s, true);
  auto wb2 = start_wait(b, 60s, true);
  until_pending(*clock, 3);
  EXPECT_EQ(wake_watchers(), 2u);
  EXPECT_EQ(wake_watchers(), 0u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{line, line}));
  until_asleep_again(*clock, {a, b}, 3);
  clock->advance(30s);
  ASSERT_TRUE(wa2.wait());
  ASSERT_TRUE(wb2.wait());
  ASSERT_TRUE(wc.wait());
}

TEST(OfflineRegistry, OneRunPerAccountAndItsStopFlag) {
  EXPECT_FALSE(offline_download_running("a"));
  cancel_offline_download("a");  // nothing runs: nothing happens
  auto flag = register_offline_download("a");
  ASSERT_TRUE(flag);
  EXPECT_FALSE(register_offline_download("a")) << "a second run does nothing";
  EXPECT_TRUE(offline_download_running("a"));
  EXPECT_FALSE(offline_download_running("b"));
  cancel_offline_download("a");
  EXPECT_TRUE(flag->load());
  unregister_offline_download("a");
  EXPECT_FALSE(offline_download_running("a"));

  EXPECT_FALSE(take_categories_dirty());
  flag_categories_dirty();
  flag_categories_dirty();
  EXPECT_TRUE(take_categories_dirty());
  EXPECT_FALSE(take_categories_dirty()) << "read and cleared at once";
}

}  // namespace
}  // namespace kelv::core::state
