/*
 * Turns counted steps into fractions for a progress sink, and clock readings into log lines for
 * the start-up laps and total.
 */
#include "core/storage/db/progress.h"

#include <algorithm>

#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::storage {

void progress_step(ProgressCounter& p) {
  // Counted before the test, so `done` moves on even with no sink or a total of 0.
  p.done += 1;
  if (p.total == 0 || !p.sink) return;
  float f = static_cast<float>(p.done) / static_cast<float>(p.total);
  p.sink(std::min(f, 1.0f), false);
}

void progress_partial(const ProgressCounter& p, double part) {
  if (p.total == 0 || !p.sink) return;
  if (!(part >= 0.0)) part = 0.0;  // NaN counts as 0
  part = std::min(part, 1.0);
  // With 3 steps of 10 done and half of the next, this gives (3 + 0.5) / 10 = 0.35.
  float f = static_cast<float>((static_cast<double>(p.done) + part) / static_cast<double>(p.total));
  p.sink(std::min(f, 1.0f), false);
}

StartupStopwatch startup_stopwatch_start() {
  auto now = kelv::shim::clock().now();
  return {now, now};
}

namespace {
long long whole_ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}
}  // namespace

void startup_log_lap(StartupStopwatch& w, std::string_view step) {
  auto now = kelv::shim::clock().now();
  auto log = kelv::log::get("storage");
  if (log->should_log(spdlog::level::info))
    log->info("démarrage : {} en {} ms", step, whole_ms(now - w.lap));
  // `now` was read before the line was logged, so the time spent logging falls into the next lap.
  w.lap = now;
}

void startup_log_total(const StartupStopwatch& w, std::string_view step) {
  auto log = kelv::log::get("storage");
  if (log->should_log(spdlog::level::info))
    log->info("démarrage : {} en {} ms au total", step, whole_ms(kelv::shim::clock().now() - w.start));
}

}  // namespace kelv::core::storage
