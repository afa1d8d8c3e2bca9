// The pause between two watch sessions of an account, and the connection
// status worth telling the user, decided from the way the last session ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/mail/imap/auth_failure.h"
#include "shim/clock.h"

namespace kelv::core::sync {

using mail::imap::WatchOutcome;

// Status codes handed to report_account_status.
enum class AccountStatus : std::uint8_t {
  Refused = 0,             // refused by the server
  RefusedCertificate = 1,  // refused because of its certificate
  RefusedCredentials = 2,
  Unreachable = 3,
  Reachable = 5,           // connected again after a report
};

struct WatchBackoff {
  shim::Clock::Duration delay = std::chrono::seconds(5);
  std::uint32_t unreachable_streak = 0;
  std::uint32_t timeout_streak = 0;
  std::uint32_t short_sessions = 0;
  bool unreachable_reported = false;
  bool rejected_reported = false;
  bool first_report_pending = true;
};

struct WaitDecision {
  enum class Kind { Stop, NoRetry, Wait };
  Kind kind = Kind::Stop;
  shim::Clock::Duration wait{0};
  std::optional<AccountStatus> status;
};

WaitDecision watch_backoff_next(WatchBackoff& backoff, const WatchOutcome& outcome, bool stopping);

// A connection succeeded: the back-off starts over (the count of short
// sessions stays). True when a status had been reported (or none yet), so
// that "reachable" is worth reporting once.
bool watch_backoff_connected(WatchBackoff& backoff);

// "Unreachable { timeout: true }", "Dropped { held: 59s }", "Credentials".
std::string outcome_debug_text(const WatchOutcome& outcome);
// "5s", "1.5s", "250ms".
std::string duration_debug_text(shim::Clock::Duration d);

}  // namespace kelv::core::sync
