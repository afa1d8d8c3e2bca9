// The verification-code resend countdown of the maker-account form, on the
// manual clock: one second a tick, a restart replacing the running count,
// nothing left running once it reaches zero.
#include "app/accounts/resend_countdown.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "shim/clock.h"
#include "support/ui/qml_engine_fixture.h"

namespace kelv::app::accounts {
namespace {

class ResendCountdown : public ::testing::Test {
 protected:
  void SetUp() override {
    kelv::test::ui::ensure_application();
    runtime::install_ui_pump();
    global_ = std::make_unique<ui::AccountSessionGlobal>(nullptr);
  }
  // Moves the clock by whole seconds, letting each second's tick run: a
  // running count's tick has run once it has set the next one or ended the
  // count (the tick reaches the window's thread in its own time; without a
  // global there is nothing to wait for).
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      const bool counting = clock_->pending() > 0;
      clock_->advance(std::chrono::seconds(1));
      QElapsedTimer t;
      t.start();
      while (counting && global_ && clock_->pending() == 0 && left() != 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      drain();
    }
  }
  void drain() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  int left() const { return global_->get_resend_seconds(); }
  kelv::shim::ScopedManualClock clock_;
  std::unique_ptr<ui::AccountSessionGlobal> global_;
};

TEST_F(ResendCountdown, CountsDownAndStopsAtZero) {
  struct Case {
    int start;
    int after_one;
    int ticks_to_zero;
  } cases[] = {{60, 59, 60}, {2, 1, 2}, {1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    start_code_resend_countdown(*global_, c.start);
    EXPECT_EQ(left(), c.start);
    seconds(1);
    EXPECT_EQ(left(), c.after_one);
    seconds(c.ticks_to_zero - 1);
    EXPECT_EQ(left(), 0);
    // Nothing runs any more: a value set by hand stays.
    global_->set_resend_seconds(7);
    seconds(3);
    EXPECT_EQ(left(), 7);
    global_->set_resend_seconds(0);
  }
}

TEST_F(ResendCountdown, NegativeOrZeroStartsNothing) {
  for (int start : {-5, 0}) {
    start_code_resend_countdown(*global_, start);
    EXPECT_EQ(left(), 0);
    global_->set_resend_seconds(4);
    seconds(2);
    EXPECT_EQ(left(), 4) << start;
  }
}

TEST_F(ResendCountdown, ARestartReplacesTheRunningCount) {
  start_code_resend_countdown(*global_, 60);
  seconds(10);
  EXPECT_EQ(left(), 50);
  // Half a second into the next second, the service asks to wait 30 s.
  clock_->advance(std::chrono::milliseconds(500));
  drain();
  start_code_resend_countdown(*global_, 30);
  clock_->advance(std::chrono::milliseconds(500));
  drain();
  // Only the new count's tick moves it, one a second.
  EXPECT_EQ(left(), 30);
  clock_->advance(std::chrono::milliseconds(500));
  drain();
  EXPECT_EQ(left(), 29);
  seconds(29);
  EXPECT_EQ(left(), 0);
  // A reset stops the count at once.
  start_code_resend_countdown(*global_, 60);
  seconds(2);
  start_code_resend_countdown(*global_, 0);
  seconds(3);
  EXPECT_EQ(left(), 0);
}

TEST_F(ResendCountdown, StopsWithItsGlobal) {
  start_code_resend_countdown(*global_, 60);
  global_.reset();
  seconds(2);  // the tick finds no global and ends
  global_ = std::make_unique<ui::AccountSessionGlobal>(nullptr);
  seconds(2);
  EXPECT_EQ(left(), 0);
}

}  // namespace
}  // namespace kelv::app::accounts
