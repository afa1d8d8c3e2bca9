// What a hostile case measures while the window shows what it brought: a
// timer of the window's thread fires every 10 ms (or as asked), and the
// processor time the thread spent between two of its ticks is the work that
// kept the window from answering; the process's peak memory is read over
// the same stretch.
// The budget is held on processor time, not on the gap's wall-clock length:
// on a machine busy with other work the wall-clock gap stretches with the
// scheduler's delays, the other threads' hold on shared locks and the page
// cache, none of which is the window's own work. The wall-clock gap, less
// the thread's run-queue wait, is kept as a figure.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "support/cpu_time.h"
#include "support/peak_memory.h"

namespace kelv::test {

// The window answers within this, whatever the input.
inline constexpr qint64 kWindowAnswersWithinMs = 100;
// The process stays under this, whatever the input.
inline constexpr std::size_t kHostileCeilingMib = 400;

// Milliseconds the calling thread has waited, runnable, for a processor
// since it started (the second figure of /proc/thread-self/schedstat, in
// nanoseconds); 0 where the kernel does not keep it.
inline qint64 run_queue_wait_ms() {
  std::ifstream in("/proc/thread-self/schedstat");
  long long on_cpu = 0;
  long long waiting = 0;
  if (!(in >> on_cpu >> waiting)) return 0;
  return waiting / 1'000'000;
}

class WindowWatch {
 public:
  explicit WindowWatch(int tick_ms = 10) {
    ticker_.setInterval(tick_ms);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { note_gap(since_tick_.restart()); });
  }
  // Read on the window's thread, where the watch was made.

  // Starts a stretch: the peak and the longest wait counted from here.
  void start() {
    peak_.emplace();
    longest_ = 0;
    longest_wall_ = 0;
    queued_ = run_queue_wait_ms();
    busy_ = thread_cpu_time();
    since_tick_.start();
    ticker_.start();
  }
  // Ends the stretch (the wait since the last tick counts too).
  void stop() {
    ticker_.stop();
    note_gap(since_tick_.elapsed());
  }

  // The most processor time the window's thread spent between two ticks of
  // the stretch, in milliseconds; the longest wall-clock gap less the
  // thread's run-queue wait; and the peak.
  qint64 longest_ms() const { return longest_; }
  qint64 longest_wall_ms() const { return longest_wall_; }
  std::size_t peak_mib() const { return peak_ ? peak_->mib() : 0; }

  // Checks the stretch against both budgets; with KELV_HOSTILE_FIGURES set,
  // prints its figures under `what`.
  void expect_within_budgets(const char* what) const {
    const std::size_t mib = peak_ ? peak_->mib() : 0;
    EXPECT_LE(longest_, kWindowAnswersWithinMs)
        << "the window's thread worked " << longest_ << " ms of processor time between two ticks";
    if (kMemoryFiguresMeaningful) {
      EXPECT_LE(mib, kHostileCeilingMib);
    }
    if (std::getenv("KELV_HOSTILE_FIGURES")) {
      std::fprintf(stderr, "%s: longest stretch %lld ms of processor time (%lld ms on the clock), %zu MiB\n", what,
                   static_cast<long long>(longest_), static_cast<long long>(longest_wall_), mib);
    }
  }

 private:
  // Called on the window's thread: the processor time since the last
  // tick, and the gap less what the scheduler kept the thread waiting in it.
  void note_gap(qint64 gap_ms) {
    const std::chrono::nanoseconds busy = thread_cpu_time();
    longest_ = std::max(longest_,
                        static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(busy - busy_).count()));
    busy_ = busy;
    const qint64 queued = run_queue_wait_ms();
    longest_wall_ = std::max(longest_wall_, gap_ms - std::min(gap_ms, queued - queued_));
    queued_ = queued;
  }

  QTimer ticker_;
  QElapsedTimer since_tick_;
  qint64 longest_ = 0;
  qint64 longest_wall_ = 0;
  qint64 queued_ = 0;
  std::chrono::nanoseconds busy_{};
  std::optional<PeakMemory> peak_;
};

}  // namespace kelv::test
