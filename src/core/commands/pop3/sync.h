// Who may fetch a POP3 mailbox and when: one asynchronous lock per account
// (the watcher's poll and a list refresh never run two sessions of one
// account at once), the instant of each account's last successful fetch,
// and the refresh's fetch, which skips a mailbox fetched less than 60 s ago.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/commands/pop3/fetch.h"
#include "core/records/message.h"
#include "shim/async_mutex.h"
#include "shim/clock.h"

namespace kelv::core::commands::pop3 {

inline constexpr std::chrono::seconds kRefreshSpacing{60};

// The account's lock, created on first use and kept for the process's life.
std::shared_ptr<shim::AsyncMutex> pop3_account_lock(std::string_view account_id);

// Monotonic instants (the core's clock) of the last successful fetches.
class Pop3FetchTimes {
 public:
  std::optional<shim::Clock::Instant> get(std::string_view account_id) const;
  void record(std::string_view account_id, shim::Clock::Instant at);
  void forget(std::string_view account_id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, shim::Clock::Instant, std::less<>> times_;
};
Pop3FetchTimes& pop3_last_fetch_times();

// How long a refresh must still wait before it fetches the account's
// mailbox again, in whole seconds rounded up; none when it may fetch now or
// the account was never fetched.
std::optional<std::chrono::seconds> pop3_refresh_wait(std::string_view account_id);

// Where a poll takes the account's secret from (the watcher's tests give
// theirs).
using Pop3CredentialSource =
    std::function<boost::asio::awaitable<Result<mail::imap::SessionCredential>>(const records::Account&)>;

// The watcher's poll: the account's secret (from `credentials` when set),
// its lock, one fetch, the time recorded on success. Dropping the poll at a
// wait releases the lock.
boost::asio::awaitable<Result<Pop3SyncStats>> pop3_watch_poll(storage::CacheDb& db, records::Account account,
                                                              Pop3FetchOptions options = {},
                                                              Pop3CredentialSource credentials = {});

// The refresh's fetch: nothing when the last successful one is less than
// 60 s old; a failure is logged, not returned. Returns the summary of a
// fetch that ran.
boost::asio::awaitable<std::optional<Pop3SyncStats>> pop3_sync_if_due(storage::CacheDb& db, records::Account account,
                                                                  mail::imap::SessionCredential credential,
                                                                  Pop3FetchOptions options = {});

// A page of a POP3 account's local folder; page 0 of "INBOX" fetches first
// (when due and a secret is at hand).
boost::asio::awaitable<Result<std::vector<records::MailListItem>>> local_folder_page(
    storage::CacheDb& db, records::Account account, std::optional<mail::imap::SessionCredential> credential,
    std::string folder, std::uint32_t page, Pop3FetchOptions options = {});

}  // namespace kelv::core::commands::pop3
