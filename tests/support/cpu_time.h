// Time for the tests that hold work to a budget of time. A machine busy
// with other programs stretches the wall-clock time of the same work without
// bound, so a budget counts one of: processor time of the calling thread
// (the work runs on it) or of the whole process (the work is handed to its
// other threads: a pool, a render thread); or, where the work waits on
// several threads in turn, wall-clock time less what the process's threads
// spent ready to run but waiting for a processor (the kernel's run-queue
// wait, /proc/self/task/*/schedstat), which leaves the work's own time and
// its waits on locks, files and timers counted.
#pragma once

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kelv::test {

inline std::chrono::nanoseconds cpu_time_of(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

inline std::chrono::nanoseconds thread_cpu_time() { return cpu_time_of(CLOCK_THREAD_CPUTIME_ID); }
inline std::chrono::nanoseconds process_cpu_time() { return cpu_time_of(CLOCK_PROCESS_CPUTIME_ID); }

// The run-queue wait of every thread of the process so far, summed: an
// upper bound of the scheduler's delay to any one path through them.
inline std::chrono::nanoseconds process_run_queue_wait() {
  long long total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    long long on_cpu = 0, waiting = 0;
    if (in >> on_cpu >> waiting) total += waiting;
  }
  return std::chrono::nanoseconds(total);
}

// The wall-clock time of a stretch less the run-queue wait of the process's
// threads over it. A thread that ended meanwhile takes its wait out of the
// sum: the figure then errs long, up to the whole wall-clock time.
class UnqueuedStopwatch {
 public:
  UnqueuedStopwatch() { restart(); }
  void restart() {
    wall_ = std::chrono::steady_clock::now();
    queued_ = process_run_queue_wait();
  }
  std::chrono::nanoseconds elapsed() const {
    const std::chrono::nanoseconds wall = std::chrono::steady_clock::now() - wall_;
    const std::chrono::nanoseconds queued = process_run_queue_wait() - queued_;
    if (queued <= std::chrono::nanoseconds::zero()) return wall;
    return queued >= wall ? std::chrono::nanoseconds::zero() : wall - queued;
  }
  long long ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count(); }

 private:
  std::chrono::steady_clock::time_point wall_;
  std::chrono::nanoseconds queued_{};
};

// The processor time a stretch took, from its construction: the thread's
// that made it (`Thread`, read on that same thread) or the process's.
class CpuStopwatch {
 public:
  enum Of { Thread, Process };
  explicit CpuStopwatch(Of of = Thread) : clock_(of == Thread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID) {
    restart();
  }
  void restart() { start_ = cpu_time_of(clock_); }
  std::chrono::nanoseconds elapsed() const { return cpu_time_of(clock_) - start_; }
  long long ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count(); }

 private:
  clockid_t clock_;
  std::chrono::nanoseconds start_{};
};

}  // namespace kelv::test
