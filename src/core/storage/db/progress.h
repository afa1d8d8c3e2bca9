// Progress of long database jobs (upgrades, batched updates) and the
// start-up stopwatch whose laps go to the log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kelv::core::storage {

// Receives a fraction in [0, 1] and whether the job has finished.
using OpenProgress = std::function<void(float fraction, bool finished)>;

struct ProgressCounter {
  OpenProgress sink;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
};

// Counts one step; reports done / total (capped at 1) unless total is 0.
void progress_step(ProgressCounter& p);
// Reports (done + part clamped to [0, 1]) / total, capped at 1; counts nothing.
void progress_partial(const ProgressCounter& p, double part);

struct StartupStopwatch {
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lap;
};

StartupStopwatch startup_stopwatch_start();
// "démarrage : {step} en {ms} ms" at INFO (target "storage"), then restarts
// the lap whether or not the line was written.
void startup_log_lap(StartupStopwatch& w, std::string_view step);
// "démarrage : {step} en {ms} ms au total" since the start.
void startup_log_total(const StartupStopwatch& w, std::string_view step);

}  // namespace kelv::core::storage
