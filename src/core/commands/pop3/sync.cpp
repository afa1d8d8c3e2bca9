/*
 * Two process-wide tables, each guarded by its own mutex, govern POP3 fetches: one holds an
 * asynchronous lock per account id, the other the instant of the last successful fetch. The
 * watcher's poll and the list refresh both hold the account's lock while pop3_sync runs and record
 * the time only on success, so a failed fetch does not delay the next attempt. Only the refresh
 * lets the recorded time stop it. Reading the first inbox page runs that refresh, then lists from
 * the cache whatever came of it.
 */
#include "core/commands/pop3/sync.h"

#include "core/log_targets.h"
#include "core/mail/imap/credentials.h"
#include "core/oauth/session_credentials.h"
#include "core/storage/cache/folder_pages.h"
#include "core/storage/cache/pop3_store.h"
#include "shim/log.h"

namespace kelv::core::commands::pop3 {

using namespace mail;
using namespace mail::pop3;

namespace {

// `mutex` guards the map alone and is held just for a lookup; the AsyncMutex values are what
// coroutines hold across a fetch. Entries are not erased, so an account keeps the same lock.
struct LockTable {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<shim::AsyncMutex>, std::less<>> locks;
};

LockTable& lock_table() {
  static LockTable t;
  return t;
}

}  // namespace

std::shared_ptr<shim::AsyncMutex> pop3_account_lock(std::string_view account_id) {
  auto& t = lock_table();
  std::lock_guard g(t.mutex);
  auto it = t.locks.find(account_id);
  if (it == t.locks.end()) it = t.locks.emplace(std::string(account_id), std::make_shared<shim::AsyncMutex>()).first;
  // The caller gets its own shared_ptr, so the table's mutex is released before anyone awaits the
  // account's lock.
  return it->second;
}

std::optional<shim::Clock::Instant> Pop3FetchTimes::get(std::string_view account_id) const {
  std::lock_guard g(mutex_);
  auto it = times_.find(account_id);
  if (it == times_.end()) return std::nullopt;
  return it->second;
}

void Pop3FetchTimes::record(std::string_view account_id, shim::Clock::Instant at) {
  std::lock_guard g(mutex_);
  times_.insert_or_assign(std::string(account_id), at);
}

void Pop3FetchTimes::forget(std::string_view account_id) {
  std::lock_guard g(mutex_);
  if (auto it = times_.find(account_id); it != times_.end()) times_.erase(it);
}

Pop3FetchTimes& pop3_last_fetch_times() {
  static Pop3FetchTimes t;
  return t;
}

std::optional<std::chrono::seconds> pop3_refresh_wait(std::string_view account_id) {
  const auto last = pop3_last_fetch_times().get(account_id);
  if (!last) return std::nullopt;
  const auto since = shim::clock().now() - *last;
  if (since >= kRefreshSpacing) return std::nullopt;
  // Rounding up keeps a short remainder from reading as zero: 12.3 s after a fetch leaves 47.7 s
  // and gives 48, and 59.9 s after it gives 1.
  return std::chrono::ceil<std::chrono::seconds>(kRefreshSpacing - since);
}

asio::awaitable<Result<Pop3SyncStats>> pop3_watch_poll(storage::CacheDb& db, records::Account account,
                                                          Pop3FetchOptions options,
                                                          Pop3CredentialSource credentials) {
  Result<imap::SessionCredential> credential = fail(CoreError::message(""));
  if (credentials) credential = co_await credentials(account);
  else credential = co_await oauth::session_credentials(account);
  // The secret is fetched before the lock is taken, so a slow credential source does not hold up a
  // refresh of the same account.
  if (!credential) co_return fail(std::move(credential.error()));
  auto lock = pop3_account_lock(account.id);
  auto guard = co_await lock->lock();
  // Copied first because `account` is moved into the fetch and the id is needed afterwards.
  const std::string id = account.id;
  auto r = co_await pop3_sync(db, std::move(account), std::move(*credential), std::move(options));
  if (r) pop3_last_fetch_times().record(id, shim::clock().now());
  co_return r;
}

asio::awaitable<std::optional<Pop3SyncStats>> pop3_sync_if_due(storage::CacheDb& db, records::Account account,
                                                                  imap::SessionCredential credential,
                                                                  Pop3FetchOptions options) {
  auto lock = pop3_account_lock(account.id);
  auto guard = co_await lock->lock();
  // Checked under the lock, not before it: a refresh that waited behind a running poll then sees
  // the time that poll recorded and skips a second fetch.
  if (pop3_refresh_wait(account.id)) co_return std::nullopt;
  const std::string id = account.id, email = account.email;
  auto r = co_await pop3_sync(db, std::move(account), std::move(credential), std::move(options));
  if (!r) {
    kelv::log::get(log_targets::kLocal)->warn("relève POP3 impossible pour {} : {}", email, r.error().text());
    // The caller cannot tell a failed fetch from one that was not due; the log holds the
    // difference.
    co_return std::nullopt;
  }
  pop3_last_fetch_times().record(id, shim::clock().now());
  co_return *r;
}

asio::awaitable<Result<std::vector<records::MailListItem>>> local_folder_page(
    storage::CacheDb& db, records::Account account, std::optional<imap::SessionCredential> credential,
    std::string folder, std::uint32_t page, Pop3FetchOptions options) {
  if (folder == storage::kPop3Folder && page == 0 && credential) {
    const imap::SessionCredential secret = std::move(*credential);
    (void)co_await pop3_sync_if_due(db, account, secret, options);
  }
  co_return storage::folder_page_list(db, account.id, folder, storage::kFolderPageSize,
                                      storage::kFolderPageSize * page);
}

}  // namespace kelv::core::commands::pop3
