/*
 * Turns the way a session ended into a pause and, at times, a status, keeping its memory in the
 * caller's WatchBackoff. Failed connections and refusals share one doubling delay, while short
 * sessions have a separate counter. watch_backoff_connected resets the delay, streaks and flags
 * but leaves that counter, so a server that accepts and then drops at once still meets growing
 * pauses.
 */
#include "core/sync/watch_backoff.h"

#include <fmt/format.h>
#include <type_traits>

namespace kelv::core::sync {

namespace {

using namespace std::chrono_literals;
using Duration = shim::Clock::Duration;

constexpr Duration kFirst = 5s;
constexpr Duration kShortCap = 120s;
constexpr Duration kLongCap = 900s;
constexpr auto kLongSession = 60s;

// Comparing with half the cap first avoids overflow and also brings down a delay above the cap:
// with a cap of 120 s, 40 s gives 80 s, while 80 s or 640 s gives 120 s.
Duration doubled(Duration d, Duration cap) {
  if (d > cap / 2) return cap;
  return std::min(d * 2, cap);
}

void clear_flags(WatchBackoff& b) {
  b.unreachable_reported = false;
  b.rejected_reported = false;
  b.first_report_pending = false;
}

}  // namespace

WaitDecision watch_backoff_next(WatchBackoff& b, const WatchOutcome& outcome, bool stopping) {
  using K = WaitDecision::Kind;
  if (stopping) return {K::Stop, Duration{0}, std::nullopt};
  return std::visit(
      [&](const auto& o) -> WaitDecision {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, WatchOutcome::Credentials>) {
          return {K::NoRetry, Duration{0}, AccountStatus::RefusedCredentials};
        } else if constexpr (std::is_same_v<T, WatchOutcome::Unreachable>) {
          ++b.unreachable_streak;
          // A failure other than a timeout restarts this count, so the long cap needs three
          // timeouts in a row. Otherwise the waits run 5, 10, 20, 40, 80, then 120 s.
          b.timeout_streak = o.timeout ? b.timeout_streak + 1 : 0;
          const Duration cap = b.timeout_streak >= 3 ? kLongCap : kShortCap;
          std::optional<AccountStatus> status;
          // A single failure stays silent; the second in a row is reported once. Clearing the
          // other flag lets a later refusal be reported in its turn.
          if (b.unreachable_streak >= 2 && !b.unreachable_reported) {
            status = AccountStatus::Unreachable;
            b.unreachable_reported = true;
            b.rejected_reported = false;
          }
          const Duration wait = std::min(b.delay, cap);
          b.delay = doubled(b.delay, cap);
          return {K::Wait, wait, status};
        } else if constexpr (std::is_same_v<T, WatchOutcome::Rejected>) {
          b.unreachable_streak = 0;
          b.timeout_streak = 0;
          std::optional<AccountStatus> status;
          if (!b.rejected_reported) {
            status = o.certificate ? AccountStatus::RefusedCertificate : AccountStatus::Refused;
            b.rejected_reported = true;
            b.unreachable_reported = false;
          }
          const Duration wait = std::min(b.delay, kLongCap);
          b.delay = doubled(b.delay, kLongCap);
          return {K::Wait, wait, status};
        } else {
          b.unreachable_streak = 0;
          b.timeout_streak = 0;
          clear_flags(b);
          if (o.held >= kLongSession) {
            b.short_sessions = 0;
            // The 5 s wait returned here counts as the first step, so if the next attempt cannot
            // connect it waits 10 s.
            b.delay = 2 * kFirst;
            return {K::Wait, kFirst, std::nullopt};
          }
          const std::uint32_t n = b.short_sessions;
          if (b.short_sessions < UINT32_MAX) ++b.short_sessions;
          b.delay = kFirst;
          // Counts 0 to 7 give 5 s up to 640 s, and from 8 on the wait is 900 s. The test also
          // bounds the shift, and the counter stops at its maximum because wrapping to 0 would
          // bring back 5 s.
          const Duration wait = n < 8 ? kFirst * (1u << n) : kLongCap;
          return {K::Wait, wait, std::nullopt};
        }
      },
      outcome.value);
}

bool watch_backoff_connected(WatchBackoff& b) {
  // Read before clear_flags, which erases the answer. A new WatchBackoff has first_report_pending
  // set, so its first connection returns true.
  const bool any = b.unreachable_reported || b.rejected_reported || b.first_report_pending;
  b.delay = kFirst;
  b.unreachable_streak = 0;
  b.timeout_streak = 0;
  clear_flags(b);
  return any;
}

std::string outcome_debug_text(const WatchOutcome& outcome) {
  return std::visit(
      [](const auto& o) -> std::string {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, WatchOutcome::Credentials>) return "Credentials";
        else if constexpr (std::is_same_v<T, WatchOutcome::Unreachable>)
          return fmt::format("Unreachable {{ timeout: {} }}", o.timeout);
        else if constexpr (std::is_same_v<T, WatchOutcome::Rejected>)
          return fmt::format("Rejected {{ certificate: {} }}", o.certificate);
        else return fmt::format("Dropped {{ held: {} }}", duration_debug_text(o.held));
      },
      outcome.value);
}

std::string duration_debug_text(Duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  if (ms >= 1000) {
    // Whole seconds have returned already, so a non-zero digit remains to stop the trimming: 1050
    // ms gives "050", then "05", and prints as "1.05s".
    std::string frac = fmt::format("{:03}", ms % 1000);
    while (frac.back() == '0') frac.pop_back();
    return fmt::format("{}.{}s", ms / 1000, frac);
  }
  return fmt::format("{}ms", ms);
}

}  // namespace kelv::core::sync
