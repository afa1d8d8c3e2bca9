// What a hostile case measures while the window shows what it brought: a
// timer of the window's thread fires every 10 ms, and the longest gap
// between two of its ticks is the longest the window went without
// answering; the process's peak memory is read over the same stretch.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "support/peak_memory.h"

namespace kelv::test {

// The window answers within this, whatever the input.
inline constexpr qint64 kWindowAnswersWithinMs = 100;
// The process stays under this, whatever the input.
inline constexpr std::size_t kHostileCeilingMib = 400;

class WindowWatch {
 public:
  WindowWatch() {
    ticker_.setInterval(10);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_tick_.restart()); });
  }

  // Starts a stretch: the peak and the longest wait counted from here.
  void start() {
    peak_.emplace();
    longest_ = 0;
    since_tick_.start();
    ticker_.start();
  }
  // Ends the stretch (the wait since the last tick counts too).
  void stop() {
    ticker_.stop();
    longest_ = std::max(longest_, since_tick_.elapsed());
  }

  // Checks the stretch against both budgets; with KELV_HOSTILE_FIGURES set,
  // prints its figures under `what`.
  void expect_within_budgets(const char* what) const {
    const std::size_t mib = peak_ ? peak_->mib() : 0;
    EXPECT_LE(longest_, kWindowAnswersWithinMs) << "the window's thread waited " << longest_ << " ms";
    if (kMemoryFiguresMeaningful) {
      EXPECT_LE(mib, kHostileCeilingMib);
    }
    if (std::getenv("KELV_HOSTILE_FIGURES")) {
      std::fprintf(stderr, "%s: longest wait %lld ms, %zu MiB\n", what, static_cast<long long>(longest_), mib);
    }
  }

 private:
  QTimer ticker_;
  QElapsedTimer since_tick_;
  qint64 longest_ = 0;
  std::optional<PeakMemory> peak_;
};

}  // namespace kelv::test
