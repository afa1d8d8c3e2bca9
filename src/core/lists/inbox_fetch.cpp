/*
 * Runs connect, SELECT, UID FETCH and LOGOUT in that order for a single request, the commands each
 * with their own time limit, and returns the first error that matters to the caller.
 */
#include "core/lists/inbox_fetch.h"

#include <chrono>

#include "core/mail/imap/collections.h"
#include "core/mail/imap/detail.h"

namespace kelv::core::lists {

using namespace std::chrono_literals;

boost::asio::awaitable<Result<std::vector<mail::imap::FetchItem>>> fetch_inbox_items(
    const records::Account& account, const mail::imap::SessionCredential& credential,
    std::vector<std::uint32_t> uids, std::string items, mail::imap::ConnectOptions options) {
  auto client = co_await mail::imap::connect_imap(mail::imap::imap_target_of(account), credential, options);
  if (!client) co_return fail(std::move(client.error()));
  auto sel = co_await client->select("INBOX", 30s);
  if (!sel) {
    (void)co_await client->logout(5s);
    co_return fail(CoreError::imap(sel.error().text()));
  }
  // The fetch result is examined only after the logout, so that a failed fetch closes the session
  // too; the logout's own result is dropped because it cannot change the outcome.
  auto fetched = co_await client->uid_fetch(uids, items, 60s);
  (void)co_await client->logout(5s);
  if (!fetched) co_return fail(CoreError::imap(fetched.error().text()));
  co_return mail::imap::collect_fetch_stream(std::move(*fetched));
}

}  // namespace kelv::core::lists
