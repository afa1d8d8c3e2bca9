// Live mode: one IMAP session that keeps the folder on screen in step with
// the server. It selects the folder and waits in IDLE (re-issued after 240 s
// of silence); each wake-up with new data gives one mail:folder_changed.
// It fetches nothing itself. A failed session is retried after 5, 10, 20,
// 40, 60, 60... seconds (back to the first delay after a session that lived
// a minute), a wait a nudge can shorten; it ends when its cancellation
// token fires, the server refuses the credentials, or the folder is gone
// (its SELECT refused and a LIST of its name without it).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/credentials.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/records/account.h"
#include "core/state/watcher_slot.h"
#include "shim/app_handle.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::core::sync {

inline constexpr std::chrono::seconds kIdleLimit{240};

// The retry delay of a live session: doubled after each failure up to the
// longest, back to the first after a session that lived 60 s or more.
class LiveBackoff {
 public:
  using Duration = shim::Clock::Duration;
  LiveBackoff(Duration first, Duration longest) : first_(first), longest_(longest), current_(first) {}
  // The wait before the next attempt, given how long the failed session had
  // lived (nothing when it never got connected).
  Duration after_failure(std::optional<Duration> lived) {
    if (lived && *lived >= std::chrono::seconds(60)) current_ = first_;
    return current_;
  }
  // After the wait: the next one doubles (saturating), capped.
  void waited() {
    current_ = current_ > Duration::max() / 2 ? Duration::max() : current_ * 2;
    current_ = std::min(current_, longest_);
  }

 private:
  Duration first_, longest_, current_;
};

// Whether a retry wait after `error` may be shortened by a nudge. With
// `credentials_only` (the session had been connected) everything but refused
// credentials counts as a dropped connection; otherwise the error is judged as
// the account watcher judges a failed connection: an unreachable server yes,
// refused credentials or a refusal by the server no.
bool live_error_retryable(const CoreError& error, bool credentials_only);

// Emits mail:folder_changed {"accountId", "folder"}.
void emit_folder_changed(const shim::AppHandle& handle, const std::string& account_id, const std::string& folder);

struct LiveInputs {
  std::optional<mail::imap::ImapClient> held;  // a signed-in session for the first attempt
  shim::Clock::Duration first_delay = std::chrono::seconds(5);
  shim::Clock::Duration longest_delay = std::chrono::seconds(60);
  shim::CancelToken cancel;
  std::shared_ptr<state::WatcherSlot> slot;
  shim::AppHandle handle;
  records::Account account;
  std::string folder;
  // Where each attempt connects: the account's server unless set.
  std::optional<mail::imap::ImapTarget> target;
  // The account's credential; by default, once the database is open, the
  // stored secret (oauth::session_credentials).
  mail::imap::CredentialSource credentials;
};

enum class LiveEnd : std::uint8_t { Stopped, CredentialsRefused, FolderGone };

boost::asio::awaitable<LiveEnd> live_session(LiveInputs in);

}  // namespace kelv::core::sync
