// One clock for every timed step of the core: deadlines, back-offs, throttles
// and periodic work read the time and sleep through it, so that tests can put
// a ManualClock in its place and move time by hand instead of waiting.
//
// The process clock is the real one until a test installs another with
// set_clock(); code reads it through clock() each time it needs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace kelv::shim {

namespace asio = boost::asio;

// Cancels a pending call_after; dropping the handle leaves the call pending.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  void cancel() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using Instant = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time, for deadlines and spacing.
  virtual Instant now() const = 0;
  // Calendar time, for what is stored or shown.
  virtual WallTime wall_now() const = 0;
  // Runs `fn` on `ex` once `d` has passed, unless cancelled first.
  virtual TimerHandle call_after(asio::any_io_executor ex, Duration d, std::function<void()> fn) = 0;
  // Completes once `d` has passed. Cancelling the awaiting task ends the
  // sleep at once with operation_aborted (thrown, as for an Asio timer).
  virtual asio::awaitable<void> sleep_for(Duration d) = 0;

  std::int64_t unix_millis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall_now().time_since_epoch()).count();
  }
};

// The real clocks, with Asio's steady timers.
class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
  TimerHandle call_after(asio::any_io_executor ex, Duration d, std::function<void()> fn) override;
  asio::awaitable<void> sleep_for(Duration d) override;
};

// Time that moves only when told. Timers fall due in deadline order (ties in
// the order they were set) and their work is posted to its executor, never
// run inside advance().
class ManualClock final : public Clock {
 public:
  explicit ManualClock(WallTime wall_start = WallTime(std::chrono::seconds(1'700'000'000)));

  Instant now() const override;
  WallTime wall_now() const override;
  TimerHandle call_after(asio::any_io_executor ex, Duration d, std::function<void()> fn) override;
  asio::awaitable<void> sleep_for(Duration d) override;

  void advance(Duration d);
  // Timers still waiting (sleeps included).
  std::size_t pending() const;
  // The earliest pending deadline, as an offset from now (zero when none).
  Duration next_due_in() const;

 private:
  struct Entry {
    asio::any_io_executor ex;
    std::function<void()> fn;
  };
  using Key = std::pair<Instant, std::uint64_t>;

  // The waiting timers, which the handles call_after returns reach weakly:
  // a task may cancel its timer after the clock (a test's) is gone.
  struct Timers {
    std::mutex mutex;
    std::map<Key, Entry> due;
  };

  mutable std::mutex mutex_;  // before timers_->mutex when both are taken
  Instant now_;
  WallTime wall_start_;
  Instant start_;
  std::uint64_t next_id_ = 0;
  std::shared_ptr<Timers> timers_ = std::make_shared<Timers>();
};

// The process clock (a SystemClock unless replaced).
Clock& clock();
// Replaces the process clock; nullptr restores the real one. For tests: set
// it before the code under test starts. A clock once set is kept until the
// process ends (tasks that read it may outlive the test that set it); its
// timers then wait for ever unless cancelled.
void set_clock(std::shared_ptr<Clock> c);

// Installs a ManualClock for the life of a test scope.
class ScopedManualClock {
 public:
  ScopedManualClock() : clock_(std::make_shared<ManualClock>()) { set_clock(clock_); }
  ~ScopedManualClock() { set_clock(nullptr); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;
  ManualClock& operator*() const { return *clock_; }
  ManualClock* operator->() const { return clock_.get(); }

 private:
  std::shared_ptr<ManualClock> clock_;
};

}  // namespace kelv::shim
